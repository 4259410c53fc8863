// SPDX-License-Identifier: MIT
// A small program on the terminal backend, driven by the pseudo-terminal
// tests: term_probe LOG. It draws a line, writes "ready" to LOG, then reads
// keys, showing a counter at row 2 before each, and logs each one:
//   q  sets video mode 3 and ends normally      a  fails an assertion
//   s  raises SIGSEGV                           l  reads a line and logs it
//   c  hands "clip\tboard\n" and ESC to the system clipboard
//   u  turns on UTF-8 text input; a KEY_TEXT then logs "text [BYTES]"
//   w  makes the terminal 100x30 from inside the next wait for a key, just
//      before its read: the SIGWINCH comes after the last look for signals
// The hangup hook logs "hook"; the resize hook logs "resize COLUMNS LAST_ROW".
#include <sys/ioctl.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/assert.h"
#include "console/console.h"
#include "terminal/term_console.h"

static const char* log_path = nullptr;

static void log_line(const char* text) {
  FILE* f = std::fopen(log_path, "a");
  if (!f) return;
  std::fprintf(f, "%s\n", text);
  std::fclose(f);
}

static void on_hangup() { log_line("hook"); }

static void on_resize() {
  char text[64];
  std::snprintf(text, sizeof text, "resize %d %d", screen_columns(), screen_last_row());
  log_line(text);
}

static void grow_before_read() {
  term_before_read = nullptr;
  struct winsize ws = {30, 100, 0, 0};
  ioctl(1, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH before this returns
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  log_path = argv[1];
  const char* error = nullptr;
  CTermConsole* term = CTermConsole::open(&error);
  if (!term) {
    std::fprintf(stderr, "term_probe: %s\n", error);
    return 1;
  }
  install_console(term);
  set_assert_hook(term_restore);
  set_hangup_hook(on_hangup);
  set_resize_hook(on_resize);
  CCellRow row;
  put_text(row, 0, "probe \x1b[31m", ATTR_STATUS);
  write_screen_cells(0, 0, row.cells, 12);
  set_cursor_shape(1);
  set_cursor_pos(0, 1);
  log_line(term->kitty() ? "ready kitty" : "ready");
  for (int count = 0;; count++) {
    // A cell that changes with every key, as the refresh before each key
    // would change the screen.
    Cell counter = make_cell(uint8_t('0' + count % 10), ATTR_TEXT);
    write_screen_cells(0, 2, &counter, 1);
    KeyCode k = read_key();
    char text[128];
    std::snprintf(text, sizeof text, "key %04X shift %d", k, shift_held() ? 1 : 0);
    log_line(text);
    uint8_t ch = key_char(k);
    if (ch == 'q') break;
    if (ch == 'a') VASSERT(ch != 'a');
    if (ch == 's') std::raise(SIGSEGV);
    if (ch == 'c') set_system_clipboard("clip\tboard\n\x1b", 12);
    if (ch == 'u') set_text_input(1);
    if (ch == 'w') term_before_read = grow_before_read;
    if (k == KEY_TEXT) {
      const char* bytes = nullptr;
      int n = read_pasted_text(&bytes);
      std::snprintf(text, sizeof text, "text [%.*s]", n, bytes);
      log_line(text);
    }
    if (ch == 'l') {
      char line[LINE_INPUT_MAX + 1];
      int n = read_console_line(line, LINE_INPUT_MAX);
      std::snprintf(text, sizeof text, "line %d [%s]", n, line);
      log_line(text);
    }
  }
  set_video_mode(3);
  install_console(nullptr);
  delete term;
  return 0;
}
