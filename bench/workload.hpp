// The inputs the benchmarks feed the library: vowel-like frames, frame
// matrices and feature rows, the same on every run.
#pragma once

#include <cstddef>
#include <vector>

namespace vowel::bench {

inline constexpr std::size_t matrix_frames = 1000;
inline constexpr std::size_t classifier_rows = 100000;
inline constexpr std::size_t template_count = 5;

// 2048 samples of a voiced sound: harmonics of a low fundamental shaped by
// three formants, with a little noise.
std::vector<double> vowel_frame(unsigned variant);

// frames rows of 2048 samples, one frame per row, column-major as the
// host's arrays are.
std::vector<double> frame_matrix(std::size_t frames);

// The five vowel templates the recogniser holds, 5 by 6, column-major.
std::vector<double> vowel_templates();

// rows feature rows scattered about the templates, rows by 6, column-major.
std::vector<double> feature_rows(std::size_t rows);

}  // namespace vowel::bench
