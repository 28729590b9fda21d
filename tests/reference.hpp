// The recogniser's computation written the slow and obvious way, for the
// tests to check the library against: a plain DFT, a direct correlation
// loop, base-10 logarithms, the mean over all 2048 values and the six bins.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace vowel::reference {

inline constexpr int fft_size = 2048;
inline constexpr double bands[6] = {600, 1200, 1800, 2400, 3000, 3600};

inline constexpr double templates[5][6] = {{15.4977, 1.2919, -4.7082, -3.7398, -7.6916, -12.5804},
                                           {15.7824, -1.69, -2.624, 4.1582, -1.6031, -9.2775},
                                           {14.7972, 7.289, -8.2923, -1.784, -6.0976, -3.7359},
                                           {7.1587, -4.8291, 9.7201, 1.8317, -0.5188, -4.9305},
                                           {-0.8032, -5.069, -0.4842, 6.8282, 4.1568, -9.1465}};

// A row-major frame matrix.
struct Frames {
    std::size_t rows, cols;
    std::vector<double> data;  // row-major
    double at(std::size_t r, std::size_t c) const { return data[r * cols + c]; }
};

inline std::vector<int> bins_for(double fs) {
    std::vector<int> bins;
    for (double f : bands) bins.push_back(static_cast<int>(std::round(f / fs * fft_size + 1)));
    return bins;
}

// The smoothed spectrum of one frame (zero-padded or cut to 2048) in dB
// relative to its mean, all 2048 points: the magnitude of a plain DFT, its
// correlation with the squared 100-point Hann window summed directly,
// 20 log10, and the mean over all 2048 values taken away.
inline std::vector<double> reference_curve(const std::vector<double>& frame) {
    static const std::vector<std::complex<double>> twiddle = [] {
        std::vector<std::complex<double>> t(fft_size);
        for (int k = 0; k < fft_size; ++k) t[k] = std::polar(1.0, -2.0 * M_PI * k / fft_size);
        return t;
    }();
    std::size_t used = std::min<std::size_t>(frame.size(), fft_size);
    std::vector<double> spec(fft_size);
    for (int k = 0; k < fft_size; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t n = 0; n < used; ++n) sum += frame[n] * twiddle[(static_cast<std::size_t>(k) * n) % fft_size];
        spec[k] = std::abs(sum);
    }
    double h1[100];
    for (int m = 1; m <= 100; ++m) {
        double w = 0.5 * (1 - std::cos(2 * M_PI * m / 101));
        h1[m - 1] = w * w;
    }
    std::vector<double> sm(fft_size);
    double mean = 0;
    for (int n = 1; n <= fft_size; ++n) {
        double y = 0;
        for (int m = 1; m <= 100; ++m) {
            int idx = n + m - 50;
            if (idx >= 1 && idx <= fft_size) y += h1[m - 1] * spec[idx - 1];
        }
        sm[n - 1] = 20 * std::log10(y);
        mean += sm[n - 1];
    }
    mean /= fft_size;
    for (double& v : sm) v -= mean;
    return sm;
}

// The six features of one frame: the curve at the six bins for rate fs.
inline std::array<double, 6> reference_features(const std::vector<double>& frame, double fs) {
    const std::vector<double> curve = reference_curve(frame);
    std::array<double, 6> features;
    std::vector<int> bins = bins_for(fs);
    for (int b = 0; b < 6; ++b) features[b] = curve[bins[b] - 1];
    return features;
}

inline int reference_class(const std::array<double, 6>& f) {
    int best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (int j = 0; j < 5; ++j) {
        double d = 0;
        for (int c = 0; c < 6; ++c) d += (f[c] - templates[j][c]) * (f[c] - templates[j][c]);
        if (std::sqrt(d) < best_distance) best_distance = std::sqrt(d), best = j;
    }
    return best + 1;
}

// A voiced sound: harmonics of f0 shaped by two resonances.
inline std::vector<double> voiced(std::size_t n, double fs, double f0, double f1, double f2, double phase = 0) {
    std::vector<double> x(n, 0.0);
    for (double h = f0; h < fs / 2; h += f0) {
        auto resonance = [h](double f, double bw) {
            return 1.0 / std::hypot(1.0 - (h / f) * (h / f), h / (f * 8) * bw / 100);
        };
        double a = resonance(f1, 80) + 0.7 * resonance(f2, 120);
        for (std::size_t t = 0; t < n; ++t) x[t] += 0.01 * a * std::sin(2 * M_PI * h * t / fs + phase * h);
    }
    return x;
}

inline std::vector<double> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> x(n);
    for (double& v : x) v = u(rng);
    return x;
}

inline const char* const labels[5] = {"oo", "oh", "ah", "ae", "ee"};

}  // namespace vowel::reference
