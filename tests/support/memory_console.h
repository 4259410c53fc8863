// SPDX-License-Identifier: MIT
// An in-memory console backend for tests: screen memory you can read back,
// the cursor and the calls made, a scripted queue of keys (each with its Shift
// state) and pasted texts, and scripted lines for the search dialog.
//
// A scripted line is a list of keys that read_line takes in order: a key
// with a character byte is typed (echoed at the cursor), Backspace (0x0E08)
// removes the last character, a key with Esc's scan code clears the line, a
// key in read_line's stop list ends that read (the rest of the line waits
// for the next read_line), Enter or the line's end ends the line; other keys
// are dropped. With no scripted line left, read_line gives the empty line.
// A text offered selected (LINE_TYPED_SELECTED) is echoed in swapped colours
// and goes at the first character or Backspace.
//
// Text input in UTF-8 (set_text_input(1)) is as the terminal backend has
// it: a scripted KEY_TEXT key (push_text, parse_keys, text_keys) hands over
// its character's bytes through pasted_text, pastes are taken as they are,
// and read_line takes each KEY_TEXT of a line (push_text_line) as one
// character: its bytes in buf, echoed as Unicode cells (a wide one two
// cells, a combining mark joined to the character before it), Backspace
// removing it whole, `max` counting bytes.
//
// When the key queue runs dry, read_key fails the current test and returns
// Esc, so a test never blocks.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

struct ScriptedKey {
  KeyCode key;
  bool shift;
  bool dropped = false;  // a paste dropped for want of memory: read_key throws
  std::string text = {};  // KEY_TEXT: the UTF-8 bytes of the character typed
};

class CMemoryConsole : public CConsole {
public:
  explicit CMemoryConsole(int columns = 80, int rows = 25);
  ~CMemoryConsole() override;  // uninstalls itself if installed

  void write_cells(int column, int row, const Cell* cells, int count) override;
  void set_cursor_pos(int column, int row) override;
  void set_cursor_shape(int insert) override;
  void set_intensity(int on) override;
  void set_video_mode(int mode) override;
  KeyCode read_key() override;
  bool shift_held() override;
  int screen_columns() override;
  uint8_t screen_last_row() override;
  int read_line(char* buf, int max, int typed, const KeyCode* stop_keys) override;
  int pasted_text(const char** bytes) override;
  void set_text_input(int utf8) override;
  void set_system_clipboard(const char* text, size_t length) override;

  // Script.
  void push_key(KeyCode key, bool shift = false);
  void push_keys(const std::vector<ScriptedKey>& keys);
  void push_keys(const char* names);  // see parse_keys in keys.h
  void push_line(const std::string& line);   // its characters typed, as they are
  void push_line_keys(const std::vector<KeyCode>& keys);
  // UTF-8 text typed: ASCII as its keys, every other character as one
  // KEY_TEXT with its bytes ('\n' is Enter).
  void push_text(const std::string& utf8);
  // A line of UTF-8 text typed the same way into read_line.
  void push_text_line(const std::string& utf8);
  // A paste: read_key returns KEY_PASTE in its turn, pasted_text the text.
  void push_paste(const std::string& text);
  // A paste the key reader had to drop for want of memory: read_key throws
  // std::bad_alloc in its turn, as the terminal's reader does.
  void push_dropped_paste();
  // The window takes a new size, as a terminal's does: screen memory grows
  // to hold it, and the resize hook runs.
  void resize(int columns, int rows);
  // In a scripted line, no key but a new window size: the next of
  // line_resizes is taken (resize()) and the read ends with LINE_RESIZED.
  static constexpr KeyCode LINE_KEY_RESIZE = 0;
  std::deque<std::pair<int, int>> line_resizes;  // columns, rows
  size_t keys_left() const { return keys.size(); }
  bool shift = false;  // the live Shift state; read_key sets it from the key

  // Screen memory.
  int rows;     // screen memory rows
  int columns;  // what screen_columns() reports
  std::vector<Cell> screen;
  Cell cell(int column, int row) const { return screen[row * SCREEN_STRIDE + column]; }
  uint8_t char_at(int column, int row) const { return cell_char(cell(column, row)); }
  uint8_t attr_at(int column, int row) const { return cell_attr(cell(column, row)); }
  // The characters of one row, columns [from, from + n) (n < 0: to the
  // window's right edge), zero bytes as '\0'.
  std::string row_text(int row, int from = 0, int n = -1) const;
  // The row's text with trailing blanks and zeros removed.
  std::string row_trimmed(int row) const;
  // Every row as text across the window's width, then a row of attribute letters: '.' ATTR_TEXT,
  // '#' ATTR_BLOCK, 's' ATTR_STATUS, ' ' zero, '?' anything else; the cursor
  // cell is marked '@' in the attribute row.
  std::string dump() const;

  // What the program did.
  int cursor_col = 0, cursor_row = 0;
  int cursor_insert = -1;          // last set_cursor_shape argument, -1 none
  std::vector<int> intensity_calls;
  std::vector<int> video_mode_calls;
  std::vector<std::string> system_clipboard;  // the texts handed on, in order
  int reads = 0;                   // read_key calls
  std::deque<ScriptedKey> keys;
  std::deque<std::deque<KeyCode>> lines;
  int line_reads = 0;              // read_line calls
  std::deque<std::string> line_texts;  // the bytes of each KEY_TEXT in lines, in order
  int text_input = 0;              // last set_text_input argument
  std::deque<std::string> pastes;  // one for each KEY_PASTE in keys
  std::string paste;               // the text of the last KEY_PASTE read
};

// Installs a console for the lifetime of a scope.
class ScopedConsole {
public:
  explicit ScopedConsole(CConsole* c) : old(install_console(c)) {}
  ~ScopedConsole() { install_console(old); }
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;

private:
  CConsole* old;
};
