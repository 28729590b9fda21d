zeros
zeros(2)
zeros(2, 3)
ones(3, 1)
zeros(-1)
ones(2.5)
zeros(1e5)
ones(1e6, 1e6)
Inf(2)
NaN(1, 2)
pi
