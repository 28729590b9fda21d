format long
pi
format short
pi
format('long')
x = 1/3
format bogus
