// The limit reference's inner loops, written once over a vector type and
// built for three instruction sets: AVX-512, AVX2 with FMA, and the SSE2
// every x86-64 has. The set is picked at run time, so the benchmark runs on
// any x86-64 and measures the widest loops the processor can run.
#pragma once

#include <cstddef>

#include "features.hpp"

namespace vowel::bench::limit {

// y(n) = sum of h1(m) * spectrum(n + m - 50): the kernel reaches 49 bins back
// and 50 ahead of the output.
inline constexpr std::size_t reach_back = kernel_length / 2 - 1;
// The magnitudes sit at padded[reach_back + k] with zeros on either side:
// the kernel's reach before bin 0, and after bin 2047 as far as the widest
// block of outputs reads (start + 98 + block for the last block, below 2147).
inline constexpr std::size_t padded_length = fft_size + kernel_length + 4;
// Rows of a column-major matrix whose samples share a 64-byte cache line.
inline constexpr std::size_t rows_per_line = 64 / sizeof(double);

enum class InstructionSet { sse2, avx2, avx512 };

struct Kernels {
    const char* name;  // "AVX-512", "AVX2", "SSE2"

    // |X(k)| of a row's 2048-point transform, from the 1024-point complex
    // transform Z of its samples taken in pairs (half: 1025 interleaved
    // (re, im) values, the last repeating the first; twiddles: cos and then
    // sin of 2 pi k / 2048 for k < 512), into padded[reach_back + k] and,
    // mirrored, padded[reach_back + 2048 - k]: the upper half of a real
    // row's spectrum is the lower half conjugated.
    void (*magnitudes)(const double* half, const double* twiddles, double* padded);

    // smoothed[n] = sum over i < 100 of kernel[i] * padded[n + i], n < 2048,
    // for a kernel symmetric to the last bit. A direct sum of non-negative
    // terms, so it never turns negative.
    void (*smooth)(const double* kernel, const double* padded, double* smoothed);

    // decibels[n] = 20 log10(smoothed[n]), n < 2048; returns their sum.
    double (*decibels)(const double* smoothed, double* decibels);

    // y[i] = log10(x[i]), i < count: the logarithm decibels uses.
    void (*log10)(const double* x, double* y, std::size_t count);

    // Rows first .. first + 7 of a column-major frames-by-2048 matrix into
    // group, each row's 2048 samples after the last, reading the matrix
    // a cache line of eight rows at a time.
    void (*gather_rows)(const double* matrix, std::size_t frames, std::size_t first, double* group);
};

bool supported(InstructionSet set);
InstructionSet widest_supported();
const Kernels& kernels(InstructionSet set);

}  // namespace vowel::bench::limit
