// wavrecord(n, fs) over the host's sound input.
#pragma once

#include <memory>
#include <string>

#include "host/sound_input.hpp"
#include "mrt/runtime.hpp"

namespace vowel::host {

// Registers the host function "wavrecord" while it lives. The sound input
// is opened by the first recording, so a run that never records needs no
// sound file and no device.
class Recorder {
public:
    explicit Recorder(std::string source);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // True once a recording has failed because a sound file had no more
    // samples: under --repeat that is how a run over a file ends.
    bool input_ended() const { return ended_; }
    int recordings() const { return recordings_; }

private:
    void record(int nlhs, mrt::mxArray* plhs[], int nrhs, mrt::mxArray* prhs[]);

    std::string source_;
    std::unique_ptr<SoundInput> input_;
    bool ended_ = false;
    int recordings_ = 0;
};

}  // namespace vowel::host
