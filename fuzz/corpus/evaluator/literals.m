x = 1
y = -2.5e3
z = .5
s = 'it''s'
t = "ah"
c = {'oo', 'oh', 3}
