#include "straightforward.hpp"

#include <algorithm>
#include <complex>
#include <numbers>
#include <vector>

namespace vowel::bench {
namespace {

// exp(-2 pi i k / 2048) for k < 2048: the DFT's exponent k * n is reduced
// modulo 2048 first, so every twiddle is as exact as std::cos makes it.
const std::vector<std::complex<double>>& twiddles() {
    static const std::vector<std::complex<double>> table = [] {
        std::vector<std::complex<double>> t(fft_size);
        for (std::size_t k = 0; k < fft_size; ++k) {
            double angle = 2 * std::numbers::pi * static_cast<double>(k) / fft_size;
            t[k] = {std::cos(angle), -std::sin(angle)};
        }
        return t;
    }();
    return table;
}

}  // namespace

Features straightforward_features(const double* samples, std::size_t count, double rate) {
    std::vector<double> x(fft_size, 0.0);
    std::copy_n(samples, std::min(count, fft_size), x.begin());

    // spectrum = abs(fft(x, 2048))
    const auto& w = twiddles();
    std::vector<double> spectrum(fft_size);
    for (std::size_t k = 0; k < fft_size; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t n = 0; n < fft_size; ++n) sum += x[n] * w[k * n % fft_size];
        spectrum[k] = std::abs(sum);
    }

    // h1 = hanning(100)' .^ 2, with w(m) = 0.5 * (1 - cos(2 pi m / 101))
    std::vector<double> h1(kernel_length);
    for (std::size_t m = 1; m <= kernel_length; ++m) {
        double hann = 0.5 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(m) / (kernel_length + 1)));
        h1[m - 1] = hann * hann;
    }

    // sm = 20 * log10(filter2(h1, spectrum)): y(n) = sum of h1(m) * spectrum(n + m - 50)
    // over m = 1..100, spectrum zero outside 1..2048 (all indices one-based here)
    std::vector<double> sm(fft_size);
    for (std::size_t n = 1; n <= fft_size; ++n) {
        double y = 0;
        for (std::size_t m = 1; m <= kernel_length; ++m) {
            std::ptrdiff_t i = static_cast<std::ptrdiff_t>(n + m) - 50;
            if (i >= 1 && i <= static_cast<std::ptrdiff_t>(fft_size)) y += h1[m - 1] * spectrum[i - 1];
        }
        sm[n - 1] = 20 * std::log10(y);
    }

    // sm - mean(sm), read at the six bins
    double sum = 0;
    for (double v : sm) sum += v;
    const double mean = sum / fft_size;
    Features features;
    const auto bins = band_bins(rate);
    for (std::size_t b = 0; b < band_count; ++b) features[b] = sm[bins[b]] - mean;
    return features;
}

}  // namespace vowel::bench
