// SPDX-License-Identifier: MIT
// ZOrUvaz: the full status row: the document's name and state, the
// cursor's place and the modes.
#include <cstring>
#include <string>

#include "strings/printable.h"
#include "view/view.h"

namespace {

// Brings the mark up to date with the changes since it was set; false when
// one of them leaves its line number in doubt.
bool follow_changes(LineMark& m, const CEditBuf& b) {
  for (uint32_t n = m.changes + 1; n <= b.change_count; n++) {
    const CEditChange* c = b.change(n);
    if (!c) return false;
    const int p = c->pos, k = c->count;
    switch (c->kind) {
      case CHANGE_INSERT:
        // Bytes put at the mark or after it leave its line as it was.
        if (p >= m.pos) break;
        if (c->lf) {
          // The inserted bytes are still there when nothing came after.
          if (n != b.change_count) return false;
          m.number += b.count_line_breaks(p, k);
        }
        m.pos += k;
        break;
      case CHANGE_ERASE:
        if (p >= m.pos) break;
        if (p + k > m.pos) return false;  // the mark's line start went with them
        if (c->lf) {
          if (k != 1) return false;  // how many LFs went is not known
          m.number--;
        }
        m.pos -= k;
        break;
      case CHANGE_WRITE:
        if (p < m.pos) return false;  // a byte may have become a LF, or stopped being one
        break;
      default:
        return false;
    }
  }
  m.changes = b.change_count;
  return m.pos >= 0 && m.pos <= b.length();
}

// The name's last part, control bytes escaped.
std::string shown_name(const CStr& path) {
  if (path.len == 0) return "(no name)";
  const char* name = std::strrchr(path.text, '/');
  return printable(name && name[1] ? name + 1 : path.text);
}

// The row was made for this path.
bool same_path(const std::string& shown, const CStr& path) {
  const size_t n = size_t(path.len);
  return shown.size() == n && shown.compare(0, n, path.text, n) == 0;
}

}  // namespace

int ZOrUvaz::cursor_line_number() {
  LineMark& m = line_mark;
  if (m.serial != buf->serial || !follow_changes(m, *buf)) {
    m = LineMark{buf->serial, buf->change_count, 0, 1};
  }
  if (cur_line == m.pos) return m.number;  // nothing to count (and no block to look up)
  if (cur_line > m.pos)
    m.number += buf->count_line_breaks(m.pos, cur_line - m.pos);
  else
    m.number -= buf->count_line_breaks(cur_line, m.pos - cur_line);
  m.pos = cur_line;
  return m.number;
}

int ZOrUvaz::line_count() const {
  return buf->count_line_breaks(0, buf->length()) + (buf->last_line() < buf->length() ? 1 : 0);
}

bool ZOrUvaz::has_unsaved_changes() {
  // A history kept across saves tells at once whether undo and redo have
  // brought the text back to what was saved.
  if (buf->keep_history) return buf->differs_from_saved() || overwrite_unsaved;
  UnsavedMark& u = unsaved_mark;
  // Only an edit marks a block and only a save clears the marks: a
  // modified document stays so until the next save.
  const bool same = u.serial == buf->serial && u.saves == saves;
  if (!same || (!u.modified && u.changes != buf->change_count)) {
    u.serial = buf->serial;
    u.saves = saves;
    u.changes = buf->change_count;
    u.modified = buf->is_modified();
  }
  return u.modified || overwrite_unsaved;
}

namespace {

// Text put together in a row's buffer, cut at its end.
struct RowText {
  char text[ROW_CELLS + 1];
  int len = 0;
  void put(const char* s, int n) {
    if (n > ROW_CELLS - len) n = ROW_CELLS - len;
    if (n <= 0) return;
    std::memcpy(text + len, s, size_t(n));
    len += n;
  }
  void put(const char* s) { put(s, int(std::strlen(s))); }
  void number(int v) {
    char d[12];
    int n = 0;
    unsigned u = unsigned(v < 0 ? 0 : v);
    do d[n++] = char('0' + u % 10);
    while ((u /= 10) != 0);
    char r[12];
    for (int i = 0; i < n; i++) r[i] = d[n - 1 - i];
    put(r, n);
  }
};

// The right part: the cursor's place and the modes, a blank after them.
void put_place(ZOrUvaz& v, RowText& right) {
  const int line = v.cursor_line_number();
  const int col = v.scroll_col + v.cur_x + 1;
  const int byte_col = v.layout() != 0 ? v.cursor_pos() - v.cur_line + 1 : col;
  right.put("Ln ");
  right.number(line);
  right.put(", Col ");
  right.number(col);
  if (byte_col != col) {
    right.put(" (byte ");
    right.number(byte_col);
    right.put(")");
  }
  right.put(v.insert_mode ? "  Ins" : "  Ovr");
  if (v.block_end > v.block_begin) right.put(v.block_mode == BLOCK_COLUMN ? "  Column" : "  Stream");
  if (v.buf->save_crlf) right.put("  CR LF");
  if (v.utf8) right.put("  UTF-8");
  right.put(" ");
}

// The left part of a row of w cells whose right part takes right_len of
// them: the name and its mark, then what the last command did, then blanks
// up to the right part; the name is cut from the left first, then the info.
void put_name(ZOrUvaz& v, int w, int right_len, bool mark, RowText& row) {
  if (!same_path(v.status_path, *v.file_name)) {
    v.status_path.assign(v.file_name->text, size_t(v.file_name->len));
    v.status_name = shown_name(*v.file_name);
  }
  const std::string& name = v.status_name;
  const int name_len = int(name.size()) + (mark ? 2 : 0);
  int info = v.status_info[0] ? 2 + int(std::strlen(v.status_info)) : 0;
  int room = w - right_len - 1;  // a blank before the right part
  if (info > room) info = room;
  room -= info;
  int shown = name_len;
  const bool cut = shown > room;
  if (cut) shown = room > 0 ? room - 1 : 0;
  if (cut && room > 0) row.put("<");
  // The last `shown` characters of the name and its mark.
  const int skip = name_len - shown;
  if (skip < int(name.size())) row.put(name.data() + skip, int(name.size()) - skip);
  static const char MARK[] = " *";
  if (mark) row.put(MARK + (skip > int(name.size()) ? skip - int(name.size()) : 0));
  if (info > 0) {
    row.put("  ", info < 2 ? info : 2);
    row.put(v.status_info, info - 2);
  }
  while (row.len < w - right_len) row.text[row.len++] = ' ';
}

int row_width(const ZOrUvaz& v) { return v.width < 0 ? 0 : v.width < ROW_CELLS ? v.width : ROW_CELLS; }

}  // namespace

int ZOrUvaz::status_text(char* out) {
  RowText right;
  put_place(*this, right);
  const int w = row_width(*this);
  if (right.len >= w) {
    std::memcpy(out, right.text, size_t(w));
    return w;
  }
  RowText row;
  put_name(*this, w, right.len, has_unsaved_changes(), row);
  std::memcpy(out, row.text, size_t(row.len));
  std::memcpy(out + row.len, right.text, size_t(right.len));
  return w;
}

void ZOrUvaz::update_status() {
  if (status_note[0] || width <= 0) return;
  StatusShown& s = status_shown;
  const int col = scroll_col + cur_x;
  const int block = block_end > block_begin ? 1 + block_mode : 0;
  const int y = org_y + height;
  // Everything the row shows comes from these (the info changes only
  // through show_info and end_note, which draw the row afresh).
  if (s.valid && s.serial == buf->serial && s.changes == buf->change_count && s.cur_line == cur_line &&
      s.col == col && s.layout == layout() && s.saves == saves && s.overwrite_unsaved == overwrite_unsaved &&
      s.insert_mode == insert_mode && s.block == block && s.crlf == buf->save_crlf && s.width == width &&
      s.x == org_x && s.y == y && same_path(status_path, *file_name))
    return;
  const bool same_place = s.valid && s.width == width && s.x == org_x && s.y == y;
  RowText right;
  put_place(*this, right);
  const int w = row_width(*this);
  const int left = right.len < w ? w - right.len : 0;
  const bool mark = left > 0 && has_unsaved_changes();
  // The left part is made again only when what it is made of changed; the
  // cells compared, and written where they differ, are those that can have.
  char text[ROW_CELLS];
  int from = 0, to = w;
  if (same_place && left > 0 && s.left == left && s.mark == mark && same_path(status_path, *file_name)) {
    std::memcpy(text, s.text, size_t(left));
    from = left;
  } else if (left > 0) {
    RowText row;
    put_name(*this, w, right.len, mark, row);
    std::memcpy(text, row.text, size_t(left));
  }
  std::memcpy(text + left, right.text, size_t(w - left));
  if (same_place) {
    while (from < to && text[from] == s.text[from]) from++;
    while (to > from && text[to - 1] == s.text[to - 1]) to--;
  }
  if (from < to) {
    Cell cells[ROW_CELLS];
    for (int i = from; i < to; i++) cells[i] = make_cell(uint8_t(text[i]), ATTR_STATUS);
    write_screen_cells(org_x + from, y, cells + from, to - from);
    std::memcpy(s.text + from, text + from, size_t(to - from));
  }
  s.valid = true;
  s.serial = buf->serial;
  s.changes = buf->change_count;
  s.cur_line = cur_line;
  s.col = col;
  s.layout = layout();
  s.saves = saves;
  s.overwrite_unsaved = overwrite_unsaved;
  s.insert_mode = insert_mode;
  s.block = block;
  s.crlf = buf->save_crlf;
  s.width = width;
  s.x = org_x;
  s.y = y;
  s.left = left;
  s.mark = mark;
}
