// The hand-tuned reference: every step of the feature computation as a
// direct loop, built from what the library's own loops are built from: FFTW's real
// transform, the correlation folded about the kernel's symmetry with its
// sums and a sliding window of inputs held in AVX2 registers, and the C
// library's vector logarithm. Without AVX2 and FMA it takes plain portable loops.
#include "hand_tuned_features.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// The C library's four-lane AVX2 logarithm (glibc's libmvec), as the
// library uses it.
extern "C" __m256d _ZGVdN4v_log10(__m256d);

namespace vowel::bench {
namespace {

// y(n) = sum of h1(m) * spectrum(n + m - 50): the kernel reaches 49 bins back
// and 50 ahead.
constexpr std::size_t reach_back = kernel_length / 2 - 1;

// The correlation computes six vectors of four outputs at a time; the last
// block runs past the spectrum's end into the zeros.
constexpr std::size_t lanes = 4;
constexpr std::size_t vectors = 6;
constexpr std::size_t block = lanes * vectors;
constexpr std::size_t smoothed_length = (fft_size + block - 1) / block * block;
constexpr std::size_t padded_length = smoothed_length + kernel_length - 1;
// The squared Hann window is symmetric: h(m) pairs with h(K + 1 - m).
constexpr std::size_t tap_pairs = kernel_length / 2;
static_assert(kernel_length % 2 == 0 && tap_pairs >= lanes);

// Rows of a column-major matrix that share one 64-byte cache line.
constexpr std::size_t rows_per_line = 64 / sizeof(double);

bool has_avx2_fma() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return yes;
}

// --- the AVX2 + FMA loops ------------------------------------------------------------

[[gnu::target("avx2,fma")]] void magnitudes_avx2(const fftw_complex* spectrum, double* magnitude) {
    const double* s = spectrum[0];
    std::size_t k = 0;
    for (; k + lanes <= half_spectrum; k += lanes) {
        // Four interleaved bins: the squares summed in pairs, then put back
        // in bin order.
        __m256d a = _mm256_loadu_pd(s + 2 * k);
        __m256d b = _mm256_loadu_pd(s + 2 * k + lanes);
        __m256d sums = _mm256_hadd_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b));
        _mm256_storeu_pd(magnitude + k, _mm256_sqrt_pd(_mm256_permute4x64_pd(sums, 0xD8)));
    }
    for (; k < half_spectrum; ++k) magnitude[k] = std::sqrt(s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]);
}

// For taps r, r + 4, r + 8, ... the inputs of output vector j at one tap
// are those of vector j + 1 at the tap before: the window of loaded vectors
// slides along, one new load a tap; the mirrored inputs are loaded beside.
[[gnu::target("avx2,fma")]] void smooth_avx2(const double* kernel, const double* padded, double* smoothed) {
    for (std::size_t start = 0; start < smoothed_length; start += block) {
        const double* x = padded + start;
        __m256d sum[vectors];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < vectors; ++j) sum[j] = _mm256_setzero_pd();
        for (std::size_t r = 0; r < lanes; ++r) {
            __m256d window[vectors];
#pragma GCC unroll 8
            for (std::size_t j = 0; j < vectors; ++j) window[j] = _mm256_loadu_pd(x + r + lanes * j);
            for (std::size_t k = r;;) {
                const __m256d h = _mm256_broadcast_sd(kernel + k);
                const double* mirror = x + kernel_length - 1 - k;
#pragma GCC unroll 8
                for (std::size_t j = 0; j < vectors; ++j)
                    sum[j] = _mm256_fmadd_pd(h, _mm256_add_pd(window[j], _mm256_loadu_pd(mirror + lanes * j)), sum[j]);
                k += lanes;
                if (k >= tap_pairs) break;
#pragma GCC unroll 8
                for (std::size_t j = 0; j + 1 < vectors; ++j) window[j] = window[j + 1];
                window[vectors - 1] = _mm256_loadu_pd(x + k + lanes * (vectors - 1));
            }
        }
#pragma GCC unroll 8
        for (std::size_t j = 0; j < vectors; ++j) _mm256_storeu_pd(smoothed + start + lanes * j, sum[j]);
    }
}

// 20 log10 of each smoothed value, and their sum.
[[gnu::target("avx2,fma")]] double decibels_avx2(const double* smoothed, double* decibels) {
    static_assert(fft_size % (2 * lanes) == 0);
    const __m256d twenty = _mm256_set1_pd(20);
    __m256d sum0 = _mm256_setzero_pd(), sum1 = _mm256_setzero_pd();
    for (std::size_t n = 0; n < fft_size; n += 2 * lanes) {
        __m256d d0 = _mm256_mul_pd(twenty, _ZGVdN4v_log10(_mm256_loadu_pd(smoothed + n)));
        __m256d d1 = _mm256_mul_pd(twenty, _ZGVdN4v_log10(_mm256_loadu_pd(smoothed + n + lanes)));
        _mm256_storeu_pd(decibels + n, d0);
        _mm256_storeu_pd(decibels + n + lanes, d1);
        sum0 = _mm256_add_pd(sum0, d0);
        sum1 = _mm256_add_pd(sum1, d1);
    }
    double parts[lanes];
    _mm256_storeu_pd(parts, _mm256_add_pd(sum0, sum1));
    return (parts[0] + parts[1]) + (parts[2] + parts[3]);
}

// --- the portable loops --------------------------------------------------------------

void magnitudes_generic(const fftw_complex* spectrum, double* magnitude) {
    for (std::size_t k = 0; k < half_spectrum; ++k)
        magnitude[k] = std::sqrt(spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
}

// Eight outputs held in four pair registers (a vector type: at -O2 GCC
// leaves a plain array of sums in memory) while the tap pairs go by.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr std::size_t generic_pairs = 4;
static_assert(block % (2 * generic_pairs) == 0);

Pair load_pair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);  // p is not pair-aligned
    return v;
}

void smooth_generic(const double* kernel, const double* padded, double* smoothed) {
    for (std::size_t start = 0; start < smoothed_length; start += 2 * generic_pairs) {
        Pair sum[generic_pairs] = {};
        for (std::size_t k = 0; k < tap_pairs; ++k) {
            const Pair h = {kernel[k], kernel[k]};
            const double* x = padded + start + k;
            const double* mirror = padded + start + kernel_length - 1 - k;
#pragma GCC unroll 4
            for (std::size_t j = 0; j < generic_pairs; ++j)
                sum[j] += h * (load_pair(x + 2 * j) + load_pair(mirror + 2 * j));
        }
        std::memcpy(smoothed + start, sum, sizeof sum);
    }
}

double decibels_generic(const double* smoothed, double* decibels) {
    double sum = 0;
    for (std::size_t n = 0; n < fft_size; ++n) {
        decibels[n] = 20 * std::log10(smoothed[n]);
        sum += decibels[n];
    }
    return sum;
}

}  // namespace

HandTunedFeatures::HandTunedFeatures(double rate)
    : samples_(fftw_alloc_real(fft_size)),
      spectrum_(fftw_alloc_complex(half_spectrum)),
      plan_(fftw_plan_dft_r2c_1d(static_cast<int>(fft_size), samples_, spectrum_, FFTW_MEASURE)),
      padded_(padded_length, 0.0),
      smoothed_(smoothed_length, 0.0),
      decibels_(fft_size, 0.0) {
    // The window's second half mirrors the first, so it is exactly symmetric.
    for (std::size_t m = 0; m < tap_pairs; ++m) {
        double w = 0.5 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(m + 1) / (kernel_length + 1)));
        kernel_[m] = kernel_[kernel_length - 1 - m] = w * w;
    }
    bins_ = band_bins(rate);
}

HandTunedFeatures::~HandTunedFeatures() {
    fftw_destroy_plan(plan_);
    fftw_free(spectrum_);
    fftw_free(samples_);
}

void HandTunedFeatures::transform(const double* samples) {
    std::copy_n(samples, fft_size, samples_);
    fftw_execute(plan_);
    double* magnitude = padded_.data() + reach_back;
    if (has_avx2_fma()) magnitudes_avx2(spectrum_, magnitude);
    else magnitudes_generic(spectrum_, magnitude);
    // The upper half of a real signal's spectrum mirrors the lower.
    for (std::size_t k = half_spectrum; k < fft_size; ++k) magnitude[k] = magnitude[fft_size - k];
}

void HandTunedFeatures::smooth() {
    if (has_avx2_fma()) smooth_avx2(kernel_.data(), padded_.data(), smoothed_.data());
    else smooth_generic(kernel_.data(), padded_.data(), smoothed_.data());
}

Features HandTunedFeatures::decibels_at_bands() {
    const double sum = has_avx2_fma() ? decibels_avx2(smoothed_.data(), decibels_.data())
                                      : decibels_generic(smoothed_.data(), decibels_.data());
    const double mean = sum / fft_size;
    Features features;
    for (std::size_t b = 0; b < band_count; ++b) features[b] = decibels_[bins_[b]] - mean;
    return features;
}

void hand_tuned_matrix_features(HandTunedFeatures& reference, const double* matrix, std::size_t frames, double* out) {
    std::vector<double> group(rows_per_line * fft_size);
    for (std::size_t first = 0; first < frames; first += rows_per_line) {
        const std::size_t count = std::min(rows_per_line, frames - first);
        for (std::size_t n = 0; n < fft_size; ++n)
            for (std::size_t j = 0; j < count; ++j) group[j * fft_size + n] = matrix[n * frames + first + j];
        for (std::size_t j = 0; j < count; ++j) {
            Features f = reference.frame(group.data() + j * fft_size);
            for (std::size_t b = 0; b < band_count; ++b) out[b * frames + first + j] = f[b];
        }
    }
}

}  // namespace vowel::bench
