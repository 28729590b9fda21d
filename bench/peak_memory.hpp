// Peak memory of one calc_fbank call on the 1000-by-2048 matrix, measured
// in a fresh process so that nothing earlier in the run (freed blocks the
// allocator keeps, pages already touched) hides or inflates it.
#pragma once

#include <string>

namespace vowel::bench {

inline constexpr const char* peak_memory_child_flag = "--peak-memory-child";

struct PeakMemory {
    double peak_bytes = 0;  // growth of the peak resident set during the call
    double seconds = 0;     // the call's own time
    bool exact = false;     // the peak could be reset to the resident set just before the call
    std::string error;      // empty when the measurement worked
};

// Runs this executable again with peak_memory_child_flag and reads its answer.
PeakMemory measure_peak_memory();

// The child's side: measures, writes the answer to standard output and
// returns the exit status.
int peak_memory_child();

}  // namespace vowel::bench
