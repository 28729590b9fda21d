s = reshape(wavrecord(4096, 8192), 2, 2048);
calc_fbank(s)
calc_fbank(zeros(0, 0))
