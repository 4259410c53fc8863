// SPDX-License-Identifier: MIT
// Typing and line editing: Type character, Toggle insert mode, Split line,
// Backspace, Delete character, Delete line and Undo.
//
// Every change but an overwrite goes through the buffer's recorded insert
// and erase, so Undo can take it back. Text to insert is carried in a
// short-lived CEditBuf that the command releases after the insertion.
#include "commands/commands.h"

// The cursor's document column.
static int cursor_col(const ZOrUvaz& v) { return v.scroll_col + v.cur_x; }

static void insert_text(ZOrUvaz& v, int pos, const char* text) {
  CEditBuf piece(text);
  v.buf->insert(pos, piece);
}

static void insert_spaces(ZOrUvaz& v, int pos, int n) {
  CStr spaces(' ', n);
  insert_text(v, pos, spaces.text);
}

// When the cursor stands beyond its line's end, spaces are inserted at the
// line's end so that the line ends exactly at the cursor.
void fill_to_cursor(ZOrUvaz& v, int old_pos) {
  int col = old_pos - v.cur_line;
  int len = v.buf->line_length(v.cur_line);
  if (col > len) insert_spaces(v, v.cur_line + len, col - len);
}

// A block to look up positions after an insertion at pos from, taken before
// the insertion: a block starting before pos (or the first block) keeps its
// start, while g, which holds pos, may start exactly there.
static CGap* before_insertion(CGap* g, int32_t& start, int32_t pos) {
  if (start == pos && g->prev) {
    g = g->prev;
    start -= g->len;
  }
  return g;
}

// The line is scanned once: its length and the block holding its end serve
// the fill and the insertion, which on a long line would otherwise each walk
// the blocks from the line's start again.
void cmd_type_char(ZOrUvaz& v, int old_pos, char ch) {
  CGap* end_gap = nullptr;
  int32_t end_start = 0;
  int len = v.buf->line_length(v.cur_line, end_gap, end_start);
  int col = cursor_col(v);
  int end = v.cur_line + len;
  if (col > len && end_gap) {
    CStr spaces(' ', col - len);
    CEditBuf piece(spaces.text);
    CGap* near = end_gap;
    int32_t near_start = end_start;
    end_gap = before_insertion(end_gap, end_start, end);
    v.buf->insert(end, piece, near, near_start);
  }
  if (v.insert_mode || col >= len) {
    CEditBuf piece(ch);
    if (end_gap)
      v.buf->insert(old_pos, piece, end_gap, end_start);
    else
      v.buf->insert(old_pos, piece);
  } else {
    // Written in place and not recorded: it cannot be undone, and no block
    // flag shows it, so the view remembers that the document changed.
    *v.buf->char_at(old_pos) = ch;
    v.overwrite_unsaved = 1;
  }
  column_step_right(v);
}

void cmd_toggle_insert(ZOrUvaz& v, int /*old_pos*/) {
  v.insert_mode = v.insert_mode ? 0 : 1;
  set_cursor_shape(v.insert_mode);
}

// Space characters (tabs do not count) at the start of the line at pos,
// read from the blocks so that a long line is not copied for its indent.
static int leading_spaces(const CEditBuf& buf, int pos, int line_len) {
  int start = 0;
  int n = 0;
  const CGap* g = buf.find_gap(pos, start);
  for (int off = pos - start; g && n < line_len; g = g->next, off = 0) {
    for (; off < g->len && n < line_len; off++, n++)
      if (g->data[off] != ' ') return n;
  }
  return n;
}

void cmd_split_line(ZOrUvaz& v, int old_pos) {
  // The indentation is counted on the whole line, also past the cursor.
  int len = v.buf->line_length(v.cur_line);
  int n = leading_spaces(*v.buf, v.cur_line, len);

  int split = cursor_col(v) > len ? v.cur_line + len : old_pos;  // no trailing fill
  CEditBuf lf('\n');
  v.buf->insert(split, lf);
  if (n > 0) insert_spaces(v, split + 1, n);

  place_at_column(v, n);
  if (v.cur_y < v.height - 1)
    v.cur_y++;
  else
    v.top_line = v.buf->next_line(v.top_line);
  v.cur_line = v.buf->next_line(v.cur_line);
}

void cmd_backspace(ZOrUvaz& v, int old_pos) {
  int col = cursor_col(v);
  int len = v.buf->line_length(v.cur_line);
  if (col > len) {
    column_step_left(v);  // in the blank space beyond the end: nothing to erase
    return;
  }
  if (col > 0) {
    v.buf->erase(old_pos - 1, 1);
    column_step_left(v);
    return;
  }
  int prev = v.buf->prev_line(v.cur_line);
  if (prev == -1) return;  // column 0 of the first line
  // Join: the cursor goes to the previous line's end, then its line break goes.
  v.cur_line = prev;
  place_at_column(v, v.buf->line_length(prev));
  if (v.cur_y > 0)
    v.cur_y--;
  else
    v.top_line = v.buf->prev_line(v.top_line);
  v.buf->erase(old_pos - 1, 1);
}

void cmd_delete_char(ZOrUvaz& v, int old_pos) {
  fill_to_cursor(v, old_pos);
  // At the line's end this erases the line break and joins the next line;
  // at the end of the text the buffer ignores it.
  v.buf->erase(old_pos, 1);
}

void cmd_delete_line(ZOrUvaz& v, int /*old_pos*/) {
  v.cur_x = 0;
  int len = v.buf->line_length(v.cur_line);
  bool has_break = v.buf->next_line(v.cur_line) != -1;
  v.buf->erase(v.cur_line, len);  // recorded also when the line is empty
  if (has_break) v.buf->erase(v.cur_line, 1);
}

void cmd_undo(ZOrUvaz& v, int old_pos) {
  int p = v.buf->undo_pos();
  if (p == -1) return;
  if (old_pos == p) {
    v.buf->undo();
    return;
  }
  // First show where the change is; the next Undo there takes it back.
  int ls = v.buf->line_start(p);
  v.show_line(ls, PLACE_CENTER, 1);
  place_at_column(v, p - ls);
}
