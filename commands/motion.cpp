// SPDX-License-Identifier: MIT
// Cursor motion and scrolling: the commands on the cursor keys, the column
// steps and line-end placement shared with the editing commands, and the
// view's unbound helpers move_cursor, word_left and word_right.
//
// None of these looks at a line's characters except Line end (and the word
// helpers): the cursor may stand in the blank space beyond a line's end.
#include "commands/commands.h"

// With TABs spanning cells or UTF-8 text the steps go by characters: left
// to the start of the character before the cursor, right past the one under
// it (a TAB's or wide character's whole span), and beyond the line's end one
// column at a time.
void column_step_left(ZOrUvaz& v) {
  if (v.layout() != 0) {
    const int col = v.scroll_col + v.cur_x;
    if (col <= 0) return;
    const int b = byte_column(*v.buf, v.cur_line, col, v.layout());
    v.reveal_column(b > 0 ? v.column_of(v.cur_line, b - 1) : col - 1);
    return;
  }
  if (v.cur_x > 0)
    v.cur_x--;
  else if (v.scroll_col > 0)
    v.scroll_col--;
}

void column_step_right(ZOrUvaz& v) {
  if (v.layout() != 0) {
    v.reveal_column(column_after(*v.buf, v.cur_line, v.scroll_col + v.cur_x, v.layout()));
    return;
  }
  if (v.cur_x < v.width - 1)
    v.cur_x++;
  else
    v.scroll_col++;
}

void place_at_column(ZOrUvaz& v, int n) {
  if (n < v.width) {
    v.scroll_col = 0;
    v.cur_x = n;
  } else {
    v.scroll_col = n - v.width + 1;
    v.cur_x = v.width - 1;
  }
}

void cmd_line_up(ZOrUvaz& v, int old_pos) {
  int p = v.buf->prev_line(v.cur_line);
  if (p != -1) v.cur_line = p;
  // On row 0 the window follows the cursor; on the first line this changes
  // nothing, yet the key still ends a Shift run below.
  if (v.cur_y > 0)
    v.cur_y--;
  else
    v.top_line = v.cur_line;
  v.track_shift_block(old_pos);
}

void cmd_line_down(ZOrUvaz& v, int old_pos) {
  int p = v.buf->next_line(v.cur_line);
  if (p == -1) return;  // last line: untracked, the Shift run stays as it was
  v.cur_line = p;
  if (v.cur_y < v.height - 1) {
    v.cur_y++;
  } else {
    int t = v.buf->next_line(v.top_line);
    if (t != -1) v.top_line = t;
  }
  v.track_shift_block(old_pos);
}

void cmd_column_left(ZOrUvaz& v, int old_pos) {
  if (v.cur_x == 0 && v.scroll_col == 0) return;  // document column 0: untracked
  column_step_left(v);
  v.track_shift_block(old_pos);
}

void cmd_column_right(ZOrUvaz& v, int old_pos) {
  column_step_right(v);
  v.track_shift_block(old_pos);
}

void cmd_line_home(ZOrUvaz& v, int old_pos) {
  v.scroll_col = 0;
  v.cur_x = 0;
  v.track_shift_block(old_pos);
}

void cmd_line_end(ZOrUvaz& v, int old_pos) {
  place_at_column(v, v.column_of(v.cur_line, v.buf->line_length(v.cur_line)));
  v.track_shift_block(old_pos);
}

void cmd_page_up(ZOrUvaz& v, int old_pos) {
  for (int i = 0; i < v.height - 1; i++) {
    int p = v.buf->prev_line(v.cur_line);
    if (p == -1) break;
    v.cur_line = p;
  }
  v.top_line = v.cur_line;
  v.cur_y = 0;
  v.track_shift_block(old_pos);
}

void cmd_page_down(ZOrUvaz& v, int old_pos) {
  // Down to the last row first, then by scrolling: not the mirror of Page up.
  for (int i = 0; i < v.height - 1; i++) {
    int p = v.buf->next_line(v.cur_line);
    if (p == -1) break;
    v.cur_line = p;
    if (v.cur_y < v.height - 1)
      v.cur_y++;
    else
      v.top_line = v.buf->next_line(v.top_line);
  }
  v.track_shift_block(old_pos);
}

void cmd_window_top(ZOrUvaz& v, int /*old_pos*/) {
  for (; v.cur_y > 0; v.cur_y--) {
    int p = v.buf->prev_line(v.cur_line);
    if (p == -1) break;  // cannot happen while the window invariant holds
    v.cur_line = p;
  }
  v.cur_y = 0;
}

void cmd_window_bottom(ZOrUvaz& v, int /*old_pos*/) {
  while (v.cur_y < v.height - 1) {
    int p = v.buf->next_line(v.cur_line);
    if (p == -1) break;
    v.cur_line = p;
    v.cur_y++;
  }
}

void cmd_text_start(ZOrUvaz& v, int /*old_pos*/) {
  v.cur_line = v.top_line = 0;
  v.cur_y = v.cur_x = v.scroll_col = 0;
}

void cmd_last_line(ZOrUvaz& v, int /*old_pos*/) {
  v.cur_line = v.top_line = v.buf->last_line();
  // The cursor keeps its window row; near the start of a short text it
  // cannot, and cur_y follows the lines that exist above the last one.
  int k = 0;
  for (; k < v.cur_y; k++) {
    int p = v.buf->prev_line(v.top_line);
    if (p == -1) break;
    v.top_line = p;
  }
  v.cur_y = k;
}

void cmd_scroll_up(ZOrUvaz& v, int /*old_pos*/) {
  int t = v.buf->prev_line(v.top_line);
  if (t == -1) return;
  v.top_line = t;
  v.cur_line = v.buf->prev_line(v.cur_line);
}

void cmd_scroll_down(ZOrUvaz& v, int /*old_pos*/) {
  int p = v.buf->next_line(v.cur_line);
  if (p == -1) return;
  v.cur_line = p;
  v.top_line = v.buf->next_line(v.top_line);
}

// A TAB or wide character cut by the window's left edge is passed: the
// cursor goes to the first character that starts inside the window.
void cmd_window_left_edge(ZOrUvaz& v, int /*old_pos*/) {
  v.cur_x = 0;
  if (v.layout() == 0) return;
  const int first = v.column_of(v.cur_line, byte_column_from(*v.buf, v.cur_line, v.scroll_col, v.layout()));
  if (first - v.scroll_col < v.width) v.cur_x = first - v.scroll_col;
}

void cmd_window_right_edge(ZOrUvaz& v, int /*old_pos*/) { v.cur_x = v.width > 0 ? v.width - 1 : 0; }

// Makes the line holding `line` the cursor line, moves the cursor dx
// document columns sideways and dy rows down the window. The line stays the
// cursor line: a row offset moves the window over the text instead. The
// column stops at 0 and the window scrolls sideways to keep cur_x inside;
// the row stops at 0 and height - 1, and near the start of the text at the
// number of lines that exist above the cursor line.
void ZOrUvaz::move_cursor(int line, int dx, int dy) {
  int len = buf->length();
  if (line < 0) line = 0;
  if (line > len) line = len;
  cur_line = buf->line_start(line);

  long col = long(scroll_col) + cur_x + dx;
  if (col < 0) col = 0;
  long x = long(cur_x) + dx;
  if (x < 0) x = 0;
  if (x > width - 1) x = width > 0 ? width - 1 : 0;
  if (x > col) x = col;
  cur_x = int(x);
  scroll_col = int(col - x);

  long y = long(cur_y) + dy;
  if (y > height - 1) y = height - 1;
  if (y < 0) y = 0;
  top_line = cur_line;
  int k = 0;
  for (; k < y; k++) {
    int p = buf->prev_line(top_line);
    if (p == -1) break;
    top_line = p;
  }
  cur_y = k;
}

static bool is_word_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Distance from a to the start of the next word after b: the letters at b
// and then the non-letters after them are skipped, no further than the end
// of b's line. With a == b this is the distance from b to the next word's
// start, or to the line's end.
int ZOrUvaz::word_right(int a, int b) {
  if (b < 0 || b > buf->length()) return 0;
  int n = buf->line_length(b);  // from b to the line break
  CStr rest = buf->range_text(b, n);
  int i = 0;
  while (i < n && is_word_letter(rest.text[i])) i++;
  while (i < n && !is_word_letter(rest.text[i])) i++;
  return (b - a) + i;
}

// The mirror of word_right: the distance from b back to the start of the
// word before it. Scanning backwards from b, the non-letters and then the
// letters before them are skipped, no further back than a. With a the start
// of b's line, b - word_left(a, b) is the start of the word at or before b,
// or a when no letter stands between a and b.
int ZOrUvaz::word_left(int a, int b) {
  int len = buf->length();
  if (b > len) b = len;
  if (a < 0) a = 0;
  if (b <= a) return 0;
  CStr span = buf->range_text(a, b - a);
  int i = b - a;
  while (i > 0 && !is_word_letter(span.text[i - 1])) i--;
  while (i > 0 && is_word_letter(span.text[i - 1])) i--;
  return (b - a) - i;
}
