// SPDX-License-Identifier: MIT
#include "strings/strings.h"

#include <cstring>

#include "console/assert.h"

// A fresh buffer of n + 1 zero bytes.
static char* new_buffer(uint32_t n) {
  return new char[static_cast<size_t>(n) + 1]();
}

// Length of the visible content, never looking past the recorded length
// (byte `len` is always zero, so this is strlen on a sound string).
static uint32_t visible_len(const CStr& s) {
  return s.text ? static_cast<uint32_t>(strnlen(s.text, s.len)) : 0;
}

CStr::CStr() : text(new_buffer(0)), len(0) {}

CStr::CStr(const char* s) {
  // No buffer exists yet, so clearing the fields releases nothing. A virtual call made inside a
  // constructor runs CStr's own version.
  reset();
  if (!s) s = "";
  len = static_cast<uint32_t>(std::strlen(s));
  text = new char[len + 1];
  // zero_fill relies on both len and text being set already. It also writes the terminator at
  // text[len], which the memcpy below leaves alone.
  zero_fill();
  std::memcpy(text, s, len);
}

// All len bytes: a copy keeps zero bytes and what follows them.
CStr::CStr(const CStr& other) : text(new_buffer(other.len)), len(other.len) {
  if (other.text) std::memcpy(text, other.text, len);
}

// The fresh empty buffer is had first: when it cannot be, other is left as
// it was.
CStr::CStr(CStr&& other) : text(new_buffer(0)), len(0) { swap(other); }

CStr::CStr(const char* s, int start, int count) {
  reset();
  if (!s) s = "";
  int avail = static_cast<int>(std::strlen(s));
  if (start < 0) start = 0;
  // With "hello", start 2 and count -1 this gives 3. A start past the end gives a negative count,
  // which the next line turns into 0.
  if (count == -1) count = avail - start;
  if (count < 0) count = 0;
  // The requested count is recorded even if the source is shorter: "hello" from 2 with count 10
  // gives len 10, the text "llo" and zeros after it.
  len = static_cast<uint32_t>(count);
  text = new char[len + 1];
  zero_fill();
  // A start beyond the source copies nothing rather than reading past it.
  if (start < avail) std::memcpy(text, s + start, strnlen(s + start, len));
}

CStr::CStr(const CStr& src, int start, int count) {
  reset();
  int avail = static_cast<int>(src.len);
  if (start < 0) start = 0;
  if (count == -1) count = avail - start;
  if (count < 0) count = 0;
  len = static_cast<uint32_t>(count);
  text = new char[len + 1];
  zero_fill();
  // A start equal to avail is allowed because it points at the terminator, where strnlen gives 0.
  if (start <= avail) std::memcpy(text, src.text + start, strnlen(src.text + start, len));
}

CStr::CStr(char ch, int count) {
  reset();
  len = count > 0 ? static_cast<uint32_t>(count) : 0;
  text = new char[len + 1];
  std::memset(text, ch, len);
  text[len] = 0;
}

CStr::~CStr() { delete[] text; }

void CStr::reset() {
  len = 0;
  text = nullptr;
}

void CStr::resize(unsigned new_len) {
  char* buf = new_buffer(new_len);
  // Copies by recorded length, not visible length, so bytes behind an embedded zero survive. The
  // new buffer starts zeroed, which supplies the padding and the terminator.
  if (text) std::memcpy(buf, text, len < new_len ? len : new_len);
  delete[] text;
  text = buf;
  len = new_len;
}

void CStr::zero_fill() { std::memset(text, 0, static_cast<size_t>(len) + 1); }

CStr& CStr::operator+=(const CStr& s) { return append(s); }
CStr& CStr::operator+=(const char* s) { return append(s); }
CStr& CStr::operator+=(char ch) { return append(ch); }

// Assignment builds the new buffer before releasing the old one, so that a
// source inside this string's own buffer still reads correctly.
CStr& CStr::operator=(const CStr& other) {
  if (&other == this) return *this;
  char* buf = new_buffer(other.len);
  if (other.text) std::memcpy(buf, other.text, other.len);
  delete[] text;
  text = buf;
  len = other.len;
  return *this;
}

CStr& CStr::operator=(CStr&& other) {
  if (&other == this) return *this;
  char* empty = new_buffer(0);
  delete[] text;
  text = other.text;
  len = other.len;
  other.text = empty;
  other.len = 0;
  return *this;
}

CStr& CStr::operator=(const char* s) {
  if (!s) s = "";
  uint32_t n = static_cast<uint32_t>(std::strlen(s));
  char* buf = new_buffer(n);
  std::memcpy(buf, s, n);
  delete[] text;
  text = buf;
  len = n;
  return *this;
}

CStr& CStr::operator=(char ch) {
  // The length becomes 1 even when ch is zero; the visible content is then empty.
  char* buf = new_buffer(1);
  buf[0] = ch;
  delete[] text;
  text = buf;
  len = 1;
  return *this;
}

// Own visible content followed by n bytes of tail; len grows by add_len.
static void append_visible(CStr& s, const char* tail, uint32_t n, uint32_t add_len) {
  // The tail goes directly behind the visible text and any padding ends up after it. With len 5, 3
  // visible bytes and a tail of 2, len becomes 7 with 5 visible.
  uint32_t own = visible_len(s);
  uint32_t new_len = s.len + add_len;
  char* buf = new_buffer(new_len);
  std::memcpy(buf, s.text, own);
  std::memcpy(buf + own, tail, n);
  // Released only after both copies, since tail may point into this same buffer, as when a string
  // is appended to itself.
  delete[] s.text;
  s.text = buf;
  s.len = new_len;
}

CStr& CStr::append(const CStr& s) {
  append_visible(*this, s.text, visible_len(s), s.len);
  return *this;
}

CStr& CStr::append(const char* s) {
  if (!s) s = "";
  uint32_t n = static_cast<uint32_t>(std::strlen(s));
  append_visible(*this, s, n, n);
  return *this;
}

CStr& CStr::append(char ch) {
  // A zero character adds no visible byte but still raises len by 1.
  append_visible(*this, &ch, ch ? 1 : 0, 1);
  return *this;
}

CStr& CStr::append_bytes(const CStr& s) {
  uint32_t n = s.len;
  char* buf = new char[static_cast<size_t>(len) + n + 1];
  std::memcpy(buf, text, len);
  std::memcpy(buf + len, s.text, n);  // s may be this string: read before the release
  buf[len + n] = 0;
  delete[] text;
  text = buf;
  len += n;
  return *this;
}

CStr& CStr::repeat(int times) {
  if (times <= 1) return *this;
  uint32_t own = visible_len(*this);
  // Only visible bytes are repeated, while existing padding is kept once. "ab" with len 2 and
  // times 3 gives extra 4 and len 6; the same text with len 5 ends at len 9.
  uint32_t extra = own * static_cast<uint32_t>(times - 1);
  char* buf = new_buffer(len + extra);
  for (int i = 0; i < times; i++) std::memcpy(buf + static_cast<size_t>(own) * i, text, own);
  delete[] text;
  text = buf;
  len += extra;
  return *this;
}

CStr& CStr::insert(unsigned pos, const CStr& s) {
  if (&s == this) {
    // The resize below frees the buffer that s would be read from, so inserting a string into
    // itself works from a copy.
    CStr copy(s.text, 0, static_cast<int>(s.len));
    return insert(pos, copy);
  }
  uint32_t old = len;
  resize(old + s.len);
  if (pos < old) {
    // The tail moves first to open a gap of s.len bytes, and memmove is needed because the ranges
    // can overlap. Here all s.len bytes go in, padding included.
    std::memmove(text + pos + s.len, text + pos, old - pos);
    std::memcpy(text + pos, s.text, s.len);
    text[len] = 0;
  } else {
    // Appending starts at the first zero, not at old, so that text added to a padded string stays
    // visible.
    size_t at = std::strlen(text);
    std::memcpy(text + at, s.text, visible_len(s));
  }
  return *this;
}

CStr& CStr::remove(unsigned pos, unsigned num) {
  // A cut beyond the recorded length would write past the buffer: nothing to cut.
  if (num == static_cast<unsigned>(-1)) {
    if (pos < len) {
      len = pos;
      text[pos] = 0;
    }
    return *this;
  }
  if (!(num <= len)) assert_failed("num <= len", __FILE__, __LINE__);
  if (pos > len) return *this;
  unsigned avail = len - pos;
  // A num of 0 takes everything from pos on, as does one that runs past the end: "abcdef" with pos
  // 4 and num 5 becomes "abcd".
  if (num > avail || num == 0) num = avail;
  len -= num;
  std::memmove(text + pos, text + pos + num, len - pos);
  text[len] = 0;
  return *this;
}

CStr& CStr::replace(unsigned pos, unsigned old_count, const CStr& src, int start, unsigned count) {
  if (&src == this) {
    CStr copy(src);
    return replace(pos, old_count, copy, start, count);
  }
  if (pos > len) pos = len;
  if (old_count > len - pos) old_count = len - pos;
  if (start < 0) start = 0;
  if (static_cast<unsigned>(start) > src.len) start = static_cast<int>(src.len);
  unsigned avail = src.len - static_cast<unsigned>(start);
  if (count == static_cast<unsigned>(-1) || count > avail) count = avail;
  uint32_t old_len = len;
  if (count > old_count) {
    resize(len + count - old_count);
    // Growing must come before the move, and the move before the copy. Replacing 2 bytes at 1 of
    // "abcdef" with "XYZW" resizes to 8, moves "def" from 3 to 5 and gives "aXYZWdef".
    std::memmove(text + pos + count, text + pos + old_count, old_len - pos - old_count);
  } else if (count < old_count) {
    std::memmove(text + pos + count, text + pos + old_count, old_len - pos - old_count);
    unsigned freed = old_count - count;
    // Clears the bytes the tail has left behind, so the shortened text is terminated at its new
    // length.
    std::memset(text + old_len - freed, 0, freed);
    len -= freed;
  }
  std::memcpy(text + pos, src.text + start, count);
  return *this;
}

CStr operator+(const CStr& a, const CStr& b) {
  // Building from a.text drops a's padding, whereas append adds b's full recorded length. If a has
  // len 10 but 3 visible bytes, adding "xy" gives len 5.
  CStr t(a.text);
  t.append(b);
  return t;
}

CStr operator+(const CStr& a, const char* b) {
  CStr t(a.text);
  t.append(b);
  return t;
}

CStr operator+(const char* a, const CStr& b) {
  CStr t(a);
  t.append(b);
  return t;
}

void CStr::swap(CStr& other) {
  char* t = text;
  text = other.text;
  other.text = t;
  uint32_t n = len;
  len = other.len;
  other.len = n;
}
