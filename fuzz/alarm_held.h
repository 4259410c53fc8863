// SPDX-License-Identifier: MIT
// libFuzzer's timeout check comes as SIGALRM, which loads and saves take for
// a stop signal (they give up with EINTR): while an AlarmHeld lives, the
// alarm waits, and it comes when the input is done.
#pragma once

#include <signal.h>

class AlarmHeld {
public:
  AlarmHeld() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  ~AlarmHeld() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  AlarmHeld(const AlarmHeld&) = delete;
  AlarmHeld& operator=(const AlarmHeld&) = delete;

private:
  sigset_t old;
};
