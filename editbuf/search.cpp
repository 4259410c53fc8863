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

int32_t CEditBuf::find_text(int32_t start, const char* pattern) const {
  int32_t s = 0;
  const CGap* b = find_gap(start, s);
  if (!b) return -1;
  if (!pattern) pattern = "";
  int32_t k = static_cast<int32_t>(std::strlen(pattern));
  if (k == 0) return start;
  for (int32_t off = start - s; b; s += b->len, b = b->next, off = 0) {
    if (off < b->len) {
      const void* hit = memmem(b->data + off, b->len - off, pattern, k);
      if (hit) return s + static_cast<int32_t>(static_cast<const char*>(hit) - b->data);
    }
    // Occurrences that begin in this block and run on past its end.
    int32_t j = b->len - k + 1;
    if (j < off) j = off;
    for (; j < b->len; j++) {
      int32_t i = b->len - j;
      if (std::memcmp(b->data + j, pattern, i) == 0 && matches_from(b->next, 0, pattern + i, k - i))
        return s + j;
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
