x = 3 # 4
x = 12abc
x = end
f(1,)
[a, 1] = f(2)
%{
never closed
