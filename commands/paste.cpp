// SPDX-License-Identifier: MIT
// The terminal's paste: a text the user pasted through the terminal, inserted
// at the cursor as it is.
//
// It is one recorded insertion of the whole text, done once: no key is
// dispatched for it, so no indentation is copied, tabs and every other byte
// stay, and a paste of megabytes costs one pass over its bytes.
#include "commands/commands.h"

// Also in overwrite mode the text is inserted, after the line is filled with
// spaces up to the cursor as typing does; the fill and the text are one
// insertion and one undo record. The block marks and the clipboard stay as
// they are.
static void insert_pasted(ZOrUvaz& v, const char* bytes, int n) {
  int old_pos = v.cursor_pos();
  old_cur_line = v.cur_line;
  v.buf->seek_gap(v.cur_line);

  int len = v.buf->line_length(v.cur_line);
  int col = old_pos - v.cur_line;
  if (col > len)
    v.buf->insert_spaced(v.cur_line + len, nullptr, 0, col - len, bytes, n);
  else
    v.buf->insert_bytes(old_pos, bytes, n);

  // The cursor ends just after the text; a text of several lines moves the
  // window as that many line splits would.
  int end = old_pos + n;
  int ls = v.buf->line_start(end);
  if (ls != v.cur_line) v.show_line(ls, PLACE_BOTTOM, 1);
  place_at_column(v, v.column_of(ls, end - ls));
}

// A text that would take the document past its size limit, or that there is
// no memory for (to read it or to insert it), is refused whole with a note,
// as a key's edit is.
void cmd_insert_pasted_text(ZOrUvaz& v) {
  v.end_note();  // a paste ends a note on the status row, as a key does
  run_edit(v, [&] {
    const char* bytes = nullptr;
    int n = read_pasted_text(&bytes);
    if (n > 0) insert_pasted(v, bytes, n);
  });
}
