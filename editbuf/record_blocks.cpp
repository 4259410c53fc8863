// SPDX-License-Identifier: MIT
// Deleted text kept as blocks: a large deletion takes its whole blocks out
// of the chain into its undo record instead of copying their bytes into
// fresh memory, and undoing it links them back. Only the partly deleted
// blocks at the two ends are copied, into blocks of the record's own, so a
// deletion or its undo costs a walk along the blocks' records, whatever the
// text holds. The blocks keep their LF counts, so undo counts nothing.
#include <cstring>
#include <new>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "console/assert.h"

int32_t record_blocks_min = 64 * 1024;

void RecordSpares::reserve() {
  for (CGap*& g : block)
    if (!g) g = new CGap("", 0);
}

CGap* RecordSpares::take() {
  for (CGap*& g : block) {
    if (g) {
      CGap* t = g;
      g = nullptr;
      return t;
    }
  }
  VASSERT(false);
  return nullptr;
}

RecordSpares::~RecordSpares() {
  for (CGap* g : block) delete g;
}

namespace {

// A run of record blocks being built, in document order.
struct Run {
  CGap* head = nullptr;
  CGap* tail = nullptr;
  int32_t count = 0;

  void add(CGap* h, CGap* t, int32_t n) {
    h->prev = tail;
    if (tail)
      tail->next = h;
    else
      head = h;
    tail = t;
    t->next = nullptr;
    count += n;
  }
};

bool may_hold_lf(const CGap* g) { return g->lf_count != 0; }  // unknown counts as a LF

// Copies the n bytes at b's offset off into g and deletes them from b.
void copy_piece(CEditBuf& buf, CGap* b, int32_t off, int32_t n, CGap* g) {
  std::memcpy(g->data, b->data + off, size_t(n));
  g->len = n;
  g->data[n] = 0;
  g->lf_count = count_lf(g->data, n);
  g->flags = GAP_MODIFIED;
  buf.gap_delete(*b, off, n);
}

}  // namespace

bool take_into_record(CEditBuf& buf, CGap* b, int32_t off, int32_t take, CUndoRec& r, bool backward,
                      RecordSpares& spares) {
  // A piece of one block that fits in the record's block at that end goes
  // there: a run of Del or Backspace after a large deletion adds no block
  // per key.
  CGap* end = backward ? r.blocks : r.last_block;
  const bool whole = off == 0 && take >= b->len && b != buf.first;
  if (end && take > 0 && !whole && take <= b->len - off && end->len + take <= GAP_SIZE) {
    const bool lf = std::memchr(b->data + off, '\n', size_t(take)) != nullptr;
    if (backward) std::memmove(end->data + take, end->data, size_t(end->len));
    std::memcpy(end->data + (backward ? 0 : end->len), b->data + off, size_t(take));
    end->len += take;
    end->data[end->len] = 0;
    if (end->lf_count != GAP_LF_UNKNOWN) end->lf_count = count_lf(end->data, end->len);
    buf.gap_delete(*b, off, take);
    return lf;
  }
  Run run;
  bool lf = false;
  while (b && take > 0) {
    if (off == 0 && take >= b->len && b != buf.first) {
      // Whole blocks from b on, as many as the deletion covers.
      CGap* tail = b;
      int32_t count = 1;
      int64_t bytes = b->len;
      lf = lf || may_hold_lf(b);
      while (tail->next && tail->next->len <= take - bytes) {
        tail = tail->next;
        bytes += tail->len;
        count++;
        lf = lf || may_hold_lf(tail);
      }
      CGap* next = tail->next;
      unlink_run(buf, b, tail, count, bytes);
      run.add(b, tail, count);
      take -= static_cast<int32_t>(bytes);
      b = next;
      continue;
    }
    const int32_t n = b->len - off < take ? b->len - off : take;
    CGap* next = b->next;
    if (n == 0) {  // a start at b's end
      off = 0;
      b = next;
      continue;
    }
    CGap* g = spares.take();
    copy_piece(buf, b, off, n, g);
    lf = lf || may_hold_lf(g);
    run.add(g, g, 1);
    take -= n;
    off = 0;
    b = next;
  }
  if (!run.head) return lf;
  if (!r.blocks) {
    r.blocks = run.head;
    r.last_block = run.tail;
  } else if (backward) {
    run.tail->next = r.blocks;
    r.blocks->prev = run.tail;
    r.blocks = run.head;
  } else {
    r.last_block->next = run.head;
    run.head->prev = r.last_block;
    r.last_block = run.tail;
  }
  r.block_count += run.count;
  return lf;
}

void put_back_from_record(CEditBuf& buf, CUndoRec& r) {
  int32_t s = 0;
  CGap* b = buf.find_gap(r.pos, s);
  if (!b || !r.blocks) return;
  buf.check_growth(r.len);
  int32_t off = r.pos - s;
  // The blocks go in after a block boundary: after b, before it, or
  // between the halves of b, whose second half moves to a block of its own
  // (allocated before anything changes).
  CGap* after = b;
  CGap* split = nullptr;
  if (off == 0 && b != buf.first) {
    after = b->prev;
  } else if (off < b->len) {
    split = new CGap(b->data + off, b->len - off);
    split->flags = GAP_MODIFIED;
  }
  const int32_t after_start = after == b ? s : s - after->len;
  buf.quiet++;
  if (split) {
    buf.gap_delete(*b, off, b->len - off);
    buf.link_gap_after(b, split);
  }
  buf.quiet--;
  // The blocks up to `after` keep their starts; a cache on any later one
  // moves back to `after`.
  if (buf.cur_gap && buf.cur_gap != after && buf.cur_start >= after_start) {
    buf.cur_gap = after;
    buf.cur_start = after_start;
  }
  bool lf = r.len > 4096;
  for (const CGap* g = r.blocks; g && !lf; g = g->next) lf = may_hold_lf(g);
  r.blocks->flags |= GAP_MODIFIED;
  link_run_after(buf, after, r.blocks, r.last_block, r.block_count, r.len);
  r.blocks = r.last_block = nullptr;
  r.block_count = 0;
  buf.note_change(CHANGE_INSERT, r.pos, r.len, lf, after, after_start);
}

void free_record_blocks(CUndoRec& r) {
  for (CGap* g = r.blocks; g;) {
    CGap* next = g->next;
    delete g;
    g = next;
  }
  r.blocks = r.last_block = nullptr;
  r.block_count = 0;
}
