// SPDX-License-Identifier: MIT
#include "tests/support/keys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace {

// Scan codes of the main keyboard, US layout: unshifted and shifted character.
struct ScanEntry {
  // Becomes the high byte of the KeyCode; the character typed is the low byte.
  uint8_t scan;
  char plain, shifted;
};
// Characters missing here, a tab for one, get a KeyCode with scan code 0 from char_key.
const ScanEntry SCAN_TABLE[] = {
    {0x29, '`', '~'},  {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},
    {0x06, '5', '%'},  {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},
    {0x0B, '0', ')'},  {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x2B, '\\', '|'}, {0x27, ';', ':'},  {0x28, '\'', '"'}, {0x33, ',', '<'},  {0x34, '.', '>'},
    {0x35, '/', '?'},  {0x39, ' ', ' '},  {0x1E, 'a', 'A'},  {0x30, 'b', 'B'},  {0x2E, 'c', 'C'},
    {0x20, 'd', 'D'},  {0x12, 'e', 'E'},  {0x21, 'f', 'F'},  {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x17, 'i', 'I'},  {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},  {0x32, 'm', 'M'},
    {0x31, 'n', 'N'},  {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x10, 'q', 'Q'},  {0x13, 'r', 'R'},
    {0x1F, 's', 'S'},  {0x14, 't', 'T'},  {0x16, 'u', 'U'},  {0x2F, 'v', 'V'},  {0x11, 'w', 'W'},
    {0x2D, 'x', 'X'},  {0x15, 'y', 'Y'},  {0x2C, 'z', 'Z'},
};

// Built on the first call and shared afterwards. Ctrl with a cursor key has an entry of its own
// because its scan code differs from that of the plain key.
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

// Both characters of an entry share its scan code, so 'a' gives 0x1E61 and 'A' gives 0x1E41. A
// line feed becomes the code of Enter.
KeyCode char_key(unsigned char c) {
  if (c == '\n') return 0x1C0D;
  for (const ScanEntry& e : SCAN_TABLE) {
    // c is converted to char to compare like with like, but stays unsigned in the result so that a
    // high byte cannot spill into the scan half.
    if (e.plain == char(c)) return KeyCode(e.scan << 8 | c);
    if (e.shifted == char(c)) return KeyCode(e.scan << 8 | c);
  }
  return KeyCode(c);  // no key of its own: character only
}

std::vector<ScriptedKey> typed_keys(const std::string& text) {
  std::vector<ScriptedKey> out;
  // The Shift flag stays false even for capitals, which differ only in the character byte.
  for (unsigned char c : text) out.push_back({char_key(c), false});
  return out;
}

// Splits at spaces and tries the forms in a fixed order: a named key, Ctrl with a letter, a raw
// code, a single character.
std::vector<ScriptedKey> parse_keys(const char* names) {
  std::vector<ScriptedKey> out;
  const char* p = names;
  while (*p) {
    while (*p == ' ') p++;
    if (!*p) break;
    const char* e = p;
    while (*e && *e != ' ') e++;
    std::string name(p, e);
    // Moved on before the name is judged, so an unknown name is reported and the rest are still
    // parsed.
    p = e;
    bool shift = false;
    // The length test keeps a bare "S-" from becoming an empty name.
    if (name.size() > 2 && name.compare(0, 2, "S-") == 0) {
      shift = true;
      name = name.substr(2);
      // Shift changes the code of this key, so it has its own table entry; other names keep their
      // code and differ only in the flag.
      if (name == "F7") name = "F7S";
    }
    auto it = named_keys().find(name);
    if (it != named_keys().end()) {
      out.push_back({it->second, shift});
    } else if (name.size() == 3 && name.compare(0, 2, "C-") == 0 && name[2] >= 'a' && name[2] <= 'z') {
      KeyCode k = char_key(uint8_t(name[2]));
      // Keeps the scan code and replaces the letter by its place in the alphabet: "C-c" starts as
      // 0x2E63 and becomes 0x2E03.
      out.push_back({KeyCode((k & 0xFF00) | (name[2] - 'a' + 1)), shift});
    } else if (name.size() == 6 && name.compare(0, 2, "0x") == 0) {
      // Six characters are "0x" and four digits, enough for both halves of a KeyCode.
      out.push_back({KeyCode(std::strtoul(name.c_str(), nullptr, 16)), shift});
    } else if (name.size() == 1) {
      out.push_back({char_key(uint8_t(name[0])), shift});
    } else {
      ADD_FAILURE() << "unknown key name: " << name;
    }
  }
  return out;
}

std::string hex_bytes(const std::string& bytes) {
  std::string out;
  char b[4];
  // Reading the bytes as unsigned keeps each at two digits, so b has room for the pair, the space
  // and the terminator.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  return out;
}
