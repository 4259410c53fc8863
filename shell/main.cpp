// SPDX-License-Identifier: MIT
// The program: the terminal backend under the entry logic.
#include <csignal>
#include <cstdio>

#include "console/assert.h"
#include "console/console.h"
#include "shell/options.h"
#include "shell/vellomar.h"
#include "terminal/term_console.h"

int main(int argc, char** argv) {
  // A write past the file size limit then fails with EFBIG, which a save
  // reports, instead of ending the program.
  signal(SIGXFSZ, SIG_IGN);
  // Before the terminal is taken: a wrong option draws nothing.
  Options options = parse_options(argc, argv);
  if (options.action != OPTIONS_RUN) return report_options(options, stdout, stderr);
  const char* error = nullptr;
  CTermConsole* term = CTermConsole::open(&error);
  if (!term) {
    std::fprintf(stderr, "vellomar: %s\n", error);
    return 1;
  }
  install_console(term);
  set_assert_hook(term_restore);
  char* args[] = {argv[0], options.path, nullptr};
  int status = vellomar_main(options.path ? 2 : 1, args);
  set_assert_hook(nullptr);
  install_console(nullptr);
  delete term;  // restores the terminal, if mode 3 has not already
  return status;
}
