// SPDX-License-Identifier: MIT
// Blocks and the clipboard: the block commands and the view's insert_block,
// set_block and delete_block.
//
// A block may be as large as the document, so nothing here copies its text
// more than a fixed number of times: one range_text per copy, one pass over the
// blocks per insertion, one pass over the blocks to count line breaks.
// Text goes by length everywhere, clipboard included: a document may hold
// zero bytes, and a block carries them like any other byte.
//
// The marks are not moved by other edits, so they may lie beyond the end of
// a document that has shrunk since; the operations that read the text
// between them clip them to the document first.
#include <cstring>
#include <vector>

#include "commands/commands.h"

CStr clipboard;

namespace {

// The marks clipped to the document: begin <= end <= length().
struct MarkedRange {
  int begin, end;
};

MarkedRange marked_range(const ZOrUvaz& v) {
  int len = v.buf->length();
  int begin = v.block_begin < 0 ? 0 : v.block_begin;
  int end = v.block_end;
  if (begin > len) begin = len;
  if (end > len) end = len;
  if (end < begin) end = begin;
  return {begin, end};
}

CStr marked_text(const ZOrUvaz& v) {
  MarkedRange r = marked_range(v);
  if (r.end == r.begin) return CStr();
  return v.buf->range_text(r.begin, r.end - r.begin);
}

// The lines and columns a column-mode Delete block works on, in the
// document as it is before the deletion.
struct ColumnSpan {
  int first;  // start of the first line; lines == 0: no line
  int lines;
  int left;   // first column, >= 0
  int width;  // columns, >= 0
};

// ls: the line of the clipped block_begin; end: the clipped block_end.
ColumnSpan column_span(const ZOrUvaz& v, int ls, int end) {
  const CEditBuf& buf = *v.buf;
  ColumnSpan span{ls, 0, 0, 0};
  int64_t right = int64_t(v.col_block_left) + v.col_block_width;
  span.left = v.col_block_left < 0 ? 0 : v.col_block_left;
  span.width = right > span.left ? int(right - span.left) : 0;

  // The first line start at or after block_begin_line, the last one at or
  // before block_end_line.
  int len = buf.length();
  int top = v.block_begin_line <= 0 ? 0 : v.block_begin_line > len ? -1 : buf.next_line(v.block_begin_line - 1);
  int bottom = v.block_end_line < 0 ? -1 : buf.line_start(v.block_end_line > len ? len : v.block_end_line);
  if (top < 0 || bottom < 0) return span;

  int first = ls > top ? ls : top;
  int last = buf.line_start(end);
  if (last > bottom) last = bottom;
  if (first > last) return span;
  span.first = first;
  span.lines = buf.count_line_breaks(first, last - first) + 1;
  return span;
}

void clear_marks(ZOrUvaz& v) {
  v.block_begin = v.block_end = 0;
  v.block_begin_line = v.block_end_line = 0;
  v.col_block_left = v.col_block_width = 0;
}

}  // namespace

// The line marks go with the positions: a later Shift motion in column mode
// measures the columns from them.
void cmd_select_all(ZOrUvaz& v, int /*old_pos*/) {
  v.block_begin = 0;
  v.block_end = v.buf->length();
  v.block_begin_line = 0;
  v.block_end_line = v.buf->line_start(v.block_end);
}

void cmd_unmark_block(ZOrUvaz& v, int /*old_pos*/) { clear_marks(v); }

void cmd_toggle_block_mode(ZOrUvaz& v, int /*old_pos*/) {
  v.block_mode = v.block_mode == BLOCK_STREAM ? BLOCK_COLUMN : BLOCK_STREAM;
}

// Also in column mode the clipboard takes the stream between the marks.
void cmd_copy_to_clipboard(ZOrUvaz& v, int /*old_pos*/) {
  CStr text = marked_text(v);
  // The copy's buffer becomes the clipboard's, so a block as large as the
  // document is copied out once and not a second time by an assignment.
  clipboard.swap(text);
  // Handed on to the terminal too, or, out of memory there, the clipboard
  // is the old one again.
  try {
    set_system_clipboard(clipboard.text, clipboard.len);
  } catch (...) {
    clipboard.swap(text);
    throw;
  }
}

// A clipboard that could not be pasted into any document (more bytes than a
// document may hold) is not made: the append is refused whole.
void cmd_append_to_clipboard(ZOrUvaz& v, int /*old_pos*/) {
  CStr text = marked_text(v);
  if (text.len == 0 || int64_t(clipboard.len) + text.len > CEditBuf::max_length()) return;
  const uint32_t old_len = clipboard.len;
  clipboard.append_bytes(text);
  try {
    set_system_clipboard(clipboard.text, clipboard.len);
  } catch (...) {
    // The old text is still the start of the buffer: cut back to it, which
    // needs no memory.
    clipboard.len = old_len;
    clipboard.text[old_len] = 0;
    throw;
  }
}

void cmd_paste(ZOrUvaz& v, int /*old_pos*/) { v.insert_block(clipboard, 1); }

void cmd_copy_block_to_cursor(ZOrUvaz& v, int /*old_pos*/) {
  // Taken before the insertion, which may land inside the block.
  CStr text = marked_text(v);
  v.insert_block(text, 1);
}

void cmd_delete_block(ZOrUvaz& v, int /*old_pos*/) { v.delete_block(); }

// Inserts the block's bytes (all len of them, zero bytes included) at the
// cursor, filling the line up to it first, and marks them;
// the cursor stays at the start of the inserted text. In column mode nothing
// is inserted and only the marks are set. `flag` has no effect.
//
// A text that would take the document past CEditBuf::max_length() (positions
// are 32-bit) is refused: the buffer throws DocTooLarge and nothing changes.
// In column mode, where nothing is inserted, the marks it would set are
// refused alike, so that they cannot pass what a position can address.
int ZOrUvaz::insert_block(const CStr& block, int /*flag*/) {
  const char* text = block.text;
  int p = cursor_pos();
  buf->check_growth(int64_t(block.len));
  int n = int(block.len);
  if (block_mode == BLOCK_STREAM) {
    // The fill up to the cursor and the text are one insertion, recorded
    // also when empty; no temporary buffer of the whole text.
    int len = buf->line_length(cur_line);
    if (p - cur_line > len)
      buf->insert_spaced(cur_line + len, nullptr, 0, p - cur_line - len, text, n);
    else
      buf->insert_bytes(p, text, n);
  }
  block_begin = p;
  block_end = p + n;
  col_block_left = scroll_col + cur_x;
  // The line marks go with the positions. The block begins on the cursor
  // line (in stream mode the fill has brought that line up to p; in column
  // mode p may lie beyond its end, as a column block's ends may).
  block_begin_line = cur_line;
  if (block_mode == BLOCK_STREAM) {
    const void* lf = n > 0 ? memrchr(text, '\n', size_t(n)) : nullptr;
    block_end_line = lf ? p + int(static_cast<const char*>(lf) - text) + 1 : cur_line;
  } else {
    // Nothing was inserted: the end may lie beyond the text.
    block_end_line = buf->line_start(block_end);
    if (block_end_line < 0) block_end_line = buf->last_line();
    if (block_end_line < cur_line) block_end_line = cur_line;
  }
  return n;
}

void ZOrUvaz::set_block(int begin, int end, int mode) {
  // The marks keep block_begin <= block_end and stay inside the document.
  int len = buf->length();
  if (begin < 0) begin = 0;
  if (end < 0) end = 0;
  if (begin > len) begin = len;
  if (end > len) end = len;
  if (end < begin) {
    int t = begin;
    begin = end;
    end = t;
  }
  block_begin = begin;
  block_end = end;
  block_begin_line = buf->line_start(begin);
  block_end_line = buf->line_start(end);
  if (mode == BLOCK_COLUMN) {
    int cb = begin - block_begin_line, ce = end - block_end_line;
    col_block_left = cb < ce ? cb : ce;
    col_block_width = (cb < ce ? ce : cb) - col_block_left;
  }
}

void ZOrUvaz::delete_block() {
  MarkedRange r = marked_range(*this);
  int ls = buf->line_start(r.begin);
  show_line(ls, PLACE_CENTER, 1);

  if (block_mode == BLOCK_STREAM) {
    buf->erase(r.begin, r.end - r.begin);  // recorded also when empty, as any erase
  } else {
    // Each line of the block loses the characters it has in the block's
    // columns; line breaks stay, so no line is joined to another. Only what
    // the window highlights goes: the lines from block_begin_line to
    // block_end_line, the columns from col_block_left (never below 0) up to
    // col_block_left + col_block_width; and of those lines only the ones
    // from block_begin's to block_end's, so that marks left behind by other
    // edits delete no more than they show. A column block's end may stand
    // beyond its line's end, its position then lying in a later line: the
    // rectangle ends at block_end_line.
    ColumnSpan span = column_span(*this, ls, r.end);
    // One recorded erase per line, also of nothing; on a line shorter than
    // the block's left column it is made at the line's end, inside the
    // document and on that line. Every line's piece is found first, in the
    // text as it stands, each moved up by what the pieces before it take:
    // the buffer then erases them all or, out of memory, none.
    std::vector<CEditBuf::ErasePiece> pieces;
    pieces.reserve(size_t(span.lines));
    int line = span.first;
    int taken = 0;
    for (int i = 0; i < span.lines && line != -1; i++) {
      int len = buf->line_length(line);
      int d = len - span.left;
      if (d < 0) d = 0;
      if (d > span.width) d = span.width;
      if (layout() != 0) {
        // The characters that start inside the block's columns: a TAB or
        // wide character whose span starts left of them stays.
        int from = byte_column_from(*buf, line, span.left, layout());
        int to = byte_column_from(*buf, line, int(int64_t(span.left) + span.width), layout());
        if (from > len) from = len;
        if (to > len) to = len;
        d = to - from;
        pieces.push_back({line + from - taken, d});
      } else {
        pieces.push_back({line + (len < span.left ? len : span.left) - taken, d});
      }
      taken += d;
      line = buf->next_line(line);
    }
    buf->erase_pieces(pieces.data(), pieces.size());
  }

  int left = col_block_left < 0 ? 0 : col_block_left;
  place_at_column(*this, block_mode == BLOCK_STREAM ? column_of(ls, r.begin - ls) : left);
  clear_marks(*this);
}
