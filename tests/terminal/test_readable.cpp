// SPDX-License-Identifier: MIT
// The 16-colour forms of the attributes against the palettes terminals
// start with: the contrast of foreground and background (relative
// luminance, as for web content) is at least 4.5:1 for every attribute the
// editor draws in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/term_screen.h"

namespace {

// Colours 0-15 as SGR numbers them (30-37 then 90-97), 0xRRGGBB.
struct Palette {
  const char* name;
  uint32_t rgb[16];
};

const Palette PALETTES[] = {
    {"xterm",
     {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5, 0x7F7F7F,
      0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}},
    // VTE's own, where the program using it sets none.
    {"VTE",
     {0x000000, 0xC00000, 0x00C000, 0xC0C000, 0x0000C0, 0xC000C0, 0x00C0C0, 0xC0C0C0, 0x3F3F3F,
      0xFF3F3F, 0x3FFF3F, 0xFFFF3F, 0x3F3FFF, 0xFF3FFF, 0x3FFFFF, 0xFFFFFF}},
    // Terminals that keep the PC's colours.
    {"VGA",
     {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA, 0x555555,
      0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF}},
};

// Every attribute the window, the search box and the syntax colours use.
const struct {
  const char* name;
  uint8_t attr;
} EDITOR_ATTRIBUTES[] = {
    {"text", ATTR_TEXT},
    {"block", ATTR_BLOCK},
    {"status row", ATTR_STATUS},
    {"status note", 0x4F},         // view/view.h
    {"search box", 0x70},          // commands/search.cpp
    {"hot letter", 0x7E},          //
    {"search field", 0x30},        //
    {"keyword", 0x8B},             // syntax/keywords.h
    {"type word", 0x8E},           //
    {"other word", 0x87},          //
    {"literal", 0x8A},             // syntax/colorize.h
    {"preprocessor line", 0x82},   //
    {"comment", 0x83},             //
    {"syntax keyword, comment", 0x8B},       // syntax/lexer.cpp
    {"syntax type word", 0x8E},              //
    {"syntax number, literal, preprocessor", 0x8A},  //
    {"syntax plain text", 0x8F},             //
    {"control", 0x0D},             // view/view.h: UTF-8 text's special cells
    {"control in block", 0x70},    //
};

double luminance(uint32_t rgb) {
  auto linear = [](uint32_t c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) +
         0.0722 * linear(rgb & 0xFF);
}

double contrast(uint32_t a, uint32_t b) {
  double la = luminance(a), lb = luminance(b);
  return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

// The palette indexes (0-15) the SGR sequence for attr names, read from the
// bytes the encoder makes: "ESC [ 0 ; fg ; bg m".
struct Pair {
  int fg = -1, bg = -1;
};

Pair named(uint8_t attr, TermColours form) {
  std::string out;
  term_sgr(attr, out, form);
  Pair p;
  const char* s = out.c_str();
  if (out.compare(0, 4, "\x1b[0;") != 0 || out.back() != 'm') return p;
  char* end = nullptr;
  long fg = std::strtol(s + 4, &end, 10);
  if (*end != ';') return p;
  long bg = std::strtol(end + 1, &end, 10);
  if (*end != 'm') return p;
  p.fg = fg >= 30 && fg <= 37 ? int(fg - 30) : fg >= 90 && fg <= 97 ? int(fg - 82) : -1;
  p.bg = bg >= 40 && bg <= 47 ? int(bg - 40) : bg >= 100 && bg <= 107 ? int(bg - 92) : -1;
  return p;
}

// The colours of one SGR colour parameter list in the 256-colour or 24-bit
// form ("38;5;n" / "48;2;r;g;b"), as 0xRRGGBB; -1 for a form not known.
int64_t xterm_256(long n) {
  if (n < 16) return PALETTES[0].rgb[n];
  if (n >= 232) {
    const uint32_t v = uint32_t(8 + 10 * (n - 232));
    return v << 16 | v << 8 | v;
  }
  n -= 16;
  auto level = [](long c) { return uint32_t(c == 0 ? 0 : 55 + 40 * c); };
  return level(n / 36) << 16 | level(n / 6 % 6) << 8 | level(n % 6);
}

struct Rgb {
  int64_t fg = -1, bg = -1;
};

Rgb sent_colours(uint8_t attr, TermColours form) {
  std::string out;
  term_sgr(attr, out, form);
  Rgb c;
  if (out.compare(0, 4, "\x1b[0;") != 0 || out.back() != 'm') return c;
  std::vector<long> params;
  for (const char* s = out.c_str() + 4; *s && *s != 'm';) {
    char* end = nullptr;
    params.push_back(std::strtol(s, &end, 10));
    s = *end == ';' ? end + 1 : end;
  }
  for (size_t i = 0; i + 2 < params.size();) {
    int64_t* to = params[i] == 38 ? &c.fg : params[i] == 48 ? &c.bg : nullptr;
    if (!to) return Rgb{};
    if (params[i + 1] == 5) {
      *to = xterm_256(params[i + 2]);
      i += 3;
    } else if (params[i + 1] == 2 && i + 4 < params.size()) {
      *to = params[i + 2] << 16 | params[i + 3] << 8 | params[i + 4];
      i += 5;
    } else {
      return Rgb{};
    }
  }
  return c;
}

double contrast_on(const Palette& pal, Pair p) { return contrast(pal.rgb[p.fg], pal.rgb[p.bg]); }

// The lowest contrast of the pair over every palette.
double worst(Pair p) {
  double w = 1e9;
  for (const Palette& pal : PALETTES) w = std::min(w, contrast_on(pal, p));
  return w;
}

constexpr double READABLE = 4.5;

TEST(Readable, EditorAttributesOnEveryPalette) {
  for (const auto& a : EDITOR_ATTRIBUTES) {
    Pair p = named(a.attr, TERM_COLOURS_16);
    ASSERT_TRUE(p.fg >= 0 && p.bg >= 0) << a.name;
    for (const Palette& pal : PALETTES)
      EXPECT_GE(contrast_on(pal, p), READABLE)
          << a.name << " (" << std::hex << int(a.attr) << ") on " << pal.name << ": colours "
          << std::dec << p.fg << " on " << p.bg;
  }
  // The hot letters stand apart from the labels around them.
  Pair hot = named(0x7E, TERM_COLOURS_16), label = named(0x70, TERM_COLOURS_16);
  EXPECT_EQ(hot.bg, label.bg);
  EXPECT_NE(hot.fg, label.fg);
  // The block from the text, and from the status row.
  Pair block = named(ATTR_BLOCK, TERM_COLOURS_16);
  EXPECT_NE(block.bg, named(ATTR_TEXT, TERM_COLOURS_16).bg);
  EXPECT_NE(block.bg, named(ATTR_STATUS, TERM_COLOURS_16).bg);
}

// In the 256-colour and 24-bit forms, where the colours are fixed, the
// attributes the window draws read at 4.5:1 or better: the text, the status
// row and its notes, the search box's labels and field, the syntax colours
// and UTF-8 text's special cells. (The block and the hot letters keep the
// PC's colours there, as designed.)
TEST(Readable, DrawnAttributesInTheFixedColourForms) {
  const uint8_t DRAWN[] = {ATTR_TEXT, ATTR_STATUS, 0x4F, 0x70, 0x30, 0x8B, 0x8E, 0x8A, 0x0D};
  for (TermColours form : {TERM_COLOURS_256, TERM_COLOURS_RGB}) {
    for (uint8_t a : DRAWN) {
      const Rgb c = sent_colours(a, form);
      ASSERT_TRUE(c.fg >= 0 && c.bg >= 0) << std::hex << int(a);
      EXPECT_GE(contrast(uint32_t(c.fg), uint32_t(c.bg)), READABLE)
          << std::hex << int(a) << (form == TERM_COLOURS_RGB ? " in 24-bit colour" : " in 256 colours");
    }
  }
}

// Every attribute keeps its colours where they read on every palette, and
// none reads worse than it did.
TEST(Readable, ReadableColoursKept) {
  for (int a = 0; a < 256; a++) {
    Pair as_is = named(uint8_t(a), TERM_COLOURS_16_VGA), drawn = named(uint8_t(a), TERM_COLOURS_16);
    ASSERT_TRUE(as_is.fg >= 0 && as_is.bg >= 0 && drawn.fg >= 0 && drawn.bg >= 0) << a;
    if (worst(as_is) >= READABLE) {
      EXPECT_EQ(drawn.fg, as_is.fg) << std::hex << a;
      EXPECT_EQ(drawn.bg, as_is.bg) << std::hex << a;
    }
    EXPECT_GE(worst(drawn), worst(as_is)) << std::hex << a;
  }
  // The Linux console's palette is the VGA one: the PC's colours there.
  std::string out;
  term_sgr(ATTR_TEXT, out, TERM_COLOURS_16_VGA);
  EXPECT_EQ(out, "\x1b[0;97;100m");
}

}  // namespace
