x = 1
exit 3
y = 2
