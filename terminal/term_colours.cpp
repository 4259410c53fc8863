// SPDX-License-Identifier: MIT
#include "terminal/term_colours.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool ends_with(const char* s, const char* tail) {
  size_t n = std::strlen(s), m = std::strlen(tail);
  return n >= m && std::strcmp(s + n - m, tail) == 0;
}

bool is_screen(const char* term) { return term && std::strncmp(term, "screen", 6) == 0; }

// The cast to int16_t restores the sign: bytes FF FF give -1, which the reader below treats as no
// value.
int le16(const unsigned char* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
long le32(const unsigned char* p) {
  // Each byte is widened to uint32_t before shifting, because a top byte of 0x80 or more shifted
  // by 24 would not fit a signed int.
  return long(int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                      uint32_t(p[3]) << 24));
}

constexpr int MAGIC_16BIT = 0432;   // numbers are 16 bits
constexpr int MAGIC_32BIT = 01036;  // numbers are 32 bits
constexpr int NUM_COLORS = 13;      // `colors` in the order of the numeric capabilities
constexpr int BOOL_BCE = 28;        // `bce` in the order of the boolean capabilities
constexpr size_t ENTRY_MAX = 1 << 16;

// The entry's file, or "" when none can be read.
std::string read_entry(const std::string& dir, const char* term) {
  char hex[3];
  // The uint8_t cast keeps a first byte above 0x7F at two hex digits. For "xterm" the two paths
  // are dir/x/xterm and dir/78/xterm.
  std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(term[0])));
  // Sorted by first letter, or by its code in hex (where file names ignore case).
  const std::string paths[] = {dir + "/" + term[0] + "/" + term, dir + "/" + hex + "/" + term};
  for (const std::string& p : paths) {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) continue;
    std::string data(ENTRY_MAX, '\0');
    size_t n = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    // An empty file yields an empty string, which the caller takes as no entry here and goes on to
    // its next directory.
    data.resize(n);
    return data;
  }
  return "";
}

}  // namespace

TermColours term_colours_for(const char* colorterm, const char* term, int terminfo_colours) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return TERM_COLOURS_RGB;
  if ((term && ends_with(term, "256color")) || terminfo_colours >= 256) return TERM_COLOURS_256;
  // The Linux console's palette is the VGA colours unless changed.
  if (term && std::strncmp(term, "linux", 5) == 0) return TERM_COLOURS_16_VGA;
  return TERM_COLOURS_16;
}

namespace {

// The header of a compiled entry: the sizes of its names and booleans and
// the count of its numbers. False when it is not one.
bool entry_header(const unsigned char* data, size_t size, int& magic, int& names, int& bools,
                  int& nums) {
  if (size < 12) return false;
  magic = le16(data), names = le16(data + 2), bools = le16(data + 4), nums = le16(data + 6);
  return (magic == MAGIC_16BIT || magic == MAGIC_32BIT) && names >= 0 && bools >= 0 && nums >= 0;
}

}  // namespace

int term_terminfo_colours_in(const unsigned char* data, size_t size) {
  int magic, names, bools, nums;
  if (!entry_header(data, size, magic, names, bools, nums) || nums <= NUM_COLORS) return -1;
  size_t at = 12 + size_t(names) + size_t(bools);
  at += at % 2;  // the numbers start on an even byte
  size_t width = magic == MAGIC_16BIT ? 2 : 4;
  at += width * NUM_COLORS;
  if (at + width > size) return -1;
  long v = width == 2 ? le16(data + at) : le32(data + at);
  return v < 0 ? -1 : v > 0x7FFFFFFF ? 0x7FFFFFFF : int(v);
}

int term_terminfo_bce_in(const unsigned char* data, size_t size) {
  int magic, names, bools, nums;
  if (!entry_header(data, size, magic, names, bools, nums)) return -1;
  if (bools <= BOOL_BCE) return 0;
  size_t at = 12 + size_t(names) + BOOL_BCE;
  if (at >= size) return -1;
  return data[at] == 1 ? 1 : 0;
}

namespace {

// The compiled terminfo entry named term, "" when there is none.
std::string terminfo_entry(const char* term) {
  // A name is one path component.
  if (!term || !*term || std::strchr(term, '/') || term[0] == '.' || std::strlen(term) > 255)
    return "";
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.push_back(t);
  if (const char* home = std::getenv("HOME"); home && *home) dirs.push_back(std::string(home) + "/.terminfo");
  const char* const system[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                "/usr/lib/terminfo"};
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    std::string all = list;
    size_t from = 0;
    for (;;) {
      size_t colon = all.find(':', from);
      std::string d = all.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
      if (d.empty())  // an empty entry stands for the system's directories
        for (const char* s : system) dirs.push_back(s);
      else
        dirs.push_back(d);
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  for (const char* s : system) dirs.push_back(s);
  for (const std::string& d : dirs) {
    std::string entry = read_entry(d, term);
    if (!entry.empty()) return entry;
  }
  return "";
}

const unsigned char* bytes_of(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

int term_terminfo_colours(const char* term) {
  std::string entry = terminfo_entry(term);
  return entry.empty() ? -1 : term_terminfo_colours_in(bytes_of(entry), entry.size());
}

int term_terminfo_bce(const char* term) {
  std::string entry = terminfo_entry(term);
  return entry.empty() ? -1 : term_terminfo_bce_in(bytes_of(entry), entry.size());
}

bool term_erases_in_colour_for(const char* term, int terminfo_bce, bool inside_tmux) {
  if (inside_tmux) return false;
  // GNU screen erases in its default colours unless told otherwise
  // (defbce on), and then it names itself by an entry with bce.
  return !is_screen(term) || terminfo_bce == 1;
}

bool term_erases_in_colour(const char* term, bool inside_tmux) {
  int bce = is_screen(term) && !inside_tmux ? term_terminfo_bce(term) : -1;
  return term_erases_in_colour_for(term, bce, inside_tmux);
}
