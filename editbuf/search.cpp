// Searching the chain, and the program's one current search.
#include <cstring>

#include "editbuf/editbuf.h"

CEditBuf* search_buf = nullptr;
int32_t search_pos = -1;
CStr search_pattern;

// Whether the k bytes of pat follow from offset off of b onward, running
// through as many following blocks as needed. Bytes compare exactly.
static bool matches_from(const CGap* b, int32_t off, const char* pat, int32_t k) {
  while (k > 0) {
    if (!b) return false;
    int32_t n = b->len - off;
    if (n > k) n = k;
    if (n > 0 && std::memcmp(b->data + off, pat, n) != 0) return false;
    pat += n;
    k -= n;
    b = b->next;
    off = 0;
  }
  return true;
}

// How common a byte is in source text: lower is rarer. The search scans for
// the pattern's rarest byte, so that few places need a full comparison.
static int commonness(unsigned char c) {
  static const char order[] = " etaoinsrlcdu\n;()pmfh=,_.gb*\"y{}w/v0kx1[]&-";
  const char* at = static_cast<const char*>(std::memchr(order, c, sizeof order - 1));
  return at ? static_cast<int>(sizeof order - (at - order)) : 0;
}

// Moves (b, off) back by n bytes through the preceding blocks; false when the
// text begins first.
static bool step_back(const CGap*& b, int32_t& off, int32_t n) {
  while (n > off) {
    n -= off;
    b = b->prev;
    if (!b) return false;
    off = b->len;
  }
  off -= n;
  return true;
}

int32_t CEditBuf::find_text(int32_t start, const char* pattern) const {
  int32_t s = 0;
  if (!find_gap(start, s)) return -1;
  if (!pattern) pattern = "";
  int32_t k = static_cast<int32_t>(std::strlen(pattern));
  if (k == 0) return start;
  int32_t r = 0;
  for (int32_t i = 1; i < k; i++)
    if (commonness(static_cast<unsigned char>(pattern[i])) <
        commonness(static_cast<unsigned char>(pattern[r])))
      r = i;
  // Candidates are the places of pattern[r] from start + r on, in order, so
  // the first full match is the occurrence that begins first.
  const CGap* b = find_gap(start + r, s);
  if (!b) return -1;
  const char key = pattern[r];
  for (int32_t off = start + r - s; b; s += b->len, b = b->next, off = 0) {
    const char* end = b->data + b->len;
    for (const char* at = b->data + off; at < end; at++) {
      at = static_cast<const char*>(std::memchr(at, key, static_cast<size_t>(end - at)));
      if (!at) break;
      int32_t j = static_cast<int32_t>(at - b->data);
      // Fast path: the whole occurrence lies in this block.
      if (j >= r && j - r + k <= b->len) {
        if (std::memcmp(at - r, pattern, k) == 0) return s + j - r;
        continue;
      }
      const CGap* from = b;
      int32_t from_off = j;
      if (step_back(from, from_off, r) && matches_from(from, from_off, pattern, k))
        return s + j - r;
    }
  }
  return -1;
}

static void end_search() {
  search_buf = nullptr;
  search_pattern = "";
}

int32_t CEditBuf::find_first(const CStr& pattern) {
  int32_t p = find_text(0, pattern.text);
  search_pos = p;
  if (p == -1) {
    end_search();
  } else {
    search_buf = this;
    search_pattern = pattern;
  }
  return p;
}

int32_t CEditBuf::find_next() {
  if (search_buf != this) return -1;
  if (search_pos >= length()) search_pos = -1;
  if (search_pos == -1) {
    end_search();
    return -1;
  }
  int32_t p = find_text(search_pos + 1, search_pattern.text);
  if (p == -1) {
    end_search();
    search_pos = -1;
    return -1;
  }
  search_pos = p;
  return p;
}
