// SPDX-License-Identifier: MIT
// Replacing many occurrences in one pass, and the records of a replace.
//
// The text from the block holding the first occurrence to the one holding
// the last one's end is written anew into full blocks, the occurrences
// replaced on the way: one pass over that text whatever the number of
// occurrences, where replacing them one by one would move the rest of each
// block again for every one. The first of those blocks is kept (it may be
// the chain's first, which is never removed) and refilled; the others give
// way to the new ones. Every block the pass needs is had before anything
// changes.
#include <cstring>
#include <memory>
#include <new>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"

namespace {

// Where the occurrences stand and what goes in their place: occurrence j
// at pos + j * pos_step (its `from` bytes), replaced by the `to` bytes at
// bytes + j * bytes_step.
struct Rewrite {
  const int32_t* at;
  int32_t pos_step;
  size_t n;
  int32_t from;
  const char* bytes;
  int32_t bytes_step;
  int32_t to;

  int32_t pos(size_t j) const { return at[j] + int32_t(j) * pos_step; }
  const char* with(size_t j) const { return bytes + size_t(bytes_step) * j; }
};

// Fills the new blocks in turn: the kept first one, then the fresh ones.
class BlockWriter {
public:
  BlockWriter(CGap* first_block, std::vector<CGap*>& fresh) : kept(first_block), blocks(fresh) {}

  void put(const char* p, int32_t n) {
    while (n > 0) {
      if (!cur || cur->len == GAP_SIZE) next_block();
      int32_t take = GAP_SIZE - cur->len;
      if (take > n) take = n;
      std::memcpy(cur->data + cur->len, p, size_t(take));
      cur->len += take;
      p += take;
      n -= take;
    }
  }

  void finish() {
    if (!cur) next_block();
    seal(cur);
  }

private:
  void next_block() {
    if (cur) seal(cur);
    cur = !cur ? kept : blocks[used++];
    cur->len = 0;
  }
  static void seal(CGap* g) {
    g->data[g->len] = 0;
    g->lf_count = count_lf(g->data, g->len);
    g->flags |= GAP_MODIFIED;
  }

  CGap* kept;
  std::vector<CGap*>& blocks;
  size_t used = 0;
  CGap* cur = nullptr;
};

void rewrite(CEditBuf& buf, const Rewrite& w) {
  if (w.n == 0) return;
  const int32_t first_pos = w.pos(0);
  const int32_t last_end = w.pos(w.n - 1) + w.from;
  int32_t s0 = 0;
  CGap* b0 = buf.find_gap(first_pos, s0);
  CHECK_POSITION(b0);
  // The block holding the last occurrence's end, and the end of the text
  // the pass writes anew.
  CGap* e = b0;
  int32_t es = s0;
  while (e->next && es + e->len < last_end) {
    es += e->len;
    e = e->next;
  }
  VASSERT(es + e->len >= last_end);
  const int32_t old_end = es + e->len;
  const int64_t old_len = int64_t(old_end) - s0;
  const int64_t new_len = old_len + int64_t(w.n) * (int64_t(w.to) - w.from);
  buf.check_growth(new_len - old_len);
  const size_t blocks_needed = new_len > GAP_SIZE ? size_t((new_len + GAP_SIZE - 1) / GAP_SIZE) - 1 : 0;
  std::vector<CGap*> fresh;
  try {
    fresh.reserve(blocks_needed);
    while (fresh.size() < blocks_needed) fresh.push_back(new CGap("", 0));
  } catch (...) {
    for (CGap* g : fresh) delete g;
    throw;
  }

  // The kept block is written over while it is read: its bytes are read
  // from a copy.
  char first_copy[GAP_SIZE];
  std::memcpy(first_copy, b0->data, size_t(b0->len));
  const int32_t b0_old_len = b0->len;
  BlockWriter out(b0, fresh);
  // The old text, block by block: g's glen bytes from off on, g starting
  // at gs (the kept block's length is its old one: it is being refilled).
  const CGap* g = b0;
  const char* data = first_copy;
  int32_t gs = s0, off = 0, glen = b0_old_len;
  // Old bytes up to position `to`, copied or skipped.
  auto walk_to = [&](int32_t to, bool copy) {
    while (gs + off < to) {
      int32_t take = glen - off;
      if (take > to - gs - off) take = to - gs - off;
      if (copy) out.put(data + off, take);
      off += take;
      if (off == glen && g != e) {
        gs += glen;
        g = g->next;
        data = g->data;
        glen = g->len;
        off = 0;
      }
    }
  };
  auto copy_to = [&](int32_t to) { walk_to(to, true); };
  auto skip_to = [&](int32_t to) { walk_to(to, false); };
  for (size_t j = 0; j < w.n; j++) {
    copy_to(w.pos(j));
    out.put(w.with(j), w.to);
    skip_to(w.pos(j) + w.from);
  }
  copy_to(old_end);
  out.finish();

  // The new blocks go in after the old ones, which then go.
  buf.quiet++;
  buf.text_len += b0->len - b0_old_len;
  CGap* after = e;
  for (CGap* f : fresh) after = buf.link_gap_after(after, f);
  if (e != b0) {
    for (CGap* old = b0->next;;) {
      const bool last_old = old == e;
      old = buf.remove_gap(old);
      if (last_old) break;
    }
  }
  if (b0->len == 0 && b0 != buf.first) {
    if (b0->prev) b0->prev->flags |= GAP_MODIFIED;
    CGap* prev = b0->prev;
    buf.remove_gap(b0);
    b0 = prev;
    s0 -= prev->len;
  }
  buf.quiet--;
  // The blocks before the kept one keep their starts.
  buf.cur_gap = b0;
  buf.cur_start = s0;
  buf.note_change(CHANGE_ANY, first_pos, 0, true);
}

// The occurrences' places in the text without the replacements, from where
// they stand with every occurrence of record r replaced: q (rising) joins
// r's at, each shifted back by the replacements before it. False, and r
// unchanged, when one of them overlaps what r's replacements put in: the
// record could not say what was there before.
bool join_spans(CReplaceSpans& r, const int32_t* q, size_t n, const std::string& old_bytes) {
  const int32_t step = int32_t(r.with.size()) - r.from;
  std::vector<int32_t> at;
  std::string bytes;
  at.reserve(r.at.size() + n);
  bytes.reserve(r.old_bytes.size() + old_bytes.size());
  size_t i = 0, k = 0;
  const size_t from = size_t(r.from);
  while (i < r.at.size() || k < n) {
    // Record occurrence i stands at r.at[i] + i * step once the earlier
    // new ones (k of them, all before it) are counted too: compare where
    // both stand now.
    const bool take_old = k == n || (i < r.at.size() && r.at[i] + int32_t(i) * step < q[k]);
    if (k < n && i < r.at.size()) {
      const int32_t now = r.at[i] + int32_t(i) * step;  // where record occurrence i stands
      const int32_t len = int32_t(r.with.size());
      if (take_old ? q[k] < now + len : q[k] + r.from > now) return false;
    }
    if (take_old) {
      at.push_back(r.at[i]);
      bytes.append(r.old_bytes, i * from, from);
      i++;
    } else {
      at.push_back(q[k] - int32_t(i) * step);
      bytes.append(old_bytes, k * from, from);
      k++;
    }
  }
  r.at.swap(at);
  r.old_bytes.swap(bytes);
  return true;
}

// The len bytes at each occurrence of w (where w says they stand), in
// order.
std::string gather(CEditBuf& buf, const Rewrite& w, int32_t len) {
  std::string out;
  out.reserve(w.n * size_t(len));
  for (size_t j = 0; j < w.n; j++) {
    int32_t s = 0;
    const int32_t at = w.pos(j);
    const CGap* g = buf.find_gap(at, s);
    CHECK_POSITION(g);
    int32_t off = at - s, left = len;
    for (; g && left > 0; g = g->next, off = 0) {
      int32_t take = g->len - off < left ? g->len - off : left;
      out.append(g->data + off, size_t(take));
      left -= take;
    }
    buf.seek_gap(at);  // the next one is looked for from here
  }
  return out;
}

}  // namespace

void CEditBuf::replace_at(const int32_t* at, size_t n, int32_t from, const char* with, int32_t m, bool join) {
  if (n == 0) return;
  // What the occurrences hold, kept for undo; then the record that takes
  // them: everything that can fail comes before the text changes.
  std::string old_bytes = gather(*this, Rewrite{at, 0, n, from, with, 0, m}, from);
  VASSERT(old_bytes.size() == n * size_t(from));
  CUndoRec* r = undo_last;
  bool joins = join && r && r->kind == UNDO_REPLACE && r->spans->from == from &&
               r->spans->with.size() == size_t(m) && r->spans->with.compare(0, size_t(m), with, size_t(m)) == 0 &&
               !at_saved_point(*this);
  std::unique_ptr<CReplaceSpans> spans;
  CReplaceSpans joined;
  if (joins) {
    joined.from = from;
    joined.with = r->spans->with;
    joined.at = r->spans->at;
    joined.old_bytes = r->spans->old_bytes;
    joins = join_spans(joined, at, n, old_bytes);
  }
  if (!joins) {
    spans.reset(new CReplaceSpans);
    spans->from = from;
    spans->with.assign(with, size_t(m));
    spans->at.assign(at, at + n);
    spans->old_bytes.swap(old_bytes);
  }
  std::unique_ptr<CUndoRec> fresh;
  if (!joins) {
    fresh.reset(new CUndoRec{nullptr, at[0], int32_t(n), nullptr, nullptr, UNDO_REPLACE, nullptr});
  }
  rewrite(*this, Rewrite{at, 0, n, from, with, 0, m});
  recorded_change(*this);
  if (joins) {
    r->spans->at.swap(joined.at);
    r->spans->old_bytes.swap(joined.old_bytes);
    r->len = int32_t(r->spans->at.size());
    r->pos = r->spans->at[0];
  } else {
    fresh->spans = spans.release();
    push_record(*this, fresh.release());
  }
}

// As the other records do, a replace record takes with it the bytes that
// leave the text: what stands at the occurrences then, which a write
// through char_at may have changed since the record was made. Undo keeps
// them apart from the replacing text only where they differ from it.
void take_back_replace(CEditBuf& buf, CUndoRec* r) {
  CReplaceSpans& sp = *r->spans;
  const int32_t m = int32_t(sp.with.size());
  const size_t n = sp.at.size();
  if (r->kind == UNDO_REPLACE) {
    const Rewrite now{sp.at.data(), m - sp.from, n, m, sp.old_bytes.data(), sp.from, sp.from};
    std::string leaving = gather(buf, now, m);
    bool same = true;
    for (size_t j = 0; j < n && same; j++) same = leaving.compare(j * size_t(m), size_t(m), sp.with) == 0;
    if (same) leaving.clear();
    rewrite(buf, now);
    sp.now_bytes.swap(leaving);
    r->kind = UNDO_UNREPLACE;
  } else {
    const Rewrite again = sp.now_bytes.empty() ? Rewrite{sp.at.data(), 0, n, sp.from, sp.with.data(), 0, m}
                                               : Rewrite{sp.at.data(), 0, n, sp.from, sp.now_bytes.data(), m, m};
    std::string leaving = gather(buf, again, sp.from);
    rewrite(buf, again);
    sp.old_bytes.swap(leaving);
    std::string().swap(sp.now_bytes);
    r->kind = UNDO_REPLACE;
  }
}

void CEditBuf::find_all(int32_t start, int32_t end, const char* pattern, bool match_case,
                        std::vector<int32_t>& out) {
  if (end > length()) end = length();
  const int32_t k = pattern ? int32_t(std::strlen(pattern)) : 0;
  if (k == 0) return;
  for (int32_t p = start; p <= end - k;) {
    seek_gap(p);  // the next look starts from the block of the last match
    int32_t q = find_text(p, pattern, match_case);
    if (q < 0 || q > end - k) break;
    out.push_back(q);
    p = q + k;
  }
}
