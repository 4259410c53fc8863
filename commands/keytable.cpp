// SPDX-License-Identifier: MIT
// The key table and the dispatch of one key.
//
// A KeyCode matches an entry only when all 16 bits are equal: the cursor
// block's keys (character byte 0xE0) and the numeric keypad's (0x00 or a
// digit) are different entries, and the keypad's cursor keys are not bound.
// Keys not in the table go to the typing rule.
#include "commands/commands.h"

namespace {

struct KeyBinding {
  KeyCode key;
  Command command;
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
    {0xE00D, cmd_split_line},           // Enter, numeric keypad
    {0x93E0, cmd_delete_block},         // Ctrl+Del
    {0x92E0, cmd_copy_to_clipboard},    // Ctrl+Ins
    {0x9200, cmd_copy_to_clipboard},    // Ctrl+Ins, numeric keypad
    {0x91E0, cmd_scroll_down},          // Ctrl+Down
    {0x9000, cmd_append_to_clipboard},  // Ctrl+plus, numeric keypad
    {0x8DE0, cmd_scroll_up},            // Ctrl+Up
    {0x84E0, cmd_text_start},           // Ctrl+PgUp
    {0x77E0, cmd_window_top},           // Ctrl+Home
    {0x76E0, cmd_last_line},            // Ctrl+PgDn
    {0x75E0, cmd_window_bottom},        // Ctrl+End
    {0x74E0, cmd_window_right_edge},    // Ctrl+Right
    {0x73E0, cmd_window_left_edge},     // Ctrl+Left
    {0x5A00, cmd_find_next},            // Shift+F7
    {0x53E0, cmd_del_key},              // Del
    {0x52E0, cmd_ins_key},              // Ins
    {0x5230, cmd_paste},                // keypad Ins in its digit state (keypad 0)
    {0x5200, cmd_ins_key},              // keypad Ins, NumLock off
    {0x51E0, cmd_page_down},            // PgDn
    {0x50E0, cmd_line_down},            // Down
    {0x4FE0, cmd_line_end},             // End
    {0x4DE0, cmd_column_right},         // Right
    {0x4BE0, cmd_column_left},          // Left
    {0x49E0, cmd_page_up},              // PgUp
    {0x48E0, cmd_line_up},              // Up
    {0x47E0, cmd_line_home},            // Home
    {0x4100, cmd_find},                 // F7
    {0x3C00, cmd_save},                 // F2
    {0x3002, cmd_block_mode_prefix},    // Ctrl+B
    {0x2E03, cmd_copy_block_to_cursor}, // Ctrl+C
    {0x250B, cmd_block_prefix},         // Ctrl+K
    {0x1E01, cmd_select_all},           // Ctrl+A
    {0x1C0D, cmd_split_line},           // Enter
    {0x1615, cmd_unmark_block},         // Ctrl+U
    {0x1519, cmd_delete_line},          // Ctrl+Y
    {0x0E08, cmd_backspace},            // Backspace
    {0x0E00, cmd_undo},                 // Alt+Backspace
};
static_assert(sizeof(KEY_TABLE) / sizeof(KEY_TABLE[0]) == 37);

// Characters that the typing rule types; control characters, the line
// drawing range 0xB0-0xDF and 0xF0-0xFF are ignored.
bool typed_char(uint8_t ch) { return (ch >= 0x20 && ch <= 0xAF) || (ch >= 0xE0 && ch <= 0xEF); }

}  // namespace

// One wording for every insertion refused by the size limit, whatever the
// limit is set to.
const char NOTE_TOO_LARGE[] = "Not inserted: the document would grow past 2 GiB";
const char NOTE_OUT_OF_MEMORY[] = "Out of memory: nothing was changed";
const char NOTE_PASTE_DROPPED[] = "Out of memory: the paste was dropped";

void ZOrUvaz::handle_key(KeyCode key) {
  end_note();  // a note on the status row stays until the next key
  int old_pos = cursor_pos();
  old_cur_line = cur_line;
  // The command's line walks start from the block that holds the cursor line.
  buf->seek_gap(cur_line);
  run_edit(*this, [&] {
    for (const KeyBinding& b : KEY_TABLE) {
      if (b.key == key) {
        b.command(*this, old_pos);
        return;
      }
    }
    uint8_t ch = key_char(key);
    if (typed_char(ch))
      cmd_type_char(*this, old_pos, char(ch));
    else if (ch == '\t' && tab_width > 0)
      cmd_type_char(*this, old_pos, '\t');  // Tab types a TAB where TABs take their width
  });
  // A motion onto a line where the cursor's column falls inside a TAB's
  // span leaves the cursor at the span's start.
  snap_cursor();
}
