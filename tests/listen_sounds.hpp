// Sounds for the tests of what the host hears block by block (listen, plot,
// enrol): vowel-like tones at the recognition rate, joined and cut into the
// blocks the host records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reference.hpp"

namespace vowel::testing::sounds {

inline constexpr std::size_t block_length = 2048;
inline constexpr double block_rate = 8129;

// n samples of harmonics of f0 shaped by resonances at f1 and f2, scaled by
// level.
inline std::vector<double> tone(std::size_t n, double f1, double f2, double level = 1.0, double f0 = 125) {
    std::vector<double> x = vowel::reference::voiced(n, block_rate, f0, f1, f2, 0.3);
    for (double& v : x) v *= level;
    return x;
}

inline void append(std::vector<double>& to, const std::vector<double>& x) { to.insert(to.end(), x.begin(), x.end()); }

// Block k (0-based) of x.
inline std::vector<double> block_of(const std::vector<double>& x, std::size_t k) {
    return {x.begin() + static_cast<std::ptrdiff_t>(k * block_length),
            x.begin() + static_cast<std::ptrdiff_t>((k + 1) * block_length)};
}

// "" when text holds piece, else what is missing and where: for EXPECT_EQ.
inline std::string contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos ? "" : "missing \"" + piece + "\" in:\n" + text;
}

}  // namespace vowel::testing::sounds
