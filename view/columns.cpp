// SPDX-License-Identifier: MIT
#include "view/columns.h"

int walk_columns(const char* p, int n, int& col, int tab_width, int64_t goal) {
  int i = 0;
  for (; i < n; i++) {
    const uint8_t ch = uint8_t(p[i]);
    if (ch == '\n') break;
    const int span = cell_span(ch, col, tab_width);
    if (col + span > goal) break;
    col += span;
  }
  return i;
}

namespace {

// Walks the line at `line` from byte `from` (display column `col`, a
// character's start) until a byte would pass `goal` columns or `max_bytes`
// bytes from the line's start have been passed, or the line ends. bytes and
// col say where it stopped; ended is set when the line's end stopped it.
struct LineWalk {
  int bytes = 0;
  int col = 0;
  bool ended = false;
};

LineWalk walk_line(const CEditBuf& buf, int line, int from, int from_col, int tab_width, int64_t goal,
                   int max_bytes) {
  LineWalk w;
  w.bytes = from;
  w.col = from_col;
  int32_t start = 0;
  const int pos = line + from;
  const CGap* g = pos >= 0 && pos < buf.length() ? buf.find_gap(pos, start) : nullptr;
  int off = g ? pos - start : 0;
  for (; g; g = g->next, off = 0) {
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

// Where the last walks stopped: a character's start on a line, valid while
// the buffer has made no change before it. A key asks for the cursor's
// column a few times (the cursor's position, a step, the check after the
// command), and a line megabytes long is then read up to the cursor once,
// not at each question.
struct ColumnMark {
  uint64_t serial = 0;   // the buffer (CEditBuf::serial); 0: none
  uint32_t changes = 0;  // its change_count when last checked
  int line = 0, byte = 0, col = 0, tab_width = 0;
};

ColumnMark marks[2];  // the newest first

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
      if (!known || c->pos < m.line + m.byte) m.serial = 0;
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

void remember(const CEditBuf& buf, int line, int byte, int col, int tab_width) {
  if (marks[0].serial == buf.serial && marks[0].line == line && marks[0].byte == byte) return;
  marks[1] = marks[0];
  marks[0] = {buf.serial, buf.change_count, line, byte, col, tab_width};
}

LineWalk walk(const CEditBuf& buf, int line, int tab_width, int64_t goal, int max_bytes) {
  const ColumnMark* m = mark_before(buf, line, max_bytes, goal, tab_width);
  LineWalk w = m ? walk_line(buf, line, m->byte, m->col, tab_width, goal, max_bytes)
                 : walk_line(buf, line, 0, 0, tab_width, goal, max_bytes);
  remember(buf, line, w.bytes, w.col, tab_width);
  return w;
}

}  // namespace

int display_column(const CEditBuf& buf, int line, int byte_col, int tab_width) {
  if (tab_width <= 0 || byte_col <= 0) return byte_col;
  LineWalk w = walk(buf, line, tab_width, INT64_MAX, byte_col);
  return w.col + (byte_col - w.bytes);
}

int byte_column(const CEditBuf& buf, int line, int col, int tab_width, int* char_col) {
  if (tab_width <= 0 || col <= 0) {
    if (char_col) *char_col = col;
    return col;
  }
  LineWalk w = walk(buf, line, tab_width, col, INT32_MAX);
  if (w.ended) {
    if (char_col) *char_col = col;
    return w.bytes + (col - w.col);
  }
  if (char_col) *char_col = w.col;
  return w.bytes;
}

int byte_column_from(const CEditBuf& buf, int line, int col, int tab_width) {
  int start = 0;
  int b = byte_column(buf, line, col, tab_width, &start);
  return start < col ? b + 1 : b;
}
