// SPDX-License-Identifier: MIT
// Typing and line editing: Type character, Toggle insert mode, Split line,
// Backspace, Delete character, Delete line, Undo and Redo.
//
// Every change but an overwrite goes through the buffer's recorded insert
// and erase, so Undo can take it back. A command makes its change in one
// buffer operation where it can (a fill and the character typed after it,
// a line break and its indentation), so that a refused or failed change
// leaves nothing half made.
#include "commands/commands.h"

// The cursor's byte offset in its line (beyond its end: one per column).
static int cursor_col(const ZOrUvaz& v, int old_pos) { return old_pos - v.cur_line; }

// The line is scanned once: its length and the block holding its end serve
// the insertion, which on a long line would otherwise walk the blocks from
// the line's start again. Beyond the line's end the fill up to the cursor
// and the text go in as one insertion (or, refused, neither).
void cmd_type_text(ZOrUvaz& v, int old_pos, const char* text, int n) {
  CGap* end_gap = nullptr;
  int32_t end_start = 0;
  int len = v.buf->line_length(v.cur_line, end_gap, end_start);
  int col = cursor_col(v, old_pos);
  const int old_len = col < len ? char_length(*v.buf, v.cur_line, col, v.layout()) : 0;
  if (col > len) {
    v.buf->insert_spaced(v.cur_line + len, nullptr, 0, col - len, text, n, end_gap, end_start);
  } else if (v.insert_mode || col == len) {
    v.buf->insert_spaced(old_pos, nullptr, 0, 0, text, n, end_gap, end_start);
  } else if (n == 1 && old_len == 1) {
    // Written in place and not recorded: it cannot be undone, and no block
    // flag shows it, so the view remembers that the document changed.
    *v.buf->char_at(old_pos) = text[0];
    v.overwrite_unsaved = 1;
  } else {
    // A character of another length takes the place of the one under the
    // cursor: the new one goes in after it first, so that a refused
    // insertion leaves the old one.
    v.buf->insert_spaced(old_pos + old_len, nullptr, 0, 0, text, n, end_gap, end_start);
    v.buf->erase(old_pos, old_len);
  }
  if (v.utf8 && col <= len)
    v.reveal_column(v.column_of(v.cur_line, col + n));
  else
    column_step_right(v);
}

void cmd_type_char(ZOrUvaz& v, int old_pos, char ch) { cmd_type_text(v, old_pos, &ch, 1); }

void cmd_toggle_insert(ZOrUvaz& v, int /*old_pos*/) {
  v.insert_mode = v.insert_mode ? 0 : 1;
  set_cursor_shape(v.insert_mode);
}

// Space characters at the start of the line at pos, and TABs among them
// when `tabs` is set, read from the blocks so that a long line is not copied
// for its indent.
static int leading_spaces(const CEditBuf& buf, int pos, int line_len, bool tabs) {
  int start = 0;
  int n = 0;
  const CGap* g = buf.find_gap(pos, start);
  for (int off = pos - start; g && n < line_len; g = g->next, off = 0) {
    for (; off < g->len && n < line_len; off++, n++)
      if (g->data[off] != ' ' && !(tabs && g->data[off] == '\t')) return n;
  }
  return n;
}

void cmd_split_line(ZOrUvaz& v, int old_pos) {
  // The indentation is counted on the whole line, also past the cursor.
  int len = v.buf->line_length(v.cur_line);
  const bool tabs = v.tab_width > 0;
  int n = leading_spaces(*v.buf, v.cur_line, len, tabs);

  // The line break and the indentation are one insertion: refused, neither
  // goes in.
  int split = cursor_col(v, old_pos) > len ? v.cur_line + len : old_pos;  // no trailing fill
  int indent_col = n;
  if (tabs) {
    // The indentation's own bytes, TABs included, open the new line.
    CStr indent = v.buf->range_text(v.cur_line, n);
    v.buf->insert_spaced(split, "\n", 1, 0, indent.text, n);
    indent_col = 0;
    walk_columns(indent.text, n, indent_col, v.tab_width, INT64_MAX);  // spaces and TABs alone
  } else {
    v.buf->insert_spaced(split, "\n", 1, n, nullptr, 0);
  }

  place_at_column(v, indent_col);
  if (v.cur_y < v.height - 1)
    v.cur_y++;
  else
    v.top_line = v.buf->next_line(v.top_line);
  v.cur_line = v.buf->next_line(v.cur_line);
}

void cmd_backspace(ZOrUvaz& v, int old_pos) {
  int col = cursor_col(v, old_pos);
  int len = v.buf->line_length(v.cur_line);
  if (col > len) {
    column_step_left(v);  // in the blank space beyond the end: nothing to erase
    return;
  }
  if (col > 0) {
    if (v.layout() == 0) {
      v.buf->erase(old_pos - 1, 1);
      column_step_left(v);
      return;
    }
    // The character left of the cursor, whole, and the column it starts
    // at, taken while it is there.
    const int left = v.column_of(v.cur_line, col - 1);
    const int from = byte_column(*v.buf, v.cur_line, left, v.layout());
    v.buf->erase(v.cur_line + from, col - from);
    v.reveal_column(left);
    return;
  }
  int prev = v.buf->prev_line(v.cur_line);
  if (prev == -1) return;  // column 0 of the first line
  // Join: the previous line's break goes, then the cursor goes to where
  // that line ended (the window keeps its top unless the cursor was in its
  // first row).
  int prev_len = v.buf->line_length(prev);
  v.buf->erase(old_pos - 1, 1);
  v.cur_line = prev;
  place_at_column(v, v.column_of(prev, prev_len));
  if (v.cur_y > 0)
    v.cur_y--;
  else
    v.top_line = prev;
}

// At the line's end this erases the line break and joins the next line; at
// the end of the text the buffer ignores it. Beyond the line's end the line
// is first filled with spaces up to the cursor, so that the next line joins
// there: the fill and the erase are one buffer operation (two records), made
// whole or not at all.
void cmd_delete_char(ZOrUvaz& v, int old_pos) {
  int col = old_pos - v.cur_line;
  int len = v.buf->line_length(v.cur_line);
  if (col > len)
    v.buf->insert_spaces_then_erase(v.cur_line + len, col - len, 1);
  else
    v.buf->erase(old_pos, col < len ? char_length(*v.buf, v.cur_line, col, v.layout()) : 1);
}

void cmd_delete_line(ZOrUvaz& v, int /*old_pos*/) {
  v.cur_x = 0;
  int len = v.buf->line_length(v.cur_line);
  bool has_break = v.buf->next_line(v.cur_line) != -1;
  // One erase of the line and its break (recorded also when the line is
  // empty): either both go or neither.
  v.buf->erase(v.cur_line, len + (has_break ? 1 : 0));
}

void cmd_undo(ZOrUvaz& v, int old_pos) {
  int p = v.buf->undo_pos();
  if (p == -1) return;
  int ls = v.buf->line_start(p);
  // A change inside a character (a mark joined to it) is where the cursor
  // can stand: at that character's start.
  if (old_pos == p || (v.utf8 && v.cur_line == ls && v.column_of(ls, p - ls) == v.scroll_col + v.cur_x)) {
    v.buf->undo();
    return;
  }
  // First show where the change is; the next Undo there takes it back.
  v.show_line(ls, PLACE_CENTER, 1);
  place_at_column(v, v.column_of(ls, p - ls));
}

// Redo makes the change at once, the cursor where it is made: the cursor
// goes there first, while the window's lines are those of the text as it
// is, and the change leaves everything before that place as it was.
void cmd_redo(ZOrUvaz& v, int /*old_pos*/) {
  int p = v.buf->redo_pos();
  if (p == -1) return;
  if (p > v.buf->length()) p = v.buf->length();
  int ls = v.buf->line_start(p);
  v.show_line(ls, PLACE_CENTER, 1);
  place_at_column(v, v.column_of(ls, p - ls));
  v.buf->redo();
}
