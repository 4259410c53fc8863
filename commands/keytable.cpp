// SPDX-License-Identifier: MIT
// The key table and the dispatch of one key.
//
// A KeyCode matches an entry only when all 16 bits are equal: the cursor
// block's keys (character byte 0xE0) and the numeric keypad's (0x00 or a
// digit) are different entries, and the keypad's cursor keys are not bound.
// With more_keys set a second table, of keys the first leaves unbound, is
// looked at after it. Keys in neither go to the typing rule. Each entry
// names its key and says what it does, for the help screen (F1).
#include "commands/commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct KeyBinding {
  KeyCode key;
  Command command;
  const char* name;  // the key as the help screen names it
  const char* what;  // what it does, as short as the help screen needs
};

// Del deletes the marked block while Shift is held, else one character.
// The Shift state is the one when the key is handled, not when it was typed.
void cmd_del_key(ZOrUvaz& v, int old_pos) {
  if (shift_held())
    cmd_delete_block(v, old_pos);
  else
    cmd_delete_char(v, old_pos);
}

// Ins pastes while Shift is held, else switches between insert and overwrite.
void cmd_ins_key(ZOrUvaz& v, int old_pos) {
  if (shift_held())
    cmd_paste(v, old_pos);
  else
    cmd_toggle_insert(v, old_pos);
}

// The second key of a prefix. A paste that the key reader had to drop for
// want of memory ends the prefix with a note; false then.
bool read_second_key(ZOrUvaz& v, KeyCode& key) {
  try {
    key = read_key();
    return true;
  } catch (const std::bad_alloc&) {
    v.show_note(NOTE_PASTE_DROPPED);
    return false;
  }
}

// Ctrl+K: the second key picks a block command; any other is dropped.
// A terminal paste that arrives as the second key ends the prefix and goes in
// as pasted: the user's text is never dropped.
void cmd_block_prefix(ZOrUvaz& v, int old_pos) {
  KeyCode second = 0;
  if (!read_second_key(v, second)) return;
  if (second == KEY_PASTE)
    cmd_insert_pasted_text(v);
  else if (second == 0x2E03)  // Ctrl+C
    cmd_copy_block_to_cursor(v, old_pos);
  else if (second == 0x1519)  // Ctrl+Y
    cmd_delete_block(v, old_pos);
}

// Ctrl+B: Ctrl+V, or a V or v without a scan code, toggles the block mode.
void cmd_block_mode_prefix(ZOrUvaz& v, int old_pos) {
  KeyCode second = 0;
  if (!read_second_key(v, second)) return;
  if (second == KEY_PASTE)
    cmd_insert_pasted_text(v);
  else if (second == 0x2F16 || second == 0x0056 || second == 0x0076)
    cmd_toggle_block_mode(v, old_pos);
}

const KeyBinding KEY_TABLE[] = {
    {0xE00D, cmd_split_line, "keypad Enter", "split the line"},
    {0x93E0, cmd_delete_block, "Ctrl+Del", "delete the block"},
    {0x92E0, cmd_copy_to_clipboard, "Ctrl+Ins", "copy to clipboard"},
    {0x9200, cmd_copy_to_clipboard, "Ctrl+keypad Ins", "copy to clipboard"},
    {0x91E0, cmd_scroll_down, "Ctrl+Down", "scroll down"},
    {0x9000, cmd_append_to_clipboard, "Ctrl+keypad +", "append to clipboard"},
    {0x8DE0, cmd_scroll_up, "Ctrl+Up", "scroll up"},
    {0x84E0, cmd_text_start, "Ctrl+PgUp", "start of the text"},
    {0x77E0, cmd_window_top, "Ctrl+Home", "top of the window"},
    {0x76E0, cmd_last_line, "Ctrl+PgDn", "last line"},
    {0x75E0, cmd_window_bottom, "Ctrl+End", "bottom of the window"},
    {0x74E0, cmd_window_right_edge, "Ctrl+Right", "right edge of window"},
    {0x73E0, cmd_window_left_edge, "Ctrl+Left", "left edge of window"},
    {0x5A00, cmd_find_next, "Shift+F7", "find next"},
    {0x53E0, cmd_del_key, "Del", "delete; Shift: block"},
    {0x52E0, cmd_ins_key, "Ins", "overwrite; Shift=paste"},
    {0x5230, cmd_paste, "Shift+keypad Ins", "paste"},
    {0x5200, cmd_ins_key, "keypad Ins", "overwrite; Shift=paste"},
    {0x51E0, cmd_page_down, "PgDn", "page down"},
    {0x50E0, cmd_line_down, "Down", "line down"},
    {0x4FE0, cmd_line_end, "End", "end of the line"},
    {0x4DE0, cmd_column_right, "Right", "column right"},
    {0x4BE0, cmd_column_left, "Left", "column left"},
    {0x49E0, cmd_page_up, "PgUp", "page up"},
    {0x48E0, cmd_line_up, "Up", "line up"},
    {0x47E0, cmd_line_home, "Home", "start of the line"},
    {0x4100, cmd_find, "F7", "find"},
    {0x3C00, cmd_save, "F2", "save"},
    {0x3002, cmd_block_mode_prefix, "Ctrl+B", "then ^V: block mode"},
    {0x2E03, cmd_copy_block_to_cursor, "Ctrl+C", "copy block to cursor"},
    {0x250B, cmd_block_prefix, "Ctrl+K", "then ^C copy, ^Y del"},
    {0x1E01, cmd_select_all, "Ctrl+A", "mark all"},
    {0x1C0D, cmd_split_line, "Enter", "split the line"},
    {0x1615, cmd_unmark_block, "Ctrl+U", "unmark the block"},
    {0x1519, cmd_delete_line, "Ctrl+Y", "delete the line"},
    {0x0E08, cmd_backspace, "Backspace", "delete back"},
    {0x0E00, cmd_undo, "Alt+Backspace", "undo"},
};
static_assert(sizeof(KEY_TABLE) / sizeof(KEY_TABLE[0]) == 37);

// Runs a motion as though Shift were held, so that it marks.
template <Command motion>
void cmd_marking(ZOrUvaz& v, int old_pos) {
  struct Restore {
    ZOrUvaz& v;
    ~Restore() { v.shift_forced = 0; }
  } restore{v};
  v.shift_forced = 1;
  motion(v, old_pos);
}

void cmd_help(ZOrUvaz& v, int old_pos);

// Ctrl+Q: the main loop quits at it as at Esc; it never reaches the table.
void cmd_quit_key(ZOrUvaz& /*v*/, int /*old_pos*/) {}

// Bound only while more_keys is set: keys the PC table leaves free. The
// Ctrl+letter ones stand in for table keys that common terminals keep for
// themselves; each reaches the editor through every terminal and
// multiplexer as one control byte.
const KeyBinding MORE_KEY_TABLE[] = {
    {0x3B00, cmd_help, "F1", "this help"},
    {0x2207, cmd_go_to_line, "Ctrl+G", "go to a line"},
    {0x1F13, cmd_save, "Ctrl+S", "save (as F2)"},
    {0x1011, cmd_quit_key, "Ctrl+Q", "quit (as Esc)"},
    {0x180F, cmd_copy_to_clipboard, "Ctrl+O", "copy (as Ctrl+Ins)"},
    {0x310E, cmd_append_to_clipboard, "Ctrl+N", "append (Ctrl+keypad +)"},
    {0x1910, cmd_paste, "Ctrl+P", "paste (as Shift+Ins)"},
    {0x1205, cmd_marking<cmd_line_up>, "Ctrl+E", "mark up (as Shift+Up)"},
    {0x2D18, cmd_marking<cmd_line_down>, "Ctrl+X", "mark down (Shift+Down)"},
    {0x1414, cmd_text_start, "Ctrl+T", "text start (Ctrl+PgUp)"},
    {0x260C, cmd_last_line, "Ctrl+L", "last line (Ctrl+PgDn)"},
    {0x2C1A, cmd_undo, "Ctrl+Z", "undo (Alt+Backspace)"},
    {0x2004, cmd_redo, "Ctrl+D", "redo"},
    {0x1312, cmd_replace, "Ctrl+R", "replace"},
};

constexpr uint8_t ATTR_HELP = 0x70;       // black on light grey
constexpr uint8_t ATTR_HELP_KEY = 0x71;   // blue on light grey: the key names
constexpr int HELP_COLUMN = 40;           // cells per column of the help screen
constexpr int HELP_NAME = 18;             // cells of a key's name in it, a blank first

// The help screen's pages: what fits in the window's columns and rows.
// When the entries need more than one page, each page's last row says so.
struct HelpPages {
  int columns, rows;  // of entries on a page
  int count;          // pages
};

constexpr char HELP_MORE[] = " PgDn: more keys, any other key closes the help";

HelpPages help_pages(const ZOrUvaz& v, int n) {
  HelpPages p{v.width / HELP_COLUMN, v.height, 1};
  if (p.columns < 1) p.columns = 1;
  if (p.rows < 1) p.rows = 1;
  if (n > p.columns * p.rows && p.rows > 1) {
    p.rows--;  // the row that says there is more
    p.count = (n + p.columns * p.rows - 1) / (p.columns * p.rows);
  } else {
    p.rows = (n + p.columns - 1) / p.columns;
  }
  return p;
}

// The help screen: every key of both tables with what it does, in columns
// of HELP_COLUMN cells over the window (one column on a narrower window),
// page by page where the window is too small for them all.
void draw_help(ZOrUvaz& v, int page) {
  std::vector<const KeyBinding*> entries;
  for (const KeyBinding& b : KEY_TABLE) entries.push_back(&b);
  for (const KeyBinding& b : MORE_KEY_TABLE) entries.push_back(&b);
  const int n = int(entries.size());
  const HelpPages pages = help_pages(v, n);
  const int columns = pages.columns, rows = pages.rows;
  const int first = page * columns * rows;
  CCellRow row;
  for (int y = 0; y < v.height; y++) {
    fill_cells(row, 0, ' ', ATTR_HELP, v.width);
    if (pages.count > 1 && y == v.height - 1) {
      const int len = int(sizeof HELP_MORE) - 1;
      put_text_n(row, 0, HELP_MORE, ATTR_HELP_KEY, len < v.width ? len : v.width);
    }
    for (int c = 0; c < columns && y < rows; c++) {
      int i = first + c * rows + y;
      if (i >= n) break;
      char text[HELP_COLUMN + 1];
      std::snprintf(text, sizeof text, " %-*s %s", HELP_NAME - 2, entries[size_t(i)]->name,
                    entries[size_t(i)]->what);
      int len = int(std::strlen(text));
      int x = c * HELP_COLUMN, room = v.width - x;
      if (len > room) len = room;
      if (len > HELP_COLUMN) len = HELP_COLUMN;
      put_text_n(row, x, text, ATTR_HELP, len);
      fill_attr(row, x, ATTR_HELP_KEY, HELP_NAME < len ? HELP_NAME : len);
    }
    v.write_rows(0, y, v.width, 1, row);
  }
}

// While the help is up, a new window size draws the window (the main
// loop's hook) and the help again over it.
ZOrUvaz* help_view = nullptr;
int help_page = 0;
ResizeHook hook_under_help = nullptr;
void help_resized() {
  if (hook_under_help) hook_under_help();
  draw_help(*help_view, help_page);
}

// F1: the help screen until any key, which is then dropped; PgDn turns to
// the next page while there is one. A terminal paste closes it and goes in
// as pasted.
void cmd_help(ZOrUvaz& v, int /*old_pos*/) {
  help_page = 0;
  draw_help(v, 0);
  help_view = &v;
  hook_under_help = set_resize_hook(help_resized);
  struct Restore {
    ~Restore() {
      set_resize_hook(hook_under_help);
      help_view = nullptr;
    }
  } restore;
  constexpr int n = int(sizeof KEY_TABLE / sizeof KEY_TABLE[0] + sizeof MORE_KEY_TABLE / sizeof MORE_KEY_TABLE[0]);
  for (;;) {
    KeyCode closing = 0;
    if (!read_second_key(v, closing)) return;
    if (closing == 0x51E0 && help_page + 1 < help_pages(v, n).count) {
      draw_help(v, ++help_page);
      continue;
    }
    if (closing == KEY_PASTE) cmd_insert_pasted_text(v);
    return;
  }
}

// Characters that the typing rule types; control characters, the line
// drawing range 0xB0-0xDF and 0xF0-0xFF are ignored.
bool typed_char(uint8_t ch) { return (ch >= 0x20 && ch <= 0xAF) || (ch >= 0xE0 && ch <= 0xEF); }

}  // namespace

// One wording for every insertion refused by the size limit, whatever the
// limit is set to.
const char NOTE_TOO_LARGE[] = "Not inserted: the document would grow past 2 GiB";
const char NOTE_OUT_OF_MEMORY[] = "Out of memory: nothing was changed";
const char NOTE_PASTE_DROPPED[] = "Out of memory: the paste was dropped";

namespace {

// The binding of key: the PC table's, else (more keys on) the second table's.
const KeyBinding* find_binding(KeyCode key, int more) {
  for (const KeyBinding& b : KEY_TABLE)
    if (b.key == key) return &b;
  if (more)
    for (const KeyBinding& b : MORE_KEY_TABLE)
      if (b.key == key) return &b;
  return nullptr;
}

}  // namespace

const char* bound_key_name(KeyCode key, int more) {
  const KeyBinding* b = find_binding(key, more);
  return b ? b->name : nullptr;
}

void ZOrUvaz::handle_key(KeyCode key) {
  end_note();  // a note on the status row stays until the next key
  int old_pos = cursor_pos();
  old_cur_line = cur_line;
  // The command's line walks start from the block that holds the cursor line.
  buf->seek_gap(cur_line);
  run_edit(*this, [&] {
    if (const KeyBinding* b = find_binding(key, more_keys)) {
      b->command(*this, old_pos);
      return;
    }
    if (key == KEY_TEXT) {
      // A typed character outside ASCII, as the UTF-8 the terminal sent.
      const char* text = nullptr;
      const int n = utf8 ? read_pasted_text(&text) : 0;
      if (n > 0) cmd_type_text(*this, old_pos, text, n);
      return;
    }
    uint8_t ch = key_char(key);
    if (utf8 ? ch >= 0x20 && ch < 0x7F : typed_char(ch))  // UTF-8 text takes no code page byte
      cmd_type_char(*this, old_pos, char(ch));
    else if (ch == '\t' && tab_width > 0)
      cmd_type_char(*this, old_pos, '\t');  // Tab types a TAB where TABs take their width
  });
  // A motion onto a line where the cursor's column falls inside a TAB's
  // span leaves the cursor at the span's start.
  snap_cursor();
}

const char QUIT_QUESTION[] = "Changes not saved: F2 saves them, Esc again quits without saving";

bool quit_asks_first(ZOrUvaz& v, bool& asked) {
  if (!asked && v.has_unsaved_changes()) {
    asked = true;
    v.show_note(QUIT_QUESTION);
    return true;
  }
  asked = false;
  return false;
}
