// SPDX-License-Identifier: MIT
#include "tests/support/memory_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "tests/support/keys.h"

CMemoryConsole::CMemoryConsole(int columns_, int rows_)
    : rows(rows_), columns(columns_), screen(size_t(rows_) * SCREEN_STRIDE, 0) {}

CMemoryConsole::~CMemoryConsole() {
  if (installed_console() == this) install_console(nullptr);
}

void CMemoryConsole::write_cells(int column, int row, const Cell* cells, int count) {
  long at = long(row) * SCREEN_STRIDE + column;
  for (int i = 0; i < count; i++, at++)
    if (at >= 0 && at < long(screen.size())) screen[at] = cells[i];
}

void CMemoryConsole::set_cursor_pos(int column, int row) {
  cursor_col = column;
  cursor_row = row;
}
void CMemoryConsole::set_cursor_shape(int insert) { cursor_insert = insert; }
void CMemoryConsole::set_intensity(int on) { intensity_calls.push_back(on); }
void CMemoryConsole::set_video_mode(int mode) { video_mode_calls.push_back(mode); }

KeyCode CMemoryConsole::read_key() {
  reads++;
  if (keys.empty()) {
    ADD_FAILURE() << "read_key: the scripted key queue is empty";
    shift = false;
    return 0x011B;
  }
  ScriptedKey k = keys.front();
  keys.pop_front();
  shift = k.shift;
  paste.clear();
  if (k.dropped) throw std::bad_alloc();
  if (k.key == KEY_PASTE && !pastes.empty()) {
    paste = pastes.front();
    pastes.pop_front();
  }
  return k.key;
}

int CMemoryConsole::pasted_text(const char** bytes) {
  *bytes = paste.data();
  return int(paste.size());
}

bool CMemoryConsole::shift_held() { return shift; }
int CMemoryConsole::screen_columns() { return columns; }
uint8_t CMemoryConsole::screen_last_row() { return uint8_t(rows - 1); }

void CMemoryConsole::set_system_clipboard(const char* text, size_t length) {
  system_clipboard.emplace_back(text, length);
}

void CMemoryConsole::resize(int columns_, int rows_) {
  columns = columns_;
  rows = rows_;
  if (screen.size() < size_t(rows) * SCREEN_STRIDE) screen.resize(size_t(rows) * SCREEN_STRIDE, 0);
  run_resize_hook();
}

int CMemoryConsole::read_line(char* buf, int max, int typed, const KeyCode* stop_keys) {
  line_reads++;
  int n = 0;
  std::vector<Cell> under;  // the cells the typed characters cover
  auto cell_here = [&]() -> Cell* {
    long at = long(cursor_row) * SCREEN_STRIDE + cursor_col;
    return at >= 0 && at < long(screen.size()) ? &screen[size_t(at)] : nullptr;
  };
  bool selected = typed & LINE_TYPED_SELECTED;
  typed &= ~LINE_TYPED_SELECTED;
  auto put = [&](char c) {
    buf[n++] = c;
    Cell* cell = cell_here();
    under.push_back(cell ? *cell : 0);
    if (cell) *cell = make_cell(uint8_t(c), selected ? selected_attr(cell_attr(*cell)) : cell_attr(*cell));
    cursor_col++;
  };
  auto back = [&]() {
    n--;
    cursor_col--;
    if (Cell* cell = cell_here()) *cell = under.back();
    under.pop_back();
  };
  // The first edit replaces a selected text.
  auto unselect = [&]() {
    if (!selected) return;
    while (n > 0) back();
    selected = false;
  };
  if (typed > max) typed = max;
  while (n < typed) put(buf[n]);
  if (typed == 0) selected = false;
  std::deque<KeyCode> none;
  std::deque<KeyCode>& line = lines.empty() ? none : lines.front();
  while (!line.empty()) {
    KeyCode k = line.front();
    line.pop_front();
    if (k == LINE_KEY_RESIZE && !line_resizes.empty()) {
      std::pair<int, int> size = line_resizes.front();
      line_resizes.pop_front();
      resize(size.first, size.second);
      buf[n] = 0;
      return LINE_RESIZED;
    }
    for (int i = 0; stop_keys && stop_keys[i]; i++) {
      if (k == stop_keys[i]) {
        buf[n] = 0;
        return -1 - i;
      }
    }
    if (k == 0x1C0D || k == 0xE00D) break;
    if (k == 0x0E08) {
      unselect();
      if (n > 0) back();
    } else if (key_scan(k) == KEY_SCAN_ESC) {
      selected = false;
      while (n > 0) back();
    } else if (key_char(k) != 0) {
      unselect();
      if (n < max) put(char(key_char(k)));  // further characters are refused
    }
  }
  if (!lines.empty()) lines.pop_front();
  buf[n] = 0;
  return n;
}

void CMemoryConsole::push_key(KeyCode key, bool s) { keys.push_back({key, s}); }
void CMemoryConsole::push_keys(const std::vector<ScriptedKey>& ks) {
  for (auto k : ks) keys.push_back(k);
}
void CMemoryConsole::push_keys(const char* names) { push_keys(parse_keys(names)); }
void CMemoryConsole::push_line(const std::string& line) {
  std::deque<KeyCode> keys_of_line;
  for (unsigned char c : line) keys_of_line.push_back(KeyCode(c));
  lines.push_back(keys_of_line);
}
void CMemoryConsole::push_line_keys(const std::vector<KeyCode>& line) {
  lines.emplace_back(line.begin(), line.end());
}
void CMemoryConsole::push_dropped_paste() { keys.push_back({KEY_PASTE, false, true}); }
void CMemoryConsole::push_paste(const std::string& text) {
  keys.push_back({KEY_PASTE, false});
  pastes.push_back(text);
}

std::string CMemoryConsole::row_text(int row, int from, int n) const {
  if (n < 0) n = (columns < SCREEN_STRIDE ? columns : SCREEN_STRIDE) - from;
  std::string s;
  for (int c = from; c < from + n; c++) s += char(char_at(c, row));
  return s;
}

std::string CMemoryConsole::row_trimmed(int row) const {
  std::string s = row_text(row);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string CMemoryConsole::dump() const {
  std::string out;
  for (int r = 0; r < rows; r++) {
    std::string text, attrs;
    for (int c = 0; c < columns && c < SCREEN_STRIDE; c++) {
      uint8_t ch = char_at(c, r), a = attr_at(c, r);
      text += (ch >= 0x20 && ch < 0x7F) ? char(ch) : (ch == 0 ? ' ' : '~');
      char l = a == ATTR_TEXT ? '.' : a == ATTR_BLOCK ? '#' : a == ATTR_STATUS ? 's' : a == 0 ? ' ' : '?';
      if (c == cursor_col && r == cursor_row) l = '@';
      attrs += l;
    }
    out += text + "|\n" + attrs + "|\n";
  }
  return out;
}
