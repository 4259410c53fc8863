// SPDX-License-Identifier: MIT
#include "console/signals.h"

#include <unistd.h>

void stop_signal_set(sigset_t* set) {
  sigemptyset(set);
  const int named[] = {
      SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
      SIGPWR,
#endif
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
      SIGIO,
  };
  for (int sig : named) sigaddset(set, sig);
  // SIGRTMIN is a call: the C library keeps the lowest real-time signals for
  // itself.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) sigaddset(set, sig);
}

void end_by_signal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}
