ones(2, 3) * ones(3, 2)
ones(2, 3) * ones(2, 3)
[1 2] / [3 4]
ones(3) ^ 0.5
2 ^ ones(2)
