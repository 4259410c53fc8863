// SPDX-License-Identifier: MIT
// ZOrUvaz: construction and destruction, the full redraw and line painting.
#include "view/view.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/assert.h"
#include "console/clusters.h"
#if VELLOMAR_HAVE_UTF8PROC
#include "strings/utf8.h"
#endif
#include "syntax/keywords.h"
#include "view/block_hint.h"
#include "view/highlight.h"

const char STATUS_TEXT[] = "ZOrUvaz has started";

int old_cur_line = 0;

namespace {

constexpr int LF_UNKNOWN = -2;  // a row's LF not looked for yet

}  // namespace


// One row as refresh last drew it.
struct SeenRow {
  int start;       // the line's start
  int lf;          // its LF's position; -1: the line runs to the text's end; LF_UNKNOWN
  BlockHint near;  // a block near the row's visible text
  // With TABs at tab stops: the first character drawn, as a byte offset in
  // the line and its display column, valid while nothing before it changes
  // (-1: none), so that a line scrolled far sideways is not read from its
  // start again at each redraw.
  int tab_off = -1;
  int tab_col = 0;
};

// Everything the text rows are painted from, and screen_changes() after the
// paint: a refresh that finds all of it as it was paints no row again.
struct Painted {
  bool valid = false;
  uint64_t console = 0;  // the backend painted on (installed_console_id)
  uint64_t serial = 0;
  uint32_t changes = 0, screen = 0;
  int top_line = 0, scroll_col = 0, width = 0, height = 0, org_x = 0, org_y = 0, layout = 0,
      syntax = 0, block_begin = 0, block_end = 0, block_begin_line = 0, block_end_line = 0,
      col_block_left = 0, col_block_width = 0;
  uint8_t block_mode = 0, lex_state = 0;
  bool operator==(const Painted&) const = default;
};

// What refresh learnt about the lines it drew, kept for the next refresh:
// where each line starts and ends and a block near its visible text, so that
// a redraw reads no line past its last visible column, also when the line is
// megabytes long. The buffer's change notes bring it up to date before each
// redraw; whatever a change leaves in doubt is forgotten and read again.
struct SeenLines {
  Painted painted;             // what the text rows on the screen were painted from
  uint64_t serial = 0;         // the buffer described (CEditBuf::serial); 0: none yet
  uint32_t changes = 0;        // its change_count when last brought up to date
  std::vector<SeenRow> rows;   // consecutive lines, each starting after the LF of the one before
  std::vector<SeenRow> drawn;  // the rows of the redraw under way
  BlockHint edited;            // a block near the last change, from its note
  int layout = 0;              // the view's layout() when the rows were drawn
};

// A row is assembled in one CCellRow and the screen has SCREEN_STRIDE
// columns per row: a wider rectangle would write past the row buffer.
void ZOrUvaz::take_geometry(const Rect& rect) {
  width = rect.right - rect.left;
  if (width > SCREEN_STRIDE) width = SCREEN_STRIDE;
  if (width < 0) width = 0;
  height = rect.bottom - rect.top;
  if (height < 0) height = 0;
  org_x = rect.left;
  org_y = rect.top;
}

ZOrUvaz::ZOrUvaz(const Rect& rect, const char* path) : ZOrUvaz(rect, path, nullptr) {
  if (!path) return;
  // All of the file or nothing: a load that fails leaves the buffer empty.
  if (buf->load(path) == -1) load_error = errno ? errno : EIO;
}

ZOrUvaz::ZOrUvaz(const Rect& rect, const char* path, CEditBuf* loaded)
    : buf(nullptr), file_name(nullptr), keywords(nullptr), seen_lines(new SeenLines()) {
  block_begin = block_end = block_begin_line = block_end_line = 0;
  col_block_width = col_block_left = 0;
  block_mode = BLOCK_STREAM;

  lex_state = LEX_CODE;
  cur_line = top_line = scroll_col = cur_x = cur_y = 0;

  take_geometry(rect);

  insert_mode = 1;
  shift_marking = 0;
  overwrite_unsaved = 0;
  save_failed = 0;
  load_error = 0;
  tab_width = 0;
  status_full = 0;
  saves = 0;
  status_note[0] = 0;
  status_info[0] = 0;

  buf = loaded ? loaded : new CEditBuf();
  file_name = path ? new CStr(path) : new CStr();

  paint_status();

  set_intensity(1);
  set_cursor_shape(insert_mode);

  keywords = new CKeywordTree();
  load_keywords(*keywords);
}

ZOrUvaz::~ZOrUvaz() {
  delete seen_lines;
  delete highlight;
  if (buf) delete buf;
  if (file_name) delete file_name;
  if (keywords) {
    delete keywords->root;
    keywords->root = nullptr;
    delete keywords;
  }
}

namespace {


// Brings the rows up to date with one change of the text. reach: bytes
// after a row's noted character whose change may move where it starts (a
// UTF-8 character's start moves with a mark inserted after it).
void apply_change(std::vector<SeenRow>& rows, const CEditChange& c, int reach) {
  const int p = c.pos, k = c.count, q = c.pos - reach;
  switch (c.kind) {
    case CHANGE_INSERT:
      for (size_t i = 0; i < rows.size(); i++) {
        SeenRow& r = rows[i];
        follow(r.near, c);
        if (r.lf >= 0 && r.lf < p) continue;  // the row ends before it
        if (r.start > p) {                    // the row follows it
          r.start += k;
          if (r.lf >= 0) r.lf += k;
          continue;
        }
        if (q < r.start + r.tab_off) r.tab_off = -1;
        if (c.lf) {  // the row is cut: its end and the rows after are not known
          r.lf = LF_UNKNOWN;
          rows.resize(i + 1);
          return;
        }
        if (r.lf >= 0) r.lf += k;
      }
      return;
    case CHANGE_ERASE:
      // Bytes before the first row: a LF among them, or bytes of the row,
      // would change where the first row starts.
      if (!rows.empty() && p < rows[0].start && (c.lf || p + k > rows[0].start)) {
        rows.clear();
        return;
      }
      for (size_t i = 0; i < rows.size(); i++) {
        SeenRow& r = rows[i];
        follow(r.near, c);
        if (r.lf >= 0 && r.lf < p) continue;
        if (r.start > p) {
          r.start -= k;
          if (r.lf >= 0) r.lf -= k;
          continue;
        }
        if (q < r.start + r.tab_off) r.tab_off = -1;
        if (c.lf) {
          r.lf = LF_UNKNOWN;
          rows.resize(i + 1);
          return;
        }
        if (r.lf >= 0) r.lf -= k;
      }
      return;
    case CHANGE_WRITE:
      // The byte may now be a LF, or be one no longer.
      for (size_t i = 0; i < rows.size(); i++) {
        SeenRow& r = rows[i];
        if (r.lf >= 0 && r.lf < p) continue;
        if (r.start <= p) {
          if (q < r.start + r.tab_off) r.tab_off = -1;
          r.lf = LF_UNKNOWN;
          rows.resize(i + 1);
        }
        return;
      }
      return;
    default:
      rows.clear();
  }
}

void bring_up_to_date(SeenLines& seen, const CEditBuf& buf) {
  if (seen.serial != buf.serial) {
    seen.serial = buf.serial;
    seen.rows.clear();
    seen.edited.gap = nullptr;
  } else {
    for (uint32_t n = seen.changes + 1; n <= buf.change_count; n++) {
      const CEditChange* c = buf.change(n);
      if (!c) {  // more changes than the buffer keeps
        seen.rows.clear();
        seen.edited.gap = nullptr;
        continue;
      }
      apply_change(seen.rows, *c, layout_utf8(seen.layout) ? 4 : 0);
      follow(seen.edited, *c);
      if (c->gap) seen.edited = {c->gap, c->gap_start, c->gap_len};
    }
  }
  seen.changes = buf.change_count;
}

// One row's text as the window shows it.
struct VisibleText {
  int len;               // the line's length; at least scroll_col + width when lf is still unknown
  char text[ROW_CELLS];  // line columns scroll_col .. scroll_col + width - 1
};

// One row's characters as the window shows them when TABs take several
// cells: the characters whose span reaches into the window, in order.
// What a row reading by columns learns of its line besides the characters.
struct VisibleLine {
  int count;             // characters
  int first_off;         // byte offset in the line of the first one
  int first_col;         // display column where it starts (<= scroll_col)
  bool ends;             // the line ends left of the window's right edge
  int end_col;           // then: the line's width in columns
  int len;               // then: its length in bytes

  void begin(int scroll_col) {
    count = 0;
    first_off = 0;
    first_col = scroll_col;
    ends = false;
    end_col = 0;
    len = 0;
  }
  void end_at(int col, int bytes) {
    ends = true;
    end_col = col;
    len = bytes;
  }
};

struct VisibleCells : VisibleLine {
  char text[ROW_CELLS];
};

#if VELLOMAR_HAVE_UTF8PROC
// How a UTF-8 character's cells are drawn.
enum UnitShape : uint8_t {
  SHAPE_ONE,    // one cell
  SHAPE_WIDE,   // the cell and a CELL_WIDE_TAIL after it
  SHAPE_FILL,   // the cell over its whole span (a TAB's blanks)
  SHAPE_BLANK,  // the cell, then a blank (a cluster too long to name, of one cell, in two)
  SHAPE_RUN,    // a run of one-byte characters, a cell each: run[] from `cell` on
};

// One row's characters as the window shows them when the text is UTF-8:
// the characters whose span reaches into the window, in order.
struct VisibleUnits : VisibleLine {
  int off[ROW_CELLS + 1];   // each one's byte offset in the line
  int col[ROW_CELLS + 1];   // its display column; col[count]: after the last
  Cell cell[ROW_CELLS];     // its first cell, in ATTR_TEXT or ATTR_CONTROL; a run: where it is in run[]
  UnitShape shape[ROW_CELLS];
  char run[ROW_CELLS];      // the bytes of the runs
  int run_bytes;
};

// The cell a character is drawn in (its shape in `shape`): text as itself,
// an invalid byte or a control as its code page 437 glyph in ATTR_CONTROL, a
// zero-width character on its own over a dotted circle.
Cell unit_cell(const ChainChar& c, int tab_width, UnitShape& shape) {
  shape = SHAPE_ONE;
  const Utf8Char first = utf8_decode(c.bytes, size_t(c.len));
  switch (c.kind) {
    case Utf8Kind::invalid:
      return make_cell(uint8_t(c.bytes[0]), ATTR_CONTROL);
    case Utf8Kind::control:
      if (c.bytes[0] == '\t' && tab_width > 0) {  // blanks to the tab stop
        shape = c.span > 1 ? SHAPE_FILL : SHAPE_ONE;
        return make_cell(' ', ATTR_TEXT);
      }
      // C0, DEL and C1 by the glyph of their number; the others (line
      // separators, direction marks) as a small square.
      return make_cell(first.code < 0x100 ? uint8_t(first.code) : uint8_t(0xFE), ATTR_CONTROL);
    case Utf8Kind::zero_width: {
      char joined[CLUSTER_MAX_BYTES];
      static constexpr char CIRCLE[] = "\xE2\x97\x8C";  // U+25CC
      const uint32_t id =
          c.len + 3 <= CLUSTER_MAX_BYTES
              ? (std::memcpy(joined, CIRCLE, 3), std::memcpy(joined + 3, c.bytes, size_t(c.len)),
                 cluster_id(joined, c.len + 3))
              : CLUSTER_NONE;
      return id != CLUSTER_NONE ? make_kind_cell(CELL_CLUSTER, id, ATTR_CONTROL)
                                : make_kind_cell(CELL_UNICODE, 0x25CC, ATTR_CONTROL);
    }
    case Utf8Kind::text:
      break;
  }
  if (c.len == 1) return make_cell(uint8_t(c.bytes[0]), ATTR_TEXT);
  if (first.len != c.len && c.len <= CLUSTER_MAX_BYTES) {
    const uint32_t id = cluster_id(c.bytes, c.len);
    if (id != CLUSTER_NONE) {
      shape = c.span == 2 ? SHAPE_WIDE : SHAPE_ONE;
      return make_kind_cell(c.span == 2 ? CELL_CLUSTER_WIDE : CELL_CLUSTER, id, ATTR_TEXT);
    }
  }
  // One code point, or a cluster shown as its first one.
  const bool wide = utf8_width(first.code) == 2;
  shape = wide ? SHAPE_WIDE : c.span == 2 ? SHAPE_BLANK : SHAPE_ONE;
  return make_kind_cell(wide ? CELL_UNICODE_WIDE : CELL_UNICODE, uint32_t(first.code), ATTR_TEXT);
}
#endif

// Reads the row's visible text and, when it is not known and a next row
// needs it, where its LF is. The block the reading starts from is the
// nearest of the row's own noted block, `near` (a block near the end of the
// row above) and the buffer's cache. A row whose LF is known is read only
// over its visible columns; otherwise the scan passes over blocks without a
// LF unread and, on the last row of the window, stops at the last visible
// column. The row's noted block becomes the one holding its first visible
// column (or the one where the scan ended); `near` the one where the reading
// ended.
class RowReader {
public:
  RowReader(const CEditBuf& b, int scroll, int w) : buf(b), scroll_col(scroll), width(w) {}

  void read(SeenRow& r, bool last_row, VisibleText& out) {
    if (r.lf != LF_UNKNOWN) {
      const int end = r.lf >= 0 ? r.lf : buf.length();
      out.len = end - r.start;
      const int count = visible_count(out.len);
      if (count > 0) copy_visible(r, count, out);
      return;
    }
    scan(r, last_row, out);
  }

  // As read, with TABs spanning up to the next multiple of tab_width: the
  // line is read from its start up to the window's right edge (each byte
  // left of the window only for its width), then, when its LF is not known
  // and a next row needs it, on to the LF as read() does.
  void read_cells(SeenRow& r, bool last_row, int tab_width, VisibleCells& out) {
    out.begin(scroll_col);
    int col;
    int pos = walk_start(r, col);  // the position of g->data[off]
    const int right = scroll_col + width;
    const int stop = r.lf >= 0 ? r.lf : r.lf == -1 ? buf.length() : INT32_MAX;  // past the line: not read
    if (pos >= stop) {  // nothing to read (an empty line): no block is looked up
      out.end_at(col, pos - r.start);
      return;
    }
    int s = 0;
    const CGap* g = lookup(r, pos, s);
    int off = g ? pos - s : 0;
    bool noted = false;
    // The starts of the last two blocks entered (the walk's start before
    // that): the older one, a block or two left of the first character
    // drawn, is noted for the next redraw, so that scrolling back left by
    // less than a block does not read the line from its start again.
    int back_pos = pos, back_col = col, last_pos = pos, last_col = col;
    for (bool first = true; g; s += g->len, g = g->next, off = 0, first = false) {
      if (!first && out.count == 0) {
        back_pos = last_pos;
        back_col = last_col;
        last_pos = pos;
        last_col = col;
      }
      int n = g->len - off;
      if (n > stop - pos) n = stop - pos;
      const char* d = g->data + off;
      int i = 0;
      while (i < n && col < right) {
        // A run of one-cell bytes up to the window's right edge, then the
        // byte after it (a TAB, a LF, or the run's end).
        const int run = one_cell_run(d + i, n - i < right - col ? n - i : right - col, tab_width);
        const int skip = scroll_col - col > 0 ? (scroll_col - col < run ? scroll_col - col : run) : 0;
        if (skip < run) {
          if (out.count == 0) first_char(r, g, s, pos + i + skip, col + skip, back_pos, back_col, noted, out);
          std::memcpy(out.text + out.count, d + i + skip, size_t(run - skip));
          out.count += run - skip;
        }
        i += run;
        col += run;
        if (i >= n || col >= right) break;
        const uint8_t ch = uint8_t(d[i]);
        if (ch == '\n') break;
        const int span = cell_span(ch, col, tab_width);
        if (col + span > scroll_col) {
          if (out.count == 0) first_char(r, g, s, pos + i, col, back_pos, back_col, noted, out);
          out.text[out.count++] = char(ch);
        }
        col += span;
        i++;
      }
      pos += i;
      if (i < n && d[i] == '\n') {  // the line ends in or left of the window
        out.end_at(col, pos - r.start);
        r.lf = pos;
        if (!noted) note(r, g, s);
        near = g;
        near_start = s;
        return;
      }
      if (pos >= stop) break;
      if (col >= right) {
        near = g;
        near_start = s;
        if (r.lf != LF_UNKNOWN || last_row) return;  // the rest is not needed
        find_lf(r, g, s, off + i);
        return;
      }
    }
    // The line ends at the text's end or at its known LF, in the window or
    // left of it.
    out.end_at(col, pos - r.start);
    if (r.lf == LF_UNKNOWN) r.lf = -1;
    if (g) {
      if (!noted) note(r, g, s);
      near = g;
      near_start = s;
    }
  }

#if VELLOMAR_HAVE_UTF8PROC
  // As read_cells, over UTF-8 characters, which may run from one block into
  // the next; each visible one is given its cell.
  void read_units(SeenRow& r, bool last_row, int tab_width, VisibleUnits& out) {
    out.begin(scroll_col);
    out.run_bytes = 0;
    int col;
    int pos = walk_start(r, col);
    const int right = scroll_col + width;
    const int stop = r.lf >= 0 ? r.lf : r.lf == -1 ? buf.length() : INT32_MAX;
    out.col[0] = col;
    if (pos >= stop) {
      out.end_at(col, pos - r.start);
      return;
    }
    int s = 0;
    const CGap* g = lookup(r, pos, s);
    ChainPlace p{g, s, g ? pos - s : 0};
    p.skip(0);
    bool noted = false;
    int back_pos = pos, back_col = col, last_pos = pos, last_col = col;
    const CGap* entered = p.g;
    char tmp[UNIT_LOOK];
    bool lf = false;
    while (p.g && col < right && pos < stop) {
      if (p.g != entered) {
        if (out.count == 0) {
          back_pos = last_pos;
          back_col = last_col;
          last_pos = pos;
          last_col = col;
        }
        entered = p.g;
      }
      const int64_t limit = right - col < stop - pos ? right - col : stop - pos;
      const int run = ascii_cells(p, limit);
      if (run > 0) {
        const int k = scroll_col - col > 0 ? (scroll_col - col < run ? scroll_col - col : run) : 0;
        if (k < run) {
          if (out.count == 0) first_char(r, p.g, p.start, pos + k, col + k, back_pos, back_col, noted, out);
          out.off[out.count] = pos + k - r.start;
          out.col[out.count] = col + k;
          out.cell[out.count] = Cell(out.run_bytes);
          out.shape[out.count++] = SHAPE_RUN;
          std::memcpy(out.run + out.run_bytes, p.g->data + p.off + k, size_t(run - k));
          out.run_bytes += run - k;
        }
        pos += run;
        col += run;
        p.skip(run);
        continue;
      }
      if (p.g->data[p.off] == '\n') {
        lf = true;
        break;
      }
      const ChainChar c = chain_char(p, col, tab_width, tmp);
      if (col + c.span > scroll_col) {
        if (out.count == 0) first_char(r, p.g, p.start, pos, col, back_pos, back_col, noted, out);
        out.off[out.count] = pos - r.start;
        out.col[out.count] = col;
        out.cell[out.count] = unit_cell(c, tab_width, out.shape[out.count]);
        out.count++;
      }
      pos += c.len;
      col += c.span;
      p.skip(c.len);
    }
    out.col[out.count] = col;
    if (p.g) {
      near = p.g;
      near_start = p.start;
    }
    if (lf || pos == r.lf) {  // the line ends in or left of the window
      out.end_at(col, pos - r.start);
      r.lf = pos;
      if (!noted && p.g) note(r, p.g, p.start);
      return;
    }
    if (p.g && pos < stop) {  // at the window's right edge
      if (r.lf != LF_UNKNOWN || last_row) return;
      find_lf(r, p.g, p.start, p.off);
      return;
    }
    // The line ends at the text's end.
    out.end_at(col, pos - r.start);
    if (r.lf == LF_UNKNOWN) r.lf = -1;
    if (!noted && p.g) note(r, p.g, p.start);
  }
#endif

  // Where a reading by columns starts: the place the last redraw noted,
  // when it is not right of the window's left edge now, else the line's
  // start. Returns the position; col is its column.
  int walk_start(const SeenRow& r, int& col) const {
    const bool from_mark = r.tab_off >= 0 && r.tab_col <= scroll_col;
    col = from_mark ? r.tab_col : 0;
    return from_mark ? r.start + r.tab_off : r.start;
  }

  // Notes the row's first visible character, at position p and column col.
  template <typename Visible>
  void first_char(SeenRow& r, const CGap* g, int s, int p, int col, int back_pos, int back_col, bool& noted,
                  Visible& out) {
    out.first_off = p - r.start;
    out.first_col = col;
    r.tab_off = back_pos - r.start;
    r.tab_col = back_col;
    if (!noted) note(r, g, s);
    noted = true;
  }

  const CGap* near = nullptr;  // a block near where the last reading ended
  int near_start = 0;

private:
  int visible_count(int len) const {
    int avail = len - scroll_col;
    return avail > width ? width : (avail > 0 ? avail : 0);
  }

  // The block holding pos, from the nearer of the row's block and `near`.
  const CGap* lookup(const SeenRow& r, int pos, int& s) const {
    const CGap* hint = r.near.gap;
    int hint_start = r.near.start;
    auto distance = [pos](const CGap* g, int gs) {
      return pos < gs ? int64_t(gs) - pos : int64_t(pos) - (gs + g->len);
    };
    if (near && (!hint || distance(near, near_start) < distance(hint, hint_start))) {
      hint = near;
      hint_start = near_start;
    }
    if (!hint) return buf.find_gap(pos, s);
    return buf.find_gap_near(const_cast<CGap*>(hint), hint_start, pos, s);
  }

  void note(SeenRow& r, const CGap* g, int s) {
    r.near = {g, s, g->len};
    near = g;
    near_start = s;
  }

  void copy_visible(SeenRow& r, int count, VisibleText& out) {
    int s = 0;
    const CGap* g = lookup(r, r.start + scroll_col, s);
    if (!g) return;
    note(r, g, s);
    int off = r.start + scroll_col - s;
    for (int done = 0; g && done < count; s += g->len, g = g->next, off = 0) {
      int take = g->len - off < count - done ? g->len - off : count - done;
      if (take <= 0) continue;
      std::memcpy(out.text + done, g->data + off, size_t(take));
      done += take;
      near = g;
      near_start = s;
    }
  }

  // Looks for the row's LF from byte off of block g (start s) on, passing
  // over blocks without one unread.
  void find_lf(SeenRow& r, const CGap* g, int s, int off) {
    for (;;) {
      const int n = g->len - off;
      if (n > 0 && g->lf_count != 0) {
        const void* lf = std::memchr(g->data + off, '\n', size_t(n));
        if (lf) {
          r.lf = s + int(static_cast<const char*>(lf) - g->data);
          near = g;
          near_start = s;
          return;
        }
      }
      if (!g->next) {
        r.lf = -1;
        near = g;
        near_start = s;
        return;
      }
      s += g->len;
      g = g->next;
      off = 0;
    }
  }

  void scan(SeenRow& r, bool last_row, VisibleText& out) {
    int s = 0;
    const CGap* g = lookup(r, r.start, s);
    if (!g) {
      out.len = 0;
      r.lf = -1;
      return;
    }
    const int right = scroll_col + width;
    int off = r.start - s;
    int col = 0;  // line column of the byte at g->data + off
    bool noted = false;
    for (;;) {
      const int n = g->len - off;
      const bool shows = col + n > scroll_col && col < right;
      if (shows && !noted) {
        note(r, g, s);
        noted = true;
      }
      if (n > 0 && (shows || g->lf_count != 0)) {
        const char* d = g->data + off;
        const char* lf = g->lf_count == 0 ? nullptr : static_cast<const char*>(std::memchr(d, '\n', size_t(n)));
        const int upto = lf ? int(lf - d) : n;
        const int a = col > scroll_col ? col : scroll_col;
        const int b = col + upto < right ? col + upto : right;
        if (a < b) std::memcpy(out.text + (a - scroll_col), d + (a - col), size_t(b - a));
        if (lf) {
          out.len = col + upto;
          r.lf = r.start + out.len;
          if (!noted) note(r, g, s);
          near = g;
          near_start = s;
          return;
        }
      }
      col += n;
      if (last_row && col >= right) {
        out.len = col;  // at least the window's width: the rest is not needed
        near = g;
        near_start = s;
        return;
      }
      if (!g->next) {
        out.len = col;
        r.lf = -1;
        if (!noted) note(r, g, s);
        near = g;
        near_start = s;
        return;
      }
      s += g->len;
      g = g->next;
      off = 0;
    }
  }

  const CEditBuf& buf;
  const int scroll_col;
  const int width;
};

}  // namespace

// The text is cut to the row when the window is narrower than it.
// The cells are made in one pass, with no row cleared first.
static void write_status_row(const ZOrUvaz& v, const char* text, uint8_t attr) {
  if (v.width <= 0) return;
  Cell cells[ROW_CELLS];
  int i = 0;
  for (; i < v.width && text[i]; i++) cells[i] = make_cell(uint8_t(text[i]), attr);
  for (; i < v.width; i++) cells[i] = make_cell(' ', attr);
  write_screen_cells(v.org_x, v.org_y + v.height, cells, v.width);
}

void ZOrUvaz::paint_status() {
  status_shown.valid = false;
  if (status_note[0])
    write_status_row(*this, status_note, ATTR_NOTE);
  else if (status_full)
    update_status();
  else
    write_status_row(*this, STATUS_TEXT, ATTR_STATUS);
}

void ZOrUvaz::show_info(const char* text) {
  if (!status_full) return;
  std::strncpy(status_info, text, ROW_CELLS - 1);
  status_info[ROW_CELLS - 1] = 0;
  paint_status();
}

void ZOrUvaz::show_note(const char* text) {
  std::strncpy(status_note, text, ROW_CELLS - 1);
  status_note[ROW_CELLS - 1] = 0;
  paint_status();
}

void ZOrUvaz::end_note() {
  if (!status_note[0] && !status_info[0]) return;
  status_note[0] = 0;
  status_info[0] = 0;
  paint_status();
}

static void paint_cells(const ZOrUvaz& v, const VisibleCells& t, int line_pos, CCellRow& row);
static void mark_after_end(const ZOrUvaz& v, int line_pos, int len, int end_col, CCellRow& row);
#if VELLOMAR_HAVE_UTF8PROC
static void paint_units(const ZOrUvaz& v, const VisibleUnits& t, int line_pos, CCellRow& row);
#endif

Painted ZOrUvaz::painted_from() const {
  Painted p;
  p.valid = true;
  p.console = installed_console_id();
  p.serial = buf->serial;
  p.changes = buf->change_count;
  p.screen = screen_changes();
  p.top_line = top_line, p.scroll_col = scroll_col, p.width = width, p.height = height;
  p.org_x = org_x, p.org_y = org_y, p.layout = layout(), p.syntax = syntax;
  p.block_begin = block_begin, p.block_end = block_end;
  p.block_begin_line = block_begin_line, p.block_end_line = block_end_line;
  p.col_block_left = col_block_left, p.col_block_width = col_block_width;
  p.block_mode = block_mode, p.lex_state = lex_state;
  return p;
}

// The one row a change made since the last paint can have changed, or -1:
// where that paint left every row but the text (nothing else moved and
// nothing drew on the screen since), without colours (a change may colour
// the lines after it) and without a block (which stays where it was while
// the text after a change moves under it), and the change is one insertion
// or erasure inside a line the window shows (no LF typed or erased).
static int changed_row(const SeenLines& seen, const Painted& now, const CEditBuf& buf, int height) {
  const Painted& was = seen.painted;
  Painted same = now;
  same.changes = was.changes;
  if (!(same == was) || now.syntax || now.block_begin != now.block_end || now.col_block_width != 0 ||
      now.changes != was.changes + 1 || seen.serial != buf.serial || seen.changes != was.changes)
    return -1;
  const CEditChange* c = buf.change(now.changes);
  if (!c || c->lf || (c->kind != CHANGE_INSERT && c->kind != CHANGE_ERASE)) return -1;
  const int end = c->kind == CHANGE_ERASE ? c->pos + c->count : c->pos;
  for (size_t i = 0; i < seen.rows.size() && int(i) < height; i++) {
    const SeenRow& r = seen.rows[i];
    if (r.start > c->pos || r.lf == LF_UNKNOWN) return -1;
    if (r.lf == -1 || end <= r.lf) return int(i);
  }
  return -1;
}

int ZOrUvaz::refresh() {
  SeenLines& seen = *seen_lines;
  const Painted now = painted_from();
  // A key that moved the cursor only (and nothing drew on the screen since)
  // leaves every text row as it is; one that typed or erased inside a line
  // changed that line's row alone.
  if (seen.painted == now) {
    if (status_full) update_status();
    seen.painted.screen = screen_changes();
    set_cursor_pos(org_x + cur_x, uint8_t(org_y + cur_y));
    return 1;
  }
  const int only = changed_row(seen, now, *buf, height);
  bring_up_to_date(seen, *buf);
  if (seen.layout != layout()) {
    seen.layout = layout();
    seen.rows.clear();
  }
  seen.drawn.clear();
  if (syntax && !highlight) highlight = new Highlight();
  CCellRow row;
  VisibleText line;
  VisibleCells cells;
#if VELLOMAR_HAVE_UTF8PROC
  VisibleUnits units;
#endif
  RowReader reader(*buf, scroll_col, width);
  reader.near = seen.edited.gap;
  reader.near_start = seen.edited.start;
  int pos = top_line >= 0 && top_line <= buf->length() ? top_line : -1;
  size_t k = 0;  // the first remembered row that may be the next one drawn
  int first = 0, last = height;
  const bool one_row = only >= 0 && size_t(only) < seen.rows.size();
  if (one_row) {
    first = only, last = only + 1;
    pos = seen.rows[size_t(only)].start;
    k = size_t(only);
  }
  for (int i = first; i < last; i++) {
    fill_cells(row, 0, ' ', ATTR_TEXT, width);
    if (pos != -1) {
      while (k < seen.rows.size() && seen.rows[k].start < pos) k++;
      SeenRow r = k < seen.rows.size() && seen.rows[k].start == pos ? seen.rows[k]
                                                                     : SeenRow{pos, LF_UNKNOWN, {nullptr, 0, 0}};
#if VELLOMAR_HAVE_UTF8PROC
      if (utf8) {
        // A line of printable ASCII that ends inside the unscrolled window
        // is drawn as a byte per cell would draw it: the same cells.
        if (scroll_col == 0) {
          reader.read(r, i == height - 1, line);
          if (r.lf != LF_UNKNOWN && line.len <= width &&
              utf8_plain_run(line.text, size_t(line.len)) == size_t(line.len)) {
            if (line.len > 0)
              paint_line(line.text, pos, 0, line.len, row);
            else
              paint_line(nullptr, pos, 0, 0, row);
            seen.drawn.push_back(r);
            pos = r.lf >= 0 ? r.lf + 1 : -1;
            if (width > 0) write_rows(0, i, width, 1, row);
            continue;
          }
        }
        reader.read_units(r, i == height - 1, tab_width, units);
        paint_units(*this, units, pos, row);
        seen.drawn.push_back(r);
        pos = r.lf >= 0 ? r.lf + 1 : -1;
        if (width > 0) write_rows(0, i, width, 1, row);
        continue;
      }
#endif
      if (tab_width > 0) {
        reader.read_cells(r, i == height - 1, tab_width, cells);
        paint_cells(*this, cells, pos, row);
        seen.drawn.push_back(r);
        pos = r.lf >= 0 ? r.lf + 1 : -1;
        if (width > 0) write_rows(0, i, width, 1, row);
        continue;
      }
      reader.read(r, i == height - 1, line);
      int avail = line.len - scroll_col;
      int count = avail > width ? width : (avail > 0 ? avail : 0);
      line.text[count] = 0;
      if (avail > 0)
        paint_line(line.text, pos, scroll_col, count, row);
      else
        paint_line(nullptr, pos, line.len, 0, row);
      seen.drawn.push_back(r);
      pos = r.lf >= 0 ? r.lf + 1 : -1;
    }
    if (width > 0) write_rows(0, i, width, 1, row);
  }
  if (one_row)
    seen.rows[size_t(only)] = seen.drawn[0];
  else
    std::swap(seen.rows, seen.drawn);
  // The cursor's place, the modes and the unsaved mark as this key left them.
  if (status_full) update_status();
  seen.painted = now;  // painting moved none of it
  seen.painted.screen = screen_changes();
  set_cursor_pos(org_x + cur_x, uint8_t(org_y + cur_y));
  return 1;
}

// Paints a row read by read_cells: each character over the cells of its
// span inside the window (a TAB as blanks), then the blanks after the line's
// end. A stream block takes the cells of its characters, and the blanks up to
// the window's edge when it holds the line's LF. A column block takes the
// characters that start inside its columns (a TAB whose span starts there
// whole, one that starts left of them not at all) and the blanks after the
// line's end inside its columns: what a Delete block takes from the line.
static void paint_cells(const ZOrUvaz& v, const VisibleCells& t, int line_pos, CCellRow& row) {
  const int right = v.scroll_col + v.width;
  // The characters, each over its span's cells inside the window; starts[i]
  // is the column where character i starts (starts[count]: after the last).
  int starts[ROW_CELLS + 1];
  uint8_t attr[ROW_CELLS];
  row_attributes(v.syntax ? v.highlight : nullptr, *v.buf, line_pos + t.first_off, t.count, attr);
  int col = t.first_col;
  for (int i = 0; i < t.count;) {
    const int run = one_cell_run(t.text + i, t.count - i, v.tab_width);
    for (int k = 0; k < run; k++, i++, col++) {
      starts[i] = col;
      if (col >= v.scroll_col) row[col - v.scroll_col] = make_cell(uint8_t(t.text[i]), attr[i]);
    }
    if (i >= t.count) break;
    const uint8_t ch = uint8_t(t.text[i]);
    const int span = cell_span(ch, col, v.tab_width);
    const Cell cell = make_cell(ch == '\t' ? uint8_t(' ') : ch, attr[i]);
    const int a = col > v.scroll_col ? col : v.scroll_col;
    const int b = col + span < right ? col + span : right;
    for (int x = a; x < b; x++) row[x - v.scroll_col] = cell;
    starts[i++] = col;
    col += span;
  }
  starts[t.count] = col;

  // The block's characters are consecutive ones: [first, last) of them,
  // over the cells from the first one's start to the last one's end.
  auto mark = [&](int first, int last) {
    if (first >= last) return;
    int a = starts[first] > v.scroll_col ? starts[first] : v.scroll_col;
    int b = starts[last] < right ? starts[last] : right;
    if (a < b) fill_attr(row, a - v.scroll_col, ATTR_BLOCK, b - a);
  };
  auto clamp = [&](int64_t i) { return int(i < 0 ? 0 : i > t.count ? t.count : i); };
  const int64_t first_pos = int64_t(line_pos) + t.first_off;
  if (v.block_mode == BLOCK_STREAM) {
    mark(clamp(v.block_begin - first_pos), clamp(v.block_end - first_pos));
  } else if (line_pos >= v.block_begin_line && line_pos <= v.block_end_line) {
    const int64_t left = v.col_block_left, left_end = left + v.col_block_width;
    int first = 0, last = 0;
    while (first < t.count && starts[first] < left) first++;
    last = first;
    while (last < t.count && starts[last] < left_end) last++;
    mark(first, last);
  }

  // The blanks after the line's end.
  if (t.ends) mark_after_end(v, line_pos, t.len, t.end_col, row);
}

// The blanks after a line's end that the block takes: up to the window's
// edge for a stream block holding the line's LF, those inside a column
// block's columns.
static void mark_after_end(const ZOrUvaz& v, int line_pos, int len, int end_col, CCellRow& row) {
  int from = end_col - v.scroll_col;
  if (from < 0) from = 0;
  if (from >= v.width) return;
  if (v.block_mode == BLOCK_STREAM) {
    const int lf = line_pos + len;
    if (v.block_begin <= lf && lf < v.block_end) fill_cells(row, from, ' ', ATTR_BLOCK, v.width - from);
    return;
  }
  if (line_pos < v.block_begin_line || line_pos > v.block_end_line) return;
  const int64_t left = v.col_block_left, left_end = left + v.col_block_width;
  int64_t a = left > end_col ? left : end_col;
  int64_t b = left_end < v.scroll_col + v.width ? left_end : v.scroll_col + v.width;
  if (a < v.scroll_col) a = v.scroll_col;
  if (a < b) fill_attr(row, int(a - v.scroll_col), ATTR_BLOCK, int(b - a));
}

#if VELLOMAR_HAVE_UTF8PROC
// Paints a row read by read_units: each character over the cells of its
// span inside the window, a wide one cut by the window's edge as a marker
// ('<' at the left edge, '>' at the right) in ATTR_CONTROL. The block marks
// characters as paint_cells does (a column block: those that start inside
// its columns), a special one in ATTR_CONTROL_BLOCK.
static void paint_units(const ZOrUvaz& v, const VisibleUnits& t, int line_pos, CCellRow& row) {
  const int right = v.scroll_col + v.width;
  const bool column_rows = v.block_mode == BLOCK_COLUMN && line_pos >= v.block_begin_line &&
                           line_pos <= v.block_end_line;
  const int64_t left = v.col_block_left, left_end = left + v.col_block_width;
  // The syntax colours of the row's bytes, read a row buffer's worth at a
  // time from the first byte asked for (bytes are asked for in order).
  uint8_t colours[ROW_CELLS];
  int64_t colours_at = -1, colours_end = -1;
  int64_t row_end = 0;  // past the last byte shown (or further)
  if (t.count > 0) {
    const int last = t.count - 1;
    row_end = int64_t(line_pos) + t.off[last] + (t.shape[last] == SHAPE_RUN ? t.col[last + 1] - t.col[last] : UNIT_LOOK);
  }
  auto text_attr = [&](int64_t p) -> uint8_t {
    if (!v.syntax || !v.highlight) return ATTR_TEXT;
    if (p < colours_at || p >= colours_end) {
      const int64_t n = row_end - p < ROW_CELLS ? row_end - p : ROW_CELLS;
      colours_at = p;
      colours_end = p + n;
      row_attributes(v.highlight, *v.buf, int(p), int(n), colours);
    }
    return colours[p - colours_at];
  };
  for (int i = 0; i < t.count; i++) {
    const int a = t.col[i], b = t.col[i + 1];
    if (t.shape[i] == SHAPE_RUN) {
      // Every cell by its byte, then the block's part of them: the bytes in
      // a stream block, those whose columns a column block holds.
      const int n = b - a, x = a - v.scroll_col;
      const char* bytes = t.run + t.cell[i];
      const int64_t p = int64_t(line_pos) + t.off[i];
      for (int k = 0; k < n; k++) row[x + k] = make_cell(uint8_t(bytes[k]), text_attr(p + k));
      int64_t lo = 0, hi = 0;
      if (v.block_mode == BLOCK_STREAM) {
        const int64_t p = int64_t(line_pos) + t.off[i];
        lo = v.block_begin - p;
        hi = v.block_end - p;
      } else if (column_rows) {
        lo = left - a;
        hi = left_end - a;
      }
      if (lo < 0) lo = 0;
      if (hi > n) hi = n;
      if (lo < hi) fill_attr(row, x + int(lo), ATTR_BLOCK, int(hi - lo));
      continue;
    }
    Cell cell = t.cell[i];
    const bool special = cell_attr(cell) == ATTR_CONTROL;
    bool marked;
    if (v.block_mode == BLOCK_STREAM) {
      const int64_t p = int64_t(line_pos) + t.off[i];
      marked = p >= v.block_begin && p < v.block_end;
    } else {
      marked = column_rows && a >= left && a < left_end;
    }
    const uint8_t attr = marked ? (special ? ATTR_CONTROL_BLOCK : ATTR_BLOCK)
                                : (special ? ATTR_CONTROL : text_attr(int64_t(line_pos) + t.off[i]));
    cell = cell_with_attr(cell, attr);
    switch (t.shape[i]) {
      case SHAPE_ONE:
        row[a - v.scroll_col] = cell;
        break;
      case SHAPE_WIDE:
      case SHAPE_BLANK:
        if (a < v.scroll_col || b > right) {
          const uint8_t cut = marked ? ATTR_CONTROL_BLOCK : ATTR_CONTROL;
          if (a < v.scroll_col)
            row[0] = make_cell('<', cut);
          else
            row[a - v.scroll_col] = make_cell('>', cut);
        } else {
          row[a - v.scroll_col] = cell;
          row[a + 1 - v.scroll_col] =
              t.shape[i] == SHAPE_WIDE ? make_kind_cell(CELL_WIDE_TAIL, 0, attr) : make_cell(' ', attr);
        }
        break;
      case SHAPE_FILL:
        for (int x = a > v.scroll_col ? a : v.scroll_col; x < b && x < right; x++) row[x - v.scroll_col] = cell;
        break;
      case SHAPE_RUN:
        break;
    }
  }
  if (t.ends) mark_after_end(v, line_pos, t.len, t.end_col, row);
}
#endif

void ZOrUvaz::paint_line(const char* text, int line_pos, int first_col, int count, CCellRow& row) {
  // The block's ends as window columns of this row.
  int begin = block_begin - line_pos - first_col;
  int end = block_end - line_pos - first_col;
  // Every byte by its glyph, a zero byte too (a blank cell): the text is
  // count bytes, not a string, and what follows a zero byte is shown.
  uint8_t attr[ROW_CELLS];
  if (text) row_attributes(syntax ? highlight : nullptr, *buf, line_pos + first_col, count, attr);
  if (text)
    for (int i = 0; i < count; i++) row[i] = make_cell(uint8_t(text[i]), attr[i]);

  if (block_mode == BLOCK_STREAM) {
    if (count < begin || end < 0) return;
    // The block runs through the line's end: the blanks after it, up to the
    // window's edge, are marked as well.
    if (count < end) fill_cells(row, count, ' ', ATTR_BLOCK, width - count);
    int from = begin > 0 ? begin : 0;
    int to = end < count ? end : count;
    fill_attr(row, from, ATTR_BLOCK, to - from);
    return;
  }

  if (line_pos < block_begin_line || line_pos > block_end_line) return;
  int start = col_block_left - scroll_col;
  if (start < 0) start = 0;
  if (start > width) return;
  int hidden = scroll_col - col_block_left;
  if (hidden < 0) hidden = 0;
  if (hidden > col_block_width) hidden = col_block_width;
  int n = col_block_width - hidden;
  if (start + n > width) n = width - start;
  fill_attr(row, start, ATTR_BLOCK, n);
}

void ZOrUvaz::color_line(const char* line, int32_t w, int32_t scroll, Cell* row) {
  color_line_cells(*keywords, lex_state, line, w, scroll, row);
}

void ZOrUvaz::write_rows(int x, int y, int count, int rows, const CCellRow& cells) {
  for (int r = 0; r < rows; r++) write_screen_cells(org_x + x, org_y + y + r, cells.cells, count);
}
