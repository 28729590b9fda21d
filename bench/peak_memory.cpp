#include "peak_memory.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "features.hpp"
#include "loader.hpp"
#include "workload.hpp"

namespace vowel::bench {
namespace {

// The kernel's peak resident set of this process (VmHWM), in bytes.
double peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    return 0;
}

// Lowers the recorded peak to the current resident set (Linux 4.0 and later).
bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace

int peak_memory_child() {
    try {
        Library library;
        mrt::mxFunctionPtr calc_fbank = library.entry("calc_fbank");
        OwnedArray matrix = make_matrix(matrix_frames, fft_size, frame_matrix(matrix_frames));
        OwnedArray column = make_matrix(fft_size, 1, vowel_frame(0));

        // One frame first, so that the transform's plan and the pools are
        // made before the peak is read.
        std::vector<mrt::mxArray*> one{column.get()};
        Library::call(calc_fbank, 1, one);

        bool exact = reset_peak_resident();
        double before = peak_resident_bytes();
        std::vector<mrt::mxArray*> args{matrix.get()};
        auto start = std::chrono::steady_clock::now();
        OwnedArray features = Library::call(calc_fbank, 1, args);
        auto stop = std::chrono::steady_clock::now();
        double after = peak_resident_bytes();

        std::printf("%.0f %.9f %d\n", after - before, std::chrono::duration<double>(stop - start).count(),
                    exact ? 1 : 0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peak memory: %s\n", e.what());
        return 1;
    }
}

PeakMemory measure_peak_memory() {
    PeakMemory result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        result.error = "pipe failed";
        return result;
    }
    pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        result.error = "fork failed";
        return result;
    }
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execl("/proc/self/exe", "vowel_bench", peak_memory_child_flag, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);

    int exact = 0;
    std::istringstream in(answer);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(in >> result.peak_bytes >> result.seconds >> exact)) {
        result.error = "the measuring process failed";
        return result;
    }
    result.exact = exact != 0;
    return result;
}

}  // namespace vowel::bench
