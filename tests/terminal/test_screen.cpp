// Screen encoder: what reaches the terminal for a frame of screen memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/term_glyphs.h"
#include "terminal/term_screen.h"

namespace {

// A terminal the size of the screen memory, for one encoder session.
struct Screen {
  int rows, width, height;
  std::vector<Cell> cells;
  TermShown shown;
  int cursor_col = 0, cursor_row = 0, cursor_insert = 1;
  explicit Screen(int rows_ = 25, int width_ = 80, int height_ = -1)
      : rows(rows_),
        width(width_),
        height(height_ < 0 ? rows_ : height_),
        cells(size_t(rows_) * SCREEN_STRIDE, make_cell(' ', ATTR_TEXT)) {}
  void put(int col, int row, uint8_t ch, uint8_t attr) {
    cells[size_t(row) * SCREEN_STRIDE + col] = make_cell(ch, attr);
  }
  std::string frame() {
    TermFrame f;
    f.cells = cells.data();
    f.rows = rows;
    f.width = width;
    f.height = height;
    f.cursor_col = cursor_col;
    f.cursor_row = cursor_row;
    f.cursor_insert = cursor_insert;
    std::string out;
    term_encode(f, shown, out);
    return out;
  }
};

// The output split into the escape sequences the encoder makes (each
// ESC [ params [SP] final) and the text between them.
struct Parsed {
  std::vector<std::string> sequences;
  std::string text;
  bool stray_control = false;  // a control byte outside a sequence
  int count(char final) const {
    int n = 0;
    for (const std::string& s : sequences) n += s.back() == final;
    return n;
  }
};

Parsed parse(const std::string& out) {
  Parsed p;
  for (size_t i = 0; i < out.size();) {
    unsigned char c = out[i];
    if (c == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() &&
             ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == '?' || out[j] == ' '))
        j++;
      if (j < out.size() &&
          ((out[j] >= 'A' && out[j] <= 'Z') || (out[j] >= 'a' && out[j] <= 'z'))) {
        p.sequences.push_back(out.substr(i, j + 1 - i));
        i = j + 1;
        continue;
      }
    }
    if (c < 0x20 || c == 0x7F) p.stray_control = true;
    p.text += char(c);
    i++;
  }
  return p;
}

std::string glyphs(const std::vector<uint8_t>& bytes) {
  std::string s;
  char g[4];
  for (uint8_t b : bytes) s.append(g, size_t(term_glyph_utf8(b, g)));
  return s;
}

TEST(ScreenEncoder, AllByteValuesBecomeGlyphsNeverControlBytes) {
  Screen s(4);
  std::vector<uint8_t> order;
  for (int b = 0; b < 256; b++) {
    s.put(b % 64, b / 64, uint8_t(b), uint8_t(b));  // every attribute too
    order.push_back(uint8_t(b));
  }
  // The rows' remaining cells stay blanks in ATTR_TEXT.
  Parsed p = parse(s.frame());
  EXPECT_FALSE(p.stray_control);
  std::string expected;
  for (int r = 0; r < 4; r++) {
    std::vector<uint8_t> row(order.begin() + r * 64, order.begin() + r * 64 + 64);
    expected += glyphs(row) + std::string(16, ' ');
  }
  EXPECT_EQ(p.text, expected);
  // Every sequence is one the encoder makes: SGR, cursor moves, clear, cursor modes.
  for (const std::string& q : p.sequences) {
    char f = q.back();
    EXPECT_TRUE(f == 'm' || f == 'H' || f == 'J' || f == 'q' || f == 'h' || f == 'l') << q;
  }
}

TEST(ScreenEncoder, GlyphTable) {
  EXPECT_EQ(TERM_CP437_UNICODE[0x00], 0x20);
  EXPECT_EQ(TERM_CP437_UNICODE[0x09], 0x25CB);
  EXPECT_EQ(TERM_CP437_UNICODE[0x1B], 0x2190);
  EXPECT_EQ(TERM_CP437_UNICODE[0x7F], 0x2302);
  EXPECT_EQ(TERM_CP437_UNICODE[0xC9], 0x2554);
  EXPECT_EQ(TERM_CP437_UNICODE[0xFF], 0x00A0);
  for (int b = 0; b < 256; b++) {
    uint16_t u = TERM_CP437_UNICODE[b];
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << b;  // no C0, DEL or C1 code
  }
}

TEST(ScreenEncoder, ColoursSwapBlueAndRed) {
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int v = 0; v < 16; v++) EXPECT_EQ(term_sgr_colour(v), fg[v]) << v;
  struct {
    uint8_t attr;
    const char* sgr;
  } rows[] = {{ATTR_TEXT, "\x1b[0;97;100m"},  {ATTR_BLOCK, "\x1b[0;97;47m"},
              {ATTR_STATUS, "\x1b[0;97;44m"}, {0x70, "\x1b[0;30;47m"},
              {0x7E, "\x1b[0;93;47m"},        {0x30, "\x1b[0;30;46m"},
              {0x00, "\x1b[0;30;40m"},        {0xC4, "\x1b[0;31;101m"}};
  for (auto& r : rows) {
    std::string out;
    term_sgr(r.attr, out);
    EXPECT_EQ(out, r.sgr) << int(r.attr);
  }
}

TEST(ScreenEncoder, UnchangedScreenSendsNothing) {
  Screen s;
  s.put(3, 4, 'x', ATTR_BLOCK);
  EXPECT_FALSE(s.frame().empty());
  EXPECT_EQ(s.frame(), "");
  EXPECT_EQ(s.frame(), "");
}

TEST(ScreenEncoder, OneChangedCellIsOneMoveOneSgrOneGlyph) {
  Screen s;
  s.cursor_col = 10, s.cursor_row = 5;
  s.frame();
  // The cursor stands right after the changed cell, as after typing.
  s.put(9, 5, 0xC9, ATTR_BLOCK);
  Parsed p = parse(s.frame());
  EXPECT_EQ(p.count('H'), 1);
  EXPECT_LE(p.count('m'), 1);
  EXPECT_EQ(p.text, glyphs({0xC9}));
  EXPECT_EQ(p.sequences.size(), 2u);

  // Same attribute as the cell before: no SGR at all; the cursor elsewhere
  // costs one more move after the glyph.
  s.put(0, 0, 'y', ATTR_BLOCK);
  std::string out = s.frame();
  EXPECT_EQ(out, "\x1b[1Hy\x1b[6;11H");
}

TEST(ScreenEncoder, RunsAreContiguousChangedCells) {
  Screen s;
  s.frame();
  for (int c = 10; c < 15; c++) s.put(c, 2, 'a', ATTR_TEXT);
  for (int c = 40; c < 42; c++) s.put(c, 2, 'b', ATTR_STATUS);
  s.put(0, 7, 'c', ATTR_TEXT);
  Parsed p = parse(s.frame());
  EXPECT_EQ(p.count('H'), 4);  // three runs and the cursor's return to 1;1
  EXPECT_EQ(p.count('m'), 2);  // ATTR_STATUS, then back to ATTR_TEXT
  EXPECT_EQ(p.text, "aaaaabbc");
}

TEST(ScreenEncoder, CellsOutsideTheTerminalAreNotSent) {
  Screen s(25, 40, 10);
  for (int r = 0; r < 25; r++)
    for (int c = 0; c < 80; c++) s.put(c, r, (c >= 40 || r >= 10) ? 'X' : '.', ATTR_TEXT);
  s.cursor_col = 50;  // outside: the cursor is hidden
  Parsed p = parse(s.frame());
  EXPECT_EQ(p.text, std::string(400, '.'));
  EXPECT_EQ(p.count('l'), 1);
  s.put(60, 3, 'Z', ATTR_TEXT);
  s.put(5, 20, 'Z', ATTR_TEXT);
  EXPECT_EQ(s.frame(), "");
  s.cursor_col = 5;
  EXPECT_EQ(s.frame(), "\x1b[1;6H\x1b[?25h");
}

TEST(ScreenEncoder, WindowSizeChangeRepaintsEverything) {
  Screen s;
  s.frame();
  s.shown.full = true;  // what the backend sets after SIGWINCH
  s.height = 30;
  Parsed p = parse(s.frame());
  EXPECT_EQ(p.sequences.front(), "\x1b[0m");
  EXPECT_EQ(p.count('J'), 1);
  EXPECT_EQ(p.text.size(), 25u * 80u);  // every cell of screen memory that fits
}

TEST(ScreenEncoder, CursorShapeOnlyOnChange) {
  Screen s;
  std::string first = s.frame();
  EXPECT_NE(first.find("\x1b[1 q"), std::string::npos);  // block: insert mode
  s.cursor_insert = 0;
  EXPECT_EQ(s.frame(), "\x1b[3 q");  // underline: overwrite mode
  EXPECT_EQ(s.frame(), "");

  Screen console;
  TermFrame f;
  f.cells = console.cells.data();
  f.rows = f.height = 25;
  f.width = 80;
  f.cursor_insert = 0;
  f.linux_console = true;
  std::string out;
  term_encode(f, console.shown, out);
  EXPECT_NE(out.find("\x1b[?2c"), std::string::npos);
  EXPECT_EQ(out.find(" q"), std::string::npos);
}

// Bytes sent for the frames the editor makes most: printed as figures.
TEST(ScreenEncoder, Figures) {
  // Every line different, as in a source file, so that a scroll changes most cells.
  Screen s;
  auto paint = [&](int first_line) {
    for (int r = 0; r < 24; r++) {
      char line[81];
      int n = r + first_line;
      int len = std::snprintf(line, sizeof line, "%*sstatic int value_%d = compute(%d, \"%c\");",
                              (n % 4) * 2, "", n, n * 7, 'a' + n % 26);
      for (int c = 0; c < 80; c++) s.put(c, r, uint8_t(c < len ? line[c] : ' '), ATTR_TEXT);
    }
    const char* status = "ZOrUvaz has started";
    for (int c = 0; c < 80; c++) s.put(c, 24, uint8_t(c < 19 ? status[c] : ' '), ATTR_STATUS);
  };
  paint(0);
  size_t full = s.frame().size();
  s.put(0, 0, 'X', ATTR_TEXT);
  s.cursor_col = 1;
  size_t one = s.frame().size();
  paint(1);
  s.cursor_col = 0;
  size_t scrolled = s.frame().size();
  std::printf("bytes for a first full 80x25 screen: %zu\n", full);
  std::printf("bytes for one changed character:     %zu\n", one);
  std::printf("bytes for a screen scrolled by one line: %zu\n", scrolled);
  RecordProperty("full_screen_bytes", int(full));
  RecordProperty("one_character_bytes", int(one));
  RecordProperty("scrolled_bytes", int(scrolled));
  EXPECT_LT(one, 16u);
  EXPECT_LT(scrolled, full);
}

}  // namespace
