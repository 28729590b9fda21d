#include "host/signals.hpp"

#include <csignal>

#include <atomic>

#include "host/sound_input.hpp"

namespace vowel::host {

namespace {

std::atomic<bool> interrupt_flag{false};

extern "C" void on_interrupt(int) {
    interrupt_flag.store(true);
    request_stop();
}

}  // namespace

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns on Ctrl-C
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return interrupt_flag.load(); }
void clear_interrupt() { interrupt_flag.store(false); }

}  // namespace vowel::host
