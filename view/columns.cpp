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

// Walks the line at `line` until a byte would pass `goal` columns or
// `max_bytes` bytes have been passed, or the line ends. bytes and col say
// where it stopped; ended is set when the line's end stopped it.
struct LineWalk {
  int bytes = 0;
  int col = 0;
  bool ended = false;
};

LineWalk walk_line(const CEditBuf& buf, int line, int tab_width, int64_t goal, int max_bytes) {
  LineWalk w;
  int32_t start = 0;
  const CGap* g = line >= 0 && line < buf.length() ? buf.find_gap(line, start) : nullptr;
  int off = g ? line - start : 0;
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

}  // namespace

int display_column(const CEditBuf& buf, int line, int byte_col, int tab_width) {
  if (tab_width <= 0 || byte_col <= 0) return byte_col;
  LineWalk w = walk_line(buf, line, tab_width, INT64_MAX, byte_col);
  return w.col + (byte_col - w.bytes);
}

int byte_column(const CEditBuf& buf, int line, int col, int tab_width, int* char_col) {
  if (tab_width <= 0 || col <= 0) {
    if (char_col) *char_col = col;
    return col;
  }
  LineWalk w = walk_line(buf, line, tab_width, col, INT32_MAX);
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
