a = []
b = zeros(0, 3)
size(b)
[a b]
