#include "host/signals.hpp"

#include <csignal>
#include <cerrno>
#include <cstdio>

#include <atomic>

#include "host/sound_input.hpp"
#include "mrt/runtime.hpp"

namespace vowel::host {

namespace {

std::atomic<bool> interrupt_flag{false};
std::atomic<bool> closed_flag{false};

extern "C" void on_interrupt(int) {
    interrupt_flag.store(true);
    request_stop();             // a recording in progress
    mrt::request_interrupt();   // a statement in progress
}

void write_stdout(std::string_view text) {
    if (closed_flag.load()) return;
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok && errno == EPIPE) {
        closed_flag.store(true);
        mrt::request_interrupt();
    }
}

}  // namespace

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns on Ctrl-C
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    mrt::set_output_sink(write_stdout);
}

bool interrupted() { return interrupt_flag.load(); }

void clear_interrupt() {
    interrupt_flag.store(false);
    mrt::clear_interrupt();
}

bool output_closed() { return closed_flag.load(); }

}  // namespace vowel::host
