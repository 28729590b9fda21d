#include "workload.hpp"

#include <cmath>
#include <numbers>
#include <random>

#include "features.hpp"

namespace vowel::bench {
namespace {

constexpr double rate = 8129;
constexpr unsigned distinct_frames = 8;

double formant_gain(double hz, double centre, double width) {
    double d = (hz - centre) / width;
    return 1 / (1 + d * d);
}

}  // namespace

std::vector<double> vowel_frame(unsigned variant) {
    std::mt19937 random(variant);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    std::normal_distribution<double> noise(0, 0.01);
    const double f0 = 110 + 7 * variant;
    const double f1 = 500 + 40 * variant, f2 = 1200 + 90 * variant, f3 = 2500;

    std::vector<double> x(fft_size, 0.0);
    for (double hz = f0; hz < 3900; hz += f0) {
        double gain = formant_gain(hz, f1, 80) + 0.5 * formant_gain(hz, f2, 120) + 0.2 * formant_gain(hz, f3, 200);
        double step = 2 * std::numbers::pi * hz / rate, start = phase(random);
        for (std::size_t n = 0; n < fft_size; ++n) x[n] += gain * std::sin(start + step * static_cast<double>(n));
    }
    for (double& v : x) v += noise(random);
    return x;
}

std::vector<double> frame_matrix(std::size_t frames) {
    std::vector<std::vector<double>> sources;
    for (unsigned v = 0; v < distinct_frames; ++v) sources.push_back(vowel_frame(v));
    std::mt19937 random(1234);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<double> matrix(frames * fft_size);
    for (std::size_t r = 0; r < frames; ++r)
        for (std::size_t n = 0; n < fft_size; ++n)
            matrix[n * frames + r] = sources[r % distinct_frames][n] + noise(random);
    return matrix;
}

std::vector<double> vowel_templates() {
    // One row per vowel: oo, oh, ah, ae, ee; one column per band.
    // clang-format off
    const double rows[template_count][band_count] = {
        {15.4977, 1.2919, -4.7082, -3.7398, -7.6916, -12.5804},
        {15.7824, -1.69, -2.624, 4.1582, -1.6031, -9.2775},
        {14.7972, 7.289, -8.2923, -1.784, -6.0976, -3.7359},
        {7.1587, -4.8291, 9.7201, 1.8317, -0.5188, -4.9305},
        {-0.8032, -5.069, -0.4842, 6.8282, 4.1568, -9.1465},
    };
    // clang-format on
    std::vector<double> m(template_count * band_count);
    for (std::size_t r = 0; r < template_count; ++r)
        for (std::size_t c = 0; c < band_count; ++c) m[c * template_count + r] = rows[r][c];
    return m;
}

std::vector<double> feature_rows(std::size_t rows) {
    const std::vector<double> m = vowel_templates();
    std::mt19937 random(99);
    std::normal_distribution<double> spread(0, 3);
    std::vector<double> f(rows * band_count);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < band_count; ++c)
            f[c * rows + r] = m[c * template_count + r % template_count] + spread(random);
    return f;
}

}  // namespace vowel::bench
