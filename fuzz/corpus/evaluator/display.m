x = 1e10
y = [1 1e-5]
z = [1+2 NaN Inf -Inf]
c = {}
s = ''
