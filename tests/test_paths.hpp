// Where the tests find the build they test and the project's own files.
#pragma once

#include <cstdlib>
#include <string>

namespace vowel::testing {

// The build folder: VOWEL_BUILD_DIR when set (CTest sets it), else the one
// the test was built in.
inline std::string build_dir() {
    const char* dir = std::getenv("VOWEL_BUILD_DIR");
    return dir != nullptr ? dir : VOWEL_DEFAULT_BUILD_DIR;
}

inline std::string source_dir() { return VOWEL_SOURCE_DIR; }

}  // namespace vowel::testing
