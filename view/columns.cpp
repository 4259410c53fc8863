// SPDX-License-Identifier: MIT
#include "view/columns.h"

#include "view/block_hint.h"

int walk_columns(const char* p, int n, int& col, int tab_width, int64_t goal) {
  if (goal > COLUMN_MAX) goal = COLUMN_MAX;
  int i = 0;
  while (i < n) {
    // A run of one-cell bytes, as far as the goal lets it go.
    int64_t room = goal - col;
    int run = one_cell_run(p + i, room < n - i ? int(room > 0 ? room : 0) : n - i, tab_width);
    i += run;
    col += run;
    if (i >= n) break;
    const uint8_t ch = uint8_t(p[i]);
    if (ch == '\n') break;
    const int span = cell_span(ch, col, tab_width);
    if (col + span > goal) break;
    col += span;
    i++;
  }
  return i;
}

namespace {

// Walks the line at `line` from byte `from` (display column `col`, a
// character's start) until a byte would pass `goal` columns or `max_bytes`
// bytes from the line's start have been passed, or the line ends. bytes and
// col say where it stopped; ended is set when the line's end stopped it;
// back_* is a character's start a block or two before that (or the walk's
// start).
// (The blocks are noted too: where the walk stopped and where back_* is.)
struct LineWalk {
  int bytes = 0;
  int col = 0;
  bool ended = false;
  int back_bytes = 0, back_col = 0;
  BlockHint at{nullptr, 0, 0}, back{nullptr, 0, 0};
};

// near: a block near byte `from` (null: the buffer's cache is the start).
LineWalk walk_line(const CEditBuf& buf, int line, int from, int from_col, const BlockHint& near, int tab_width,
                   int64_t goal, int max_bytes) {
  LineWalk w;
  w.bytes = w.back_bytes = from;
  w.col = w.back_col = from_col;
  int last_bytes = from, last_col = from_col;
  BlockHint last{nullptr, 0, 0};
  int32_t start = 0;
  const int pos = line + from;
  const CGap* g = nullptr;
  if (pos >= 0 && pos < buf.length())
    g = near.gap ? buf.find_gap_near(const_cast<CGap*>(near.gap), near.start, pos, start) : buf.find_gap(pos, start);
  int off = g ? pos - start : 0;
  if (g) w.at = w.back = last = {g, start, g->len};
  for (bool first = true; g; start += g->len, g = g->next, off = 0, first = false) {
    if (!first) {
      // A block starts at a character's start.
      w.back_bytes = last_bytes;
      w.back_col = last_col;
      w.back = last;
      last_bytes = w.bytes;
      last_col = w.col;
      last = {g, start, g->len};
    }
    w.at = {g, start, g->len};
    int n = g->len - off;
    if (n > max_bytes - w.bytes) n = max_bytes - w.bytes;
    if (n <= 0 && w.bytes >= max_bytes) return w;
    const int k = walk_columns(g->data + off, n, w.col, tab_width, goal);
    w.bytes += k;
    if (k < n) {
      w.ended = g->data[off + k] == '\n';
      return w;
    }
    if (w.bytes >= max_bytes) return w;
  }
  w.ended = true;  // the text's end
  return w;
}

// Where the last walks stopped, and a place a block or two before each: a
// character's start on a line, valid while the buffer has made no change
// before it. A key asks for the cursor's column a few times (the cursor's
// position, a step, the check after the command), also on the line it came
// from, and a line megabytes long is then read up to the cursor once, not
// at each question, also when the cursor steps left.
struct ColumnMark {
  uint64_t serial = 0;   // the buffer (CEditBuf::serial); 0: none
  uint32_t changes = 0;  // its change_count when last checked
  uint32_t age = 0;      // larger: newer
  int line = 0, byte = 0, col = 0, tab_width = 0;
  BlockHint gap{nullptr, 0, 0};  // a block near it (null: none known)
};

constexpr int MARKS = 4;
ColumnMark marks[MARKS];
uint32_t mark_clock = 0;

// Drops the marks that a change of the buffer since they were made may have
// moved: a change before a mark's byte (or one the buffer no longer notes).
void check_marks(const CEditBuf& buf) {
  for (ColumnMark& m : marks) {
    if (m.serial != buf.serial) {
      m.serial = 0;
      continue;
    }
    for (uint32_t n = m.changes + 1; n <= buf.change_count && m.serial; n++) {
      const CEditChange* c = buf.change(n);
      const bool known = c && (c->kind == CHANGE_INSERT || c->kind == CHANGE_ERASE || c->kind == CHANGE_WRITE);
      if (!known || c->pos < m.line + m.byte) {
        m.serial = 0;
        break;
      }
      // The block is kept while the change leaves it; else the block
      // the change names, near the change and so near or after the mark.
      follow(m.gap, *c);
      if (!m.gap.gap && c->gap) m.gap = {c->gap, c->gap_start, c->gap_len};
    }
    m.changes = buf.change_count;
  }
}

// The nearest mark on `line` at or before byte `byte` and column `col`.
const ColumnMark* mark_before(const CEditBuf& buf, int line, int byte, int64_t col, int tab_width) {
  check_marks(buf);
  const ColumnMark* best = nullptr;
  for (const ColumnMark& m : marks)
    if (m.serial && m.line == line && m.tab_width == tab_width && m.byte <= byte && m.col <= col &&
        (!best || m.byte > best->byte))
      best = &m;
  return best;
}

// The walk's two places take the place of the line's older marks, or of the
// oldest ones.
void remember(const CEditBuf& buf, int line, const LineWalk& w, int tab_width) {
  struct Place {
    int bytes, col;
    BlockHint gap;
  } at[2] = {{w.bytes, w.col, w.at}, {w.back_bytes, w.back_col, w.back}};
  for (ColumnMark& m : marks)
    if (m.serial == buf.serial && m.line == line) m.serial = 0;
  for (const Place& p : at) {
    ColumnMark* oldest = &marks[0];
    for (ColumnMark& m : marks)
      if (!m.serial || (oldest->serial && m.age < oldest->age)) oldest = &m;
    *oldest = {buf.serial, buf.change_count, ++mark_clock, line, p.bytes, p.col, tab_width, p.gap};
  }
}

LineWalk walk(const CEditBuf& buf, int line, int tab_width, int64_t goal, int max_bytes) {
  ColumnMark* m = const_cast<ColumnMark*>(mark_before(buf, line, max_bytes, goal, tab_width));
  if (m && (m->col == goal || m->byte == max_bytes)) {
    // The mark is the place asked for (the cursor's column asked again, a
    // key after the one that put it there): nothing to read, and every
    // byte takes a cell at least, so no other byte has its column.
    // The walk's answer there, but for the line's end when the mark's
    // column is the goal: only byte_column asks with a goal, and with the
    // mark at the goal it answers the same either way.
    m->age = ++mark_clock;
    LineWalk w;
    w.bytes = w.back_bytes = m->byte;
    w.col = w.back_col = m->col;
    w.at = w.back = m->gap;
    return w;
  }
  static constexpr BlockHint NONE{nullptr, 0, 0};
  LineWalk w = m ? walk_line(buf, line, m->byte, m->col, m->gap, tab_width, goal, max_bytes)
                 : walk_line(buf, line, 0, 0, NONE, tab_width, goal, max_bytes);
  remember(buf, line, w, tab_width);
  return w;
}

}  // namespace

int display_column(const CEditBuf& buf, int line, int byte_col, int tab_width) {
  if (tab_width <= 0 || byte_col <= 0) return byte_col;
  LineWalk w = walk(buf, line, tab_width, INT64_MAX, byte_col);
  const int64_t col = int64_t(w.col) + (byte_col - w.bytes);
  return int(col < COLUMN_MAX ? col : COLUMN_MAX);
}

int byte_column(const CEditBuf& buf, int line, int col, int tab_width, int* char_col) {
  if (tab_width <= 0 || col <= 0) {
    if (char_col) *char_col = col;
    return col;
  }
  LineWalk w = walk(buf, line, tab_width, col, INT32_MAX);
  if (w.ended) {
    if (char_col) *char_col = col;
    const int64_t b = int64_t(w.bytes) + (col - w.col);
    return int(b < INT32_MAX ? b : INT32_MAX);
  }
  if (char_col) *char_col = w.col;
  return w.bytes;
}

int byte_column_from(const CEditBuf& buf, int line, int col, int tab_width) {
  int start = 0;
  int b = byte_column(buf, line, col, tab_width, &start);
  return start < col ? b + 1 : b;
}
