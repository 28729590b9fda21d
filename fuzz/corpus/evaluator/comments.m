x = 1 % the first
%{
ignored = 1
%}
z = 3 ...
 + 4
