s = wavrecord(2048, 8129);
f = calc_fbank(s);
M = [f; f + 1; f - 1];
label = feature_classifier_complete(M, f)
labels = {'a', 'b', 'c'};
labels{label}
