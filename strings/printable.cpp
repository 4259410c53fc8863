// SPDX-License-Identifier: MIT
#include "strings/printable.h"

#include <cstddef>

namespace {

// The length of the well-formed UTF-8 sequence at s (2 to 4), or 0.
size_t utf8_sequence(const unsigned char* s) {
  const unsigned char c = s[0];
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  for (size_t i = 1; i < n; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  // C1 controls (U+0080-U+009F, which some terminals obey in UTF-8 too),
  // overlong forms, surrogates and code points past U+10FFFF.
  if (n == 2 && c == 0xC2 && s[1] < 0xA0) return 0;
  if (n == 3 && ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] > 0x9F))) return 0;
  if (n == 4 && ((c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] > 0x8F))) return 0;
  return n;
}

}  // namespace

std::string printable(const char* s) {
  std::string out;
  if (!s) return out;
  static const char HEX[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    const unsigned char c = *p;
    if (c == '\\') {
      out += "\\\\";
      p++;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      p++;
    } else if (size_t n = c >= 0x80 ? utf8_sequence(p) : 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      // A control byte, or a byte outside a UTF-8 sequence (0x9B is CSI to
      // a terminal that takes 8-bit controls).
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 15];
      p++;
    }
  }
  return out;
}
