toc
tic
t = toc;
tic(1)
