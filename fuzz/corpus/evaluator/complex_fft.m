x = fft([1 2 3 4])
abs(x)
x'
x.'
fft(1:8, 4)
fft(ones(4, 2), 8, 1)
