feature_classifier_complete(1)
feature_classifier_complete()
feature_classifier_complete(ones(2, 3), ones(1, 4))
[a, b] = feature_classifier_complete(1, 1)
