x = 10:10:100;
x(3)
x([1 end])
x(end-1)
x(:)
m = reshape(1:12, 3, 4);
m(2, :)
m(:, end)
m(end, end)
