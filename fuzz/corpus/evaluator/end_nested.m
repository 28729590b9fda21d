x = 1:10;
y = x(x(end-2):end)
c = {1:3, 4:6};
c{end}(end)
