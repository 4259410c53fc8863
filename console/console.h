// SPDX-License-Identifier: MIT
// The character-cell screen and the keyboard, as the editor sees them.
//
// Everything the editor shows is a grid of cells (a character and its
// attribute byte) written into screen memory, and everything it reads is a
// stream of 16-bit PC key codes (scan code << 8 | character). The console
// operations below are the only way the rest of the program reaches the
// screen and the keyboard; each forwards to one installed backend
// (`CConsole`): the terminal backend in the program, an in-memory one in
// tests. Nothing in this header knows about terminals.
#pragma once

#include <cstddef>
#include <cstdint>

// One screen cell. Bits 0-7 the character, bits 8-15 the attribute (bits
// 8-11 foreground, 12-14 background, 15 bright background), bits 16-18 the
// cell's kind (CELL_*), bits 19-31 the character's high bits where the kind
// holds more than a byte. A cell of kind CELL_CP437 is a code page 437 glyph
// and has the value ch | attr << 8, as make_cell builds it.
using Cell = uint32_t;

// The kinds of cell. The Unicode kinds are written only by a window showing
// UTF-8 text; a wide character fills its cell and the next one, which is a
// CELL_WIDE_TAIL in the same attribute.
constexpr uint32_t CELL_CP437 = 0;         // bits 0-7: a code page 437 glyph
constexpr uint32_t CELL_UNICODE = 1;       // a Unicode scalar value, one cell wide
constexpr uint32_t CELL_UNICODE_WIDE = 2;  // a Unicode scalar value, two cells wide
constexpr uint32_t CELL_CLUSTER = 3;       // a cluster (clusters.h), one cell wide
constexpr uint32_t CELL_CLUSTER_WIDE = 4;  // a cluster, two cells wide
constexpr uint32_t CELL_WIDE_TAIL = 5;     // the right half of the wide cell before it

// One key as the keyboard reports it: high byte scan code, low byte the
// character (0 or 0xE0 for keys without one).
using KeyCode = uint16_t;

// The widest window: a terminal wider than this shows the window at its
// left, the rest of each row left alone. A full screen of it (255 rows) is
// 261 KB of cells.
constexpr int MAX_COLUMNS = 512;
constexpr int SCREEN_STRIDE = MAX_COLUMNS;  // cells between the starts of two screen rows
constexpr int ROW_CELLS = MAX_COLUMNS + 1;  // cells in a row buffer (one spare)
constexpr int KEY_SCAN_ESC = 1;      // scan code of Esc
constexpr int LINE_INPUT_MAX = 79;   // characters the search line takes
// What read_key returns when the user pasted a text through the terminal
// (not a key: no keyboard has scan code 0xFF, and the key table and typing
// rule do nothing with it); read_pasted_text then gives the text.
constexpr KeyCode KEY_PASTE = 0xFF00;
// What read_key returns, with UTF-8 text input (set_text_input), for a typed
// character outside ASCII: read_pasted_text then gives its UTF-8 bytes.
constexpr KeyCode KEY_TEXT = 0xFE00;
constexpr int LINE_RESIZED = -256;   // read_line ended by a new window size
// Added to read_line's `typed`: the typed bytes are a text offered for
// taking again, shown selected (their cells' colours swapped); the first
// key that edits the line (a character, a paste, Backspace) replaces them
// all, and Enter takes them as they are.
constexpr int LINE_TYPED_SELECTED = 1 << 24;
constexpr uint8_t selected_attr(uint8_t a) { return uint8_t(a << 4 | a >> 4); }

constexpr uint8_t ATTR_TEXT = 0x8F;   // bright white on dark grey: document text
constexpr uint8_t ATTR_BLOCK = 0x7F;  // bright white on light grey: the marked block
constexpr uint8_t ATTR_STATUS = 0x1F; // bright white on blue: the status row

constexpr Cell make_cell(uint8_t ch, uint8_t attr) { return Cell(ch | (attr << 8)); }
// A cell of another kind: value is a scalar value or a cluster id (< 2^21).
constexpr Cell make_kind_cell(uint32_t kind, uint32_t value, uint8_t attr) {
  return Cell((value & 0xFF) | uint32_t(attr) << 8 | kind << 16 | (value >> 8) << 19);
}
// The low byte of the character: the glyph of a CELL_CP437 cell.
constexpr uint8_t cell_char(Cell c) { return uint8_t(c & 0xFF); }
constexpr uint8_t cell_attr(Cell c) { return uint8_t(c >> 8); }
constexpr uint32_t cell_kind(Cell c) { return (c >> 16) & 7; }
// The whole character: the glyph byte, scalar value or cluster id.
constexpr uint32_t cell_value(Cell c) { return (c & 0xFF) | (c >> 19) << 8; }
constexpr Cell cell_with_attr(Cell c, uint8_t attr) { return Cell((c & ~0xFF00u) | uint32_t(attr) << 8); }
constexpr int key_scan(KeyCode k) { return k >> 8; }
constexpr uint8_t key_char(KeyCode k) { return uint8_t(k & 0xFF); }

// A row buffer in which one screen row is assembled before it is copied to
// the screen: ROW_CELLS cells, all zero (character 0, attribute 0) when made.
// Callers keep every index + count within the ROW_CELLS cells; nothing checks.
class CCellRow {
public:
  Cell cells[ROW_CELLS];
  CCellRow();
  virtual ~CCellRow();
  Cell& operator[](int i) { return cells[i]; }
  const Cell& operator[](int i) const { return cells[i]; }
};

// Row building. None of these checks bounds.
void fill_cells(CCellRow& row, int index, char ch, uint8_t attr, int count);
void fill_attr(CCellRow& row, int index, uint8_t attr, int count);
void put_text(CCellRow& row, int index, const char* text, uint8_t attr);
void put_text_n(CCellRow& row, int index, const char* text, uint8_t attr, int n);
// Like put_text, but each '~' writes nothing and swaps the current attribute
// (starting as the pair's low byte) with the other one (the high byte).
void put_hotkey_text(CCellRow& row, int index, const char* text, uint16_t attr_pair);

// A console backend. It owns the screen memory: `rows` x SCREEN_STRIDE cells.
class CConsole {
public:
  virtual ~CConsole() = default;
  uint32_t changes = 0;  // see screen_changes(): counted by the console operations
  const uint64_t id = next_id();  // this backend's own number: no other has it, ever
  static uint64_t next_id() {
    static uint64_t made = 0;
    return ++made;
  }

  // Screen memory position (row * SCREEN_STRIDE + column); cells past the
  // end of screen memory are dropped.
  virtual void write_cells(int column, int row, const Cell* cells, int count) = 0;
  virtual void set_cursor_pos(int column, int row) = 0;
  // insert nonzero: the cursor is a block the full height of the cell (the
  // editor's insert mode); zero: an underline over the cell's bottom two
  // scan lines (overwrite mode). The terminal backend shows a block or an
  // underline cursor.
  virtual void set_cursor_shape(int insert) = 0;
  // on = 1: attribute bit 7 selects the eight bright background colours
  // (the editor's colours, ATTR_TEXT among them, rely on it); on = 0: bit 7
  // makes the cell blink. The editor calls it once, with 1, as the view is
  // built. The terminal backend always shows bit 7 as a bright background
  // and ignores the call.
  virtual void set_intensity(int on) = 0;
  // mode: a PC video mode number. The editor calls it once, at exit, with 3
  // (80x25 colour text), which clears the screen and puts the cursor shape
  // and the meaning of bit 7 back to the mode's defaults. The terminal
  // backend takes it as the end of the session, whatever the number: it
  // gives the terminal back as it found it (the shell's screen returns).
  virtual void set_video_mode(int mode) = 0;
  // Waits for one key. Before waiting, the screen is brought up to date.
  virtual KeyCode read_key() = 0;
  virtual bool shift_held() = 0;
  // The window's size now: columns (at most MAX_COLUMNS) and the number of
  // its last row. It changes only when the resize hook (below) runs.
  virtual int screen_columns() = 0;
  virtual uint8_t screen_last_row() = 0;
  // One line of input echoed at the hardware cursor in the attribute of the
  // cells it lands on; at most `max` bytes (further characters are refused;
  // with UTF-8 text input a character takes up to four, and one that does
  // not fit whole is refused). Writes the text and a zero to buf (max + 1
  // bytes) and returns its length in bytes when Enter ends the line; end of
  // input gives the empty line.
  //
  // The first `typed` bytes of buf are a line read so far (0 for a new
  // line): they are echoed first, as though typed again, and can be edited
  // like the rest. A key listed in stop_keys (a list ended by 0; null for
  // none) ends the read early: the text so far and a zero are in buf, it
  // stays on screen with the cursor after it, and the result is -1 - i for
  // stop_keys[i]. A new window size ends it the same way, once the resize
  // hook has run, with the result LINE_RESIZED. To go on, the caller draws
  // the cells under the text again, puts the cursor back where the line
  // began, and reads with typed = the text's length.
  virtual int read_line(char* buf, int max, int typed, const KeyCode* stop_keys) = 0;
  // After read_key returned KEY_PASTE: the pasted text as document bytes
  // (line breaks as LF, characters as code page 437 where they have a byte),
  // NUL bytes included. Sets *bytes and returns the length; the text stays
  // until the next read_key. Backends that take no paste give the empty text.
  virtual int pasted_text(const char** bytes) {
    *bytes = "";
    return 0;
  }
  // utf8 = 0 (the start): typed and pasted text arrives as code page 437
  // bytes, as above. utf8 = 1: a typed character outside ASCII arrives as
  // KEY_TEXT with its UTF-8 bytes, a paste is handed over as the UTF-8 the
  // terminal sent (line breaks as LF), and read_line takes UTF-8 characters.
  virtual void set_text_input(int utf8) { (void)utf8; }
  // The program's clipboard now holds the length bytes at text (zero bytes
  // included). A backend that can hand them on to the system's clipboard
  // does; the others ignore them.
  virtual void set_system_clipboard(const char* text, size_t length) {
    (void)text;
    (void)length;
  }
};

// Installs the backend every console operation forwards to; returns the old one.
CConsole* install_console(CConsole* backend);
CConsole* installed_console();

// The console operations: each calls the installed backend's member of the
// same name, with the same meaning (above).
void write_screen_cells(int column, int row, const Cell* cells, int count);
void set_cursor_pos(int column, uint8_t row);
void set_cursor_shape(int insert);
void set_intensity(int on);
void set_video_mode(int mode);
KeyCode read_key();
bool shift_held();
int screen_columns();
uint8_t screen_last_row();
int read_console_line(char* buf, int max, int typed = 0, const KeyCode* stop_keys = nullptr);
int read_pasted_text(const char** bytes);
void set_text_input(int utf8);
void set_system_clipboard(const char* text, size_t length);

// A count of the console operations that may have changed the installed
// backend's screen memory: every write, line input, video mode and new
// window size. A painter that finds the same backend installed and its
// count where its own last paint left it knows the screen still holds what
// it drew.
uint32_t screen_changes();
uint64_t installed_console_id();  // the installed backend's id, 0: none

// Run by the backend, in the main thread and before the terminal is put
// back, when the program is told to end (SIGTERM) or loses its terminal
// (SIGHUP); the shell uses it to keep unsaved edits. Returns the old hook.
using HangupHook = void (*)();
HangupHook set_hangup_hook(HangupHook hook);
void run_hangup_hook();

// Run by the backend in the main thread, only while the program waits for a
// key or a line, when the window has changed size: screen_columns() and
// screen_last_row() give the new size, and the hook redraws screen memory
// for it before the screen is sent again (a line being read then ends with
// LINE_RESIZED, for its caller to draw what it shows on top). Returns the
// old hook.
using ResizeHook = void (*)();
ResizeHook set_resize_hook(ResizeHook hook);
void run_resize_hook();
