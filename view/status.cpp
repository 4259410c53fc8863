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

}  // namespace

int ZOrUvaz::cursor_line_number() {
  LineMark& m = line_mark;
  if (m.serial != buf->serial || !follow_changes(m, *buf)) {
    m = LineMark{buf->serial, buf->change_count, 0, 1};
  }
  if (cur_line >= m.pos)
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
    for (int i = 0; i < n && len < ROW_CELLS; i++) text[len++] = s[i];
  }
  void put(const char* s) { put(s, int(std::strlen(s))); }
  void number(int v) {
    char d[12];
    int n = 0;
    unsigned u = unsigned(v < 0 ? 0 : v);
    do d[n++] = char('0' + u % 10);
    while ((u /= 10) != 0);
    while (n > 0 && len < ROW_CELLS) text[len++] = d[--n];
  }
};

}  // namespace

std::string ZOrUvaz::status_text() {
  const int line = cursor_line_number();
  const int col = scroll_col + cur_x + 1;
  const int byte_col = tab_width > 0 ? cursor_pos() - cur_line + 1 : col;
  RowText right;
  right.put("Ln ");
  right.number(line);
  right.put(", Col ");
  right.number(col);
  if (byte_col != col) {
    right.put(" (byte ");
    right.number(byte_col);
    right.put(")");
  }
  right.put(insert_mode ? "  Ins" : "  Ovr");
  if (block_end > block_begin) right.put(block_mode == BLOCK_COLUMN ? "  Column" : "  Stream");
  if (buf->save_crlf) right.put("  CR LF");
  right.put(" ");
  const int w = width < ROW_CELLS ? width : ROW_CELLS;
  if (right.len >= w) return std::string(right.text, size_t(w > 0 ? w : 0));

  // The name and its mark, then what the last command did, left of the
  // cursor's place; the name is cut from the left first, then the info.
  const size_t path_len = size_t(file_name->len);
  if (status_path.size() != path_len || status_path.compare(0, path_len, file_name->text, path_len) != 0) {
    status_path.assign(file_name->text, size_t(file_name->len));
    status_name = shown_name(*file_name);
  }
  const bool mark = has_unsaved_changes();
  const int name_len = int(status_name.size()) + (mark ? 2 : 0);
  int info = status_info[0] ? 2 + int(std::strlen(status_info)) : 0;
  int room = w - right.len - 1;  // a blank before the right part
  if (info > room) info = room;
  room -= info;
  int shown = name_len;
  const bool cut = shown > room;
  if (cut) shown = room > 0 ? room - 1 : 0;
  RowText row;
  if (cut && room > 0) row.put("<");
  // The last `shown` characters of the name and its mark.
  const int skip = name_len - shown;
  if (skip < int(status_name.size())) row.put(status_name.data() + skip, int(status_name.size()) - skip);
  static const char MARK[] = " *";
  if (mark) row.put(MARK + (skip > int(status_name.size()) ? skip - int(status_name.size()) : 0));
  if (info > 0) {
    row.put("  ", info < 2 ? info : 2);
    row.put(status_info, info - 2);
  }
  while (row.len < w - right.len) row.text[row.len++] = ' ';
  row.put(right.text, right.len);
  return std::string(row.text, size_t(row.len));
}
