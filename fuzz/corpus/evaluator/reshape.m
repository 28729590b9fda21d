reshape(1:6, 2, 3)
reshape(1:6, [3 2])
reshape(1:6, 4, 2)
reshape(1:6, 0, 6)
