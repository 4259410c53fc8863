// SPDX-License-Identifier: MIT
#include "tests/support/memory_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "console/clusters.h"
#if VELLOMAR_HAVE_UTF8PROC
#include "strings/utf8.h"
#endif
#include "tests/support/keys.h"

// Plays both ends of a console: keys, pastes and lines queued by a test are taken from the front,
// and output lands in a flat cell array or in lists of calls the test can inspect. Each row takes
// SCREEN_STRIDE cells whatever the window's width, so a resize moves nothing. read_key leaves its
// Shift state and pasted bytes in fields that shift_held and pasted_text report until the next
// key. read_line draws on its own queue but echoes into the same screen at the same cursor. Bytes
// of pastes and line characters wait in side queues whose order must match their keys.
CMemoryConsole::CMemoryConsole(int columns_, int rows_)
    : rows(rows_), columns(columns_), screen(size_t(rows_) * SCREEN_STRIDE, 0) {}

CMemoryConsole::~CMemoryConsole() {
  // Only if still installed: a console installed since then stays in place.
  if (installed_console() == this) install_console(nullptr);
}

void CMemoryConsole::write_cells(int column, int row, const Cell* cells, int count) {
  long at = long(row) * SCREEN_STRIDE + column;
  // Clipped cell by cell against the whole array, not the row: cells past a row's end run on into
  // the next.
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
    // This marks the test failed without stopping it, so a key must still be returned.
    ADD_FAILURE() << "read_key: the scripted key queue is empty";
    shift = false;
    return 0x011B;
  }
  ScriptedKey k = keys.front();
  keys.pop_front();
  shift = k.shift;
  // Cleared for each key, so pasted_text gives nothing after an ordinary one.
  paste.clear();
  // The key is already off the queue, so the read after the exception goes on with the next. No
  // entry of pastes is taken, as push_dropped_paste adds none.
  if (k.dropped) throw std::bad_alloc();
  if (k.key == KEY_TEXT) paste = k.text;
  if (k.key == KEY_PASTE && !pastes.empty()) {
    paste = pastes.front();
    pastes.pop_front();
  }
  return k.key;
}

int CMemoryConsole::pasted_text(const char** bytes) {
  *bytes = paste.data();
  // The pointer is into paste itself, so it holds only until the next read_key.
  return int(paste.size());
}

void CMemoryConsole::set_text_input(int utf8) { text_input = utf8; }

bool CMemoryConsole::shift_held() { return shift; }
int CMemoryConsole::screen_columns() { return columns; }
uint8_t CMemoryConsole::screen_last_row() { return uint8_t(rows - 1); }

void CMemoryConsole::set_system_clipboard(const char* text, size_t length) {
  system_clipboard.emplace_back(text, length);
}

void CMemoryConsole::resize(int columns_, int rows_) {
  columns = columns_;
  rows = rows_;
  // Never shrinks, so rows cut off keep their cells. The size fields are set before the hook runs,
  // so it sees the new size.
  if (screen.size() < size_t(rows) * SCREEN_STRIDE) screen.resize(size_t(rows) * SCREEN_STRIDE, 0);
  run_resize_hook();
}

namespace {

// The cell that echoes a UTF-8 character (or several that make one) in
// read_line, its attribute 0, and its width; one cell each without the
// UTF-8 layer.
Cell echo_cell(const std::string& bytes, int* cells) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint8_t b = uint8_t(p[0]);
  int len = utf8_char_length(p, n);
  // Strips the length bits of the lead byte, then adds six bits for each further byte: C3 A9 gives
  // 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (int i = 1; i < len; i++) cp = cp << 6 | (uint8_t(p[i]) & 0x3F);
  *cells = 1;
#if VELLOMAR_HAVE_UTF8PROC
  *cells = utf8_unit(p, n).cells == 2 ? 2 : 1;
#endif
  bool wide = *cells == 2;
  // Only bytes beyond the first character need a cluster. If cluster_id gives none, the first
  // character alone is shown.
  uint32_t id = size_t(len) == n ? CLUSTER_NONE : cluster_id(p, int(n));
  if (id == CLUSTER_NONE) return make_kind_cell(wide ? CELL_UNICODE_WIDE : CELL_UNICODE, cp, 0);
  return make_kind_cell(wide ? CELL_CLUSTER_WIDE : CELL_CLUSTER, id, 0);
}

}  // namespace

// Returns the byte count when the line ends, -1 - i for stop key i, or LINE_RESIZED; buf is
// zero-terminated in each case, so it needs max + 1 bytes.
int CMemoryConsole::read_line(char* buf, int max, int typed, const KeyCode* stop_keys) {
  line_reads++;
  int n = 0;
  std::vector<Cell> under;  // the cells the typed characters cover
  std::vector<std::pair<int, int>> units;  // each character typed: its bytes and cells
  auto cell_here = [&]() -> Cell* {
    long at = long(cursor_row) * SCREEN_STRIDE + cursor_col;
    return at >= 0 && at < long(screen.size()) ? &screen[size_t(at)] : nullptr;
  };
  bool selected = typed & LINE_TYPED_SELECTED;
  typed &= ~LINE_TYPED_SELECTED;
  auto put_cell = [&](Cell shown) {
    Cell* cell = cell_here();
    // Pushed even off the screen, so that back can pop one entry for each cell. The echo takes the
    // covered cell's attribute, swapped while the text is selected.
    under.push_back(cell ? *cell : 0);
    if (cell) *cell = cell_with_attr(shown, selected ? selected_attr(cell_attr(*cell)) : cell_attr(*cell));
    cursor_col++;
  };
  auto put = [&](char c) {
    buf[n++] = c;
    put_cell(make_cell(uint8_t(c), 0));
    units.push_back({1, 1});
  };
  // Takes back one whole unit, right to left: a three-byte wide character lowers n by 3 and the
  // cursor by 2. units must not be empty.
  auto back = [&]() {
    std::pair<int, int> u = units.back();
    units.pop_back();
    n -= u.first;
    for (int i = 0; i < u.second; i++) {
      cursor_col--;
      if (Cell* cell = cell_here()) *cell = under.back();
      under.pop_back();
    }
  };
  auto put_text = [&](const std::string& bytes) {
    int cells = 1;
    Cell shown = echo_cell(bytes, &cells);
    std::memcpy(buf + n, bytes.data(), bytes.size());
    n += int(bytes.size());
    put_cell(shown);
    if (cells == 2) put_cell(make_kind_cell(CELL_WIDE_TAIL, 0, 0));
    units.push_back({int(bytes.size()), cells});
  };
  // A UTF-8 character: joined to the one before where the two make one.
  auto add_text = [&](const std::string& bytes) {
#if VELLOMAR_HAVE_UTF8PROC
    // The joined text replaces the last unit, so only the new bytes count against max: "e" plus a
    // two-byte accent needs 3. It is joined only if utf8_unit takes all of it as one text unit.
    if (!units.empty() && n + int(bytes.size()) <= max) {
      std::string joined(buf + n - units.back().first, size_t(units.back().first));
      joined += bytes;
      Utf8Unit u = utf8_unit(joined.data(), joined.size());
      if (joined.size() <= size_t(CLUSTER_MAX_BYTES) && u.len == joined.size() &&
          u.kind == Utf8Kind::text) {
        back();
        put_text(joined);
        return;
      }
    }
#endif
    if (n + int(bytes.size()) <= max) put_text(bytes);  // further characters are refused
  };
  // The first edit replaces a selected text.
  auto unselect = [&]() {
    if (!selected) return;
    while (n > 0) back();
    selected = false;
  };
  if (typed > max) typed = max;
  if (text_input) {
    // A copy, since echoing writes to buf while this loop is still reading the offered text.
    std::string so_far(buf, size_t(typed));
    for (size_t i = 0; i < so_far.size();) {
      size_t len = size_t(utf8_char_length(so_far.data() + i, so_far.size() - i));
      if (uint8_t(so_far[i]) < 0x80 || len > 1)
        add_text(so_far.substr(i, len));
      else
        put(so_far[i]);  // an invalid byte: its glyph
      i += len;
    }
  } else {
    while (n < typed) put(buf[n]);
  }
  if (typed == 0) selected = false;
  std::deque<KeyCode> none;
  // A reference, so keys taken here are gone from the script even when a stop key or resize ends
  // the read early.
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
    // The list ends at a zero key and may be null. It is checked before the editing keys, so a
    // caller can claim Enter or Backspace; the third stop key returns -3.
    for (int i = 0; stop_keys && stop_keys[i]; i++) {
      if (k == stop_keys[i]) {
        buf[n] = 0;
        return -1 - i;
      }
    }
    if (k == KEY_TEXT) {
      std::string bytes;
      // Taken even when text input is off and the character is dropped, to keep line_texts in step
      // with the keys.
      if (!line_texts.empty()) {
        bytes = line_texts.front();
        line_texts.pop_front();
      }
      if (text_input && !bytes.empty()) {
        unselect();
        add_text(bytes);
      }
      continue;
    }
    if (k == 0x1C0D || k == 0xE00D) break;
    if (k == 0x0E08) {
      // Backspace on a selected text empties the line here, leaving nothing for the next step to
      // remove.
      unselect();
      if (n > 0) back();
    } else if (key_scan(k) == KEY_SCAN_ESC) {
      selected = false;
      while (n > 0) back();
    } else if (key_char(k) != 0 && !(text_input && key_char(k) >= 0x80)) {
      unselect();
      if (n < max) put(char(key_char(k)));  // further characters are refused
    }
  }
  // Drops the finished line with any keys left after Enter.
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
  // The bytes become keys without scan codes, so '\n' is typed as a character and does not end the
  // line. With text input on, bytes from 0x80 are dropped; push_text_line is for those.
  for (unsigned char c : line) keys_of_line.push_back(KeyCode(c));
  lines.push_back(keys_of_line);
}
void CMemoryConsole::push_text(const std::string& utf8) { push_keys(text_keys(utf8)); }
void CMemoryConsole::push_text_line(const std::string& utf8) {
  std::deque<KeyCode> keys_of_line;
  for (const ScriptedKey& k : text_keys(utf8)) {
    keys_of_line.push_back(k.key);
    if (k.key == KEY_TEXT) line_texts.push_back(k.text);
  }
  lines.push_back(keys_of_line);
}
void CMemoryConsole::push_line_keys(const std::vector<KeyCode>& line) {
  lines.emplace_back(line.begin(), line.end());
}
void CMemoryConsole::push_dropped_paste() { keys.push_back({KEY_PASTE, false, true}); }
void CMemoryConsole::push_paste(const std::string& text) {
  // Key and text are queued together, as read_key takes one entry of pastes for each such key.
  keys.push_back({KEY_PASTE, false});
  pastes.push_back(text);
}

std::string CMemoryConsole::row_text(int row, int from, int n) const {
  // With 80 columns and from 10 this gives 70; a start past the edge gives an empty string. The
  // row itself is not checked and must lie within screen.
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
      // Zero shows as a blank, and other bytes outside printable ASCII as '~', so each cell stays
      // one character and lines up with its attribute below.
      text += (ch >= 0x20 && ch < 0x7F) ? char(ch) : (ch == 0 ? ' ' : '~');
      char l = a == ATTR_TEXT ? '.' : a == ATTR_BLOCK ? '#' : a == ATTR_STATUS ? 's' : a == 0 ? ' ' : '?';
      // The cursor mark hides that cell's attribute letter.
      if (c == cursor_col && r == cursor_row) l = '@';
      attrs += l;
    }
    out += text + "|\n" + attrs + "|\n";
  }
  return out;
}
