// SPDX-License-Identifier: MIT
// The editing commands bound in the key table.
//
// Every command takes the view and old_pos, the cursor's document position
// (ZOrUvaz::cursor_pos: cur_line + scroll_col + cur_x while tab_width is 0)
// from before the command, which handle_key computes. Commands change the
// document and the view's fields; they do not draw (except the search dialog
// and the cursor shape).
#pragma once

#include <new>
#include <string>

#include "strings/strings.h"
#include "view/view.h"

using Command = void (*)(ZOrUvaz& v, int old_pos);

// Cursor motion and scrolling. The plain-key ones are tracked: they end with
// track_shift_block(old_pos) unless they return early.
void cmd_line_up(ZOrUvaz& v, int old_pos);
void cmd_line_down(ZOrUvaz& v, int old_pos);
void cmd_column_left(ZOrUvaz& v, int old_pos);
void cmd_column_right(ZOrUvaz& v, int old_pos);
void cmd_line_home(ZOrUvaz& v, int old_pos);
void cmd_line_end(ZOrUvaz& v, int old_pos);
void cmd_page_up(ZOrUvaz& v, int old_pos);
void cmd_page_down(ZOrUvaz& v, int old_pos);
void cmd_window_top(ZOrUvaz& v, int old_pos);
void cmd_window_bottom(ZOrUvaz& v, int old_pos);
void cmd_text_start(ZOrUvaz& v, int old_pos);
void cmd_last_line(ZOrUvaz& v, int old_pos);
void cmd_scroll_up(ZOrUvaz& v, int old_pos);
void cmd_scroll_down(ZOrUvaz& v, int old_pos);
void cmd_window_left_edge(ZOrUvaz& v, int old_pos);
void cmd_window_right_edge(ZOrUvaz& v, int old_pos);

// Typing and line editing.
void cmd_type_char(ZOrUvaz& v, int old_pos, char ch);
// Types the n bytes of one character (a typed UTF-8 character, KEY_TEXT):
// inserted, or in overwrite mode in place of the whole character under the
// cursor; the cursor goes after it.
void cmd_type_text(ZOrUvaz& v, int old_pos, const char* text, int n);
void cmd_toggle_insert(ZOrUvaz& v, int old_pos);
void cmd_split_line(ZOrUvaz& v, int old_pos);
void cmd_backspace(ZOrUvaz& v, int old_pos);
void cmd_delete_char(ZOrUvaz& v, int old_pos);
void cmd_delete_line(ZOrUvaz& v, int old_pos);
void cmd_undo(ZOrUvaz& v, int old_pos);
void cmd_redo(ZOrUvaz& v, int old_pos);

// The text of the last copied block: one for the whole run, empty at start.
extern CStr clipboard;

// Blocks and the clipboard.
void cmd_select_all(ZOrUvaz& v, int old_pos);
void cmd_unmark_block(ZOrUvaz& v, int old_pos);
void cmd_toggle_block_mode(ZOrUvaz& v, int old_pos);
void cmd_copy_to_clipboard(ZOrUvaz& v, int old_pos);
void cmd_append_to_clipboard(ZOrUvaz& v, int old_pos);
void cmd_paste(ZOrUvaz& v, int old_pos);
void cmd_copy_block_to_cursor(ZOrUvaz& v, int old_pos);
void cmd_delete_block(ZOrUvaz& v, int old_pos);

// The search dialog's options (SEARCH_MATCH_CASE, SEARCH_BACKWARDS): one
// set for the whole run, both off at start; Alt+C and Alt+B in the dialog
// toggle them, and each F7 searches with them.
int search_dialog_options();
void set_search_dialog_options(int options);
// The text the search box offers again with search = cursor: the last one
// searched for; empty at start.
const std::string& kept_search_text();
void set_kept_search_text(const std::string& text);

// The search box (options true: with the case and backwards options), or a
// box of the same make with the label and the field alone (h rows, the
// option rows and their separator left out), at window column x, row y, w
// cells wide: reads one line at its field and returns it. A text offered
// (not null) is put in the field selected: the first key that edits the
// line replaces it, Enter takes it.
CStr line_box(ZOrUvaz& v, int x, int y, int w, int h, const char* title, const char* label, bool options,
              const char* offered = nullptr);

// Search and save.
// Shows the found position r: its line in the window's first row and the
// cursor on it.
void show_match(ZOrUvaz& v, int r);
void cmd_find(ZOrUvaz& v, int old_pos);
void cmd_find_next(ZOrUvaz& v, int old_pos);
void cmd_save(ZOrUvaz& v, int old_pos);
void cmd_go_to_line(ZOrUvaz& v, int old_pos);
// Replace (more keys): a text and what replaces it, then each occurrence
// from the cursor in turn, asked about on the status row.
void cmd_replace(ZOrUvaz& v, int old_pos);

// The name the help screen gives a key bound in the PC table or, with more
// set, in the table of more keys; null for a key neither binds.
const char* bound_key_name(KeyCode key, int more);

// The terminal's paste (read_key gave KEY_PASTE; the main loop calls this in
// place of handle_key): read_pasted_text inserted at the cursor literally, as
// one recorded insertion, the cursor after it.
void cmd_insert_pasted_text(ZOrUvaz& v);

// The status row's notes for an edit that was not made.
extern const char NOTE_TOO_LARGE[];      // "Not inserted: the document would grow past 2 GiB"
extern const char NOTE_OUT_OF_MEMORY[];  // "Out of memory: nothing was changed"
// The key reader dropped a paste for want of memory (read_key threw
// std::bad_alloc): nothing was changed.
extern const char NOTE_PASTE_DROPPED[];  // "Out of memory: the paste was dropped"

// Runs an edit (a command, a paste). One refused by the size limit
// (DocTooLarge) or out of memory (std::bad_alloc) has left the document as it
// was: the cursor and the window go back to where they were (a command may
// have moved them before its change), its reason goes on the status row and
// the editor goes on.
template <typename Edit>
void run_edit(ZOrUvaz& v, Edit edit) {
  const int line = v.cur_line, top = v.top_line, scroll = v.scroll_col, x = v.cur_x, y = v.cur_y;
  auto refused = [&](const char* note) {
    v.cur_line = line;
    v.top_line = top;
    v.scroll_col = scroll;
    v.cur_x = x;
    v.cur_y = y;
    v.show_note(note);
  };
  try {
    edit();
  } catch (const DocTooLarge&) {
    refused(NOTE_TOO_LARGE);
  } catch (const std::bad_alloc&) {
    refused(NOTE_OUT_OF_MEMORY);
  }
}

// Cursor helpers shared by the commands.
void column_step_left(ZOrUvaz& v);
void column_step_right(ZOrUvaz& v);
void place_at_column(ZOrUvaz& v, int n);  // line-end placement of display column n
// The start of line number (from 1; past the end: the last line).
int line_start_of(const CEditBuf& buf, long long number);

// The question a quit key asks first (quit = confirm) when changes are not
// saved.
extern const char QUIT_QUESTION[];
// With quit = confirm, run for each quit key: asked says whether the key
// before it was a quit key that asked. The first one with unsaved changes
// only asks (the question on the status row, asked set) and returns true;
// one right after it, or one without unsaved changes, returns false with
// asked cleared, and the quit goes on.
bool quit_asks_first(ZOrUvaz& v, bool& asked);
