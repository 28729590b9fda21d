// Ctrl-C and a closed output. Ctrl-C ends a recording in progress and
// abandons the running statement; a repeated run stops. Output piped into a
// program that has closed its end (| head -1) ends the run quietly. Either
// way the host leaves through its normal path, so the device is closed and
// the library's terminators run.
#pragma once

namespace vowel::host {

// Installs the Ctrl-C handler, ignores SIGPIPE, and sends command-window
// text to standard output through a sink that notices a closed pipe.
void install_signal_handlers();
// True once the user has interrupted the run.
bool interrupted();
// Forgets an interruption (the prompt carries on after one).
void clear_interrupt();
// True once standard output has been closed by its reader.
bool output_closed();

}  // namespace vowel::host
