// Running vowel-host as a process from the tests: arguments, environment,
// standard input, and what it printed and how it ended; and a program at a
// pseudo-terminal, typed at as a person would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "test_paths.hpp"

namespace vowel::testing {

inline std::string host_path() { return build_dir() + "/bin/vowel-host"; }

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// What a run has printed so far tells whether to press Ctrl-C now.
using InterruptWhen = std::function<bool(const ProcessResult& so_far)>;

// Runs program with args; env entries are added to (or replace) the
// test's environment. The run is ended after timeout_seconds. With
// interrupt_when, it gets one SIGINT, as from Ctrl-C, as soon as that says
// so. With a working_dir the program runs there.
inline ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env = {}, const std::string& input = "",
                                 int timeout_seconds = 60, const InterruptWhen& interrupt_when = {},
                                 const std::string& working_dir = "") {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) close(fd);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) (void)!write(in_pipe[1], input.data(), input.size());
    close(in_pipe[1]);

    ProcessResult result;
    bool interrupted = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 200) <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP)) == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_fds;
            } else {
                (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (interrupt_when && !interrupted && interrupt_when(result)) {
            kill(pid, SIGINT);
            interrupted = true;
        }
    }
    if (open_fds > 0) kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// No sound hardware, and no ALSA configuration or history of the user's:
// HOME is a folder of the test's. ALSA loads its plugins (a52 pulls in
// libavcodec) when PortAudio starts; what they allocate is theirs, and
// sanitized builds of the host are told so.
inline std::map<std::string, std::string> quiet_home(const TempDir& home) {
    return {{"HOME", home.path().string()},
            {"XDG_STATE_HOME", ""},
            {"LSAN_OPTIONS",
             "suppressions=" + source_dir() + "/tests/lsan.supp:fast_unwind_on_malloc=0:print_suppressions=0"}};
}

// The same with the user's data (enrolled templates) in `data_home`.
inline std::map<std::string, std::string> with_data_home(std::map<std::string, std::string> env,
                                                         const std::string& data_home) {
    env["XDG_DATA_HOME"] = data_home;
    return env;
}

inline ProcessResult run_host(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                              const std::string& input = "") {
    return run_process(host_path(), args, env, input);
}

// A program at a pseudo-terminal: what it shows, and keys typed at it.
class Terminal {
public:
    // vowel-host with args, env added to the test's environment.
    explicit Terminal(const std::map<std::string, std::string>& env, const std::vector<std::string>& args = {})
        : Terminal([&env, &args] {
              for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
              const std::string host = host_path();
              std::vector<char*> argv{const_cast<char*>(host.c_str())};
              for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
              argv.push_back(nullptr);
              execv(host.c_str(), argv.data());
              return 127;
          }) {}
    // body run in a child process whose terminal this is; its result is the
    // child's exit status.
    explicit Terminal(const std::function<int()>& body) {
        pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
        if (pid_ == 0) _exit(body());
    }
    ~Terminal() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void type(const std::string& keys) { (void)!write(fd_, keys.data(), keys.size()); }
    // What the terminal shows from where the last read stopped until it
    // shows `wanted` (or 20 seconds pass, or the program closes it).
    std::string read_until(const std::string& wanted) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (screen_.find(wanted, seen_) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[1024];
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            screen_.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t at = screen_.find(wanted, seen_);
        std::string shown =
            screen_.substr(seen_, at == std::string::npos ? std::string::npos : at + wanted.size() - seen_);
        if (at != std::string::npos) seen_ = at + wanted.size();
        return shown;
    }
    // Everything the terminal has shown.
    const std::string& screen() const { return screen_; }
    // Waits for the program to end: its exit status, or 128 + the signal.
    int wait() {
        read_until(std::string(1, '\0'));  // drain until the program closes the terminal
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    int fd_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string screen_;
    std::size_t seen_ = 0;
};

inline std::size_t count_lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace vowel::testing
