// SPDX-License-Identifier: MIT
// The syntax colours of a view: the lexer's checkpoints for its document,
// kept up to date through the buffer's change notes, and the attribute of
// each byte a row shows. The view owns one while the colours are on; with
// them off there is none and every byte is drawn in ATTR_TEXT.
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "editbuf/editbuf.h"
#include "syntax/states.h"
#include "view/block_hint.h"

class Highlight {
public:
  // Brings the checkpoints up to date with the buffer's changes since the
  // last call (a new buffer, or more changes than it keeps: all forgotten).
  void follow(const CEditBuf& buf);
  // attr[i] = the attribute of the byte at pos + i, for count bytes of the
  // text (0 <= pos, pos + count <= buf.length()), after follow(buf). A word
  // that runs on past them is classified whole.
  void row_attrs(const CEditBuf& buf, int pos, int count, uint8_t* attr);
  // The lexer's state before the byte at pos, after follow(buf).
  LexState state_at(const CEditBuf& buf, int pos);

  SyntaxStates states;

private:
  // A row as it was last coloured: valid while the bytes it was lexed over
  // (its own and the lookahead after them) are unchanged, for the same
  // state at its start.
  struct Row {
    int pos;         // its first byte
    int count;       // its bytes
    int lexed_end;   // the end of the bytes it was lexed over
    LexState start;  // the state at pos
    LexState end;    // the state at pos + count
    uint32_t drawn;  // the redraw that last showed it
    uint32_t slot;   // its attributes: attrs_[slot]
    uint32_t changes;  // the buffer's change_count when its start state was last found right
  };
  struct RowAttrs {
    uint8_t attr[ROW_CELLS];
  };
  void clear_rows();
  static void follow_rows(std::vector<Row>& rows, std::vector<uint32_t>& free, const CEditChange& c);

  // The rows of the last redraw and of the one under way (a row asked for
  // at or above the last one begins a new redraw), ascending.
  std::vector<Row> rows_;
  std::vector<RowAttrs> attrs_;  // the rows' attributes, and unused ones
  std::vector<uint32_t> free_;   // the slots of attrs_ no row uses
  uint32_t redraw_ = 0;  // the redraw under way
  int last_pos_ = -1;    // the row asked for last
  uint64_t serial_ = 0;   // the buffer followed; 0: none yet
  uint32_t changes_ = 0;  // its change_count when last followed
  BlockHint near_{nullptr, 0, 0};  // a block near the last bytes read
};

// The attributes the view draws the count bytes at pos in: ATTR_TEXT, or
// with h (the colours on) their classes' (as far as the text reaches).
void row_attributes(Highlight* h, const CEditBuf& buf, int pos, int count, uint8_t* attr);
