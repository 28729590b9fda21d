x = wavrecord(10, 8000);
size(x)
wavrecord(0)
wavrecord(1e7, 8000)
wavrecord(-1)
wavrecord(10, 0)
