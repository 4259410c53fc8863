// SPDX-License-Identifier: MIT
// The block chain: blocks, linking, construction and position lookup.
#include <cstring>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "console/assert.h"

static int32_t clamp_gap_len(int32_t n) {
  return n < 0 ? 0 : (n > GAP_SIZE ? GAP_SIZE : n);
}

CGap::CGap(const char* text) : CGap(text, static_cast<int32_t>(strnlen(text ? text : "", GAP_SIZE))) {}

namespace {

typedef signed char Bytes __attribute__((vector_size(16)));

// The sum of the sixteen byte counters, each at most 16: eight at a time
// in a word, by multiplication (the sum of eight stays below 256).
int sum_lanes(Bytes lanes) {
  uint64_t lo, hi;
  std::memcpy(&lo, &lanes, sizeof lo);
  std::memcpy(&hi, reinterpret_cast<const char*>(&lanes) + sizeof lo, sizeof hi);
  constexpr uint64_t ONES = 0x0101010101010101ull;
  return int((lo * ONES) >> 56) + int((hi * ONES) >> 56);
}

// The LF bytes among the n (at most GAP_SIZE) bytes at src, with the bytes
// copied to dst in the same pass when COPY: sixteen at a time in a vector of
// byte counters (a block's 256 bytes cannot overflow them), then the rest
// one by one.
template <bool COPY>
uint16_t scan_lf(char* dst, const char* src, int32_t n) {
  Bytes lanes = {};
  Bytes lf;
  std::memset(&lf, '\n', sizeof lf);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes x;
    std::memcpy(&x, src + i, sizeof x);
    if constexpr (COPY) std::memcpy(dst + i, &x, sizeof x);
    lanes -= (x == lf);  // a match is -1
  }
  int total = sum_lanes(lanes);
  for (; i < n; i++) {
    if constexpr (COPY) dst[i] = src[i];
    total += src[i] == '\n';
  }
  return static_cast<uint16_t>(total);
}

}  // namespace

// The data bytes are the slot's (see operator new). Only data[len] is set
// beyond the text: the rest is never read.
CGap::CGap(const char* bytes, int32_t n)
    : data(gap_pool_data(this)), next(nullptr), prev(nullptr), len(clamp_gap_len(n)), flags(0),
      spare(0), lf_count(0) {
  if (len > 0) lf_count = scan_lf<true>(data, bytes, len);
  data[len] = 0;
}

uint16_t count_lf(const char* p, int32_t n) { return scan_lf<false>(nullptr, p, n); }

// CGap is final, so every allocation is one block record.
void* CGap::operator new(size_t) { return gap_pool_alloc(); }

void CGap::operator delete(void* p) { gap_pool_free(p); }

static uint64_t buffers_made = 0;

// Blocks in the chains of every buffer; the others that are alive are held
// outside any chain (a load's blocks before they are linked, the blocks set
// aside for an insertion).
static size_t chained_blocks = 0;

CEditBuf::CEditBuf()
    : first(nullptr), cur_gap(nullptr), cur_start(0), undo_last(nullptr), undo_first(nullptr),
      last(nullptr), text_len(0), gap_count(0), serial(++buffers_made), change_count(0), quiet(0),
      changes(), lf_from(-1), lf_at(-1), lf_gap(nullptr), lf_gap_start(0), lf_gap_len(0) {
  append_gap("");
}

CEditBuf::CEditBuf(const char* text)
    : first(nullptr), cur_gap(nullptr), cur_start(0), undo_last(nullptr), undo_first(nullptr),
      last(nullptr), text_len(0), gap_count(0), serial(++buffers_made), change_count(0), quiet(0),
      changes(), lf_from(-1), lf_at(-1), lf_gap(nullptr), lf_gap_start(0), lf_gap_len(0) {
  append_text(text);
}

CEditBuf::CEditBuf(char c)
    : first(nullptr), cur_gap(nullptr), cur_start(0), undo_last(nullptr), undo_first(nullptr),
      last(nullptr), text_len(0), gap_count(0), serial(++buffers_made), change_count(0), quiet(0),
      changes(), lf_from(-1), lf_at(-1), lf_gap(nullptr), lf_gap_start(0), lf_gap_len(0) {
  append_char(c);
}

CEditBuf::~CEditBuf() {
  // The current search must not outlive the buffer it points at: it ends as
  // a search that finds nothing more does.
  if (search_buf == this) end_current_search();
  clear_undo();
  clear_gaps();
}

void CEditBuf::append_text(const char* text) {
  if (!text) text = "";
  append_bytes(text, static_cast<int32_t>(std::strlen(text)));
}

// Every block but the last is full; only an empty text on an empty chain
// makes an empty block (a chain may hold an empty block only first).
void CEditBuf::append_bytes(const char* bytes, int32_t n) {
  if (n <= 0) {
    if (!first) link_gap_after(last, new CGap("", 0));
    return;
  }
  int32_t o = 0;
  GapPoolAhead ahead(size_t(n) / GAP_SIZE + 1);
  while (n > GAP_SIZE) {
    link_gap_after(last, new CGap(bytes + o, GAP_SIZE));
    o += GAP_SIZE;
    n -= GAP_SIZE;
  }
  link_gap_after(last, new CGap(bytes + o, n));
}

void CEditBuf::append_char(char c) {
  if (c == 0 && first) return;
  link_gap_after(last, new CGap(&c, c ? 1 : 0));
}

void CEditBuf::append_buf(const CEditBuf& other) {
  for (CGap* g = other.first; g; g = g->next) {
    if (g->len == 0 && first) continue;
    link_gap_after(last, new CGap(g->data, g->len));
  }
}

CGap* CEditBuf::find_gap(int32_t pos, int32_t& bgstart) const {
  if (pos < 0 || !first) return GAP_NULL;
  CGap* b = cur_gap ? cur_gap : first;
  int32_t s = cur_gap ? cur_start : 0;
  if (s <= pos && pos <= s + b->len) {
    bgstart = s;
    return b;
  }
  if (pos < s) {
    do {
      b = b->prev;
      s -= b->len;
    } while (s > pos);
    bgstart = s;
    return b;
  }
  do {
    s += b->len;
    b = b->next;
  } while (b && pos > s + b->len);
  if (b) bgstart = s;
  return b;
}

// Walks from whichever of the cache and the hint is nearer pos, by bytes:
// from the cache the walk is find_gap's own.
CGap* CEditBuf::find_gap_near(CGap* b, int32_t s, int32_t pos, int32_t& bgstart) const {
  if (pos < 0 || !first || !b) return GAP_NULL;
  const CGap* c = cur_gap ? cur_gap : first;
  const int32_t cs = cur_gap ? cur_start : 0;
  const int64_t from_cache = pos < cs ? int64_t(cs) - pos : int64_t(pos) - (cs + c->len);
  const int64_t from_hint = pos < s ? int64_t(s) - pos : int64_t(pos) - (s + b->len);
  if (from_cache <= from_hint) return find_gap(pos, bgstart);
  // First any block holding pos...
  while (pos < s) {
    b = b->prev;
    s -= b->len;
  }
  while (pos > s + b->len) {
    if (!b->next) return GAP_NULL;
    s += b->len;
    b = b->next;
  }
  // ...then the one of a boundary tie that find_gap's walk from the cache
  // meets first: backwards the later block, forwards the earlier one.
  if (pos < cs) {
    while (b->next && s + b->len == pos) {
      s += b->len;
      b = b->next;
    }
  } else {
    while (b->prev && s == pos) {
      b = b->prev;
      s -= b->len;
    }
  }
  bgstart = s;
  return b;
}

// The cache changes only when the search had to leave its starting block.
CGap* CEditBuf::seek_gap(int32_t pos) {
  const CGap* from = cur_gap ? cur_gap : first;
  const int32_t from_start = cur_gap ? cur_start : 0;
  int32_t s = 0;
  CGap* b = find_gap(pos, s);
  if (b && !(b == from && s == from_start)) {
    cur_gap = b;
    cur_start = s;
  }
  return b;
}

// The byte may be written through the pointer, so its block's LF count is
// no longer known, and the write is noted as a change.
char* CEditBuf::char_at(int32_t pos) {
  int32_t bgstart = 0;
  CGap* bg = find_gap(pos, bgstart);
  CHECK_POSITION(bg);
  int32_t off = pos - bgstart;
  note_change(CHANGE_WRITE, pos, 1, true);
  if (off == bg->len && bg->next) {
    bg->next->lf_count = GAP_LF_UNKNOWN;
    return bg->next->data;
  }
  bg->lf_count = GAP_LF_UNKNOWN;
  return bg->data + off;
}

bool CEditBuf::is_modified() const {
  for (CGap* g = first; g; g = g->next)
    if (g->flags & GAP_MODIFIED) return true;
  return false;
}

CGap* CEditBuf::append_gap(const char* text) { return link_gap_after(last, new CGap(text)); }

CGap* CEditBuf::insert_gap_after(CGap* after, const char* text) {
  return link_gap_after(after, new CGap(text));
}

const CEditChange* CEditBuf::change(uint32_t n) const {
  if (n == 0 || n > change_count || change_count - n >= CHANGES_KEPT) return nullptr;
  return &changes[n % CHANGES_KEPT];
}

void CEditBuf::note_change(uint8_t kind, int32_t pos, int32_t count, bool lf, const CGap* gap,
                           int32_t gap_start) {
  change_count++;
  changes[change_count % CHANGES_KEPT] = {pos, count, kind, lf, gap, gap_start, gap ? gap->len : 0};
  if (lf_from < 0) return;
  // The remembered line end, brought up to date. An insertion frees no
  // block and leaves those ending before it as they were; an erasure leaves
  // those before it and moves those after it: any other block may have
  // changed, and the note's own block stands in for it.
  if (lf_gap && lf_gap_start + lf_gap_len >= pos) {
    if (kind == CHANGE_ERASE && lf_gap_start >= pos + count)
      lf_gap_start -= count;
    else if (kind != CHANGE_WRITE)
      lf_gap = nullptr;
  }
  const bool in_line = pos >= lf_from && (lf_at < 0 || pos <= lf_at);
  switch (kind) {
    case CHANGE_INSERT:
      if (pos < lf_from) {
        lf_from += count;
        if (lf_at >= 0) lf_at += count;
      } else if (in_line) {
        if (lf) lf_from = -1;
        else if (lf_at >= 0) lf_at += count;
      }
      break;
    case CHANGE_ERASE:
      if (pos + count <= lf_from) {
        lf_from -= count;
        if (lf_at >= 0) lf_at -= count;
      } else if (pos < lf_from) {
        lf_from = -1;
      } else if (in_line) {
        if (lf) lf_from = -1;
        else if (lf_at >= 0) lf_at -= count;
      }
      break;
    case CHANGE_WRITE:
      if (in_line) lf_from = -1;
      break;
    default:
      lf_from = -1;
  }
  if (lf_from >= 0 && !lf_gap && gap && (lf_at < 0 || gap_start <= lf_at)) {
    lf_gap = gap;
    lf_gap_start = gap_start;
    lf_gap_len = gap->len;
  }
}

CGap* CEditBuf::link_gap_after(CGap* after, CGap* gap) {
  if (!quiet) note_change(CHANGE_ANY, 0, 0, true);
  text_len += gap->len;
  gap_count++;
  chained_blocks++;
  if (!first) {
    first = last = gap;
    return gap;
  }
  if (!after) after = last;
  gap->prev = after;
  gap->next = after->next;
  if (after->next)
    after->next->prev = gap;
  else
    last = gap;
  after->next = gap;
  return gap;
}

CGap* CEditBuf::remove_gap(CGap* gap) {
  // The first block is never removed.
  if (!gap || gap == first) return gap ? gap->next : nullptr;
  if (!quiet) note_change(CHANGE_ANY, 0, 0, true);
  CGap* next = gap->next;
  text_len -= gap->len;
  gap_count--;
  chained_blocks--;
  gap->prev->next = next;
  if (next)
    next->prev = gap->prev;
  else
    last = gap->prev;
  if (cur_gap == gap) {
    cur_gap = nullptr;
    cur_start = 0;
  }
  delete gap;
  return next;
}

// When this chain holds every block there is, its arenas are released as a
// whole instead of block by block: quitting with a large document does not
// walk the chain. Not while any block is held outside a chain, or is in
// another chain, whatever the counts say of this one.
void CEditBuf::clear_gaps() {
  note_change(CHANGE_ANY, 0, 0, true);
  const size_t count = size_t(gap_count);
  if (count > 0 && count == gap_pool_live() && chained_blocks == count) {
    gap_pool_release_all();
  } else {
    for (CGap* g = first; g;) {
      CGap* next = g->next;
      delete g;
      g = next;
    }
  }
  chained_blocks -= count;
  first = last = cur_gap = nullptr;
  cur_start = 0;
  text_len = 0;
  gap_count = 0;
}

void CEditBuf::append_chain(CGap* head, CGap* tail, int32_t count, int64_t bytes) {
  if (!head) return;
  if (!quiet) note_change(CHANGE_ANY, 0, 0, true);
  if (!first) {
    first = head;
  } else {
    last->next = head;
    head->prev = last;
  }
  last = tail;
  text_len += static_cast<int32_t>(bytes);
  gap_count += count;
  chained_blocks += size_t(count);
}

void unlink_run(CEditBuf& buf, CGap* head, CGap* tail, int32_t count, int64_t bytes) {
  VASSERT(head != buf.first && head->prev != nullptr);
  CGap* before = head->prev;
  CGap* after = tail->next;
  before->next = after;
  if (after)
    after->prev = before;
  else
    buf.last = before;
  before->flags |= GAP_MODIFIED;
  head->prev = nullptr;
  tail->next = nullptr;
  buf.text_len -= static_cast<int32_t>(bytes);
  buf.gap_count -= count;
  chained_blocks -= size_t(count);
}

void link_run_after(CEditBuf& buf, CGap* after, CGap* head, CGap* tail, int32_t count, int64_t bytes) {
  CGap* next = after->next;
  after->next = head;
  head->prev = after;
  tail->next = next;
  if (next)
    next->prev = tail;
  else
    buf.last = tail;
  buf.text_len += static_cast<int32_t>(bytes);
  buf.gap_count += count;
  chained_blocks += size_t(count);
}
