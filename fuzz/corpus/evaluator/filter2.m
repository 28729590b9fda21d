k = hanning(3) .^ 2;
filter2(k, 1:10)
filter2(ones(2), magic)
filter2(1, [])
filter2([1 2 3], [1; 2])
