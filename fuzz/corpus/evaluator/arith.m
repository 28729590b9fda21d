a = [1 2; 3 4];
b = a + 1
a - b
a * b
a .* b
a ./ b
a / b
a ^ 2
a .^ 0.5
-a
2 ^ -1
