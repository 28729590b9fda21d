c = {'oo', 'oh', 'ah', 'ae', 'ee'};
c{3}
c(2)
d = c{end}
c{6}
