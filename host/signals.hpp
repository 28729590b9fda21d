// Ctrl-C: a recording in progress ends, a repeated run stops after the
// statement it is in, and the host exits through its normal path, so the
// device is closed and the library's terminators run.
#pragma once

namespace vowel::host {

void install_signal_handlers();
// True once the user has interrupted the run.
bool interrupted();
// Forgets an interruption (the prompt carries on after one).
void clear_interrupt();

}  // namespace vowel::host
