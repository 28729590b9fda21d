nosuchthing
nosuchthing(1)
x = y
[a, b] = 3
