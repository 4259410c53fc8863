// SPDX-License-Identifier: MIT
#include "console/console.h"

// Builds rows of cells in memory and passes screen and keyboard calls on to one installed backend.
// Operations that may alter the screen also step the backend's change count, which painters
// compare with the count at their last paint. The forwarding calls use the backend pointer
// unchecked, so install_console must come first.
CCellRow::CCellRow() : cells{} {}
CCellRow::~CCellRow() = default;

void fill_cells(CCellRow& row, int index, char ch, uint8_t attr, int count) {
  for (int i = 0; i < count; i++) row[index + i] = make_cell(uint8_t(ch), attr);
}

// Character, kind and high bits stay, so Unicode cells survive recolouring.
void fill_attr(CCellRow& row, int index, uint8_t attr, int count) {
  for (int i = 0; i < count; i++) row[index + i] = cell_with_attr(row[index + i], attr);
}

void put_text(CCellRow& row, int index, const char* text, uint8_t attr) {
  for (; *text; text++) row[index++] = make_cell(uint8_t(*text), attr);
}

// A text shorter than n leaves the remaining cells as they were; nothing is padded.
void put_text_n(CCellRow& row, int index, const char* text, uint8_t attr, int n) {
  for (int i = 0; i < n && text[i]; i++) row[index + i] = make_cell(uint8_t(text[i]), attr);
}

// With attr_pair 0x1F70, "~F~ile" writes four cells: F in 0x1F, then "ile" in 0x70.
void put_hotkey_text(CCellRow& row, int index, const char* text, uint16_t attr_pair) {
  uint8_t current = uint8_t(attr_pair & 0xFF), other = uint8_t(attr_pair >> 8);
  for (; *text; text++) {
    if (*text == '~') {
      uint8_t t = current;
      current = other;
      other = t;
    } else {
      row[index++] = make_cell(uint8_t(*text), current);
    }
  }
}

static CConsole* backend = nullptr;

// Each backend carries its own count, so two backends may show equal numbers; compare the id as
// well.
uint32_t screen_changes() { return backend ? backend->changes : 0; }
uint64_t installed_console_id() { return backend ? backend->id : 0; }

CConsole* install_console(CConsole* b) {
  CConsole* old = backend;
  backend = b;
  return old;
}

CConsole* installed_console() { return backend; }

void write_screen_cells(int column, int row, const Cell* cells, int count) {
  backend->changes++;
  backend->write_cells(column, row, cells, count);
}
void set_cursor_pos(int column, uint8_t row) { backend->set_cursor_pos(column, row); }
void set_cursor_shape(int insert) { backend->set_cursor_shape(insert); }
void set_intensity(int on) { backend->set_intensity(on); }
void set_video_mode(int mode) {
  backend->changes++;
  backend->set_video_mode(mode);
}
KeyCode read_key() { return backend->read_key(); }
bool shift_held() { return backend->shift_held(); }
int screen_columns() { return backend->screen_columns(); }
uint8_t screen_last_row() { return backend->screen_last_row(); }
int read_console_line(char* buf, int max, int typed, const KeyCode* stop_keys) {
  backend->changes++;  // the echo draws on the screen, and the line may wait for a new size
  int n = backend->read_line(buf, max, typed, stop_keys);
  // A paint made by the resize hook during the read may have noted the count then; stepping it
  // again marks that paint stale, as the echo may have drawn since.
  backend->changes++;
  return n;
}
int read_pasted_text(const char** bytes) { return backend->pasted_text(bytes); }
void set_text_input(int utf8) { backend->set_text_input(utf8); }
void set_system_clipboard(const char* text, size_t length) {
  backend->set_system_clipboard(text, length);
}

static HangupHook hangup_hook = nullptr;

HangupHook set_hangup_hook(HangupHook hook) {
  HangupHook old = hangup_hook;
  hangup_hook = hook;
  return old;
}

void run_hangup_hook() {
  HangupHook hook = hangup_hook;
  // Cleared before the call, so one installation runs at most once, even if the hook leads back
  // here.
  hangup_hook = nullptr;
  if (hook) hook();
}

static ResizeHook resize_hook = nullptr;

ResizeHook set_resize_hook(ResizeHook hook) {
  ResizeHook old = resize_hook;
  resize_hook = hook;
  return old;
}

void run_resize_hook() {
  // Counted before the hook, so a painter it calls finds its last paint out of date. Unlike the
  // hangup hook, this one stays installed for the next resize.
  if (backend) backend->changes++;
  if (resize_hook) resize_hook();
}
