// SPDX-License-Identifier: MIT
// The lexer's state at checkpoints over a whole text, kept up to date
// through the text's changes, so that the state at any position costs at
// most one checkpoint spacing of lexing rather than a lexing from the top.
//
// Checkpoints are byte positions, one every `spacing` bytes or less in the
// part lexed so far (position 0 always). An edit leaves the checkpoints
// before it right and makes those after it doubtful; they are put right
// lazily, when a position after them is asked about: lexing from the last
// right checkpoint, the doubtful ones in the edited stretch are replaced,
// and at the first one after it whose state comes out as it was stored the
// lexing stops, since the text after it is unchanged: every later one is
// right again (convergence). Only the part up to the position asked about is
// ever lexed, so a text is never lexed past what a window has shown. A
// lexing that stops there counts the stretch it lexed as edited, since the
// marks it put right may now disagree with the doubtful ones after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "syntax/lexer.h"

// The text the states are kept for.
class TextSource {
public:
  virtual ~TextSource() = default;
  virtual int64_t length() const = 0;
  // Bytes from pos (0 <= pos < length()) on, at least one: their count in n.
  virtual const char* chunk(int64_t pos, size_t& n) = 0;
};

class SyntaxStates {
public:
  static constexpr int64_t SPACING = 4096;

  explicit SyntaxStates(int64_t spacing = SPACING);

  // Everything forgotten: the text is new.
  void reset();
  // The text changed: n bytes inserted at pos, n bytes erased from pos, or
  // the byte at pos may have been overwritten.
  void inserted(int64_t pos, int64_t n);
  void erased(int64_t pos, int64_t n);
  void overwritten(int64_t pos);

  // The state before the byte at pos (pos is clamped to 0 ..length()).
  LexState state_at(TextSource& text, int64_t pos);
  // The caller lexed on to pos and found this state there: the next
  // state_at at or after pos may start from it.
  void remember(int64_t pos, const LexState& state) {
    last_ = {pos, state};
    have_last_ = true;
  }

  // A checkpoint: the state before the byte at pos.
  struct Mark {
    int64_t pos;
    LexState state;
  };
  // Every checkpoint; the first right_count() are right for the text now.
  const std::vector<Mark>& marks() const { return marks_; }
  size_t right_count() const { return right_; }
  // Bytes lexed by state_at so far (for the benchmarks).
  int64_t lexed() const { return lexed_; }

private:
  // Makes the checkpoints right up to pos and returns the state at pos.
  LexState bring_to(TextSource& text, int64_t pos);
  void forget_after(int64_t pos);

  int64_t spacing_;
  std::vector<Mark> marks_;   // ascending positions, marks_[0] at 0
  size_t right_ = 1;          // marks_[0 .. right_) are right
  int64_t dirty_end_ = -1;    // every edit since all were right lies before this; -1: none
  std::vector<Mark> scratch_;
  // The last state asked for or remembered, and the states asked for lately
  // (ascending), as checkpoints not kept: the rows of a window ask in
  // order, each continuing from the one before, and the next redraw starts
  // at one of the rows drawn before (the same top, or a page further).
  void note_recent(const Mark& m);
  bool have_last_ = false;
  Mark last_{0, LEX_START};
  std::vector<Mark> recent_;
  int64_t lexed_ = 0;
};
