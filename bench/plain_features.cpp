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

// Rows of a column-major matrix that share one 64-byte cache line.
constexpr std::size_t rows_per_line = 64 / sizeof(double);

}  // namespace

PlainFeatures::PlainFeatures(double rate)
    : samples_(fftw_alloc_real(fft_size)),
      spectrum_(fftw_alloc_complex(half_spectrum)),
      plan_(fftw_plan_dft_r2c_1d(static_cast<int>(fft_size), samples_, spectrum_, FFTW_MEASURE)),
      padded_(padded_length, 0.0),
      smoothed_(fft_size, 0.0),
      decibels_(fft_size, 0.0) {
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

void PlainFeatures::transform(const double* samples) {
    std::copy_n(samples, fft_size, samples_);
    fftw_execute(plan_);
    // The upper half of a real signal's spectrum mirrors the lower.
    double* magnitude = padded_.data() + reach_back;
    for (std::size_t k = 0; k < half_spectrum; ++k)
        magnitude[k] = std::sqrt(spectrum_[k][0] * spectrum_[k][0] + spectrum_[k][1] * spectrum_[k][1]);
    for (std::size_t k = half_spectrum; k < fft_size; ++k) magnitude[k] = magnitude[fft_size - k];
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

Features PlainFeatures::decibels_at_bands() {
    double sum = 0;
    for (std::size_t n = 0; n < fft_size; ++n) {
        decibels_[n] = 20 * std::log10(smoothed_[n]);
        sum += decibels_[n];
    }
    const double mean = sum / fft_size;
    Features features;
    for (std::size_t b = 0; b < band_count; ++b) features[b] = decibels_[bins_[b]] - mean;
    return features;
}

void plain_matrix_features(PlainFeatures& plain, const double* matrix, std::size_t frames, double* out) {
    std::vector<double> group(rows_per_line * fft_size);
    for (std::size_t first = 0; first < frames; first += rows_per_line) {
        const std::size_t count = std::min(rows_per_line, frames - first);
        for (std::size_t n = 0; n < fft_size; ++n)
            for (std::size_t j = 0; j < count; ++j) group[j * fft_size + n] = matrix[n * frames + first + j];
        for (std::size_t j = 0; j < count; ++j) {
            Features f = plain.frame(group.data() + j * fft_size);
            for (std::size_t b = 0; b < band_count; ++b) out[b * frames + first + j] = f[b];
        }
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
