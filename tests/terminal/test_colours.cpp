// SPDX-License-Identifier: MIT
// Choosing the colour form from COLORTERM, TERM and the terminfo entry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/term_colours.h"
#include "tests/support/files.h"

namespace {

// Null names stand for unset variables, which differ from empty ones, and a count of -1 means that
// terminfo gave none.
struct FormCase {
  const char* colorterm;
  const char* term;
  int terminfo_colours;
  TermColours want;
};

TEST(ColourForm, FromTheNames) {
  const FormCase cases[] = {
      {"truecolor", "xterm-256color", 256, TERM_COLOURS_RGB},
      {"24bit", "xterm", 8, TERM_COLOURS_RGB},
      {"truecolor", nullptr, -1, TERM_COLOURS_RGB},
      {"TrueColor", "xterm", 8, TERM_COLOURS_16},  // the names are exact
      {"yes", "xterm", 8, TERM_COLOURS_16},
      {"", "xterm-256color", -1, TERM_COLOURS_256},
      {nullptr, "tmux-256color", -1, TERM_COLOURS_256},
      {nullptr, "screen-256color-bce", 256, TERM_COLOURS_256},  // terminfo says so
      {nullptr, "xterm-direct", 16777216, TERM_COLOURS_256},
      {nullptr, "256color-ish", 8, TERM_COLOURS_16},
      {nullptr, "xterm", 8, TERM_COLOURS_16},
      {nullptr, "linux", 8, TERM_COLOURS_16_VGA},  // its palette is the VGA one
      {nullptr, "linux-16color", 16, TERM_COLOURS_16_VGA},
      {nullptr, "vt100", -1, TERM_COLOURS_16},
      {nullptr, nullptr, -1, TERM_COLOURS_16},
  };
  for (const FormCase& c : cases)
    EXPECT_EQ(term_colours_for(c.colorterm, c.term, c.terminfo_colours), c.want)
        << (c.colorterm ? c.colorterm : "(none)") << " " << (c.term ? c.term : "(none)") << " "
        << c.terminfo_colours;
}

// A compiled terminfo entry: the header, names, booleans (`bce`, index 28,
// as given, every other one set) and numbers (with `colors` at index 13
// when given), no strings.
std::string entry(bool wide, int numbers, int colours, int names_size = 6, int bools = 3,
                  int bce = 1) {
  std::string e;
  auto put16 = [&](int v) {
    e += char(v & 0xFF);
    e += char((v >> 8) & 0xFF);
  };
  put16(wide ? 01036 : 0432);
  put16(names_size);
  put16(bools);
  put16(numbers);
  put16(0);
  put16(0);
  e += std::string(size_t(names_size - 1), 'n') + '\0';
  for (int i = 0; i < bools; i++) e += char(i == 28 ? bce : 1);
  if (e.size() % 2) e += '\0';
  for (int i = 0; i < numbers; i++) {
    int v = i == 13 ? colours : 80;
    put16(v & 0xFFFF);
    if (wide) put16(v < 0 ? 0xFFFF : (v >> 16) & 0xFFFF);
  }
  return e;
}

int colours_in(const std::string& e) {
  return term_terminfo_colours_in(reinterpret_cast<const unsigned char*>(e.data()), e.size());
}

TEST(ColourForm, TerminfoEntries) {
  EXPECT_EQ(colours_in(entry(false, 15, 8)), 8);
  EXPECT_EQ(colours_in(entry(false, 15, 256)), 256);
  EXPECT_EQ(colours_in(entry(true, 15, 256)), 256);
  EXPECT_EQ(colours_in(entry(true, 15, 16777216)), 16777216);
  EXPECT_EQ(colours_in(entry(false, 15, 256, 5, 2)), 256);  // padding after an odd part
  EXPECT_EQ(colours_in(entry(false, 15, -1)), -1);          // absent
  EXPECT_EQ(colours_in(entry(false, 13, 0)), -1);           // too few numbers
  std::string cut = entry(false, 15, 256);
  // The whole entry has 52 bytes and the colour count sits at 48 and 49. Cutting three leaves 49
  // bytes, so only half of the count is there.
  EXPECT_EQ(colours_in(cut.substr(0, cut.size() - 3)), -1);
  // Ends inside the 12-byte header.
  EXPECT_EQ(colours_in(cut.substr(0, 8)), -1);
  std::string bad = cut;
  bad[0] = 'x';
  EXPECT_EQ(colours_in(bad), -1);
}

int bce_in(const std::string& e) {
  return term_terminfo_bce_in(reinterpret_cast<const unsigned char*>(e.data()), e.size());
}

TEST(EraseInColour, TerminfoFlag) {
  EXPECT_EQ(bce_in(entry(false, 15, 8, 6, 29, 1)), 1);
  EXPECT_EQ(bce_in(entry(true, 15, 256, 5, 43, 1)), 1);
  EXPECT_EQ(bce_in(entry(false, 15, 8, 6, 43, 0)), 0);
  EXPECT_EQ(bce_in(entry(false, 15, 8, 6, 43, -2)), 0);  // cancelled
  EXPECT_EQ(bce_in(entry(false, 15, 8, 6, 28)), 0);      // too few booleans to have it
  std::string cut = entry(false, 0, 8, 6, 43);
  EXPECT_EQ(bce_in(cut.substr(0, 12 + 6 + 28)), -1);
  std::string bad = cut;
  bad[1] = 'x';
  EXPECT_EQ(bce_in(bad), -1);
}

// Only GNU screen without bce, and tmux, lose the colour of erased cells.
TEST(EraseInColour, FromTheNames) {
  const struct {
    const char* term;
    int bce;
    bool tmux;
    bool want;
  } cases[] = {
      {"screen", 0, false, false},
      {"screen-256color", 0, false, false},
      {"screen.xterm-256color", 0, false, false},
      {"screen", -1, false, false},  // no entry: as screen is by default
      {"screen-bce", 1, false, true},
      {"screen-256color-bce", 1, false, true},
      {"screen-bce", 1, true, false},
      {"xterm-256color", 1, true, false},
      {"xterm", 1, false, true},
      {"tmux-256color", 0, false, true},  // only tmux itself is judged by TMUX
      {"rxvt", 0, false, true},           // entries without bce elsewhere: trusted to erase
      {"linux", -1, false, true},
      {nullptr, -1, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(term_erases_in_colour_for(c.term, c.bce, c.tmux), c.want)
        << (c.term ? c.term : "(none)") << " bce " << c.bce << " tmux " << c.tmux;
}

TEST(ColourForm, TerminfoIsLookedUpWhereTheLibraryLooks) {
  TempDir dir("vellomar-terminfo");
  std::string first = dir.file("first"), second = dir.file("second"), home = dir.file("home");
  for (const std::string& d : {first, first + "/f", second, second + "/66", home,
                               home + "/.terminfo", home + "/.terminfo/h"})
    mkdir(d.c_str(), 0755);
  write_file(first + "/f/fancy", entry(false, 15, 256));
  write_file(second + "/66/fancy", entry(false, 15, 88));     // shadowed by the first
  write_file(second + "/66/fancyhex", entry(true, 15, 256));  // by its letter's code
  write_file(home + "/.terminfo/h/hometerm", entry(false, 15, 256));
  EnvGuard no_terminfo("TERMINFO", nullptr);
  EnvGuard dirs("TERMINFO_DIRS", (first + ":" + second).c_str());
  EnvGuard home_dir("HOME", home.c_str());
  EXPECT_EQ(term_terminfo_colours("fancy"), 256);
  EXPECT_EQ(term_terminfo_colours("fancyhex"), 256);
  EXPECT_EQ(term_terminfo_colours("hometerm"), 256);
  EXPECT_EQ(term_terminfo_colours("nosuchterminal"), -1);
  {
    EnvGuard terminfo("TERMINFO", second.c_str());  // before all the others
    EXPECT_EQ(term_terminfo_colours("fancy"), 88);
  }
  // A name is never a path.
  write_file(first + "/f/x", entry(false, 15, 256));
  EXPECT_EQ(term_terminfo_colours("f/x"), -1);
  EXPECT_EQ(term_terminfo_colours("../first/f/fancy"), -1);
  EXPECT_EQ(term_terminfo_colours(""), -1);
  EXPECT_EQ(term_terminfo_colours(nullptr), -1);
  // The bce flag from the same entries, and screen judged by it.
  write_file(first + "/f/fancy", entry(false, 15, 8, 6, 43, 1));
  mkdir((second + "/73").c_str(), 0755);
  write_file(second + "/73/screen-x", entry(false, 15, 8, 6, 43, 0));
  write_file(second + "/73/screen-y", entry(false, 15, 8, 6, 43, 1));
  EXPECT_EQ(term_terminfo_bce("fancy"), 1);
  EXPECT_EQ(term_terminfo_bce("screen-x"), 0);
  EXPECT_EQ(term_terminfo_bce("nosuchterminal"), -1);
  EXPECT_EQ(term_terminfo_bce("../first/f/fancy"), -1);
  EXPECT_FALSE(term_erases_in_colour("screen-x", false));
  EXPECT_TRUE(term_erases_in_colour("screen-y", false));
  EXPECT_FALSE(term_erases_in_colour("screen-y", true));
  EXPECT_FALSE(term_erases_in_colour("screen-nosuch", false));
  EXPECT_TRUE(term_erases_in_colour("nosuchterminal", false));
}

}  // namespace
