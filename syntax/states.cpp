// SPDX-License-Identifier: MIT
#include "syntax/states.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Lexes the text's bytes [from, to) (to <= its length).
void lex_range(TextSource& text, Lexer& lexer, int64_t from, int64_t to) {
  while (from < to) {
    size_t n = 0;
    const char* bytes = text.chunk(from, n);
    if (!bytes || n == 0) return;
    if (int64_t(n) > to - from) n = size_t(to - from);
    lexer.feed(bytes, n, nullptr);
    from += int64_t(n);
  }
}

}  // namespace

SyntaxStates::SyntaxStates(int64_t spacing) : spacing_(spacing > 0 ? spacing : SPACING) { reset(); }

void SyntaxStates::reset() {
  marks_.assign(1, Mark{0, LEX_START});
  right_ = 1;
  dirty_end_ = -1;
  have_last_ = false;
  recent_.clear();
}

void SyntaxStates::forget_after(int64_t pos) {
  if (have_last_ && last_.pos > pos) have_last_ = false;
  while (!recent_.empty() && recent_.back().pos > pos) recent_.pop_back();
}

void SyntaxStates::note_recent(const Mark& m) {
  while (!recent_.empty() && recent_.back().pos >= m.pos) recent_.pop_back();
  if (recent_.size() >= 256) recent_.erase(recent_.begin(), recent_.begin() + 128);
  recent_.push_back(m);
}

namespace {

// The number of marks at or before pos.
size_t marks_upto(const std::vector<SyntaxStates::Mark>& marks, int64_t pos) {
  return size_t(std::upper_bound(marks.begin(), marks.end(), pos,
                                 [](int64_t p, const SyntaxStates::Mark& m) { return p < m.pos; }) -
                marks.begin());
}

}  // namespace

void SyntaxStates::inserted(int64_t pos, int64_t n) {
  if (n <= 0) return;
  forget_after(pos);
  const size_t upto = marks_upto(marks_, pos);
  for (size_t i = upto; i < marks_.size(); i++) marks_[i].pos += n;
  right_ = std::min(right_, upto);
  if (dirty_end_ > pos) dirty_end_ += n;
  dirty_end_ = std::max(dirty_end_, pos + n);
}

void SyntaxStates::erased(int64_t pos, int64_t n) {
  if (n <= 0) return;
  forget_after(pos);
  const size_t upto = marks_upto(marks_, pos);
  const size_t gone = marks_upto(marks_, pos + n);
  marks_.erase(marks_.begin() + ptrdiff_t(upto), marks_.begin() + ptrdiff_t(gone));
  for (size_t i = upto; i < marks_.size(); i++) marks_[i].pos -= n;
  right_ = std::min(right_, upto);
  if (dirty_end_ > pos + n)
    dirty_end_ -= n;
  else if (dirty_end_ > pos)
    dirty_end_ = pos;
  dirty_end_ = std::max(dirty_end_, pos);
}

void SyntaxStates::overwritten(int64_t pos) {
  forget_after(pos);
  right_ = std::min(right_, marks_upto(marks_, pos));
  dirty_end_ = std::max(dirty_end_, pos + 1);
}

LexState SyntaxStates::bring_to(TextSource& text, int64_t pos) {
  const Mark& start = marks_[right_ - 1];
  Lexer lexer(start.state);
  int64_t cur = start.pos;
  std::vector<Mark>& fresh = scratch_;  // the right marks after start, in order
  fresh.clear();
  size_t j = right_;  // the next stored mark, doubtful
  bool converged = false;
  while (cur < pos) {
    const int64_t next_new = (fresh.empty() ? start.pos : fresh.back().pos) + spacing_;
    const int64_t stored = j < marks_.size() ? marks_[j].pos : INT64_MAX;
    const int64_t stop = std::min({next_new, stored, pos});
    lex_range(text, lexer, cur, stop);
    lexed_ += stop - cur;
    cur = stop;
    if (cur == stored) {
      Mark m = marks_[j++];
      if (m.pos > dirty_end_) {  // lexed before the edits, and the text after it unchanged since
        converged = m.state == lexer.state;
        m.state = lexer.state;
        fresh.push_back(m);
        if (converged) break;
      }
      // A stored mark inside the edited stretch is dropped: a new one
      // takes its place at the spacing.
    }
    if (cur == next_new && (fresh.empty() || fresh.back().pos != cur)) fresh.push_back({cur, lexer.state});
  }
  const LexState at = lexer.state;
  // marks_ = the right ones, the fresh ones, then the rest as they were.
  const size_t kept = right_;
  std::vector<Mark> tail(marks_.begin() + ptrdiff_t(j), marks_.end());
  marks_.resize(kept);
  marks_.insert(marks_.end(), fresh.begin(), fresh.end());
  right_ = marks_.size();
  marks_.insert(marks_.end(), tail.begin(), tail.end());
  if (converged || right_ == marks_.size()) {
    right_ = marks_.size();
    dirty_end_ = -1;
  } else {
    // The marks put right on the way may have new states while those after
    // them keep the old ones: none of them may be taken for a converged
    // one later.
    dirty_end_ = std::max(dirty_end_, cur);
  }
  return at;
}

LexState SyntaxStates::state_at(TextSource& text, int64_t pos) {
  const int64_t length = text.length();
  if (pos > length) pos = length;
  if (pos < 0) pos = 0;
  // Just after the last state asked for: the next row of a window.
  if (have_last_ && last_.pos <= pos && pos - last_.pos <= 256) {
    Lexer lexer(last_.state);
    lex_range(text, lexer, last_.pos, pos);
    lexed_ += pos - last_.pos;
    last_ = {pos, lexer.state};
    note_recent(last_);
    return lexer.state;
  }
  // The nearest known state at or before pos.
  auto nearest = [&] {
    Mark from = marks_[std::min(marks_upto(marks_, pos), right_) - 1];
    if (have_last_ && last_.pos <= pos && last_.pos > from.pos) from = last_;
    const size_t r = marks_upto(recent_, pos);
    if (r > 0 && recent_[r - 1].pos > from.pos) from = recent_[r - 1];
    return from;
  };
  Mark from = nearest();
  // More than a spacing beyond it: checkpoints are made (and the doubtful
  // ones passed put right) on the way.
  if (pos - from.pos > spacing_) {
    bring_to(text, pos);
    from = nearest();
  }
  Lexer lexer(from.state);
  lex_range(text, lexer, from.pos, pos);
  lexed_ += pos - from.pos;
  last_ = {pos, lexer.state};
  have_last_ = true;
  note_recent(last_);
  return lexer.state;
}
