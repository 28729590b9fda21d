audioread('examples/ah.wav');
[y, fs] = audioread('examples/oo.wav');
audioread('/nonexistent.wav')
audioread(3)
