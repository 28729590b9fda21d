// The yardstick: every step of the feature computation as a direct loop.
#include "plain_features.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vowel::bench {
namespace {

constexpr std::size_t half_spectrum = fft_size / 2 + 1;
// y(n) = sum of h1(m) * spec(n + m - 50): the kernel reaches 49 bins back
// and 50 ahead.
constexpr std::size_t reach_back = kernel_length / 2 - 1;
constexpr std::size_t padded_length = fft_size + kernel_length - 1;
constexpr std::array<double, band_count> band_hz = {600, 1200, 1800, 2400, 3000, 3600};

// Eight outputs held in registers while the taps go by, two to a vector
// register: at -O2 GCC leaves a plain array of sums in memory and does not
// vectorise the loop, so the pairs are spelled out as a vector type.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr std::size_t pairs = 4;
constexpr std::size_t block = 2 * pairs;
static_assert(fft_size % block == 0);

}  // namespace

PlainFeatures::PlainFeatures(double rate)
    : samples_(fftw_alloc_real(fft_size)),
      spectrum_(fftw_alloc_complex(half_spectrum)),
      plan_(fftw_plan_dft_r2c_1d(static_cast<int>(fft_size), samples_, spectrum_, FFTW_MEASURE)),
      padded_(padded_length, 0.0),
      smoothed_(fft_size, 0.0) {
    for (std::size_t m = 0; m < kernel_length; ++m) {
        double w = 0.5 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(m + 1) / (kernel_length + 1)));
        kernel_[m] = w * w;
    }
    for (std::size_t b = 0; b < band_count; ++b)
        bins_[b] = static_cast<std::size_t>(std::round(band_hz[b] / rate * fft_size + 1)) - 1;
}

PlainFeatures::~PlainFeatures() {
    fftw_destroy_plan(plan_);
    fftw_free(spectrum_);
    fftw_free(samples_);
}

Features PlainFeatures::frame(const double* samples, std::size_t stride) {
    for (std::size_t n = 0; n < fft_size; ++n) samples_[n] = samples[n * stride];
    fftw_execute(plan_);

    // The magnitude spectrum, its upper half the mirror of the lower.
    double* magnitude = padded_.data() + reach_back;
    for (std::size_t k = 0; k < half_spectrum; ++k)
        magnitude[k] = std::sqrt(spectrum_[k][0] * spectrum_[k][0] + spectrum_[k][1] * spectrum_[k][1]);
    for (std::size_t k = half_spectrum; k < fft_size; ++k) magnitude[k] = magnitude[fft_size - k];

    smooth();

    double sum = 0;
    for (double& y : smoothed_) {
        y = 20 * std::log10(y);
        sum += y;
    }
    double mean = sum / fft_size;

    Features features;
    for (std::size_t b = 0; b < band_count; ++b) features[b] = smoothed_[bins_[b]] - mean;
    return features;
}

void PlainFeatures::smooth() {
    const double* padded = padded_.data();
    for (std::size_t start = 0; start < fft_size; start += block) {
        Pair sum[pairs] = {};
        for (std::size_t m = 0; m < kernel_length; ++m) {
            const Pair h = {kernel_[m], kernel_[m]};
            const double* x = padded + start + m;
#pragma GCC unroll 4
            for (std::size_t j = 0; j < pairs; ++j) {
                Pair xj;
                std::memcpy(&xj, x + 2 * j, sizeof xj);  // x + m is not pair-aligned
                sum[j] += h * xj;
            }
        }
        std::memcpy(smoothed_.data() + start, sum, sizeof sum);
    }
}

BareTransform::BareTransform()
    : samples_(fftw_alloc_real(fft_size)),
      spectrum_(fftw_alloc_complex(half_spectrum)),
      plan_(fftw_plan_dft_r2c_1d(static_cast<int>(fft_size), samples_, spectrum_, FFTW_MEASURE)) {
    std::fill_n(samples_, fft_size, 0.0);
}

BareTransform::~BareTransform() {
    fftw_destroy_plan(plan_);
    fftw_free(spectrum_);
    fftw_free(samples_);
}

}  // namespace vowel::bench
