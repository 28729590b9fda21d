m = zeros(3, 4);
size(m)
[r, c] = size(m)
size(m, 1)
size(m, 2)
size(m, 3)
numel(m)
