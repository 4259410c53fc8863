// SPDX-License-Identifier: MIT
// ZOrUvaz: the full status row: the document's name and state, the
// cursor's place and the modes.
#include <cstring>
#include <string>

#include "strings/printable.h"
#include "view/view.h"

namespace {

// The LF bytes in [a, e) of the text, whole blocks by their count.
int count_lf(const CEditBuf& b, int a, int e) {
  if (a >= e) return 0;
  int s = 0;
  const CGap* g = b.find_gap(a, s);
  int n = 0;
  for (; g && s < e; s += g->len, g = g->next) {
    const int from = a > s ? a - s : 0;
    const int to = e - s < g->len ? e - s : g->len;
    if (from >= to) continue;
    if (from == 0 && to == g->len && g->lf_count != GAP_LF_UNKNOWN) {
      n += g->lf_count;
      continue;
    }
    for (const char* p = g->data + from; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(g->data + to - p))));
         p++)
      n++;
  }
  return n;
}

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
          m.number += count_lf(b, p, p + k);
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
    m.number += count_lf(*buf, m.pos, cur_line);
  else
    m.number -= count_lf(*buf, cur_line, m.pos);
  m.pos = cur_line;
  return m.number;
}

int ZOrUvaz::line_count() const {
  return count_lf(*buf, 0, buf->length()) + (buf->last_line() < buf->length() ? 1 : 0);
}

bool ZOrUvaz::has_unsaved_changes() {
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

std::string ZOrUvaz::status_text() {
  const int line = cursor_line_number();
  const int col = scroll_col + cur_x + 1;
  const int byte_col = cursor_pos() - cur_line + 1;
  std::string right = "Ln " + std::to_string(line) + ", Col " + std::to_string(col);
  if (byte_col != col) right += " (byte " + std::to_string(byte_col) + ")";
  right += insert_mode ? "  Ins" : "  Ovr";
  if (block_end > block_begin) right += block_mode == BLOCK_COLUMN ? "  Column" : "  Stream";
  if (buf->save_crlf) right += "  CR LF";
  right += ' ';
  const int w = width;
  if (int(right.size()) >= w) return right.substr(0, size_t(w > 0 ? w : 0));

  // The name and its mark, then what the last command did, left of the
  // cursor's place; the name is cut from the left first, then the info.
  std::string name = shown_name(*file_name);
  if (has_unsaved_changes()) name += " *";
  std::string info = status_info[0] ? std::string("  ") + status_info : std::string();
  int room = w - int(right.size()) - 1;  // a blank before the right part
  if (int(info.size()) > room) info.resize(size_t(room));
  room -= int(info.size());
  if (int(name.size()) > room) name = room > 0 ? "<" + name.substr(name.size() - size_t(room) + 1) : "";
  std::string left = name + info;
  return left + std::string(size_t(w) - left.size() - right.size(), ' ') + right;
}
