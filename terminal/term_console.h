// The console backend on a POSIX terminal.
//
// Owns the terminal while the program runs: raw mode, the alternate screen,
// application keypad mode and, where the terminal answers for it, the kitty
// keyboard protocol (which gives the live Shift state). Screen memory is
// sent as a difference just before the program waits for input, and not
// while more input is already waiting. The terminal is put back on every way
// out: set_video_mode(3), exit(), a failed assertion (through term_restore),
// SIGTERM, SIGHUP, SIGINT, SIGQUIT and fatal signals; SIGTSTP gives it back
// until SIGCONT.
//
// There is one terminal, so there is at most one CTermConsole at a time.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/term_keys.h"
#include "terminal/term_screen.h"

// A decoded key with the Shift state it came with.
struct TermKey {
  KeyCode key;
  bool shift;
};

class CTermConsole : public CConsole {
 public:
  // Takes over the terminal on standard input and output. Returns null and
  // sets *error (a sentence for the user) when they are not a terminal.
  static CTermConsole* open(const char** error);
  ~CTermConsole() override;  // restores the terminal if that has not happened

  void write_cells(int column, int row, const Cell* cells, int count) override;
  void set_cursor_pos(int column, int row) override;
  void set_cursor_shape(int insert) override;
  void set_intensity(int on) override;
  void set_video_mode(int mode) override;
  KeyCode read_key() override;
  bool shift_held() override;
  uint8_t screen_columns() override;
  uint8_t screen_last_row() override;
  int read_line(char* buf, int max, int typed, const KeyCode* stop_keys) override;

  // Puts the terminal back as it was found; later calls do nothing.
  void restore();
  // True when the kitty keyboard protocol is on (Shift is then live).
  bool kitty() const { return kitty_flags != 0; }

 private:
  CTermConsole() = default;
  bool start(const char** error);
  void flush();
  // The next key; false at the end of input.
  bool next_key(TermKey* key);
  void decode_input(bool at_end);
  void take_event(const TermEvent& e);
  // Reads what has arrived, waiting up to timeout_ms (-1: no limit).
  // Returns 1 when bytes came, 0 on timeout, -1 at the end of input.
  int fill_input(int timeout_ms);
  bool input_waiting();
  void handle_wakeups();
  [[noreturn]] void stop(int sig);

  std::vector<Cell> screen;               // screen memory, rows x SCREEN_STRIDE
  int rows = 25;                          // screen memory rows (the terminal's height, at most 255)
  int columns = 80;                       // min(terminal columns, 80)
  int term_width = 80, term_height = 25;  // the terminal's present size in cells
  int cursor_col = 0, cursor_row = 0;
  int cursor_insert = -1;
  TermShown shown;
  std::string out;           // encoder output, reused
  bool inside_tmux = false;  // TMUX is set: erased cells lose their colour in its captures

  TermDecodeOptions decode;
  std::string input;         // bytes read and not yet decoded
  std::deque<TermKey> keys;  // decoded keys not yet handed out
  bool input_closed = false;
  int kitty_flags = 0;  // flags pushed, 0 when the protocol is off
  bool kitty_answered = false, attrs_answered = false;
  bool shift_left = false, shift_right = false;  // live Shift (kitty)
  bool last_shift = false;                       // Shift with the most recent key
};

// The assertion restore hook: restores the open terminal console, if any.
void term_restore();
