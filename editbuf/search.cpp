// SPDX-License-Identifier: MIT
// Searching the chain, and the program's one current search.
#include <cstring>

#include "editbuf/editbuf.h"

CEditBuf* search_buf = nullptr;
int32_t search_pos = -1;
CStr search_pattern;

namespace {

// The options the current search was made with.
int search_options = SEARCH_MATCH_CASE;

// Each byte with the ASCII capitals A-Z taken to their small letters; every
// other byte (those from 0x80 included) stays as it is.
struct FoldTable {
  unsigned char to[256];
  constexpr FoldTable() : to() {
    for (int c = 0; c < 256; c++) to[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
};
constexpr FoldTable FOLD;

inline unsigned char fold(char c) { return FOLD.to[static_cast<unsigned char>(c)]; }

inline bool is_letter(char c) { return fold(c) >= 'a' && fold(c) <= 'z'; }

bool same_bytes(const char* text, const char* pat, int32_t n, bool match_case) {
  if (match_case) return std::memcmp(text, pat, static_cast<size_t>(n)) == 0;
  for (int32_t i = 0; i < n; i++)
    if (fold(text[i]) != fold(pat[i])) return false;
  return true;
}

// Whether the k bytes of pat follow from offset off of b onward, running
// through as many following blocks as needed.
bool matches_from(const CGap* b, int32_t off, const char* pat, int32_t k, bool match_case) {
  while (k > 0) {
    if (!b) return false;
    int32_t n = b->len - off;
    if (n > k) n = k;
    if (n > 0 && !same_bytes(b->data + off, pat, n, match_case)) return false;
    pat += n;
    k -= n;
    b = b->next;
    off = 0;
  }
  return true;
}

// How common a byte is in source text: lower is rarer.
int commonness(unsigned char c) {
  static const char order[] = " etaoinsrlcdu\n;()pmfh=,_.gb*\"y{}w/v0kx1[]&-";
  const char* at = static_cast<const char*>(std::memchr(order, c, sizeof order - 1));
  return at ? static_cast<int>(sizeof order - (at - order)) : 0;
}

// Moves (b, off) back by n bytes through the preceding blocks; false when the
// text begins first.
bool step_back(const CGap*& b, int32_t& off, int32_t n) {
  while (n > off) {
    n -= off;
    b = b->prev;
    if (!b) return false;
    off = b->len;
  }
  off -= n;
  return true;
}

// Moves (b, off), b starting at s, on by n bytes through the following
// blocks, to the block that holds the byte there; at the end of the text it
// stops on the last block with off = its len.
void step_on(const CGap*& b, int32_t& off, int32_t& s, int32_t n) {
  off += n;
  while (off >= b->len && b->next) {
    off -= b->len;
    s += b->len;
    b = b->next;
  }
  if (off > b->len) off = b->len;
}

// What a search scans for: the pattern's rarest byte, and when letter case
// is ignored its other case too. Every occurrence has key or other at
// offset r, so only those places need a full comparison.
struct Needle {
  const char* pat;
  int32_t k;         // pattern length
  int32_t r;         // offset of the scanned byte in the pattern
  char key, other;   // other == key when case counts or key is no letter
  bool match_case;

  Needle(const char* pattern, bool match_case_)
      : pat(pattern ? pattern : ""), k(static_cast<int32_t>(std::strlen(pat))), r(0), match_case(match_case_) {
    // Ignoring case, a letter is as common as its small form, and scanning
    // for both cases costs a second scan: on a tie a non-letter wins.
    auto cost = [&](int32_t i) {
      if (match_case) return 2 * commonness(static_cast<unsigned char>(pat[i]));
      return 2 * commonness(fold(pat[i])) + (is_letter(pat[i]) ? 1 : 0);
    };
    for (int32_t i = 1; i < k; i++)
      if (cost(i) < cost(r)) r = i;
    key = k ? pat[r] : 0;
    other = !match_case && is_letter(key) ? static_cast<char>(key ^ 0x20) : key;
  }
};

// The places of key and other in data[from, end), in rising order; each of
// the two bytes is scanned for once, whatever the number of places.
class ForwardScan {
public:
  ForwardScan(const char* data, int32_t from, int32_t end, char key, char other)
      : data(data), end(end), key(key), other(other), next_key(find(from, key)),
        next_other(key == other ? end : find(from, other)) {}

  // The next place, or -1 when there is none.
  int32_t next() {
    int32_t at;
    if (next_key <= next_other) {
      at = next_key;
      if (at == end) return -1;
      next_key = find(at + 1, key);
    } else {
      at = next_other;
      next_other = find(at + 1, other);
    }
    return at;
  }

private:
  int32_t find(int32_t from, char c) const {
    const void* p = std::memchr(data + from, c, static_cast<size_t>(end - from));
    return p ? static_cast<int32_t>(static_cast<const char*>(p) - data) : end;
  }

  const char* data;
  int32_t end;
  char key, other;
  int32_t next_key, next_other;  // end when there is none
};

// The last place of c in data[0, end), or -1.
int32_t find_last_byte(const char* data, int32_t end, char c) {
#if defined(__GLIBC__)
  const void* p = memrchr(data, c, static_cast<size_t>(end));
  return p ? static_cast<int32_t>(static_cast<const char*>(p) - data) : -1;
#else
  while (end > 0)
    if (data[--end] == c) return end;
  return -1;
#endif
}

// The places of key and other in data[0, end), in falling order.
class BackwardScan {
public:
  BackwardScan(const char* data, int32_t end, char key, char other)
      : data(data), key(key), other(other), last_key(find_last_byte(data, end, key)),
        last_other(key == other ? -1 : find_last_byte(data, end, other)) {}

  // The next place, or -1 when there is none.
  int32_t next() {
    int32_t at;
    if (last_key >= last_other) {
      at = last_key;
      if (at < 0) return -1;
      last_key = find_last_byte(data, at, key);
    } else {
      at = last_other;
      last_other = find_last_byte(data, at, other);
    }
    return at;
  }

private:
  const char* data;
  char key, other;
  int32_t last_key, last_other;  // -1 when there is none
};

// Whether an occurrence of the needle begins at offset j - r of b, whose
// byte j is a scanned-for byte; runs into the neighbouring blocks as needed.
bool occurs_at(const Needle& nd, const CGap* b, int32_t j) {
  if (j >= nd.r && j - nd.r + nd.k <= b->len) return same_bytes(b->data + j - nd.r, nd.pat, nd.k, nd.match_case);
  int32_t off = j;
  return step_back(b, off, nd.r) && matches_from(b, off, nd.pat, nd.k, nd.match_case);
}

}  // namespace

int32_t CEditBuf::find_text(int32_t start, const char* pattern, bool match_case) const {
  int32_t s = 0;
  if (!find_gap(start, s)) return -1;
  Needle nd(pattern, match_case);
  if (nd.k == 0) return start;
  // Candidates are the places of the scanned byte from start + r on, in
  // order, so the first full match is the occurrence that begins first.
  const CGap* b = find_gap(start + nd.r, s);
  if (!b) return -1;
  int32_t off = start + nd.r - s;
  if (nd.key == nd.other) {
    // One byte to scan for: memchr alone, block after block.
    for (; b; s += b->len, b = b->next, off = 0) {
      const char* data = b->data;
      for (const char* at = data + off, *end = data + b->len;
           (at = static_cast<const char*>(std::memchr(at, nd.key, size_t(end - at)))); at++)
        if (occurs_at(nd, b, int32_t(at - data))) return s + int32_t(at - data) - nd.r;
    }
    return -1;
  }
  for (; b; s += b->len, b = b->next, off = 0) {
    ForwardScan scan(b->data, off, b->len, nd.key, nd.other);
    for (int32_t j; (j = scan.next()) >= 0;)
      if (occurs_at(nd, b, j)) return s + j - nd.r;
  }
  return -1;
}

namespace {

// The last block of buf's chain and its start, walking from the cache (the
// view keeps it at the cursor) rather than from the first block.
const CGap* end_block(const CEditBuf& buf, int32_t& s) {
  const CGap* b = buf.cur_gap ? buf.cur_gap : buf.first;
  s = buf.cur_gap ? buf.cur_start : 0;
  while (b->next) {
    s += b->len;
    b = b->next;
  }
  return b;
}

// The last occurrence whose scanned byte lies in data[0, end) of b (which
// starts at s) or in an earlier block. Candidates come in falling order, so
// the first full match is the occurrence that begins last.
int32_t scan_back(const Needle& nd, const CGap* b, int32_t s, int32_t end) {
  for (;;) {
    BackwardScan scan(b->data, end, nd.key, nd.other);
    for (int32_t j; (j = scan.next()) >= 0;) {
      if (s + j - nd.r < 0) return -1;
      if (occurs_at(nd, b, j)) return s + j - nd.r;
    }
    b = b->prev;
    if (!b) return -1;
    s -= b->len;
    end = b->len;
  }
}

// The last occurrence in the whole text.
int32_t find_last(const CEditBuf& buf, const char* pattern, bool match_case) {
  if (!buf.first) return -1;
  int32_t s = 0;
  const CGap* b = end_block(buf, s);
  Needle nd(pattern, match_case);
  if (nd.k == 0) return s + b->len;
  return scan_back(nd, b, s, b->len);
}

}  // namespace

int32_t CEditBuf::find_text_back(int32_t start, const char* pattern, bool match_case) const {
  if (start < 0) return -1;
  int32_t s = 0;
  const CGap* b = find_gap(start, s);
  if (!b) return find_last(*this, pattern, match_case);
  Needle nd(pattern, match_case);
  if (nd.k == 0) return start;
  // The scanned byte of an occurrence that begins at or before start lies
  // at or before start + r.
  int32_t off = start - s;
  step_on(b, off, s, nd.r);
  return scan_back(nd, b, s, off < b->len ? off + 1 : b->len);
}

int current_search_options() { return search_options; }

// Allocates nothing (the pattern is cut in place): a buffer's destructor
// ends the search, also out of memory.
void end_current_search() {
  search_buf = nullptr;
  search_pos = -1;
  search_pattern.remove(0, unsigned(-1));
  search_options = SEARCH_MATCH_CASE;
}

int32_t CEditBuf::find_first(const CStr& pattern, int options) {
  const bool match_case = options & SEARCH_MATCH_CASE;
  int32_t p = options & SEARCH_BACKWARDS ? find_last(*this, pattern.text, match_case)
                                         : find_text(0, pattern.text, match_case);
  if (p == -1) {
    end_current_search();
  } else {
    // The copy comes first: out of memory, the search before stays whole.
    search_pattern = pattern;
    search_buf = this;
    search_pos = p;
    search_options = options;
  }
  return p;
}

// The current search's occurrence after (or, backwards, before) its last
// match; -1 ends the search, and so does a last match that the text has
// shrunk under. Backwards, a last match at the very end (an empty pattern's)
// still has occurrences before it.
static int32_t go_on(CEditBuf& buf, bool backwards) {
  if (search_buf != &buf) return -1;
  if (search_pos > buf.length() - (backwards ? 0 : 1)) search_pos = -1;
  if (search_pos == -1) {
    end_current_search();
    return -1;
  }
  const bool match_case = search_options & SEARCH_MATCH_CASE;
  int32_t p = backwards ? buf.find_text_back(search_pos - 1, search_pattern.text, match_case)
                        : buf.find_text(search_pos + 1, search_pattern.text, match_case);
  if (p == -1) {
    end_current_search();
    return -1;
  }
  search_pos = p;
  return p;
}

int32_t CEditBuf::find_next() { return go_on(*this, false); }
int32_t CEditBuf::find_prev() { return go_on(*this, true); }

int32_t CEditBuf::find_from(const CStr& pattern, int options, int32_t start, bool& wrapped) {
  const bool match_case = options & SEARCH_MATCH_CASE;
  const bool back = options & SEARCH_BACKWARDS;
  if (start < 0) start = 0;
  if (start > length()) start = length();
  int32_t p = back ? (start > 0 ? find_text_back(start - 1, pattern.text, match_case) : -1)
                   : find_text(start, pattern.text, match_case);
  wrapped = p == -1;
  if (wrapped) p = back ? find_last(*this, pattern.text, match_case) : find_text(0, pattern.text, match_case);
  if (p == -1) {
    wrapped = false;
    end_current_search();
    return -1;
  }
  search_pattern = pattern;
  search_buf = this;
  search_pos = p;
  search_options = options;
  return p;
}

int32_t CEditBuf::find_round(bool& wrapped) {
  wrapped = false;
  if (search_buf != this) return -1;
  const bool back = search_options & SEARCH_BACKWARDS;
  const bool match_case = search_options & SEARCH_MATCH_CASE;
  int32_t p = -1;
  if (search_pos >= 0 && search_pos <= length()) {
    p = back ? (search_pos > 0 ? find_text_back(search_pos - 1, search_pattern.text, match_case) : -1)
             : find_text(search_pos + 1, search_pattern.text, match_case);
  }
  if (p == -1) {
    wrapped = true;
    p = back ? find_last(*this, search_pattern.text, match_case) : find_text(0, search_pattern.text, match_case);
  }
  if (p == -1) {
    wrapped = false;
    end_current_search();
    return -1;
  }
  search_pos = p;
  return p;
}
