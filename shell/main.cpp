// SPDX-License-Identifier: MIT
// The program: the terminal backend under the entry logic.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/assert.h"
#include "console/console.h"
#include "console/signals.h"
#include "shell/options.h"
#include "shell/vellomar.h"
#include "terminal/term_console.h"

namespace {

// The document is loaded before the terminal is taken, so that a load
// error leaves it untouched; the terminal is still the user's then, and
// Ctrl+C and Ctrl+\ send their signals. A stop signal during the load (the
// loader holds them back and gives up when one waits) ends the program with
// "vellomar: PATH: interrupted" and then the way the signal itself would.
std::string interrupted_line;

void on_stop_during_load(int sig) {
  ssize_t n = write(STDERR_FILENO, interrupted_line.data(), interrupted_line.size());
  (void)n;
  end_by_signal(sig);
}

// Catches the stop signals that are not ignored for the load; the
// destructor gives them their default action back.
class StopsDuringLoad {
public:
  explicit StopsDuringLoad(const char* path) {
    interrupted_line = load_failure_line(path, "interrupted") + "\n";
    for_each_stop_signal([](int sig) {
      struct sigaction old;
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
      struct sigaction sa;
      std::memset(&sa, 0, sizeof sa);
      sa.sa_handler = on_stop_during_load;
      sigemptyset(&sa.sa_mask);
      sigaction(sig, &sa, nullptr);
    });
  }
  ~StopsDuringLoad() {
    for_each_stop_signal([](int sig) {
      struct sigaction old;
      if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == on_stop_during_load)
        signal(sig, SIG_DFL);
    });
  }
  StopsDuringLoad(const StopsDuringLoad&) = delete;
  StopsDuringLoad& operator=(const StopsDuringLoad&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit then fails with EFBIG, which a save
  // reports, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
  // Before the terminal is taken: a wrong option draws nothing.
  Options options = parse_options(argc, argv);
  if (options.action != OPTIONS_RUN) return report_options(options, stdout, stderr);
  const char* error = nullptr;
  if (!CTermConsole::usable(&error)) {
    std::fprintf(stderr, "vellomar: %s\n", error);
    return 1;
  }
  SettingsFaults faults;
  Settings settings = load_settings(options.settings, &faults);
  const char* path = options.path ? options.path : DEFAULT_DOCUMENT;
  CEditBuf* buf = nullptr;
  {
    StopsDuringLoad stops(path);
    std::string reason;
    buf = load_document(path, &reason, settings.line_ends);
    if (!buf) {
      std::fprintf(stderr, "%s\n", load_failure_line(path, reason).c_str());
      return 1;
    }
  }
  CTermConsole* term = CTermConsole::open(&error);
  if (!term) {
    std::fprintf(stderr, "vellomar: %s\n", error);
    return 1;
  }
  install_console(term);
  set_assert_hook(term_restore);
  int status = vellomar_run(path, buf, settings, faults, options.line, options.column);
  set_assert_hook(nullptr);
  install_console(nullptr);
  delete term;  // restores the terminal, if mode 3 has not already
  return status;
}
