// SPDX-License-Identifier: MIT
// The console backend on a POSIX terminal.
//
// Owns the terminal while the program runs: raw mode, the alternate screen,
// application keypad mode, bracketed paste, xterm's meta-sends-escape and,
// where the terminal answers for it, the kitty keyboard protocol. Screen memory is
// sent as a difference just before the program waits for input, and not
// while more input is already waiting, each frame as one synchronized
// update, in the richest colour form the terminal offers. The window follows
// the terminal's size (SIGWINCH); the program's clipboard goes on to the
// terminal's (OSC 52). The terminal is put back on every way
// out: set_video_mode(3), exit(), a failed assertion (through term_restore),
// the stop signals (console/signals.h: the hangup hook runs first) and fatal
// signals; SIGTSTP gives it back until SIGCONT.
//
// There is one terminal, so there is at most one CTermConsole at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/term_keys.h"
#include "terminal/term_screen.h"

class CTermConsole : public CConsole {
 public:
  // Takes over the terminal on standard input and output. Returns null and
  // sets *error (a sentence for the user) when they are not a terminal.
  static CTermConsole* open(const char** error);
  // Whether open could take the terminal, touching nothing: false with
  // *error set as open would set it.
  static bool usable(const char** error);
  ~CTermConsole() override;  // restores the terminal if that has not happened

  void write_cells(int column, int row, const Cell* cells, int count) override;
  void set_cursor_pos(int column, int row) override;
  void set_cursor_shape(int insert) override;
  void set_intensity(int on) override;
  void set_video_mode(int mode) override;
  // Throws std::bad_alloc where a paste had to be dropped for want of
  // memory (the input goes on after it); read_line skips such a paste.
  KeyCode read_key() override;
  bool shift_held() override;
  int screen_columns() override;
  uint8_t screen_last_row() override;
  int read_line(char* buf, int max, int typed, const KeyCode* stop_keys) override;
  int pasted_text(const char** bytes) override;
  void set_text_input(int utf8) override;
  void set_system_clipboard(const char* text, size_t length) override;

  // Puts the terminal back as it was found; later calls do nothing.
  void restore();
  // True when the kitty keyboard protocol is on: the flags the terminal
  // reported after the push include disambiguation or all keys as reports.
  bool kitty() const { return input.options.kitty; }

 private:
  CTermConsole() = default;
  bool start(const char** error);
  void flush();
  // A window-size change, taken where the program waits for input: the new
  // size, the resize hook, a full repaint. True when the window's size changed.
  bool take_resize();
  // The next key or paste; false at the end of input. With resized_now
  // given, a new window size ends the wait too: *resized_now is set and no
  // item is given.
  bool next_item(TermItem* item, bool* resized_now = nullptr);
  // Reads what has arrived, waiting up to timeout_ms (-1: no limit), and
  // feeds it to the input. Returns 1 when bytes came, 0 on timeout, -1 at
  // the end of input.
  int fill_input(int timeout_ms);
  int take_read(ssize_t n);  // a read into read_buffer: 1 bytes taken, 0 none (try again), -1 closed
  bool bytes_readable();
  // Sends a query ending in DA1 and reads until its DA1 answer has come
  // (keys typed meanwhile are kept), at most QUERY_WAIT_MS.
  void query(const char* bytes);
  void take_kitty_flags(int reported);
  void handle_wakeups();
  [[noreturn]] void stop(int sig);

  std::vector<Cell> screen;               // screen memory, rows x SCREEN_STRIDE
  int rows = 25;                          // screen memory rows: the terminal's height at
                                          // start, at least 25, at most 255
  int columns = 80;                       // the window: min(terminal columns, MAX_COLUMNS)
  int window_rows = 25;                   // the window: the terminal's rows, 2 to `rows`
  int term_width = 80, term_height = 25;  // the terminal's present size in cells
  TermColours colours = TERM_COLOURS_16;
  int cursor_col = 0, cursor_row = 0;
  int cursor_insert = -1;
  TermShown shown;
  std::vector<uint8_t> touched;  // per row of `screen`: written since the last frame (TermFrame)
  std::string out;           // encoder output, reused
  bool erase_in_colour = true;  // erasing draws in the current colours (term_erases_in_colour)

  TermInput input;  // bytes to keys and pastes, with every wait
  bool input_closed = false;
  int wait_set = -1;       // epoll set of the terminal and the wake pipe, -1 none
  bool input_nonblocking = false;  // a read found the terminal non-blocking: never block on it
  static inline uint8_t read_buffer[64 * 1024];  // a large paste arrives in few reads
  long read_at_ms = 0;     // when the last read took bytes
  bool read_full = false;  // it filled the whole buffer: more bytes were likely waiting
  int kitty_pushed = 0;       // flags pushed (asked for), 0 when nothing was pushed
  bool live_shift = false;    // the terminal reports Shift keys pressed and released
  TermItem last_key;          // the key most recently handed out
  std::string paste;          // the text of the paste (or KEY_TEXT) read_key last returned
  bool paste_line_ended = false;  // read_line: the paste being typed reached its line break
};

// The assertion restore hook: restores the open terminal console, if any.
void term_restore();

// For the tests: called in the wait for a key just before its blocking
// read, after the last look at what the signal handlers have seen.
extern void (*term_before_read)();
