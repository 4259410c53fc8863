// SPDX-License-Identifier: MIT
#include "tests/support/keys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace {

// The main keyboard's rows as printed on a US keyboard, unshifted and
// shifted, each with the scan code of its first key; the keys of a row have
// consecutive scan codes.
struct KeyboardRow {
  // The key at index i of either string has scan code first_scan + i, so plain and shifted must
  // match in order and length.
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};
const KeyboardRow KEY_ROWS[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// The key that types c (scan code 0: none), and whether Shift is held for it.
uint8_t scan_of(unsigned char c, bool* shifted) {
  // For ':' the third row matches at index 9 of shifted, giving 0x1E + 9 = 0x27 with Shift. A
  // space is the same in both strings and counts as unshifted.
  for (const KeyboardRow& row : KEY_ROWS) {
    for (int i = 0; row.plain[i]; i++) {
      if (uint8_t(row.plain[i]) == c || uint8_t(row.shifted[i]) == c) {
        *shifted = uint8_t(row.plain[i]) != c;
        return uint8_t(row.first_scan + i);
      }
    }
  }
  *shifted = false;
  return 0;
}

// Each value holds the scan code in its high byte. F7S is the entry parse_keys picks for a shifted
// F7.
const std::map<std::string, KeyCode>& named_keys() {
  static const std::map<std::string, KeyCode> m = {
      {"Up", 0x48E0},     {"Down", 0x50E0},    {"Left", 0x4BE0},   {"Right", 0x4DE0},
      {"Home", 0x47E0},   {"End", 0x4FE0},     {"PgUp", 0x49E0},   {"PgDn", 0x51E0},
      {"Ins", 0x52E0},    {"Del", 0x53E0},     {"C-Up", 0x8DE0},   {"C-Down", 0x91E0},
      {"C-Left", 0x73E0}, {"C-Right", 0x74E0}, {"C-Home", 0x77E0}, {"C-End", 0x75E0},
      {"C-PgUp", 0x84E0}, {"C-PgDn", 0x76E0},  {"C-Ins", 0x92E0},  {"C-Del", 0x93E0},
      {"F1", 0x3B00},     {"F2", 0x3C00},      {"F3", 0x3D00},     {"F4", 0x3E00},
      {"F5", 0x3F00},     {"F6", 0x4000},      {"F7", 0x4100},     {"F8", 0x4200},
      {"F9", 0x4300},     {"F10", 0x4400},     {"F7S", 0x5A00},    {"Enter", 0x1C0D},
      {"KPEnter", 0xE00D}, {"Esc", 0x011B},    {"A-Esc", 0x0100},  {"BS", 0x0E08},
      {"A-BS", 0x0E00},   {"C-BS", 0x0E7F},    {"Tab", 0x0F09},    {"Space", 0x3920},
      {"KP0", 0x5230},    {"KPIns", 0x5200},   {"C-KPIns", 0x9200}, {"C-KP+", 0x9000},
  };
  return m;
}

}  // namespace

KeyCode char_key(unsigned char c) {
  // LF is in no keyboard row, so it is mapped to the Enter key's code here; otherwise it would get
  // scan code 0.
  if (c == '\n') return 0x1C0D;
  bool shifted;
  // 'a' has scan code 0x1E and character 0x61, which gives 0x1E61.
  return KeyCode(scan_of(c, &shifted) << 8 | c);  // scan code 0: character only
}

bool char_shifted(unsigned char c) {
  bool shifted;
  scan_of(c, &shifted);
  return shifted;
}

std::vector<ScriptedKey> typed_keys(const std::string& text) {
  std::vector<ScriptedKey> out;
  // Each byte becomes a key of its own, so a three-byte UTF-8 character gives three keys, where
  // text_keys gives one.
  for (unsigned char c : text) out.push_back({char_key(c), false});
  return out;
}

// Reads s[0] before looking at n, so n must be at least 1. A stray, cut or malformed sequence
// counts as one byte, so a caller stepping by the result moves on. Only the bit patterns are
// checked: C0 80 gives 2.
int utf8_char_length(const char* s, size_t n) {
  uint8_t b = uint8_t(s[0]);
  int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (size_t(len) > n) return 1;
  for (int i = 1; i < len; i++)
    if ((uint8_t(s[i]) & 0xC0) != 0x80) return 1;
  return len;
}

std::vector<ScriptedKey> text_keys(const std::string& utf8) {
  std::vector<ScriptedKey> out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t b = uint8_t(utf8[i]);
    if (b < 0x80) {
      out.push_back({char_key(b), false});
      i++;
      continue;
    }
    int len = utf8_char_length(utf8.data() + i, utf8.size() - i);
    out.push_back({KEY_TEXT, false, false, utf8.substr(i, size_t(len))});
    i += size_t(len);
  }
  return out;
}

std::vector<ScriptedKey> parse_keys(const char* names) {
  std::vector<ScriptedKey> out;
  const char* p = names;
  while (*p) {
    while (*p == ' ') p++;
    // Trailing spaces end up here, with no name left to read.
    if (!*p) break;
    const char* e = p;
    while (*e && *e != ' ') e++;
    std::string name(p, e);
    p = e;
    bool shift = false;
    // The length test demands something after the prefix: "S-Up" becomes Up with shift set, while
    // a bare "S-" is reported as unknown.
    if (name.size() > 2 && name.compare(0, 2, "S-") == 0) {
      shift = true;
      name = name.substr(2);
      if (name == "F7") name = "F7S";
    }
    // Named keys are tried before the pattern forms below.
    auto it = named_keys().find(name);
    if (it != named_keys().end()) {
      out.push_back({it->second, shift});
    } else if (name.size() == 3 && name.compare(0, 2, "C-") == 0 && name[2] >= 'a' && name[2] <= 'z') {
      // Ctrl keeps the letter's scan code and replaces the character with its place in the
      // alphabet: "C-a" turns 0x1E61 into 0x1E01, and "C-z" gives 0x2C1A.
      KeyCode k = char_key(uint8_t(name[2]));
      out.push_back({KeyCode((k & 0xFF00) | (name[2] - 'a' + 1)), shift});
    } else if (name.size() == 6 && name.compare(0, 2, "0x") == 0) {
      out.push_back({KeyCode(std::strtoul(name.c_str(), nullptr, 16)), shift});
    } else if (name.size() == 1) {
      out.push_back({char_key(uint8_t(name[0])), shift});
    } else if (uint8_t(name[0]) >= 0x80 &&
               size_t(utf8_char_length(name.data(), name.size())) == name.size()) {
      // Accepted only when the whole name is a single character; two UTF-8 characters without a
      // space between them are an unknown name.
      out.push_back({KEY_TEXT, shift, false, name});
    } else {
      // The failure is recorded and the name dropped; the names after it are still parsed.
      ADD_FAILURE() << "unknown key name: " << name;
    }
  }
  return out;
}

std::string hex_bytes(const std::string& bytes) {
  std::string out;
  // Two digits, a space and the terminating zero fill the four bytes exactly. LF comes out as "0A
  // ", so non-empty output ends in a space.
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}
