// SPDX-License-Identifier: MIT
// The signals that ask the program to stop: those whose default action ends
// the process and that can be caught, other than the faults (SEGV, BUS, FPE,
// ILL, ABRT, TRAP, SYS), after which nothing but the terminal can be put
// back. Each of them ends the program the way TERM does: unsaved edits go
// to the rescue copy, the terminal is restored, then the signal ends the
// process. A load that waits gives way to any of them. SIGPIPE and SIGXFSZ
// are not among them: the program ignores both and takes the failed write.
#pragma once

#include <signal.h>

// Fills set with the stop signals: TERM, HUP, INT, QUIT, USR1, USR2, ALRM,
// VTALRM, PROF, XCPU, PWR, STKFLT, IO (POLL) and every real-time signal
// from SIGRTMIN to SIGRTMAX.
void stop_signal_set(sigset_t* set);

// Calls f once for each stop signal, in ascending order.
template <typename F>
void for_each_stop_signal(F f) {
  sigset_t set;
  stop_signal_set(&set);
  for (int sig = 1; sig < NSIG; sig++)
    if (sigismember(&set, sig) == 1) f(sig);
}

// Ends the process the way sig itself would: its default action back, sig
// unblocked and raised again; status 128 + sig should that not end it.
// Async-signal-safe, for handlers.
[[noreturn]] void end_by_signal(int sig);
