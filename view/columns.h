// SPDX-License-Identifier: MIT
// Display columns: how the bytes of a line map onto the window's cells.
//
// A layout says how: its tab width (layout_tabs) and whether the text is
// UTF-8 (COLUMNS_UTF8). With layout 0 every byte is one cell, and a display
// column is the byte's offset in its line (nothing here reads the text
// then). With tab width N (1 ... 16) a TAB spans from its column to the next
// multiple of N. Without UTF-8 every other byte is one cell. With UTF-8 a
// character is a unit of strings/utf8.h (a user-perceived character of 1 or
// 2 cells; an invalid byte, a control or a lone zero-width character is one
// cell of its own), read from at most UNIT_LOOK bytes. Beyond a line's end
// the columns go on one per cell. Every place that turns a byte offset into
// a column or back goes through here: cell_span (and with UTF-8
// chain_char) is the one rule for a character's width, the walks below
// apply it over a line of the block chain.
//
// A character is the bytes one step of that rule takes; a column inside a
// character's span (a TAB's, a wide character's) belongs to that character,
// and its start is the column where the character begins.
#pragma once

#include <cstdint>

#include "editbuf/editbuf.h"
#if VELLOMAR_HAVE_UTF8PROC
#include "strings/utf8.h"
#endif

// A layout: the tab width (0 ... 16) in the low byte, COLUMNS_UTF8 for
// UTF-8 text. 0: a byte per cell.
constexpr int COLUMNS_UTF8 = 0x100;
constexpr int make_layout(int tab_width, int utf8) { return tab_width | (utf8 ? COLUMNS_UTF8 : 0); }
constexpr int layout_tabs(int layout) { return layout & 0xFF; }
constexpr bool layout_utf8(int layout) { return (layout & COLUMNS_UTF8) != 0; }

// Display columns stop growing here: a line of a billion TAB cells and more
// (TABs 16 wide on a line of 2^26 TABs) has its further columns taken as
// this one, so that no sum of columns overflows.
constexpr int COLUMN_MAX = INT32_MAX / 2;

// Cells the byte ch takes when it starts at display column col (>= 0).
inline int cell_span(uint8_t ch, int col, int tab_width) {
  return ch == '\t' && tab_width > 0 ? tab_width - col % tab_width : 1;
}

// The bytes at the start of the n at p that take one cell each and end no
// line: a run cell_span need not be asked about byte by byte.
inline int one_cell_run(const char* p, int n, int tab_width) {
  int i = 0;
  if (tab_width > 0)
    while (i < n && p[i] != '\t' && p[i] != '\n') i++;
  else
    while (i < n && p[i] != '\n') i++;
  return i;
}

// Walks the n bytes at p from display column col while each byte ends at or
// before column `goal` (and COLUMN_MAX), stopping before a LF, a byte per
// cell but TABs (tab_width as in cell_span). Returns the bytes passed; col
// is then the column after them.
int walk_columns(const char* p, int n, int& col, int tab_width, int64_t goal);

#if VELLOMAR_HAVE_UTF8PROC
// The bytes a UTF-8 character is read from: a longer cluster is taken as
// the characters that fit and the rest as characters of their own (the same
// wherever the text's blocks begin and end).
constexpr int UNIT_LOOK = 64;

// A place in the block chain: byte off of block g, which starts at start.
// g null: the text's end.
struct ChainPlace {
  const CGap* g;
  int32_t start;
  int off;
  // Passes n bytes, on into the blocks after.
  void skip(int n) {
    off += n;
    while (g && off >= g->len) {
      off -= g->len;
      start += g->len;
      g = g->next;
    }
  }
};

// One character of UTF-8 text at a place.
struct ChainChar {
  const char* bytes;  // its bytes: in the block, or in the caller's tmp
  int len;            // bytes, 1 ... UNIT_LOOK
  int span;           // cells from its column (a TAB's to its stop)
  Utf8Kind kind;
};

// The character at p (not the text's end), starting at column col: read
// from at most UNIT_LOOK bytes, copied to tmp where they run past p's block.
ChainChar chain_char(const ChainPlace& p, int col, int tab_width, char (&tmp)[UNIT_LOOK]);

// The bytes from p, inside its block and at most limit, that are one-cell
// characters of a byte each (printable ASCII that nothing after it joins).
inline int ascii_cells(const ChainPlace& p, int64_t limit) {
  if (limit <= 0) return 0;
  const int rest = p.g->len - p.off;
  const int m = rest <= limit ? rest : int(limit) + 1;
  int r = int(utf8_plain_run(p.g->data + p.off, size_t(m)));
  // The last byte of the range may be joined by what follows it.
  if (r == m && r > 0) r--;
  return r <= limit ? r : int(limit);
}
#endif

// The display column of the byte byte_col bytes into the line starting at
// `line` (beyond the line's end: one column per byte, from the line's
// width; inside a character: the column where it starts). Reads the line up
// to that byte only; with layout 0 it reads nothing and answers byte_col.
int display_column(const CEditBuf& buf, int line, int byte_col, int layout);

// The byte offset in the line starting at `line` of the character whose
// span holds display column col (beyond the line's end: the line's length
// plus one per column past its width). char_col, when given, is set to the
// column where that character starts (col itself beyond the end and with
// layout 0). Reads the line up to that column only.
int byte_column(const CEditBuf& buf, int line, int col, int layout, int* char_col = nullptr);

// The byte offset of the first character that starts at or after display
// column col (a TAB or wide character whose span holds col but starts before
// it is passed).
int byte_column_from(const CEditBuf& buf, int line, int col, int layout);

// The display column after the character whose span holds column col
// (beyond the line's end: col + 1): where Right goes.
int column_after(const CEditBuf& buf, int line, int col, int layout);

// The bytes of the character that starts byte_col bytes into the line at
// `line`: 1 without UTF-8, and at or beyond the line's end (its LF).
int char_length(const CEditBuf& buf, int line, int byte_col, int layout);
