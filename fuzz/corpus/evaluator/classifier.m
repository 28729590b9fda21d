M = [1 2 3 4 5 6; 6 5 4 3 2 1];
feature_classifier_complete(M, [1 2 3 4 5 7])
feature_classifier_complete(M, M)
