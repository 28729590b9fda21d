// Sound files for the tests: written and read back with libsndfile, and
// the samples a 16-bit file holds, so that a test computes with exactly
// what the host reads.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vowel::testing {

inline std::vector<double> as_16_bit(std::vector<double> x) {
    for (double& v : x) v = std::round(std::clamp(v, -1.0, 32767.0 / 32768.0) * 32768.0) / 32768.0;
    return x;
}

// A 16-bit WAV file of `samples`, interleaved when there are several channels.
inline void write_wav(const std::string& path, const std::vector<double>& samples, int rate = 8129, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_double(file, samples.data(),
                     static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels)));
    sf_close(file);
}

// A mono file's samples; none when it cannot be read.
inline std::vector<double> read_wav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<double> x(static_cast<std::size_t>(info.frames));
    sf_readf_double(file, x.data(), info.frames);
    sf_close(file);
    return x;
}

}  // namespace vowel::testing
