// SPDX-License-Identifier: MIT
#include "strings/utf8.h"

#include <utf8proc.h>

#include <array>
#include <cstring>

namespace {

// What a lead byte asks of the bytes after it: how many continuation bytes
// follow and the range of the first one (the range that rules out overlongs,
// surrogates and code points past U+10FFFF). need 0: not a lead byte.
struct Lead {
  uint8_t need, lo, hi;
};

constexpr std::array<Lead, 256> make_leads() {
  std::array<Lead, 256> t{};
  for (int b = 0xC2; b <= 0xDF; ++b) t[b] = {1, 0x80, 0xBF};
  t[0xE0] = {2, 0xA0, 0xBF};
  for (int b = 0xE1; b <= 0xEF; ++b) t[b] = {2, 0x80, 0xBF};
  t[0xED] = {2, 0x80, 0x9F};
  t[0xF0] = {3, 0x90, 0xBF};
  for (int b = 0xF1; b <= 0xF3; ++b) t[b] = {3, 0x80, 0xBF};
  t[0xF4] = {3, 0x80, 0x8F};
  return t;
}
constexpr std::array<Lead, 256> LEADS = make_leads();

bool is_control(int32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
  if (c < 0x061C) return false;
  return c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_printable_ascii(int32_t c) { return c >= 0x20 && c < 0x7F; }
bool is_regional(int32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// Invalid bytes and controls: units of their own, whatever is around them.
bool stands_alone(int32_t c) { return c < 0 || is_control(c); }

// The start of the character (or invalid byte) that ends at q > 0, as
// decoding forwards from a character boundary finds it.
size_t char_start(const char* s, size_t q) {
  for (size_t k = 1; k <= 4 && k <= q; ++k) {
    if ((static_cast<unsigned char>(s[q - k]) & 0xC0) != 0x80) {
      if (k > 1 && utf8_decode(s + q - k, k).len == static_cast<int>(k)) return q - k;
      return q - 1;
    }
  }
  return q - 1;
}

// True when a unit boundary lies between c1 and c2 whatever came before c1.
// The grapheme rules that look further back (emoji joined by ZWJ, pairs of
// regional indicators, marks carried over from the characters before) all
// go through an extending or joining character or a regional indicator, so
// a pair that starts with one of those is never taken as certain.
bool certain_break(int32_t c1, int32_t c2) {
  if (stands_alone(c1) || stands_alone(c2)) return true;
  if (is_printable_ascii(c1) && is_printable_ascii(c2)) return true;
  if (is_regional(c1)) return false;
  switch (utf8proc_get_property(c1)->boundclass) {
  case UTF8PROC_BOUNDCLASS_EXTEND:
  case UTF8PROC_BOUNDCLASS_ZWJ:
  case UTF8PROC_BOUNDCLASS_E_MODIFIER:
  case UTF8PROC_BOUNDCLASS_PREPEND:
    return false;
  default:
    return utf8proc_grapheme_break(c1, c2);
  }
}

// The validity check's automaton. A state is a bit offset into the row of
// the next byte, which holds the following state at that offset: one shift
// and mask a byte, without a branch. The states are the continuation bytes
// still to come and, after a lead byte that restricts it, the range of the
// next one.
enum : uint8_t {
  CHECK_ACCEPT = 0,  // between characters
  CHECK_ERROR = 6,   // an invalid byte was seen (stays)
  CHECK_NEED1 = 12,  // 1, 2 or 3 continuation bytes to come (80-BF)
  CHECK_NEED2 = 18,
  CHECK_NEED3 = 24,
  CHECK_E0 = 30,     // after E0: A0-BF, then one more
  CHECK_ED = 36,     // after ED: 80-9F (no surrogates), then one more
  CHECK_F0 = 42,     // after F0: 90-BF, then two more
  CHECK_F4 = 48,     // after F4: 80-8F (nothing past U+10FFFF), then two more
};

constexpr std::array<uint64_t, 256> make_check_rows() {
  std::array<uint64_t, 256> rows{};
  auto set = [&](int lo, int hi, uint8_t from, uint8_t to) {
    for (int b = lo; b <= hi; ++b) rows[b] = (rows[b] & ~(uint64_t{63} << from)) | (uint64_t{to} << from);
  };
  const uint8_t states[] = {CHECK_ACCEPT, CHECK_ERROR, CHECK_NEED1, CHECK_NEED2, CHECK_NEED3,
                            CHECK_E0,     CHECK_ED,    CHECK_F0,    CHECK_F4};
  for (uint8_t from : states) set(0, 255, from, CHECK_ERROR);
  set(0x00, 0x7F, CHECK_ACCEPT, CHECK_ACCEPT);
  set(0xC2, 0xDF, CHECK_ACCEPT, CHECK_NEED1);
  set(0xE0, 0xE0, CHECK_ACCEPT, CHECK_E0);
  set(0xE1, 0xEF, CHECK_ACCEPT, CHECK_NEED2);
  set(0xED, 0xED, CHECK_ACCEPT, CHECK_ED);
  set(0xF0, 0xF0, CHECK_ACCEPT, CHECK_F0);
  set(0xF1, 0xF3, CHECK_ACCEPT, CHECK_NEED3);
  set(0xF4, 0xF4, CHECK_ACCEPT, CHECK_F4);
  set(0x80, 0xBF, CHECK_NEED1, CHECK_ACCEPT);
  set(0x80, 0xBF, CHECK_NEED2, CHECK_NEED1);
  set(0x80, 0xBF, CHECK_NEED3, CHECK_NEED2);
  set(0xA0, 0xBF, CHECK_E0, CHECK_NEED1);
  set(0x80, 0x9F, CHECK_ED, CHECK_NEED1);
  set(0x90, 0xBF, CHECK_F0, CHECK_NEED2);
  set(0x80, 0x8F, CHECK_F4, CHECK_NEED2);
  return rows;
}
constexpr std::array<uint64_t, 256> CHECK_ROWS = make_check_rows();

uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool ascii32(const unsigned char* p) {
  return ((load64(p) | load64(p + 8) | load64(p + 16) | load64(p + 24)) & 0x8080808080808080ull) == 0;
}

}  // namespace

Utf8Char utf8_decode(const char* s, size_t n) {
  if (n == 0) return {-1, 0};
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  if (u[0] < 0x80) return {u[0], 1};
  const Lead& l = LEADS[u[0]];
  if (l.need == 0 || n <= l.need || u[1] < l.lo || u[1] > l.hi) return {-1, 1};
  int32_t code = ((u[0] & (0x3F >> l.need)) << 6) | (u[1] & 0x3F);
  for (int k = 2; k <= l.need; ++k) {
    if ((u[k] & 0xC0) != 0x80) return {-1, 1};
    code = (code << 6) | (u[k] & 0x3F);
  }
  return {code, 1 + l.need};
}

Utf8Kind utf8_kind(int32_t code) {
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return Utf8Kind::invalid;
  return is_control(code) ? Utf8Kind::control : Utf8Kind::text;
}

int utf8_width(int32_t code) {
  if (is_printable_ascii(code)) return 1;
  if (utf8_kind(code) != Utf8Kind::text) return 1;
  return utf8proc_charwidth(code);
}

bool Utf8Breaks::starts(int32_t code) {
  int32_t p = prev;
  prev = code;
  // After a forced break the library starts over, as it may at any break.
  if (p == -2 || stands_alone(p) || stands_alone(code) || (is_printable_ascii(p) && is_printable_ascii(code))) {
    state = 0;
    return true;
  }
  return utf8proc_grapheme_break_stateful(p, code, &state);
}

Utf8Unit utf8_unit_general(const char* s, size_t n) {
  if (n == 0) return {0, 0, Utf8Kind::text};
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  Utf8Char first = utf8_decode(s, n);
  Utf8Kind kind = utf8_kind(first.code);
  if (kind != Utf8Kind::text) return {static_cast<uint32_t>(first.len), 1, kind};
  int width = utf8_width(first.code);
  // Nothing ASCII joins a character, unless that character is one that
  // joins the next (a prepended mark).
  size_t pos = first.len;
  if ((pos == n || u[pos] < 0x80) && utf8proc_get_property(first.code)->boundclass != UTF8PROC_BOUNDCLASS_PREPEND) {
    if (width == 0) return {static_cast<uint32_t>(pos), 1, Utf8Kind::zero_width};
    return {static_cast<uint32_t>(pos), static_cast<uint8_t>(width), Utf8Kind::text};
  }
  Utf8Breaks breaks;
  breaks.starts(first.code);
  bool emoji_style = false;
  int regionals = is_regional(first.code) ? 1 : 0;
  while (pos < n) {
    Utf8Char c = utf8_decode(s + pos, n - pos);
    if (breaks.starts(c.code)) break;
    emoji_style |= c.code == 0xFE0F;
    regionals += is_regional(c.code);
    pos += c.len;
  }
  if (width == 0) return {static_cast<uint32_t>(pos), 1, Utf8Kind::zero_width};
  if (width == 1 && (emoji_style || regionals == 2)) width = 2;
  return {static_cast<uint32_t>(pos), static_cast<uint8_t>(width), Utf8Kind::text};
}

size_t utf8_plain_run(const char* s, size_t n) {
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t x = load64(u + i), del = x ^ (0x7F * ONES);
    // Any byte with its high bit set, below 0x20, or 0x7F.
    if ((x & HIGH) || ((x - 0x20 * ONES) & ~x & HIGH) || ((del - ONES) & ~del & HIGH)) break;
  }
  while (i < n && is_printable_ascii(u[i])) ++i;
  if (i > 0 && i < n && u[i] >= 0x80) --i;
  return i;
}

size_t utf8_unit_start(const char* s, size_t pos) {
  if (pos == 0) return 0;
  // Back to a boundary that holds whatever precedes it...
  size_t from = char_start(s, pos);
  while (from > 0) {
    size_t before = char_start(s, from);
    if (certain_break(utf8_decode(s + before, from - before).code, utf8_decode(s + from, pos - from).code)) break;
    from = before;
  }
  // ...then forwards from there to the last boundary before pos.
  Utf8Breaks breaks;
  size_t last = from;
  for (size_t at = from; at < pos;) {
    Utf8Char c = utf8_decode(s + at, pos - at);
    if (breaks.starts(c.code)) last = at;
    at += c.len;
  }
  return last;
}

void utf8_check(Utf8Check& st, const char* p, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const unsigned char* end = s + n;
  // Only the low six bits of `state` count: the shift takes its count
  // modulo 64 anyway, so the bits above are masked once, not per byte.
  uint64_t state = st.state;
  while (s < end && (state & 63) != CHECK_ERROR) {
    if ((state & 63) == CHECK_ACCEPT && end - s >= 32 && ascii32(s)) {
      s += 32;
      continue;
    }
    const unsigned char* stop = end - s > 32 ? s + 32 : end;
    for (; s < stop; ++s) state = CHECK_ROWS[*s] >> (state & 63);
  }
  st.state = static_cast<uint8_t>(state & 63);
}

bool utf8_check_end(const Utf8Check& st) { return st.state == CHECK_ACCEPT; }

bool utf8_valid(const char* p, size_t n) {
  Utf8Check st;
  utf8_check(st, p, n);
  return utf8_check_end(st);
}
