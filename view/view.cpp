// ZOrUvaz: construction and destruction, the full redraw and line painting.
#include "view/view.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "console/assert.h"
#include "syntax/keywords.h"

const char STATUS_TEXT[] = "ZOrUvaz has started";

int old_cur_line = 0;

ZOrUvaz::ZOrUvaz(const Rect& rect, const char* path) : buf(nullptr), file_name(nullptr), keywords(nullptr) {
  block_begin = block_end = block_begin_line = block_end_line = 0;
  col_block_width = col_block_left = 0;
  block_mode = BLOCK_STREAM;

  lex_state = LEX_CODE;
  cur_line = top_line = scroll_col = cur_x = cur_y = 0;

  // A row is assembled in one CCellRow and the screen has SCREEN_STRIDE
  // columns per row: a wider rectangle would write past the row buffer.
  width = rect.right - rect.left;
  if (width > SCREEN_STRIDE) width = SCREEN_STRIDE;
  if (width < 0) width = 0;
  height = rect.bottom - rect.top;
  if (height < 0) height = 0;
  org_x = rect.left;
  org_y = rect.top;

  insert_mode = 1;
  shift_marking = 0;
  overwrite_unsaved = 0;
  save_failed = 0;
  status_note[0] = 0;

  buf = new CEditBuf();
  if (path) {
    file_name = new CStr(path);
    // -1: the file exists but could not be read whole (or holds more bytes
    // than a position can address). Editing a cut or empty copy and saving
    // it would destroy the rest, so the program stops before anything is
    // drawn.
    if (buf->load(path) == -1) {
      int err = errno;
      const char* reason = err == EFBIG ? "file too large" : err == EINTR ? "interrupted" : std::strerror(err);
      std::string message = std::string("vellomar: ") + path + ": " + reason;
      fatal_error(message.c_str());
    }
  } else {
    file_name = new CStr();
  }

  paint_status();

  set_intensity(1);
  set_cursor_shape(insert_mode);

  keywords = new CKeywordTree();
  load_keywords(*keywords);
}

ZOrUvaz::~ZOrUvaz() {
  if (buf) delete buf;
  if (file_name) delete file_name;
  if (keywords) {
    delete keywords->root;
    keywords->root = nullptr;
    delete keywords;
  }
}

namespace {

// One document line as a window row needs it: its length, the characters
// that fall into the window, and where the following line starts.
struct VisibleLine {
  int len;                  // bytes before the line's LF (or the document's end)
  char text[ROW_CELLS];     // line columns scroll_col .. scroll_col + width - 1
  const CGap* next_gap;     // block holding the next line's start; null: no next line
  int next_start;           // start position of next_gap
  int next_pos;             // start of the next line, -1 after the last line
};

// Reads the line starting at pos, held by block g (start s), in one forward
// pass over its blocks; the pass ends in the block that holds the next
// line's start, so the caller goes on from there without a second lookup.
// A long line costs one scan for its LF and a copy of at most width bytes.
void read_visible_line(const CGap* g, int s, int pos, int scroll_col, int width, VisibleLine& out) {
  int off = pos - s;
  int col = 0;  // line column of the byte at g->data + off
  const int right = scroll_col + width;
  for (;;) {
    const char* d = g->data + off;
    int n = g->len - off;
    const char* lf = n > 0 ? static_cast<const char*>(std::memchr(d, '\n', size_t(n))) : nullptr;
    int upto = lf ? int(lf - d) : n;
    int a = col > scroll_col ? col : scroll_col;
    int b = col + upto < right ? col + upto : right;
    if (a < b) std::memcpy(out.text + (a - scroll_col), d + (a - col), size_t(b - a));
    col += upto;
    if (lf) {
      out.len = col;
      out.next_gap = g;
      out.next_start = s;
      out.next_pos = pos + col + 1;
      return;
    }
    s += g->len;
    g = g->next;
    off = 0;
    if (!g) {
      out.len = col;
      out.next_gap = nullptr;
      out.next_start = 0;
      out.next_pos = -1;
      return;
    }
  }
}

}  // namespace

// The text is cut to the row when the window is narrower than it.
static void write_status_row(const ZOrUvaz& v, const char* text, uint8_t attr) {
  CCellRow status;
  fill_cells(status, 0, ' ', attr, v.width);
  put_text_n(status, 0, text, attr, v.width);
  if (v.width > 0) write_screen_cells(v.org_x, v.org_y + v.height, status.cells, v.width);
}

void ZOrUvaz::paint_status() {
  if (status_note[0])
    write_status_row(*this, status_note, ATTR_NOTE);
  else
    write_status_row(*this, STATUS_TEXT, ATTR_STATUS);
}

void ZOrUvaz::show_note(const char* text) {
  std::strncpy(status_note, text, ROW_CELLS - 1);
  status_note[ROW_CELLS - 1] = 0;
  paint_status();
}

void ZOrUvaz::end_note() {
  if (!status_note[0]) return;
  status_note[0] = 0;
  paint_status();
}

int ZOrUvaz::refresh() {
  CCellRow row;
  VisibleLine line;
  int pos = top_line;
  int start = 0;
  const CGap* g = pos >= 0 ? buf->find_gap(pos, start) : nullptr;
  if (!g) pos = -1;
  for (int i = 0; i < height; i++) {
    fill_cells(row, 0, ' ', ATTR_TEXT, width);
    if (pos != -1) {
      read_visible_line(g, start, pos, scroll_col, width, line);
      int avail = line.len - scroll_col;
      int count = avail > width ? width : (avail > 0 ? avail : 0);
      line.text[count] = 0;
      if (avail > 0)
        paint_line(line.text, pos, scroll_col, count, row);
      else
        paint_line(nullptr, pos, line.len, 0, row);
      pos = line.next_pos;
      g = line.next_gap;
      start = line.next_start;
    }
    if (width > 0) write_rows(0, i, width, 1, row);
  }
  set_cursor_pos(uint8_t(org_x + cur_x), uint8_t(org_y + cur_y));
  return 1;
}

void ZOrUvaz::paint_line(const char* text, int line_pos, int first_col, int count, CCellRow& row) {
  // The block's ends as window columns of this row.
  int begin = block_begin - line_pos - first_col;
  int end = block_end - line_pos - first_col;
  // Every byte by its glyph, a zero byte too (a blank cell): the text is
  // count bytes, not a string, and what follows a zero byte is shown.
  if (text)
    for (int i = 0; i < count; i++) row[i] = make_cell(uint8_t(text[i]), ATTR_TEXT);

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
