// SPDX-License-Identifier: MIT
#include "view/highlight.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"

namespace {

// The buffer's bytes in blocks, read in order from a block near the last
// place read.
class BufferText final : public TextSource {
public:
  BufferText(const CEditBuf& b, BlockHint& near) : buf(b), near(near) {}
  int64_t length() const override { return buf.length(); }
  const char* chunk(int64_t pos, size_t& n) override {
    const int32_t p = int32_t(pos);
    if (!g || p < start || p > start + g->len) {
      int32_t s = 0;
      g = near.gap ? buf.find_gap_near(const_cast<CGap*>(near.gap), near.start, p, s) : buf.find_gap(p, s);
      start = s;
    }
    // A position on a boundary belongs to both blocks: take the one with
    // bytes at it, passing over empty ones.
    while (g && p >= start + g->len && g->next) {
      start += g->len;
      g = g->next;
    }
    if (!g || p >= start + g->len) {
      n = 0;
      return nullptr;
    }
    near = {g, start, g->len};
    n = size_t(start + g->len - p);
    return g->data + (p - start);
  }

private:
  const CEditBuf& buf;
  BlockHint& near;
  const CGap* g = nullptr;
  int32_t start = 0;
};

// Bytes lexed past a row's last one so that a word crossing the window's
// edge is classified whole: no keyword is longer.
constexpr int WORD_LOOKAHEAD = LEX_TEXT_MAX + 1;

}  // namespace

void Highlight::follow(const CEditBuf& buf) {
  if (serial_ != buf.serial) {
    serial_ = buf.serial;
    states.reset();
    clear_rows();
    near_.gap = nullptr;
  } else {
    for (uint32_t n = changes_ + 1; n <= buf.change_count; n++) {
      const CEditChange* c = buf.change(n);
      if (c) ::follow(near_, *c);
      if (!c || c->kind == CHANGE_ANY) {  // more changes than the buffer keeps, or any
        states.reset();
        clear_rows();
        near_.gap = nullptr;
        continue;
      }
      follow_rows(rows_, free_, *c);
      if (c->kind == CHANGE_INSERT)
        states.inserted(c->pos, c->count);
      else if (c->kind == CHANGE_ERASE)
        states.erased(c->pos, c->count);
      else if (c->kind == CHANGE_WRITE)
        states.overwritten(c->pos);
    }
  }
  changes_ = buf.change_count;
}

void Highlight::clear_rows() {
  rows_.clear();
  attrs_.clear();
  free_.clear();
}

// Keeps the rows through one change: a row after it moves with the text, one
// whose bytes (or lookahead) it touches is dropped, its slot freed.
void Highlight::follow_rows(std::vector<Row>& rows_, std::vector<uint32_t>& free_, const CEditChange& c) {
  const int64_t from = c.pos, to = c.kind == CHANGE_ERASE ? int64_t(c.pos) + c.count : c.pos + 1;
  const int shift = c.kind == CHANGE_INSERT ? c.count : c.kind == CHANGE_ERASE ? -c.count : 0;
  size_t k = 0;
  for (size_t i = 0; i < rows_.size(); i++) {
    Row& r = rows_[i];
    if (r.lexed_end >= from) {
      if (r.pos <= from || r.pos < to) {  // its bytes changed
        free_.push_back(r.slot);
        continue;
      }
      r.pos += shift;  // after the change
      r.lexed_end += shift;
    }
    if (k != i) rows_[k] = r;
    k++;
  }
  rows_.resize(k);
}

void Highlight::row_attrs(const CEditBuf& buf, int pos, int count, uint8_t* attr) {
  if (count > ROW_CELLS) count = ROW_CELLS;
  if (count <= 0) return;
  follow(buf);
  BufferText text(buf, near_);
  if (pos <= last_pos_) {  // a new redraw: the rows the last one did not show go
    redraw_++;
    size_t k = 0;
    for (size_t i = 0; i < rows_.size(); i++) {
      if (rows_[i].drawn + 1 < redraw_) {
        free_.push_back(rows_[i].slot);
        continue;
      }
      if (k != i) rows_[k] = rows_[i];
      k++;
    }
    rows_.resize(k);
  }
  last_pos_ = pos;
  auto it = std::lower_bound(rows_.begin(), rows_.end(), pos, [](const Row& r, int p) { return r.pos < p; });
  const bool same = it != rows_.end() && it->pos == pos && it->count == count;
  // With no change to the text since, the row starts in the same state:
  // no need to find it.
  const LexState start = same && it->changes == changes_ ? it->start : states.state_at(text, pos);
  if (same && it->start == start) {
    std::memcpy(attr, attrs_[it->slot].attr, size_t(count));
    states.remember(pos + count, it->end);
    it->drawn = redraw_;
    it->changes = changes_;
    return;
  }
  Lexer lexer(start);
  uint8_t classes[ROW_CELLS + WORD_LOOKAHEAD];
  auto lex = [&](int from, int to) {
    for (int p = from; p < to;) {
      size_t n = 0;
      const char* bytes = text.chunk(p, n);
      if (!bytes) break;
      if (int64_t(n) > to - p) n = size_t(to - p);
      lexer.feed(bytes, n, classes + (p - pos));
      p += int(n);
    }
  };
  lex(pos, pos + count);
  const LexState end = lexer.state;
  states.remember(pos + count, end);
  // On past the row, for a word it ends inside.
  const int lexed_end = std::min(pos + count + WORD_LOOKAHEAD, buf.length());
  lex(pos + count, lexed_end);
  if (lexed_end == buf.length()) lexer.finish();
  for (int i = 0; i < count; i++) attr[i] = SYNTAX_ATTR[classes[i]];

  if (it == rows_.end() || it->pos != pos) {
    Row fresh{};
    if (free_.empty()) {
      fresh.slot = uint32_t(attrs_.size());
      attrs_.emplace_back();
    } else {
      fresh.slot = free_.back();
      free_.pop_back();
    }
    it = rows_.insert(it, fresh);
  }
  Row& r = *it;
  r.drawn = redraw_;
  r.changes = changes_;
  r.pos = pos;
  r.count = count;
  r.lexed_end = lexed_end;
  r.start = start;
  r.end = end;
  std::memcpy(attrs_[r.slot].attr, attr, size_t(count));
}

LexState Highlight::state_at(const CEditBuf& buf, int pos) {
  follow(buf);
  BufferText text(buf, near_);
  return states.state_at(text, pos);
}

void row_attributes(Highlight* h, const CEditBuf& buf, int pos, int count, uint8_t* attr) {
  if (count > ROW_CELLS) count = ROW_CELLS;
  if (count <= 0) return;
  std::memset(attr, ATTR_TEXT, size_t(count));
  if (!h || pos < 0 || pos > buf.length()) return;
  if (count > buf.length() - pos) count = buf.length() - pos;
  h->row_attrs(buf, pos, count, attr);
}
