// SPDX-License-Identifier: MIT
// Recorded and raw insertion and deletion, and the undo history.
#include <cstring>

#include "editbuf/editbuf.h"
#include "editbuf/page_backing.h"
#include "editbuf/raw_text.h"
#include "console/assert.h"

CGap& CEditBuf::gap_insert(CGap& g, int32_t off, const char* text) {
  if (!text) text = "";
  return gap_insert_bytes(g, off, text, static_cast<int32_t>(strnlen(text, GAP_SIZE)));
}

// Bytes that no longer fit in g spill into its successor when it has room
// for all of them, otherwise into a new block linked after g.
CGap& CEditBuf::gap_insert_bytes(CGap& g, int32_t off, const char* bytes, int32_t n) {
  if (!quiet) note_change(CHANGE_ANY, 0, 0, true);
  if (n < 0) n = 0;
  if (n > GAP_SIZE) n = GAP_SIZE;
  if (off < 0) off = 0;
  if (off > g.len) off = g.len;
  g.flags |= GAP_MODIFIED;
  text_len += n;  // g and its successor take all of it; a new block adds its own
  // g's LF count follows the bytes that come in and go out; only the bytes
  // that move are counted, each once.
  const bool lf_known = g.lf_count != GAP_LF_UNKNOWN;
  int lf_delta = 0;
  // What spills over, in document order: the piece a, then the piece b with
  // its LF count lf_b.
  char spill_bytes[GAP_SIZE];
  const char* a = nullptr;
  const char* b = nullptr;
  int32_t na = 0, nb = 0;
  int lf_b = 0;
  if (off + n > GAP_SIZE) {
    // The text's rest, then g's old tail, which moves out before g's bytes
    // are written.
    const int32_t fit = GAP_SIZE - off, tail = g.len - off;
    lf_b = count_lf(g.data + off, tail);
    if (lf_known) lf_delta = count_lf(bytes, fit) - lf_b;
    a = bytes + fit;
    na = n - fit;
    b = g.data + off;
    nb = tail;
    g.len = GAP_SIZE;
  } else {
    if (g.len + n > GAP_SIZE) {
      na = g.len - (GAP_SIZE - n);
      std::memcpy(spill_bytes, g.data + GAP_SIZE - n, na);
      a = spill_bytes;
    }
    if (lf_known) lf_delta = count_lf(bytes, n) - count_lf(a, na);
    int32_t m = g.len - off;
    if (m > GAP_SIZE - off - n) m = GAP_SIZE - off - n;
    std::memmove(g.data + off + n, g.data + off, m);
    g.len = g.len + n > GAP_SIZE ? GAP_SIZE : g.len + n;
  }
  const int32_t spill_len = na + nb;
  if (spill_len > 0) {
    CGap* h = g.next;
    if (h && spill_len <= GAP_SIZE - h->len) {
      std::memmove(h->data + spill_len, h->data, h->len);
      if (na > 0) std::memcpy(h->data, a, na);
      if (nb > 0) std::memcpy(h->data + na, b, nb);
      h->len += spill_len;
      h->data[h->len] = 0;
      h->lf_count = h->lf_count == GAP_LF_UNKNOWN ? count_lf(h->data, h->len)
                                                  : uint16_t(h->lf_count + count_lf(a, na) + lf_b);
    } else {
      CGap* fresh = new CGap(a, na);
      if (nb > 0) {
        std::memcpy(fresh->data + na, b, nb);
        fresh->len = spill_len;
        fresh->data[spill_len] = 0;
        fresh->lf_count = uint16_t(fresh->lf_count + lf_b);
      }
      text_len -= spill_len;
      link_gap_after(&g, fresh);
    }
  }
  std::memcpy(g.data + off, bytes, n < GAP_SIZE - off ? n : GAP_SIZE - off);
  g.data[g.len] = 0;
  g.lf_count = lf_known ? uint16_t(g.lf_count + lf_delta) : count_lf(g.data, g.len);
  return g;
}

CGap& CEditBuf::gap_delete(CGap& g, int32_t off, int32_t count) {
  if (!quiet) note_change(CHANGE_ANY, 0, 0, true);
  if (off < 0) off = 0;
  if (off > g.len) off = g.len;
  if (count == -1 || count > g.len - off) count = g.len - off;
  if (count < 0) count = 0;
  g.flags |= GAP_MODIFIED;
  if (count == g.len)
    g.lf_count = 0;
  else if (g.lf_count != GAP_LF_UNKNOWN)
    g.lf_count = uint16_t(g.lf_count - count_lf(g.data + off, count));
  g.len -= count;
  text_len -= count;
  std::memmove(g.data + off, g.data + off + count, g.len - off);
  g.data[g.len] = 0;
  if (g.lf_count == GAP_LF_UNKNOWN) g.lf_count = count_lf(g.data, g.len);
  return g;
}

// Runs an operation's block-level steps without their own change notes; the
// operation notes its change as a whole when done.
class QuietSteps {
public:
  explicit QuietSteps(CEditBuf& b) : buf(b) { buf.quiet++; }
  ~QuietSteps() { buf.quiet--; }
  QuietSteps(const QuietSteps&) = delete;
  QuietSteps& operator=(const QuietSteps&) = delete;

private:
  CEditBuf& buf;
};

// Past this many bytes an insertion or erasure is noted as holding a LF
// without looking: the note need not be exact, only never wrong.
constexpr int32_t LF_LOOK_LIMIT = 4096;

static bool bytes_hold_lf(const char* bytes, int32_t n) {
  return n > LF_LOOK_LIMIT || (n > 0 && std::memchr(bytes, '\n', size_t(n)));
}

static bool buffer_holds_lf(const CEditBuf& src, int32_t n) {
  if (n > LF_LOOK_LIMIT) return true;
  for (const CGap* g = src.first; g; g = g->next)
    if (g->lf_count != 0) return true;
  return false;
}

// A record's deleted bytes, given back without waiting when they are many.
static void drop_text(CStr* text) {
  if (text && text->text) {
    char* bytes = text->text;
    size_t n = text->len;
    text->reset();
    release_in_background(bytes, n);
  }
  delete text;
}

static CUndoRec* new_record(uint8_t kind, int32_t pos, int32_t len) {
  CUndoRec* r = new CUndoRec;
  r->text = kind == UNDO_DELETE ? new CStr() : nullptr;
  r->pos = pos;
  r->len = len;
  r->next = nullptr;
  r->prev = nullptr;
  r->kind = kind;
  return r;
}

static void push_record(CEditBuf& buf, CUndoRec* r) {
  r->prev = buf.undo_last;
  if (buf.undo_last) buf.undo_last->next = r;
  buf.undo_last = r;
  if (!buf.undo_first) buf.undo_first = r;
}

// Inserts chunks one after another; next(bytes, n) yields the next chunk
// and answers false when there is none. When the target block is full and
// the insertion point has reached its end, the walk moves on to the block
// that now holds the point; with full chunks that is exactly where the
// previous chunk ended.
template <typename NextChunk>
static void insert_chunks(CEditBuf& buf, CGap* b, int32_t s, int32_t pos, NextChunk next) {
  int32_t p = pos;
  const char* bytes;
  int32_t n;
  while (next(bytes, n)) {
    buf.gap_insert_bytes(*b, p - s, bytes, n);
    p += n;
    while (b->next && p >= s + b->len && (b->len == GAP_SIZE || p > s + b->len)) {
      s += b->len;
      b = b->next;
    }
  }
}

static void insert_blocks(CEditBuf& buf, CGap* b, int32_t s, int32_t pos, const CEditBuf& src,
                          int32_t n) {
  const CGap* c = src.first;
  int32_t remaining = n;
  GapPoolAhead ahead(size_t(n) / GAP_SIZE + 1);  // a large paste or undo
  insert_chunks(buf, b, s, pos, [&](const char*& bytes, int32_t& len) {
    if (!c || remaining <= 0) return false;
    bytes = c->data;
    len = c->len;
    remaining -= c->len;
    c = c->next;
    return true;
  });
}

// Full GAP_SIZE chunks of a flat text, the last one shorter: the same
// chunks a buffer built from the text would hold.
static void insert_flat(CEditBuf& buf, CGap* b, int32_t s, int32_t pos, const char* text, int32_t n) {
  int32_t done = 0;
  GapPoolAhead ahead(size_t(n) / GAP_SIZE + 1);
  insert_chunks(buf, b, s, pos, [&](const char*& bytes, int32_t& len) {
    if (done >= n) return false;
    bytes = text + done;
    len = n - done < GAP_SIZE ? n - done : GAP_SIZE;
    done += len;
    return true;
  });
}

// An insertion before the cached block would shift its start; the block
// before the target is untouched by the insertion, so the cache moves there.
static void keep_cache_before(CEditBuf& buf, CGap* b, int32_t s, int32_t pos) {
  if (buf.cur_gap && pos < buf.cur_start) {
    buf.cur_gap = b->prev ? b->prev : b;
    buf.cur_start = b->prev ? s - b->prev->len : s;
  }
}

// Records an insertion of n bytes at pos: it grows the newest insertion
// record when it touches either end of it.
static void record_insert(CEditBuf& buf, int32_t pos, int32_t n) {
  CUndoRec* r = buf.undo_last;
  if (r && r->kind == UNDO_INSERT && (pos == r->pos || pos == r->pos + r->len))
    r->len += n;
  else
    push_record(buf, new_record(UNDO_INSERT, pos, n));
}

static void insert_recorded(CEditBuf& buf, CGap* bg, int32_t bgstart, int32_t pos, const CEditBuf& src) {
  VASSERT(bg != GAP_NULL);
  int32_t n = src.length();
  record_insert(buf, pos, n);
  keep_cache_before(buf, bg, bgstart, pos);
  {
    QuietSteps quiet(buf);
    insert_blocks(buf, bg, bgstart, pos, src, n);
  }
  // The target block keeps its start: an insertion frees no block and
  // changes nothing before pos.
  buf.note_change(CHANGE_INSERT, pos, n, buffer_holds_lf(src, n), bg, bgstart);
}

CEditBuf& CEditBuf::insert(int32_t pos, const CEditBuf& src) {
  int32_t bgstart = 0;
  CGap* bg;
  VASSERT((bg = find_gap( pos, bgstart )) != GAP_NULL);
  insert_recorded(*this, bg, bgstart, pos, src);
  return *this;
}

CEditBuf& CEditBuf::insert(int32_t pos, const CEditBuf& src, CGap* near, int32_t near_start) {
  int32_t bgstart = 0;
  CGap* bg = find_gap_near(near, near_start, pos, bgstart);
  insert_recorded(*this, bg, bgstart, pos, src);
  return *this;
}

// A buffer built from the bytes holds them in full GAP_SIZE blocks and a
// shorter last one, exactly the chunks insert_flat takes; an empty text
// inserts nothing either way.
CEditBuf& CEditBuf::insert_bytes(int32_t pos, const char* bytes, int32_t n) {
  int32_t bgstart = 0;
  CGap* bg;
  VASSERT((bg = find_gap( pos, bgstart )) != GAP_NULL);
  if (n < 0) n = 0;
  record_insert(*this, pos, n);
  keep_cache_before(*this, bg, bgstart, pos);
  {
    QuietSteps quiet(*this);
    insert_flat(*this, bg, bgstart, pos, bytes, n);
  }
  note_change(CHANGE_INSERT, pos, n, bytes_hold_lf(bytes, n), bg, bgstart);
  return *this;
}

CEditBuf& CEditBuf::insert_raw(int32_t pos, const CEditBuf& src) {
  int32_t bgstart = 0;
  CGap* bg;
  VASSERT((bg = find_gap( pos, bgstart )) != GAP_NULL);
  keep_cache_before(*this, bg, bgstart, pos);
  const int32_t n = src.length();
  {
    QuietSteps quiet(*this);
    insert_blocks(*this, bg, bgstart, pos, src, n);
  }
  note_change(CHANGE_INSERT, pos, n, buffer_holds_lf(src, n), bg, bgstart);
  return *this;
}

// Bytes available from offset off of b onward, up to count.
static int32_t available(const CGap* b, int32_t off, int32_t count) {
  int32_t n = 0;
  for (; b && n < count; b = b->next, off = 0) n += b->len - off;
  return n < count ? n : count;
}

// Deletes count bytes from off in b onward; when rec is given, they are
// written into rec at `at` in document order.
static void delete_chunks(CEditBuf& buf, CGap* b, int32_t off, int32_t count, char* rec) {
  CopyBacking backing(rec, rec ? size_t(count) : 0);
  size_t copied = 0;
  while (b && count > 0) {
    int32_t take = b->len - off;
    if (take > count) take = count;
    if (rec) {
      std::memcpy(rec, b->data + off, take);
      rec += take;
      copied += size_t(take);
      backing.copied(copied);
    }
    buf.gap_delete(*b, off, take);
    count -= take;
    CGap* next = b->next;
    if (b->len == 0 && b != buf.first) buf.remove_gap(b);
    off = 0;
    b = next;
  }
}

// Finds the block where a deletion starts and moves the cache to a block the
// deletion cannot free or shift: the one before it, or the first block.
static CGap* start_deletion(CEditBuf& buf, int32_t pos, int32_t& s) {
  CGap* b = buf.find_gap(pos, s);
  if (!b) return nullptr;
  buf.cur_gap = b->prev ? b->prev : b;
  buf.cur_start = b->prev ? s - b->prev->len : s;
  return b;
}

CEditBuf& CEditBuf::erase(int32_t pos, int32_t count) {
  if (count == -1) count = length() - pos;
  if (count < 0) count = 0;
  int32_t s = 0;
  CGap* b = start_deletion(*this, pos, s);
  if (!b) return *this;
  int32_t take = available(b, pos - s, count);
  CUndoRec* r = undo_last;
  // A deletion one byte before the record that removes other than one byte
  // gets a record of its own: its bytes would not sit in one run with the
  // record's.
  bool backward = false;
  if (r && r->kind == UNDO_DELETE && pos == r->pos) {
  } else if (r && r->kind == UNDO_DELETE && count == 1 && take == 1 && pos == r->pos - 1) {
    backward = true;
  } else {
    r = new_record(UNDO_DELETE, pos, 0);
    push_record(*this, r);
  }
  // The record's text grows once per call, by length: deleted bytes may be NUL.
  uint32_t old = r->text->len;
  resize_for_copy(*r->text, old + static_cast<uint32_t>(take));
  char* at = r->text->text + old;
  if (backward) {
    std::memmove(r->text->text + take, r->text->text, old);
    at = r->text->text;
  }
  r->len += take;
  {
    QuietSteps quiet(*this);
    delete_chunks(*this, b, pos - s, take, at);
  }
  // The cache was moved to a block the deletion keeps, with its start.
  note_change(CHANGE_ERASE, pos, take, bytes_hold_lf(at, take), cur_gap, cur_start);
  if (backward) r->pos = pos;
  return *this;
}

CEditBuf& CEditBuf::erase_raw(int32_t pos, int32_t count) {
  if (count == -1) count = length() - pos;
  if (count < 0) count = 0;
  int32_t s = 0;
  CGap* b = start_deletion(*this, pos, s);
  if (!b) return *this;
  const int32_t take = available(b, pos - s, count);
  // Bytes about to go, looked at for a LF only when few.
  bool lf = true;
  if (take <= LF_LOOK_LIMIT) {
    lf = false;
    int32_t off = pos - s, left = take;
    for (const CGap* g = b; g && left > 0 && !lf; g = g->next, off = 0) {
      int32_t k = g->len - off < left ? g->len - off : left;
      lf = k > 0 && std::memchr(g->data + off, '\n', size_t(k));
      left -= k;
    }
  }
  {
    QuietSteps quiet(*this);
    delete_chunks(*this, b, pos - s, take, nullptr);
  }
  note_change(CHANGE_ERASE, pos, take, lf, cur_gap, cur_start);
  return *this;
}

void CEditBuf::undo() {
  CUndoRec* r = undo_last;
  if (!r) return;
  if (r->kind == UNDO_DELETE) {
    // The record's bytes go back by length (they may hold NUL bytes), in the
    // chunks a buffer made from them would have.
    int32_t s = 0;
    CGap* b = find_gap(r->pos, s);
    if (b) {
      keep_cache_before(*this, b, s, r->pos);
      const int32_t n = static_cast<int32_t>(r->text->len);
      {
        QuietSteps quiet(*this);
        insert_flat(*this, b, s, r->pos, r->text->text, n);
      }
      note_change(CHANGE_INSERT, r->pos, n, bytes_hold_lf(r->text->text, n), b, s);
    }
  } else {
    erase_raw(r->pos, r->len);
  }
  if (r == undo_first) {
    undo_first = undo_last = nullptr;
  } else {
    r->prev->next = nullptr;
    undo_last = r->prev;
  }
  drop_text(r->text);
  delete r;
}

int32_t CEditBuf::undo_pos() const { return undo_last ? undo_last->pos : -1; }

void CEditBuf::clear_undo() {
  for (CUndoRec* r = undo_first; r;) {
    CUndoRec* next = r->next;
    drop_text(r->text);
    delete r;
    r = next;
  }
  undo_first = undo_last = nullptr;
}
