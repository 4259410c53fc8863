// SPDX-License-Identifier: MIT
// Display columns: how the bytes of a line map onto the window's cells.
//
// With tab_width 0 every byte is one cell, and a display column is the
// byte's offset in its line (nothing here reads the text then). With
// tab_width N (1 ... 16) a TAB spans from its column to the next multiple of
// N; every other byte is one cell. Beyond a line's end the columns go on one
// per cell. Every place that turns a byte offset into a column or back goes
// through here: cell_span is the one rule for a byte's width, the walks below
// apply it over a line of the block chain.
//
// A character is the bytes one step of cell_span takes (one byte today); a
// column inside a character's span (a TAB's) belongs to that character, and
// its start is the column where the character begins.
#pragma once

#include <cstdint>

#include "editbuf/editbuf.h"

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
// before column `goal` (and COLUMN_MAX), stopping before a LF. Returns the bytes passed; col
// is then the column after them.
int walk_columns(const char* p, int n, int& col, int tab_width, int64_t goal);

// The display column of the byte byte_col bytes into the line starting at
// `line` (beyond the line's end: one column per byte, from the line's
// width). Reads the line up to that byte only; with tab_width 0 it reads
// nothing and answers byte_col.
int display_column(const CEditBuf& buf, int line, int byte_col, int tab_width);

// The byte offset in the line starting at `line` of the character whose
// span holds display column col (beyond the line's end: the line's length
// plus one per column past its width). char_col, when given, is set to the
// column where that character starts (col itself beyond the end and with
// tab_width 0). Reads the line up to that column only.
int byte_column(const CEditBuf& buf, int line, int col, int tab_width, int* char_col = nullptr);

// The byte offset of the first character that starts at or after display
// column col (a TAB whose span holds col but starts before it is passed).
int byte_column_from(const CEditBuf& buf, int line, int col, int tab_width);
