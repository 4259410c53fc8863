// SPDX-License-Identifier: MIT
// Line navigation and copying text out. None of these moves the cache.
#include <cstring>

#include "editbuf/editbuf.h"
#include "editbuf/page_backing.h"
#include "editbuf/raw_text.h"

// Position of the first LF at or after offset off of b (start s), or -1.
// Blocks known to hold no LF are passed over without reading their bytes.
static int32_t scan_forward(const CGap* b, int32_t s, int32_t off) {
  for (; b; s += b->len, b = b->next, off = 0) {
    if (off >= b->len || b->lf_count == 0) continue;
    const void* hit = std::memchr(b->data + off, '\n', b->len - off);
    if (hit) return s + static_cast<int32_t>(static_cast<const char*>(hit) - b->data);
  }
  return -1;
}

// Position of the last LF strictly before offset off of b (start s), or -1.
static int32_t scan_backward(const CGap* b, int32_t s, int32_t off) {
  while (b) {
    if (off > 0 && b->lf_count != 0) {
      const void* hit = memrchr(b->data, '\n', off);
      if (hit) return s + static_cast<int32_t>(static_cast<const char*>(hit) - b->data);
    }
    b = b->prev;
    if (b) {
      s -= b->len;
      off = b->len;
    }
  }
  return -1;
}

// Last LF strictly before pos, or -1; -2 when pos is beyond the text.
static int32_t lf_before(const CEditBuf& buf, int32_t pos) {
  int32_t s = 0;
  const CGap* b = buf.find_gap(pos, s);
  if (!b) return -2;
  return scan_backward(b, s, pos - s);
}

// Whether the remembered line end answers for pos: no LF lies between them.
static bool line_end_known(const CEditBuf& buf, int32_t pos) {
  return buf.lf_from >= 0 && pos >= buf.lf_from && (buf.lf_at >= 0 ? pos <= buf.lf_at : pos <= buf.length());
}

int32_t CEditBuf::next_line(int32_t pos) const {
  if (line_end_known(*this, pos)) return lf_at < 0 ? -1 : lf_at + 1;
  int32_t s = 0;
  const CGap* b = find_gap(pos, s);
  if (!b) return -1;
  int32_t q = scan_forward(b, s, pos - s);
  lf_from = pos;
  lf_at = q;
  lf_gap = nullptr;
  return q < 0 ? -1 : q + 1;
}

int32_t CEditBuf::prev_line(int32_t pos) const {
  int32_t q1 = lf_before(*this, pos);
  if (q1 < 0) return -1;
  int32_t q2 = lf_before(*this, q1);
  return q2 < 0 ? 0 : q2 + 1;
}

int32_t CEditBuf::last_line() const {
  int32_t p = prev_line(length());
  return p < 0 ? 0 : next_line(p);
}

int32_t CEditBuf::line_start(int32_t pos) const {
  int32_t q = lf_before(*this, pos);
  if (q == -2) return -1;
  return q < 0 ? 0 : q + 1;
}

// Counts bytes from pos to the next LF or the end of the text without
// summing the whole chain; 0 for a position beyond the text.
int32_t CEditBuf::line_length(int32_t pos) const {
  CGap* g = nullptr;
  int32_t s = 0;
  return line_length(pos, g, s);
}

// A line asked about again is answered from the remembered line end; its
// block is the remembered one, or the cache or the first block, whichever
// starts at or before the line's end.
int32_t CEditBuf::line_length(int32_t pos, CGap*& end_gap, int32_t& end_start) const {
  if (line_end_known(*this, pos)) {
    const int32_t end = lf_at < 0 ? length() : lf_at;
    if (lf_gap) {
      end_gap = const_cast<CGap*>(lf_gap);
      end_start = lf_gap_start;
    } else if (cur_gap && cur_start <= end) {
      end_gap = cur_gap;
      end_start = cur_start;
    } else {
      end_gap = first;
      end_start = 0;
    }
    return end - pos;
  }
  int32_t s = 0;
  CGap* b = find_gap(pos, s);
  end_gap = nullptr;
  end_start = 0;
  if (!b) return 0;
  int32_t off = pos - s;
  lf_from = pos;
  for (;;) {
    const void* hit = b->lf_count == 0 ? nullptr : std::memchr(b->data + off, '\n', size_t(b->len - off));
    if (hit) {
      end_gap = b;
      end_start = s;
      lf_at = s + static_cast<int32_t>(static_cast<const char*>(hit) - b->data);
      lf_gap = b;
      lf_gap_start = s;
      lf_gap_len = b->len;
      return lf_at - pos;
    }
    if (!b->next) {
      end_gap = b;
      end_start = s;
      lf_at = -1;
      lf_gap = b;
      lf_gap_start = s;
      lf_gap_len = b->len;
      return s + b->len - pos;
    }
    s += b->len;
    b = b->next;
    off = 0;
  }
}

// count bytes from pos (fewer when the text ends first), in one allocation of
// the exact size; the bytes are copied by length, NULs included.
static CStr copy_out(const CEditBuf& buf, int32_t pos, int32_t count) {
  int32_t s = 0;
  const CGap* b = count > 0 ? buf.find_gap(pos, s) : nullptr;
  int32_t n = b ? buf.length() - pos : 0;
  if (n > count) n = count;
  if (n < 0) n = 0;  // count <= 0
  CStr r;
  resize_for_copy(r, static_cast<uint32_t>(n));
  CopyBacking backing(r.text, size_t(n));
  int32_t off = pos - s;
  for (int32_t done = 0; b && done < n; b = b->next, off = 0) {
    int32_t take = b->len - off;
    if (take > n - done) take = n - done;
    std::memcpy(r.text + done, b->data + off, take);
    done += take;
    backing.copied(size_t(done));
  }
  return r;
}

CStr CEditBuf::line_text(int32_t pos) const { return copy_out(*this, pos, line_length(pos)); }

CStr CEditBuf::range_text(int32_t pos, int32_t count) const { return copy_out(*this, pos, count); }

// One pass over the blocks; a block inside the range whole gives its kept
// count unread.
int32_t CEditBuf::count_line_breaks(int32_t pos, int32_t count) const {
  int start = 0;
  CGap* g = find_gap(pos, start);
  int n = 0;
  int off = pos - start;
  while (g && count > 0) {
    int avail = g->len - off;
    if (avail > count) avail = count;
    if (off == 0 && avail == g->len && g->lf_count != GAP_LF_UNKNOWN) {
      n += g->lf_count;
      count -= avail;
      g = g->next;
      continue;
    }
    const char* p = g->data + off;
    const char* end = p + (avail > 0 ? avail : 0);
    while ((p = static_cast<const char*>(memchr(p, '\n', size_t(end - p)))) != nullptr) {
      n++;
      p++;
    }
    if (avail > 0) count -= avail;
    g = g->next;
    off = 0;
  }
  return n;
}
