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

#if VELLOMAR_HAVE_UTF8PROC
ChainChar chain_char(const ChainPlace& p, int col, int tab_width, char (&tmp)[UNIT_LOOK]) {
  const char* d = p.g->data + p.off;
  if (*d == '\t' && tab_width > 0) return {d, 1, tab_width - col % tab_width, Utf8Kind::control};
  const int rest = p.g->len - p.off;
  int n = UNIT_LOOK;
  if (rest < UNIT_LOOK) {
    // The character may run into the next blocks: its bytes are gathered.
    n = 0;
    for (const CGap* g = p.g; g && n < UNIT_LOOK; g = g->next) {
      const int from = g == p.g ? p.off : 0;
      int k = g->len - from;
      if (k > UNIT_LOOK - n) k = UNIT_LOOK - n;
      for (int i = 0; i < k; i++) tmp[n + i] = g->data[from + i];
      n += k;
    }
    d = tmp;
  }
  const Utf8Unit u = utf8_unit(d, size_t(n));
  return {d, int(u.len), u.cells, u.kind};
}
#endif

namespace {

// With UTF-8 text a walk keeps a mark at least this many bytes before where
// it stopped: a change up to 4 bytes after a mark drops it.
constexpr int UTF8_MARK_DISTANCE = 8;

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
  int stop_span = 0;  // UTF-8: the cells of the character the goal stopped it at (0: not known)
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

#if VELLOMAR_HAVE_UTF8PROC
// walk_line over UTF-8 text: by characters, which may run from one block
// into the next; the places noted are characters' starts.
LineWalk walk_line_utf8(const CEditBuf& buf, int line, int from, int from_col, const BlockHint& near, int tab_width,
                        int64_t goal, int max_bytes) {
  if (goal > COLUMN_MAX) goal = COLUMN_MAX;
  LineWalk w;
  w.bytes = w.back_bytes = from;
  w.col = w.back_col = from_col;
  const int pos = line + from;
  if (pos < 0 || pos >= buf.length()) {
    w.ended = true;
    return w;
  }
  int32_t start = 0;
  const CGap* g = near.gap ? buf.find_gap_near(const_cast<CGap*>(near.gap), near.start, pos, start)
                           : buf.find_gap(pos, start);
  ChainPlace p{g, start, pos - start};
  p.skip(0);
  int last_bytes = from, last_col = from_col;
  BlockHint last{p.g, p.start, p.g ? p.g->len : 0};
  w.at = w.back = last;
  const CGap* entered = p.g;
  char tmp[UNIT_LOOK];
  // A character's start at least SAFE bytes before where the walk is (and
  // the newest one after it): a change at the walk's stop, which may join
  // the character before it, leaves it where it is.
  constexpr int SAFE = UTF8_MARK_DISTANCE;
  struct Start {
    int bytes, col;
    BlockHint gap;
  } safe{-1, 0, {nullptr, 0, 0}}, pending{from, from_col, last};
  auto passed = [&](int bytes, int col) {
    if (bytes - pending.bytes < SAFE) return;
    safe = pending;
    pending = {bytes, col, {p.g, p.start, p.g ? p.g->len : 0}};
  };
  auto stop = [&]() {
    if (safe.bytes >= 0 && w.bytes - w.back_bytes < SAFE) {
      w.back_bytes = safe.bytes;
      w.back_col = safe.col;
      w.back = safe.gap.gap ? safe.gap : w.at;
    }
    return w;
  };
  while (p.g) {
    if (p.g != entered) {
      // The first character's start in a block the walk entered.
      w.back_bytes = last_bytes;
      w.back_col = last_col;
      w.back = last;
      last_bytes = w.bytes;
      last_col = w.col;
      last = {p.g, p.start, p.g->len};
      entered = p.g;
    }
    w.at = {p.g, p.start, p.g->len};
    const int64_t room = goal - w.col < int64_t(max_bytes) - w.bytes ? goal - w.col : int64_t(max_bytes) - w.bytes;
    const int run = ascii_cells(p, room);
    if (run > 0) {
      const BlockHint in{p.g, p.start, p.g->len};
      w.bytes += run;
      w.col += run;
      p.skip(run);
      if (run >= SAFE) {  // every byte of the run starts a character
        safe = {w.bytes - SAFE, w.col - SAFE, in};
        pending = {w.bytes, w.col, in};
      } else {
        passed(w.bytes, w.col);
      }
      continue;
    }
    if (w.bytes >= max_bytes) return stop();
    if (p.g->data[p.off] == '\n') {
      w.ended = true;
      return stop();
    }
    const ChainChar c = chain_char(p, w.col, tab_width, tmp);
    if (int64_t(w.bytes) + c.len > max_bytes) return stop();
    if (w.col + c.span > goal) {
      w.stop_span = c.span;
      return stop();
    }
    w.bytes += c.len;
    w.col += c.span;
    p.skip(c.len);
    passed(w.bytes, w.col);
  }
  w.ended = true;  // the text's end
  return stop();
}
#endif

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
  int line = 0, byte = 0, col = 0, layout = 0;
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
      // A UTF-8 character's start also moves with a change just after it
      // (a mark joining it, its own bytes).
      const int reach = layout_utf8(m.layout) ? 4 : 0;
      if (!known || c->pos < m.line + m.byte + reach) {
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
const ColumnMark* mark_before(const CEditBuf& buf, int line, int byte, int64_t col, int layout) {
  check_marks(buf);
  const ColumnMark* best = nullptr;
  for (const ColumnMark& m : marks)
    if (m.serial && m.line == line && m.layout == layout && m.byte <= byte && m.col <= col &&
        (!best || m.byte > best->byte))
      best = &m;
  return best;
}

// The walk's two places take the place of the line's older marks, or of the
// oldest ones.
void remember(const CEditBuf& buf, int line, const LineWalk& w, int layout) {
  struct Place {
    int bytes, col;
    BlockHint gap;
  } at[2] = {{w.bytes, w.col, w.at}, {w.back_bytes, w.back_col, w.back}};
  if (layout_utf8(layout) && w.bytes - w.back_bytes < UTF8_MARK_DISTANCE) {
    // A short walk: the nearest older mark far enough back stays instead,
    // so that an edit at the stop leaves one.
    for (const ColumnMark& m : marks)
      if (m.serial == buf.serial && m.line == line && m.layout == layout && m.byte <= w.bytes - UTF8_MARK_DISTANCE &&
          (at[1].bytes > w.bytes - UTF8_MARK_DISTANCE || m.byte > at[1].bytes))
        at[1] = {m.byte, m.col, m.gap};
  }
  for (ColumnMark& m : marks)
    if (m.serial == buf.serial && m.line == line) m.serial = 0;
  for (const Place& p : at) {
    ColumnMark* oldest = &marks[0];
    for (ColumnMark& m : marks)
      if (!m.serial || (oldest->serial && m.age < oldest->age)) oldest = &m;
    *oldest = {buf.serial, buf.change_count, ++mark_clock, line, p.bytes, p.col, layout, p.gap};
  }
}

LineWalk walk(const CEditBuf& buf, int line, int layout, int64_t goal, int max_bytes) {
  ColumnMark* m = const_cast<ColumnMark*>(mark_before(buf, line, max_bytes, goal, layout));
  if (m && !layout_utf8(layout) && (m->col == goal || m->byte == max_bytes)) {
    // The mark is the place asked for (the cursor's column asked again, a
    // key after the one that put it there): nothing to read, and every
    // byte takes a cell at least, so no other byte has its column. (A
    // UTF-8 walk also answers the span of the character it stops at,
    // which the mark does not keep.)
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
  const int from = m ? m->byte : 0, from_col = m ? m->col : 0;
  const BlockHint& near = m ? m->gap : NONE;
#if VELLOMAR_HAVE_UTF8PROC
  LineWalk w = layout_utf8(layout) ? walk_line_utf8(buf, line, from, from_col, near, layout_tabs(layout), goal, max_bytes)
                                   : walk_line(buf, line, from, from_col, near, layout_tabs(layout), goal, max_bytes);
#else
  LineWalk w = walk_line(buf, line, from, from_col, near, layout_tabs(layout), goal, max_bytes);
#endif
  remember(buf, line, w, layout);
  return w;
}

// A mark at exactly that byte (byte >= 0) or column (col >= 0): the answer
// without a walk. A key asks for the cursor's place several times.
const ColumnMark* exact_mark(const CEditBuf& buf, int line, int byte, int col, int layout) {
  check_marks(buf);
  for (const ColumnMark& m : marks)
    if (m.serial && m.line == line && m.layout == layout && (byte >= 0 ? m.byte == byte : m.col == col)) return &m;
  return nullptr;
}

}  // namespace

int display_column(const CEditBuf& buf, int line, int byte_col, int layout) {
  if (layout == 0 || byte_col <= 0) return byte_col;
  if (const ColumnMark* m = exact_mark(buf, line, byte_col, -1, layout)) return m->col;
  LineWalk w = walk(buf, line, layout, INT64_MAX, byte_col);
  if (!w.ended && w.bytes < byte_col) return w.col;  // inside a character
  const int64_t col = int64_t(w.col) + (byte_col - w.bytes);
  return int(col < COLUMN_MAX ? col : COLUMN_MAX);
}

int byte_column(const CEditBuf& buf, int line, int col, int layout, int* char_col) {
  if (layout == 0 || col <= 0) {
    if (char_col) *char_col = col;
    return col;
  }
  if (const ColumnMark* m = exact_mark(buf, line, -1, col, layout)) {
    if (char_col) *char_col = col;
    return m->byte;
  }
  LineWalk w = walk(buf, line, layout, col, INT32_MAX);
  if (w.ended) {
    if (char_col) *char_col = col;
    const int64_t b = int64_t(w.bytes) + (col - w.col);
    return int(b < INT32_MAX ? b : INT32_MAX);
  }
  if (char_col) *char_col = w.col;
  return w.bytes;
}

int byte_column_from(const CEditBuf& buf, int line, int col, int layout) {
  int start = 0;
  int b = byte_column(buf, line, col, layout, &start);
  return start < col ? b + char_length(buf, line, b, layout) : b;
}

int column_after(const CEditBuf& buf, int line, int col, int layout) {
  if (!layout_utf8(layout)) {
    const int b = byte_column(buf, line, col, layout);
    return display_column(buf, line, b + 1, layout);
  }
  if (col < 0) col = 0;
  LineWalk w = walk(buf, line, layout, col, INT32_MAX);
  if (w.ended || w.stop_span == 0) {  // beyond the line's end
    const int64_t next = int64_t(w.ended ? col : w.col) + 1;
    return int(next < COLUMN_MAX ? next : COLUMN_MAX);
  }
  return w.col + w.stop_span;
}

int char_length(const CEditBuf& buf, int line, int byte_col, int layout) {
#if VELLOMAR_HAVE_UTF8PROC
  if (!layout_utf8(layout)) return 1;
  const int pos = line + byte_col;
  if (byte_col < 0 || pos >= buf.length()) return 1;
  int32_t start = 0;
  const CGap* g = buf.find_gap(pos, start);
  ChainPlace p{g, start, pos - start};
  p.skip(0);
  if (!p.g || p.g->data[p.off] == '\n') return 1;
  char tmp[UNIT_LOOK];
  return chain_char(p, 0, layout_tabs(layout), tmp).len;
#else
  (void)buf;
  (void)line;
  (void)byte_col;
  (void)layout;
  return 1;
#endif
}
