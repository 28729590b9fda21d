// The limit reference: the whole feature computation over raw arrays, as
// fast as this machine runs it exactly. The row's transform as FFTW's
// 1024-point complex transform of its samples in pairs, planned once with
// FFTW_PATIENT, and the real spectrum's 1025 bins made from it with their
// magnitudes in one pass, mirrored; the folded 100-tap correlation with its
// outputs and both input windows in registers; a vector logarithm of our
// own with the sum for the mean in the same pass; all in the widest
// instruction set the processor has (limit_kernels.hpp). The library is
// measured against it.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>

#include "features.hpp"
#include "limit_kernels.hpp"

namespace vowel::bench {

class LimitFeatures {
public:
    explicit LimitFeatures(limit::InstructionSet set = limit::widest_supported(), double rate = 8192);
    ~LimitFeatures();
    LimitFeatures(const LimitFeatures&) = delete;
    LimitFeatures& operator=(const LimitFeatures&) = delete;

    const char* instruction_set() const { return kernels_.name; }

    // The six features of one frame of 2048 contiguous samples.
    Features frame(const double* samples) {
        transform(samples);
        magnitudes();
        smooth();
        return bands(decibels());
    }

    // The features of every row of a column-major frames-by-2048 matrix,
    // into a column-major frames-by-6 out.
    void matrix(const double* matrix, std::size_t frames, double* out);

    // The pieces of frame, public so that each can be timed on its own.
    void transform(const double* samples);     // the complex transform of a frame's samples in pairs
    void magnitudes();                         // |X(k)| of the frame's spectrum, mirrored, padded
    void smooth();                             // the correlation with the kernel
    double decibels();                         // 20 log10 of every smoothed value; returns their sum
    Features bands(double decibel_sum) const;  // less the mean, at the six bins
    // Reads rows first .. first + 7 of a column-major matrix (the cache-line gather).
    void gather_rows(const double* matrix, std::size_t frames, std::size_t first);

private:
    struct Free {
        void operator()(void* p) const { fftw_free(p); }
    };
    using Buffer = std::unique_ptr<double[], Free>;
    static Buffer zeros(std::size_t count);

    void transform_row(const double* row);  // a row already at FFTW's planned alignment

    const limit::Kernels& kernels_;
    Buffer input_;     // the transform's planned input
    Buffer spectrum_;  // Z(k), k <= 1024, interleaved (re, im); Z(1024) = Z(0)
    Buffer twiddles_;  // cos and sin of 2 pi k / 2048, k < 512
    Buffer padded_;    // the magnitudes with zeros on either side
    Buffer smoothed_;
    Buffer decibels_;
    Buffer group_;  // eight gathered rows of a matrix
    fftw_plan plan_;
    int input_alignment_;
    double kernel_[kernel_length];
    std::array<std::size_t, band_count> bins_;
};

}  // namespace vowel::bench
