// SPDX-License-Identifier: MIT
// Recorded and raw insertion and deletion, and the undo history.
#include <cstring>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "editbuf/page_backing.h"
#include "editbuf/raw_text.h"
#include "console/assert.h"

CGap& CEditBuf::gap_insert(CGap& g, int32_t off, const char* text) {
  if (!text) text = "";
  return gap_insert_bytes(g, off, text, static_cast<int32_t>(strnlen(text, GAP_SIZE)));
}

// Blocks set aside before an insertion changes anything, so that running
// out of memory cannot leave it half made: each chunk inserted needs at most
// one new block. Those not taken are freed when the stock goes, which must
// be after the insertion's GapPoolAhead run has ended (no block is freed
// during a run).
class SpareBlocks {
public:
  SpareBlocks() = default;
  SpareBlocks(const SpareBlocks&) = delete;
  SpareBlocks& operator=(const SpareBlocks&) = delete;
  ~SpareBlocks() {
    while (head) {
      CGap* g = head;
      head = g->next;
      delete g;
    }
  }

  void reserve(size_t n) {
    for (; count < n; count++) {
      CGap* g = new CGap("", 0);
      g->next = head;
      head = g;
    }
  }

  CGap* take() {
    CGap* g = head;
    VASSERT(g != nullptr);
    head = g->next;
    g->next = nullptr;
    count--;
    return g;
  }

private:
  CGap* head = nullptr;
  size_t count = 0;
};

// Bytes that no longer fit in g spill into its successor when it has room
// for all of them, otherwise into a new block linked after g. The new block
// comes from spares when given, otherwise it is allocated before g changes.
static CGap& insert_in_block(CEditBuf& buf, CGap& g, int32_t off, const char* bytes, int32_t n,
                             SpareBlocks* spares) {
  if (n < 0) n = 0;
  if (n > GAP_SIZE) n = GAP_SIZE;
  if (off < 0) off = 0;
  if (off > g.len) off = g.len;
  // What spills over: the bytes past GAP_SIZE once the text is in.
  const int32_t spill_len = g.len + n > GAP_SIZE ? g.len + n - GAP_SIZE : 0;
  CGap* fresh = nullptr;
  if (spill_len > 0 && !(g.next && spill_len <= GAP_SIZE - g.next->len))
    fresh = spares ? spares->take() : new CGap("", 0);
  if (!buf.quiet) buf.note_change(CHANGE_ANY, 0, 0, true);
  g.flags |= GAP_MODIFIED;
  buf.text_len += n;  // g and its successor take all of it; a new block adds its own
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
  if (spill_len > 0) {
    CGap* h = fresh ? fresh : g.next;
    std::memmove(h->data + spill_len, h->data, h->len);
    if (na > 0) std::memcpy(h->data, a, na);
    if (nb > 0) std::memcpy(h->data + na, b, nb);
    const uint16_t spilled_lf = uint16_t(count_lf(a, na) + lf_b);
    h->len += spill_len;
    h->data[h->len] = 0;
    if (fresh) {
      h->lf_count = spilled_lf;
      buf.text_len -= spill_len;
      buf.link_gap_after(&g, fresh);
    } else {
      h->lf_count = h->lf_count == GAP_LF_UNKNOWN ? count_lf(h->data, h->len) : uint16_t(h->lf_count + spilled_lf);
    }
  }
  std::memcpy(g.data + off, bytes, n < GAP_SIZE - off ? n : GAP_SIZE - off);
  g.data[g.len] = 0;
  g.lf_count = lf_known ? uint16_t(g.lf_count + lf_delta) : count_lf(g.data, g.len);
  return g;
}

CGap& CEditBuf::gap_insert_bytes(CGap& g, int32_t off, const char* bytes, int32_t n) {
  return insert_in_block(*this, g, off, bytes, n, nullptr);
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
  CStr* text = kind == UNDO_DELETE ? new CStr() : nullptr;
  CUndoRec* r;
  try {
    r = new CUndoRec;
  } catch (...) {
    delete text;
    throw;
  }
  r->text = text;
  r->pos = pos;
  r->len = len;
  r->next = nullptr;
  r->prev = nullptr;
  r->kind = kind;
  r->spans = nullptr;
  return r;
}

void push_record(CEditBuf& buf, CUndoRec* r) {
  buf.undo_depth++;
  r->prev = buf.undo_last;
  if (buf.undo_last) buf.undo_last->next = r;
  buf.undo_last = r;
  if (!buf.undo_first) buf.undo_first = r;
}

// Spaces to insert from: a fill up to the cursor, an indentation.
static const char* spaces_chunk() {
  static const struct Spaces {
    char bytes[GAP_SIZE];
    Spaces() { std::memset(bytes, ' ', sizeof bytes); }
  } spaces;
  return spaces.bytes;
}

// What one insertion puts in, in this order: the text of src (when there is
// one), the head_n bytes at head, `spaces` spaces, the tail_n bytes at tail.
struct Insertion {
  const CEditBuf* src = nullptr;
  const char* head = nullptr;
  int32_t head_n = 0;
  int32_t spaces = 0;
  const char* tail = nullptr;
  int32_t tail_n = 0;

  int64_t length() const { return (src ? int64_t(src->length()) : 0) + head_n + spaces + tail_n; }
  // The chunks (Chunks::next) there are at most: src's blocks, and each run
  // in GAP_SIZE pieces.
  size_t chunks() const {
    auto pieces = [](int32_t n) { return (size_t(n) + GAP_SIZE - 1) / GAP_SIZE; };
    return (src ? size_t(src->gap_count) : 0) + pieces(head_n) + pieces(spaces) + pieces(tail_n);
  }
  bool holds_lf() const {
    return (src && buffer_holds_lf(*src, src->length())) || bytes_hold_lf(head, head_n) ||
           bytes_hold_lf(tail, tail_n);
  }
};

// An insertion's bytes as chunks of at most GAP_SIZE: src's blocks as they
// are, then every run in full GAP_SIZE chunks and a shorter last one (the
// chunks a buffer built from the run would hold).
class Chunks {
public:
  explicit Chunks(const Insertion& w)
      : what(w), gap(w.src ? w.src->first : nullptr), src_left(w.src ? w.src->length() : 0) {}

  bool next(const char*& bytes, int32_t& n) {
    for (;; stage++, done = 0) {
      switch (stage) {
        case 0:
          while (gap && src_left > 0) {
            bytes = gap->data;
            n = gap->len;
            src_left -= gap->len;
            gap = gap->next;
            if (n > 0) return true;
          }
          break;
        case 1:
          if (run(what.head, what.head_n, bytes, n)) return true;
          break;
        case 2:
          if (run(spaces_chunk(), what.spaces, bytes, n)) return true;
          break;
        case 3:
          if (run(what.tail, what.tail_n, bytes, n)) return true;
          break;
        default:
          return false;
      }
    }
  }

private:
  // The next chunk of a run of `total` bytes; the spaces are one chunk
  // again and again.
  bool run(const char* p, int32_t total, const char*& bytes, int32_t& n) {
    if (done >= total) return false;
    n = total - done < GAP_SIZE ? total - done : GAP_SIZE;
    bytes = p == spaces_chunk() ? p : p + done;
    done += n;
    return true;
  }

  const Insertion& what;
  const CGap* gap;
  int32_t src_left;
  int stage = 0;
  int32_t done = 0;  // bytes of the current run given out
};

// Inserts the chunks one after another. When the target block is full and
// the insertion point has reached its end, the walk moves on to the block
// that now holds the point; a chunk that spilled leaves the point inside the
// block after it.
static void insert_chunks(CEditBuf& buf, CGap* b, int32_t s, int32_t pos, Chunks& chunks,
                          SpareBlocks& spares) {
  int32_t p = pos;
  const char* bytes;
  int32_t n;
  while (chunks.next(bytes, n)) {
    insert_in_block(buf, *b, p - s, bytes, n, &spares);
    p += n;
    while (b->next && p >= s + b->len && (b->len == GAP_SIZE || p > s + b->len)) {
      s += b->len;
      b = b->next;
    }
  }
}

// An insertion before the cached block would shift its start; the block
// before the target is untouched by the insertion, so the cache moves there.
static void keep_cache_before(CEditBuf& buf, CGap* b, int32_t s, int32_t pos) {
  if (buf.cur_gap && pos < buf.cur_start) {
    buf.cur_gap = b->prev ? b->prev : b;
    buf.cur_start = b->prev ? s - b->prev->len : s;
  }
}

// The newest record is the one the saved text ends with: it is not grown,
// so that undoing the changes after the save stops at the saved text.
bool at_saved_point(const CEditBuf& buf) {
  return buf.keep_history && buf.undo_depth == buf.saved_depth;
}

// A recorded change is about to be made (it can no longer fail): what was
// left to redo goes.
void recorded_change(CEditBuf& buf) {
  if (buf.redo_last)
    buf.clear_redo();
  else if (buf.saved_depth > buf.undo_depth)
    buf.saved_depth = -1;  // undone with nothing kept to redo: the saved text is out of reach
}

// An insertion at pos grows the newest record when that is an insertion
// record and pos touches either end of it (a run of typing).
static bool grows_newest(const CEditBuf& buf, int32_t pos) {
  const CUndoRec* r = buf.undo_last;
  return r && r->kind == UNDO_INSERT && (pos == r->pos || pos == r->pos + r->len) && !at_saved_point(buf);
}

// Every insertion comes here. Whatever may fail comes first: the size
// check, the undo record and every block the insertion can need; then the
// text changes, which cannot fail. Refused or out of memory, the buffer is
// left as it was.
static void insert_at(CEditBuf& buf, CGap* bg, int32_t bgstart, int32_t pos, const Insertion& what,
                      bool recorded) {
  CHECK_POSITION(bg);
  const int64_t total = what.length();
  buf.check_growth(total);
  const int32_t n = int32_t(total);
  CUndoRec* fresh = recorded && !grows_newest(buf, pos) ? new_record(UNDO_INSERT, pos, 0) : nullptr;
  try {
    SpareBlocks spares;  // freed after the run below has ended
    GapPoolAhead ahead(size_t(n) / GAP_SIZE + 1);  // a large paste or undo
    spares.reserve(what.chunks());
    keep_cache_before(buf, bg, bgstart, pos);
    QuietSteps quiet(buf);
    Chunks chunks(what);
    insert_chunks(buf, bg, bgstart, pos, chunks, spares);
  } catch (...) {
    delete fresh;
    throw;
  }
  if (recorded) recorded_change(buf);
  if (fresh) {
    fresh->len = n;
    push_record(buf, fresh);
  } else if (recorded) {
    buf.undo_last->len += n;
  }
  // The target block keeps its start: an insertion frees no block and
  // changes nothing before pos.
  buf.note_change(CHANGE_INSERT, pos, n, what.holds_lf(), bg, bgstart);
}

int64_t CEditBuf::max_length() { return doc_size_limit < INT32_MAX ? doc_size_limit : INT32_MAX; }

void CEditBuf::check_growth(int64_t n) const {
  if (n > 0 && int64_t(text_len) + n > max_length()) throw DocTooLarge();
}

const char* DocTooLarge::what() const noexcept { return "the document would grow past its size limit"; }

CEditBuf& CEditBuf::insert(int32_t pos, const CEditBuf& src) { return insert(pos, src, nullptr, 0); }

CEditBuf& CEditBuf::insert(int32_t pos, const CEditBuf& src, CGap* near, int32_t near_start) {
  int32_t bgstart = 0;
  CGap* bg = near ? find_gap_near(near, near_start, pos, bgstart) : find_gap(pos, bgstart);
  Insertion what;
  what.src = &src;
  insert_at(*this, bg, bgstart, pos, what, true);
  return *this;
}

CEditBuf& CEditBuf::insert_bytes(int32_t pos, const char* bytes, int32_t n) {
  return insert_spaced(pos, nullptr, 0, 0, bytes, n);
}

CEditBuf& CEditBuf::insert_spaced(int32_t pos, const char* head, int32_t head_n, int32_t spaces,
                                  const char* tail, int32_t tail_n, CGap* near, int32_t near_start) {
  int32_t bgstart = 0;
  CGap* bg = near ? find_gap_near(near, near_start, pos, bgstart) : find_gap(pos, bgstart);
  Insertion what;
  what.head = head;
  what.head_n = head && head_n > 0 ? head_n : 0;
  what.spaces = spaces > 0 ? spaces : 0;
  what.tail = tail;
  what.tail_n = tail && tail_n > 0 ? tail_n : 0;
  insert_at(*this, bg, bgstart, pos, what, true);
  return *this;
}

CEditBuf& CEditBuf::insert_raw(int32_t pos, const CEditBuf& src) {
  int32_t bgstart = 0;
  CGap* bg = find_gap(pos, bgstart);
  Insertion what;
  what.src = &src;
  insert_at(*this, bg, bgstart, pos, what, false);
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
    // A block that goes whole is not emptied first.
    const bool whole = off == 0 && take == b->len && b != buf.first;
    if (!whole) buf.gap_delete(*b, off, take);
    count -= take;
    CGap* next = b->next;
    // A block that goes takes its mark with it: the one before it, which
    // stays, carries the change.
    if (whole || (b->len == 0 && b != buf.first)) {
      b->prev->flags |= GAP_MODIFIED;
      buf.remove_gap(b);
    }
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

// A record's memory given back whole: its text and itself.
static void discard_record(CUndoRec* r) {
  free_record_blocks(*r);
  delete r->text;
  delete r->spans;
  delete r;
}

// A record of the history dropped: its bytes given back without waiting.
static void destroy_record(CUndoRec* r) {
  free_record_blocks(*r);
  drop_text(r->text);
  delete r->spans;
  delete r;
}

// A deletion record for an erase of exactly n bytes that comes after other
// changes of the same operation, made before the first of them: that erase
// then allocates nothing and cannot fail part way.
static CUndoRec* record_ahead(int32_t n) {
  CUndoRec* r = new_record(UNDO_DELETE, 0, 0);
  try {
    resize_for_copy(*r->text, static_cast<uint32_t>(n));
  } catch (...) {
    discard_record(r);
    throw;
  }
  return r;
}

// The recorded erase. With `made` (from record_ahead, sized for exactly the
// bytes the erase takes) the erase gets that record, new, and allocates
// nothing; otherwise it grows the newest record or makes one, before it
// changes anything.
static void erase_recorded(CEditBuf& buf, int32_t pos, int32_t count, CUndoRec* made) {
  if (count == -1) count = buf.length() - pos;
  if (count < 0) count = 0;
  int32_t s = 0;
  CGap* b = start_deletion(buf, pos, s);
  if (!b) {
    if (made) discard_record(made);
    return;
  }
  int32_t take = available(b, pos - s, count);
  CUndoRec* r = buf.undo_last;
  // A deletion one byte before the record that removes other than one byte
  // gets a record of its own: its bytes would not sit in one run with the
  // record's.
  bool backward = false;
  bool in_blocks = false;
  RecordSpares spares;
  CUndoRec* fresh = nullptr;
  uint32_t old = 0;
  if (made) {
    VASSERT(made->text->len == static_cast<uint32_t>(take));
    r = fresh = made;
    r->pos = pos;
  } else {
    const bool grows = r && r->kind == UNDO_DELETE && !at_saved_point(buf);
    if (grows && pos == r->pos) {
    } else if (grows && count == 1 && take == 1 && pos == r->pos - 1) {
      backward = true;
    } else {
      r = fresh = new_record(UNDO_DELETE, pos, 0);
    }
    // A large deletion that starts a record keeps its blocks there, and a
    // record that keeps blocks grows by blocks; any other record's text
    // grows once per call, by length: deleted bytes may be NUL. The spare
    // blocks or the text are the last allocation: nothing has changed when
    // it fails.
    in_blocks = fresh ? take >= record_blocks_min : r->blocks != nullptr;
    old = r->text->len;
    try {
      if (in_blocks)
        spares.reserve();
      else
        resize_for_copy(*r->text, old + static_cast<uint32_t>(take));
    } catch (...) {
      if (fresh) discard_record(fresh);
      throw;
    }
  }
  recorded_change(buf);
  if (fresh) push_record(buf, fresh);
  if (in_blocks) {
    r->len += take;
    bool lf;
    {
      QuietSteps quiet(buf);
      lf = take_into_record(buf, b, pos - s, take, *r, backward, spares);
    }
    buf.note_change(CHANGE_ERASE, pos, take, lf, buf.cur_gap, buf.cur_start);
    if (backward) r->pos = pos;
    return;
  }
  char* at = r->text->text + old;
  if (backward) {
    std::memmove(r->text->text + take, r->text->text, old);
    at = r->text->text;
  }
  r->len += take;
  {
    QuietSteps quiet(buf);
    delete_chunks(buf, b, pos - s, take, at);
  }
  // The cache was moved to a block the deletion keeps, with its start.
  buf.note_change(CHANGE_ERASE, pos, take, bytes_hold_lf(at, take), buf.cur_gap, buf.cur_start);
  if (backward) r->pos = pos;
}

CEditBuf& CEditBuf::erase(int32_t pos, int32_t count) {
  erase_recorded(*this, pos, count, nullptr);
  return *this;
}

CEditBuf& CEditBuf::insert_spaces_then_erase(int32_t pos, int32_t spaces, int32_t count) {
  // The erase takes what lies at pos now: the spaces go in before it.
  int32_t take = length() - pos;
  if (take > count) take = count;
  if (take < 0) take = 0;
  CUndoRec* made = record_ahead(take);
  try {
    insert_spaced(pos, nullptr, 0, spaces, nullptr, 0);
  } catch (...) {
    discard_record(made);
    throw;
  }
  erase_recorded(*this, pos + (spaces > 0 ? spaces : 0), take, made);
  return *this;
}

void CEditBuf::erase_pieces(const ErasePiece* pieces, size_t n) {
  if (n == 0) return;
  // The records of every piece after the first, chained through next; the
  // first piece's erase makes or grows its own, before anything changes.
  CUndoRec* made = nullptr;
  CUndoRec** tail = &made;
  try {
    for (size_t i = 1; i < n; i++) {
      VASSERT(pieces[i].pos > pieces[i - 1].pos && pieces[i].count >= 0);
      *tail = record_ahead(pieces[i].count);
      tail = &(*tail)->next;
    }
    erase_recorded(*this, pieces[0].pos, pieces[0].count, nullptr);
  } catch (...) {
    while (made) {
      CUndoRec* next = made->next;
      discard_record(made);
      made = next;
    }
    throw;
  }
  for (size_t i = 1; i < n; i++) {
    CUndoRec* r = made;
    made = r->next;
    r->next = nullptr;
    erase_recorded(*this, pieces[i].pos, pieces[i].count, r);
  }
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

// Makes the change that takes back r's and turns r into the record of
// that change, in place: an erase record's bytes go back into the text and
// it becomes an insertion record (its bytes are dropped: the text holds
// them again); an insertion record's bytes leave the text into the record,
// which becomes an erase record. Refused (past the size limit) or out of
// memory, nothing changes, r included.
static void take_back(CEditBuf& buf, CUndoRec* r) {
  if (r->kind == UNDO_REPLACE || r->kind == UNDO_UNREPLACE) {
    take_back_replace(buf, r);
    return;
  }
  if (r->kind == UNDO_DELETE && r->blocks) {
    // A large deletion kept as blocks: they are linked back whole.
    put_back_from_record(buf, *r);
    drop_text(r->text);
    r->text = nullptr;
    r->kind = UNDO_INSERT;
    return;
  }
  if (r->kind == UNDO_DELETE) {
    // The bytes go back by length (they may hold NUL bytes), in the chunks
    // a buffer made from them would have.
    int32_t s = 0;
    CGap* b = buf.find_gap(r->pos, s);
    if (b) {
      Insertion what;
      what.head = r->text->text;
      what.head_n = static_cast<int32_t>(r->text->len);
      insert_at(buf, b, s, r->pos, what, false);
    }
    r->len = static_cast<int32_t>(r->text->len);
    drop_text(r->text);
    r->text = nullptr;
    r->kind = UNDO_INSERT;
    return;
  }
  int32_t s = 0;
  CGap* b = buf.find_gap(r->pos, s);
  const int32_t take = b ? available(b, r->pos - s, r->len) : 0;
  if (take >= record_blocks_min) {
    // A large insertion leaves the text as its blocks, kept in the record
    // as a large deletion keeps them: nothing is copied. The spares and the
    // empty text are allocated before anything changes.
    RecordSpares spares;
    spares.reserve();
    CStr* text = new CStr();
    b = start_deletion(buf, r->pos, s);
    bool lf;
    {
      QuietSteps quiet(buf);
      lf = take_into_record(buf, b, r->pos - s, take, *r, false, spares);
    }
    buf.note_change(CHANGE_ERASE, r->pos, take, lf, buf.cur_gap, buf.cur_start);
    r->text = text;
    r->len = take;
    r->kind = UNDO_DELETE;
    return;
  }
  CStr* text = new CStr();
  try {
    resize_for_copy(*text, static_cast<uint32_t>(take));
  } catch (...) {
    delete text;
    throw;
  }
  if (b) {
    start_deletion(buf, r->pos, s);
    {
      QuietSteps quiet(buf);
      delete_chunks(buf, b, r->pos - s, take, text->text);
    }
    buf.note_change(CHANGE_ERASE, r->pos, take, bytes_hold_lf(text->text, take), buf.cur_gap,
                    buf.cur_start);
  }
  r->text = text;
  r->len = take;
  r->kind = UNDO_DELETE;
}

// The history is a list (undo_first .. undo_last, linked both ways); what
// is left to redo a stack from redo_last through next.
void CEditBuf::undo() {
  CUndoRec* r = undo_last;
  if (!r) return;
  if (redo_enabled) {
    take_back(*this, r);
  } else if (r->kind == UNDO_INSERT) {
    // Nothing will redo it: the bytes go without a copy, as they always did.
    erase_raw(r->pos, r->len);
  } else {
    take_back(*this, r);
  }
  undo_last = r->prev;
  if (undo_last)
    undo_last->next = nullptr;
  else
    undo_first = nullptr;
  undo_depth--;
  r->prev = nullptr;
  if (!redo_enabled) {
    destroy_record(r);
    return;
  }
  r->next = redo_last;
  redo_last = r;
}

void CEditBuf::redo() {
  CUndoRec* r = redo_last;
  if (!r) return;
  take_back(*this, r);
  redo_last = r->next;
  r->next = nullptr;
  push_record(*this, r);
}

int32_t CEditBuf::undo_pos() const { return undo_last ? undo_last->pos : -1; }
int32_t CEditBuf::redo_pos() const { return redo_last ? redo_last->pos : -1; }

void CEditBuf::clear_redo() {
  // The saved text lay among them: no undo or redo reaches it now.
  if (saved_depth > undo_depth) saved_depth = -1;
  while (redo_last) {
    CUndoRec* r = redo_last;
    redo_last = r->next;
    destroy_record(r);
  }
}

void CEditBuf::clear_undo() {
  clear_redo();
  for (CUndoRec* r = undo_first; r;) {
    CUndoRec* next = r->next;
    destroy_record(r);
    r = next;
  }
  undo_first = undo_last = nullptr;
  saved_depth = saved_depth == undo_depth ? 0 : -1;
  undo_depth = 0;
}

void CEditBuf::history_saved() {
  if (keep_history) {
    saved_depth = undo_depth;
    return;
  }
  clear_undo();
  saved_depth = 0;
}

bool CEditBuf::differs_from_saved() const {
  return keep_history ? undo_depth != saved_depth : is_modified();
}
