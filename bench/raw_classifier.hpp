// feature_classifier_complete as one raw loop over column-major arrays:
// the yardstick for the classifier.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

namespace vowel::bench {

// labels[i] = the one-based index of the template (row of the K-by-F
// templates) nearest to row i of the N-by-F rows in Euclidean distance,
// square root taken; on a tie the first. A NaN distance never wins.
inline void raw_classifier(const double* templates, std::size_t k, const double* rows, std::size_t n, std::size_t f,
                           double* labels) {
    for (std::size_t i = 0; i < n; ++i) {
        double best = std::numeric_limits<double>::infinity();
        std::size_t label = 1;
        for (std::size_t j = 0; j < k; ++j) {
            double sum = 0;
            for (std::size_t c = 0; c < f; ++c) {
                double d = rows[c * n + i] - templates[c * k + j];
                sum += d * d;
            }
            double distance = std::sqrt(sum);
            if (distance < best) {
                best = distance;
                label = j + 1;
            }
        }
        labels[i] = static_cast<double>(label);
    }
}

}  // namespace vowel::bench
