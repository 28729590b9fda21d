s = wavrecord(2048, 8129);
f = calc_fbank(s)
f2 = calc_fbank(s, 8000)
size(f)
