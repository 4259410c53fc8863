// SPDX-License-Identifier: MIT
// Screen encoder: what reaches the terminal for a frame of screen memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/clusters.h"
#include "terminal/term_glyphs.h"
#include "terminal/term_screen.h"

namespace {

// A terminal the size of the screen memory, for one encoder session.
struct Screen {
  int rows, width, height;
  std::vector<Cell> cells;
  TermShown shown;
  int cursor_col = 0, cursor_row = 0, cursor_insert = 1;
  bool erase_in_colour = true;
  TermColours colours = TERM_COLOURS_16;
  explicit Screen(int rows_ = 25, int width_ = 80, int height_ = -1)
      : rows(rows_),
        width(width_),
        height(height_ < 0 ? rows_ : height_),
        cells(size_t(rows_) * SCREEN_STRIDE, make_cell(' ', ATTR_TEXT)) {}
  void put(int col, int row, uint8_t ch, uint8_t attr) {
    cells[size_t(row) * SCREEN_STRIDE + col] = make_cell(ch, attr);
  }
  // Every frame is also encoded from a second shown state with the rows
  // written since the last frame marked, as the terminal backend marks
  // them (here: the rows that differ, and a few others): the marks must
  // change no byte.
  TermShown marked_shown;
  std::vector<Cell> last;
  int frames = 0;
  std::string frame() {
    TermFrame f;
    f.cells = cells.data();
    f.rows = rows;
    f.width = width;
    f.height = height;
    f.cursor_col = cursor_col;
    f.cursor_row = cursor_row;
    f.cursor_insert = cursor_insert;
    f.erase_in_colour = erase_in_colour;
    f.colours = colours;
    std::vector<uint8_t> touched(size_t(rows), 1);
    if (last.size() == cells.size())
      for (int r = 0; r < rows; r++)
        touched[size_t(r)] = (r + frames) % 7 == 0 ||
                             !std::equal(cells.begin() + r * SCREEN_STRIDE, cells.begin() + (r + 1) * SCREEN_STRIDE,
                                         last.begin() + r * SCREEN_STRIDE);
    if (shown.full) marked_shown.full = true;
    std::string out, marked;
    term_encode(f, shown, out);
    f.touched = touched.data();
    term_encode(f, marked_shown, marked);
    EXPECT_EQ(marked, out) << "frame " << frames << " with the written rows marked";
    last = cells;
    frames++;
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
          ((out[j] >= 'A' && out[j] <= 'Z') || (out[j] >= 'a' && out[j] <= 'z') || out[j] == '@')) {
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

std::string hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, c >= 0x20 && c < 0x7F ? "%c" : "<%02X>", c);
    out += b;
  }
  return out;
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
  // The rows' remaining cells stay blanks in ATTR_TEXT: the clear draws those.
  Parsed p = parse(s.frame());
  EXPECT_FALSE(p.stray_control);
  std::string expected;
  for (int r = 0; r < 4; r++) {
    std::vector<uint8_t> row(order.begin() + r * 64, order.begin() + r * 64 + 64);
    expected += glyphs(row);
  }
  EXPECT_EQ(p.text, expected);
  // Every sequence is one the encoder makes: SGR, cursor moves, clear, erases,
  // cursor modes.
  for (const std::string& q : p.sequences) {
    char f = q.back();
    EXPECT_TRUE(f == 'm' || f == 'H' || f == 'C' || f == 'J' || f == 'K' || f == 'X' || f == '@' ||
                f == 'P' || f == 'q' || f == 'h' || f == 'l')
        << q;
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
    term_sgr(r.attr, out, TERM_COLOURS_16_VGA);
    EXPECT_EQ(out, r.sgr) << int(r.attr);
  }
}

TEST(ScreenEncoder, ColourForms) {
  // The nearest fixed colours: the cube for the saturated ones, the grey
  // ramp for the greys, never the themed 0-15.
  const int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int v = 0; v < 16; v++) EXPECT_EQ(term_256_colour(v), nearest[v]) << v;
  struct {
    uint8_t attr;
    TermColours form;
    const char* sgr;
  } rows[] = {
      {ATTR_TEXT, TERM_COLOURS_16_VGA, "\x1b[0;97;100m"},
      {ATTR_TEXT, TERM_COLOURS_16, "\x1b[0;97;40m"},
      {ATTR_BLOCK, TERM_COLOURS_16, "\x1b[0;30;47m"},
      {0x7E, TERM_COLOURS_16, "\x1b[0;34;47m"},
      {ATTR_STATUS, TERM_COLOURS_16, "\x1b[0;97;44m"},
      {ATTR_TEXT, TERM_COLOURS_256, "\x1b[0;38;5;231;48;5;240m"},
      {ATTR_TEXT, TERM_COLOURS_RGB, "\x1b[0;38;2;255;255;255;48;2;85;85;85m"},
      {ATTR_BLOCK, TERM_COLOURS_256, "\x1b[0;38;5;231;48;5;248m"},
      {ATTR_BLOCK, TERM_COLOURS_RGB, "\x1b[0;38;2;255;255;255;48;2;170;170;170m"},
      {ATTR_STATUS, TERM_COLOURS_256, "\x1b[0;38;5;231;48;5;19m"},
      {ATTR_STATUS, TERM_COLOURS_RGB, "\x1b[0;38;2;255;255;255;48;2;0;0;170m"},
      {0x7E, TERM_COLOURS_RGB, "\x1b[0;38;2;255;255;85;48;2;170;170;170m"},
      {0x06, TERM_COLOURS_RGB, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
  };
  for (auto& r : rows) {
    std::string out;
    term_sgr(r.attr, out, r.form);
    EXPECT_EQ(out, r.sgr) << int(r.attr) << " form " << r.form;
  }
  // A change names only the colour that changed, in every form.
  const char* const changes[] = {
      "\x1b[93mc\x1b[34;47md",
      "\x1b[38;5;227mc\x1b[48;5;248md",
      "\x1b[38;2;255;255;85mc\x1b[48;2;170;170;170md",
      "\x1b[93mc\x1b[47md",
  };
  for (int form = 0; form < 4; form++) {
    Screen s;
    s.colours = TermColours(form);
    s.frame();
    s.put(6, 3, 'c', 0x8E);
    s.put(7, 3, 'd', 0x7E);
    s.cursor_col = 8, s.cursor_row = 3;
    std::string out = s.frame();
    EXPECT_EQ(out, "\x1b[4;7H" + std::string(changes[form])) << form;
    s.put(8, 3, 'e', 0x7E);  // the same colours: no SGR
    s.cursor_col = 9;
    EXPECT_EQ(s.frame(), "e") << form;
  }
  // Two attributes drawn alike in the 16 colours: no SGR between them.
  Screen s;
  s.frame();
  s.put(6, 3, 'c', 0x70);
  s.put(7, 3, 'd', ATTR_BLOCK);
  s.cursor_col = 8, s.cursor_row = 3;
  EXPECT_EQ(s.frame(), "\x1b[4;7H\x1b[30;47mcd");
}

TEST(ScreenEncoder, ClipboardSequence) {
  auto seq = [](const std::string& text) {
    std::string out = "kept";
    bool sent = term_clipboard_sequence(text.data(), text.size(), out);
    return sent ? out.substr(4) : "not sent: " + out;
  };
  // Plain ASCII, with the three paddings of base64.
  EXPECT_EQ(seq("abc"), "\x1b]52;c;YWJj\x1b\\");
  EXPECT_EQ(seq("ab"), "\x1b]52;c;YWI=\x1b\\");
  EXPECT_EQ(seq("a"), "\x1b]52;c;YQ==\x1b\\");
  // LF and TAB stay; other bytes become the glyphs the screen shows:
  // 0x1B is U+2190 (E2 86 90), 0x82 U+00E9 (C3 A9), 0xC9 U+2554 (E2 95 94).
  EXPECT_EQ(seq("a\tb\nc"), "\x1b]52;c;YQliCmM=\x1b\\");  // base64 of "a\tb\nc"
  EXPECT_EQ(seq("\x1b\x82\xC9"), "\x1b]52;c;4oaQw6nilZQ=\x1b\\");
  EXPECT_EQ(seq(""), "not sent: kept");
  // UTF-8 text keeps its characters; control and invalid bytes become
  // glyphs: é 😀 ESC 0xFF (U+00A0) and a cut character (E4 B8: U+03A3 and
  // U+2555).
  std::string out8;
  const std::string text8 = "\xC3\xA9\xF0\x9F\x98\x80\x1b\xFF\xE4\xB8";
  ASSERT_TRUE(term_clipboard_sequence(text8.data(), text8.size(), out8, true));
  EXPECT_EQ(out8, "\x1b]52;c;w6nwn5iA4oaQwqDOo+KVlQ==\x1b\\");
  // Up to the limit it goes; one byte more and nothing is sent.
  const size_t fixed = 9;  // ESC ] 52 ; c ; and ESC backslash
  size_t most = (TERM_CLIPBOARD_MAX - fixed) / 4 * 3;
  std::string big(most, 'x');
  std::string out;
  ASSERT_TRUE(term_clipboard_sequence(big.data(), big.size(), out));
  EXPECT_LE(out.size(), TERM_CLIPBOARD_MAX);
  EXPECT_EQ(out.size(), fixed + most / 3 * 4);
  big += 'x';
  out.clear();
  EXPECT_FALSE(term_clipboard_sequence(big.data(), big.size(), out));
  EXPECT_EQ(out, "");
  // Glyphs count at their UTF-8 length: a third as many box characters fit.
  std::string boxes(most / 3 + 1, '\xC4');
  EXPECT_FALSE(term_clipboard_sequence(boxes.data(), boxes.size(), out));
  boxes.pop_back();
  EXPECT_TRUE(term_clipboard_sequence(boxes.data(), boxes.size(), out));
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
  EXPECT_EQ(p.count('H') + p.count('C'), 4);  // three runs and the cursor's return to 1;1
  EXPECT_EQ(p.count('m'), 2);                 // ATTR_STATUS, then back to ATTR_TEXT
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
  for (int r = 0; r < 25; r++)
    for (int c = 0; c < 80; c++) s.put(c, r, uint8_t('a' + (r + c) % 26), ATTR_TEXT);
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

// A terminal that understands exactly the sequences the encoder sends, as
// xterm does them (erasing in the current colours, a pending wrap after the
// last column, a region that homes the cursor), and fails on anything else.
// Without back-colour erase (bce false) it erases in its default colours,
// as GNU screen does.
//
// It knows the widths of the characters the tests send (test_width): a wide
// character takes its cell and the next (the tail), combining marks, U+FE0F,
// skin tones and whatever follows a joiner join the character before the
// cursor, and a second regional indicator joins the first. Writing or
// erasing either half of a wide character breaks the other half: that cell
// then shows a glyph no screen memory asks for, until it is drawn again.
struct Emulator {
  struct Glyph {
    uint32_t cp;
    int fg, bg;  // SGR numbers, -1 the terminal's default
    int part = 0;  // 0 a cell of its own, 1 a wide character's head, 2 its tail
    std::u32string more = {};  // the code points joined to cp
    bool operator==(const Glyph& o) const {
      return cp == o.cp && fg == o.fg && bg == o.bg && part == o.part && more == o.more;
    }
  };
  static Glyph broken() { return Glyph{'!', -2, -2}; }
  static bool regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
  // 0: joins the character before it; 2: wide; 1 otherwise.
  static int test_width(uint32_t cp) {
    if ((cp >= 0x0300 && cp <= 0x036F) || cp == 0x200D || cp == 0xFE0F ||
        (cp >= 0x1F3FB && cp <= 0x1F3FF))
      return 0;
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
        (cp >= 0x1F900 && cp <= 0x1F9FF) || regional(cp) || (cp >= 0x20000 && cp <= 0x3FFFD))
      return 2;
    return 1;
  }
  // Colours as the emulator keeps them: an SGR number (30-37 ...), a
  // 256-colour index, or 24-bit RGB, each in a range of its own.
  static int colour_256(int i) { return 1000 + i; }
  static int colour_rgb(int r, int g, int b) { return 0x1000000 | r << 16 | g << 8 | b; }
  // What VGA colour v should have become in the form.
  static int expected(int v, bool background, TermColours form) {
    if (form == TERM_COLOURS_256) return colour_256(term_256_colour(v));
    if (form == TERM_COLOURS_RGB)
      return colour_rgb(TERM_VGA_RGB[v][0], TERM_VGA_RGB[v][1], TERM_VGA_RGB[v][2]);
    return term_sgr_colour(v) + (background ? 10 : 0);
  }
  int width, height;
  std::vector<Glyph> grid;
  int col = 0, row = 0;
  bool wrap_pending = false;
  int fg = 7, bg = 2;  // whatever the shell left
  int top = 0, bottom;
  bool after_joiner = false;  // the last character printed was U+200D
  // A terminal with an older width table: emoji take one cell.
  bool narrow_emoji = false;
  bool visible = true;
  bool bce = true;
  std::string error;  // the first thing it did not understand

  Emulator(int w, int h)
      : width(w), height(h), grid(size_t(w * h), Glyph{'#', 33, 41}), bottom(h - 1) {}
  Glyph& at(int c, int r) { return grid[size_t(r * width + c)]; }
  Glyph blank() const { return bce ? Glyph{' ', fg, bg} : Glyph{' ', -1, -1}; }
  void fail(const std::string& why) {
    if (error.empty()) error = why;
  }
  void copy_row(int to, int from) {
    for (int c = 0; c < width; c++) at(c, to) = at(c, from);
  }
  void blank_row(int r) {
    for (int c = 0; c < width; c++) at(c, r) = blank();
  }
  void feed(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
      unsigned char b = out[i];
      if (b == 0x1B) {
        if (i + 1 >= out.size() || out[i + 1] != '[') return fail("ESC without [");
        size_t j = i + 2;
        std::string params;
        while (j < out.size() && (std::isdigit((unsigned char)out[j]) || out[j] == ';' ||
                                  out[j] == '?' || out[j] == ' '))
          params += out[j++];
        if (j >= out.size()) return fail("unfinished sequence");
        control(params, out[j]);
        i = j + 1;
        continue;
      }
      uint32_t cp;
      int n;
      if (b < 0x80)
        cp = b, n = 1;
      else if ((b & 0xE0) == 0xC0)
        cp = b & 0x1F, n = 2;
      else if ((b & 0xF0) == 0xE0)
        cp = b & 0x0F, n = 3;
      else if ((b & 0xF8) == 0xF0)
        cp = b & 0x07, n = 4;
      else
        return fail("bad UTF-8 lead byte");
      if (i + size_t(n) > out.size()) return fail("cut UTF-8");
      for (int k = 1; k < n; k++) {
        if ((out[i + k] & 0xC0) != 0x80) return fail("bad UTF-8 continuation");
        cp = (cp << 6) | (out[i + k] & 0x3F);
      }
      if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return fail("control character");
      print(cp);
      i += size_t(n);
    }
  }
  // Cell c of the cursor's row is about to change: a wide character it is
  // half of loses its other half.
  void unhalf(int c) {
    if (c < 0 || c >= width) return;
    Glyph& g = at(c, row);
    if (g.part == 1 && c + 1 < width) at(c + 1, row) = broken();
    if (g.part == 2 && c > 0) at(c - 1, row) = broken();
    if (g.part != 0) g = broken();
  }
  void print(uint32_t cp) {
    int w = narrow_emoji && cp >= 0x1F300 && cp <= 0x1F64F ? 1 : test_width(cp);
    bool join = w == 0 || after_joiner;
    after_joiner = cp == 0x200D;
    if (!join && regional(cp)) {
      // The second of a pair of regional indicators: one flag.
      int t = wrap_pending ? col : col - 1;
      if (t >= 0 && at(t, row).part == 2) t--;
      if (t >= 0 && regional(at(t, row).cp) && at(t, row).more.empty() && at(t, row).part == 1)
        join = true;
    }
    if (join) {
      int t = wrap_pending ? col : col - 1;
      if (t >= 0 && at(t, row).part == 2) t--;
      if (t < 0) return fail("a joining character with nothing before it");
      at(t, row).more += char32_t(cp);
      return;
    }
    if (wrap_pending) {
      wrap_pending = false;
      col = 0;
      if (row == bottom)
        scroll_up(top, 1);
      else if (row < height - 1)
        row++;
    }
    if (w == 2) {
      if (col == width - 1) return fail("a wide character in the last column");
      unhalf(col);
      unhalf(col + 1);
      at(col, row) = Glyph{cp, fg, bg, 1};
      at(col + 1, row) = Glyph{0, fg, bg, 2};
      col++;
    } else {
      unhalf(col);
      at(col, row) = Glyph{cp, fg, bg};
    }
    if (col == width - 1)
      wrap_pending = true;
    else
      col++;
  }
  bool row_holds_wide(int r) {
    for (int c = 0; c < width; c++)
      if (at(c, r).part != 0) return true;
    return false;
  }
  void scroll_up(int from, int n) {  // rows from..bottom move up n
    for (int r = from; r <= bottom; r++) {
      if (r + n <= bottom)
        copy_row(r, r + n);
      else
        blank_row(r);
    }
  }
  static std::vector<int> numbers(const std::string& p) {
    std::vector<int> v;
    std::string cur;
    for (char c : p + ";") {
      if (c == ';') {
        v.push_back(cur.empty() ? -1 : std::atoi(cur.c_str()));
        cur.clear();
      } else {
        cur += c;
      }
    }
    return v;
  }
  void control(const std::string& p, char final) {
    std::vector<int> n = numbers(p);
    auto arg = [&](size_t k, int def) { return k < n.size() && n[k] > 0 ? n[k] : def; };
    after_joiner = false;
    bool plain = p.find_first_of("? ") == std::string::npos;
    if (final == 'H' && plain) {
      row = std::min(arg(0, 1), height) - 1;
      col = std::min(arg(1, 1), width) - 1;
      wrap_pending = false;
    } else if (final == 'm' && plain) {
      for (size_t k = 0; k < n.size(); k++) {
        int v = n[k];
        if (v <= 0) {
          fg = bg = -1;
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
          fg = v;
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
          bg = v;
        } else if ((v == 38 || v == 48) && k + 2 < n.size() && n[k + 1] == 5 &&
                   n[k + 2] >= 0 && n[k + 2] <= 255) {
          (v == 38 ? fg : bg) = colour_256(n[k + 2]);
          k += 2;
        } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
          int r = n[k + 2], g = n[k + 3], b = n[k + 4];
          if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return fail("bad RGB");
          (v == 38 ? fg : bg) = colour_rgb(r, g, b);
          k += 4;
        } else {
          fail("SGR " + std::to_string(v));
        }
      }
    } else if ((final == '@' || final == 'P') && plain) {
      if (row_holds_wide(row)) return fail("a shift in a row holding wide characters");
      int k = std::min(arg(0, 1), width - col);
      std::vector<Glyph> line(grid.begin() + row * width, grid.begin() + (row + 1) * width);
      for (int c = col; c < width; c++) {
        if (final == '@')
          at(c, row) = c - col < k ? blank() : line[size_t(c - k)];
        else
          at(c, row) = c + k < width ? line[size_t(c + k)] : blank();
      }
      wrap_pending = false;
    } else if (final == 'C' && plain) {
      col = std::min(col + arg(0, 1), width - 1);
      wrap_pending = false;
    } else if (final == 'X' && plain) {
      int end = std::min(width, col + arg(0, 1));
      unhalf(col);
      unhalf(end - 1);
      for (int c = col; c < end; c++) at(c, row) = blank();
    } else if (final == 'K' && p.empty()) {
      unhalf(col);
      for (int c = col; c < width; c++) at(c, row) = blank();
      wrap_pending = false;
    } else if (final == 'J' && p == "2") {
      for (Glyph& g : grid) g = blank();
    } else if (final == 'r' && plain) {
      int t = arg(0, 1), b = arg(1, height);
      if (p.empty()) t = 1, b = height;
      if (!(t < b && b <= height)) return fail("bad region " + p);
      top = t - 1, bottom = b - 1;
      row = col = 0;
      wrap_pending = false;
    } else if ((final == 'L' || final == 'M') && plain) {
      int k = arg(0, 1);
      if (row < top || row > bottom) return fail("IL/DL outside the region");
      if (final == 'M') {
        scroll_up(row, k);
      } else {
        for (int r = bottom; r >= row; r--) {
          if (r - k >= row)
            copy_row(r, r - k);
          else
            blank_row(r);
        }
      }
      col = 0;
      wrap_pending = false;
    } else if ((final == 'h' || final == 'l') && p == "?25") {
      visible = final == 'h';
    } else if (final == 'q' && (p == "1 " || p == "3 ")) {
    } else if (final == 'c' && (p == "?6" || p == "?2")) {
    } else {
      fail("unknown sequence " + p + final);
    }
  }
};

std::u32string code_points(std::string_view b) {
  std::u32string out;
  for (size_t i = 0; i < b.size();) {
    uint8_t x = uint8_t(b[i]);
    int n = x < 0x80 ? 1 : x < 0xE0 ? 2 : x < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? x : x & (0x7F >> n);
    for (int k = 1; k < n; k++) cp = cp << 6 | (uint8_t(b[i + size_t(k)]) & 0x3F);
    out += char32_t(cp);
    i += size_t(n);
  }
  return out;
}

// What the terminal should show for cell c of screen row r (in a window w
// columns wide), colours aside: the glyph, the character, the cluster or
// the tail; a control character as U+FFFD; a blank for a wide character in
// the last column or without its tail, a tail without its head and an
// unknown cluster.
Emulator::Glyph shown_glyph(const Cell* row, int c, int w) {
  Cell x = row[c];
  uint32_t v = cell_value(x);
  auto control = [](uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); };
  auto head_ok = [&](int h) {
    uint32_t k = cell_kind(row[h]);
    return (k == CELL_UNICODE_WIDE || (k == CELL_CLUSTER_WIDE && !cluster_bytes(cell_value(row[h])).empty())) &&
           h + 1 < w && cell_kind(row[h + 1]) == CELL_WIDE_TAIL;
  };
  Emulator::Glyph blank{' ', 0, 0};
  switch (cell_kind(x)) {
    case CELL_CP437:
      return {TERM_CP437_UNICODE[cell_char(x)], 0, 0};
    case CELL_UNICODE:
      return {control(v) ? 0xFFFD : v, 0, 0};
    case CELL_UNICODE_WIDE:
      if (!head_ok(c)) return blank;
      return control(v) ? Emulator::Glyph{0xFFFD, 0, 0} : Emulator::Glyph{v, 0, 0, 1};
    case CELL_CLUSTER:
    case CELL_CLUSTER_WIDE: {
      std::u32string cps = code_points(cluster_bytes(v));
      if (cps.empty() || (cell_kind(x) == CELL_CLUSTER_WIDE && !head_ok(c))) return blank;
      return {cps[0], 0, 0, cell_kind(x) == CELL_CLUSTER_WIDE ? 1 : 0, cps.substr(1)};
    }
    case CELL_WIDE_TAIL:
      if (c == 0 || !head_ok(c - 1) ||
          (cell_kind(row[c - 1]) == CELL_UNICODE_WIDE && control(cell_value(row[c - 1]))))
        return blank;
      return {0, 0, 0, 2};
    default:
      return blank;
  }
}

// Screen memory, the encoder and an emulated terminal, frame by frame.
struct Session {
  Screen s;
  Emulator term;
  Session(int rows, int width, int height) : s(rows, width, height), term(width, height) {}
  // Sends a frame; returns what was wrong with the terminal afterwards, or "".
  std::string frame(std::string* bytes = nullptr) {
    std::string out = s.frame();
    if (bytes) *bytes = out;
    term.feed(out);
    if (!term.error.empty()) return term.error;
    for (int r = 0; r < term.height; r++)
      for (int c = 0; c < term.width; c++) {
        Emulator::Glyph want{' ', -1, -1};  // never drawn: as the clear left it
        if (r < s.rows && c < SCREEN_STRIDE) {
          const Cell* row = &s.cells[size_t(r) * SCREEN_STRIDE];
          Cell x = row[c];
          want = shown_glyph(row, c, std::min(s.width, SCREEN_STRIDE));
          if (want.part == 2) x = row[c - 1];  // a tail is drawn in its head's colours
          uint8_t a = s.colours == TERM_COLOURS_16 ? term_16_attr(cell_attr(x)) : cell_attr(x);
          want.fg = Emulator::expected(a & 0x0F, false, s.colours);
          want.bg = Emulator::expected(a >> 4, true, s.colours);
        }
        Emulator::Glyph got = term.at(c, r);
        if (!(got == want)) {
          char buf[128];
          std::snprintf(buf, sizeof buf, "cell %d,%d: U+%04X %d/%d, want U+%04X %d/%d", c, r,
                        unsigned(got.cp), got.fg, got.bg, unsigned(want.cp), want.fg, want.bg);
          return buf;
        }
      }
    bool inside = s.cursor_col >= 0 && s.cursor_row >= 0 && s.cursor_col < std::min(s.width, MAX_COLUMNS) &&
                  s.cursor_row < std::min(s.height, s.rows);
    if (term.visible != inside) return "cursor visibility";
    if (inside && (term.col != s.cursor_col || term.row != s.cursor_row || term.wrap_pending))
      return "cursor position";
    return "";
  }
};

// The columns the random screens fill: the window's, and at least the PC
// screen's 80 (a narrower terminal does not show them all).
int filled_columns(const Screen& s) { return std::max(80, std::min(s.width, MAX_COLUMNS)); }

// A line of source text: indentation, words, now and then any byte at all
// and a coloured run, blank to the end in ATTR_TEXT.
void random_line(Screen& s, int row, std::mt19937& rng) {
  const int w = filled_columns(s);
  int len = int(rng() % unsigned(w + 1));
  if (rng() % 6 == 0) len = 0;
  int indent = int(rng() % 9);
  for (int c = 0; c < w; c++) {
    uint8_t ch = ' ', attr = ATTR_TEXT;
    if (c >= indent && c < len) {
      unsigned pick = rng() % 40;
      ch = pick < 5 ? ' ' : pick == 5 ? uint8_t(rng() % 256) : uint8_t('a' + rng() % 26);
      if (pick == 6) ch = 0;
      if (c % 17 == 3) attr = 0x8E;
    }
    s.put(c, row, ch, attr);
  }
}

// A line as in a source file, different for every n.
void source_line(Screen& s, int row, int n) {
  static const char* const names[] = {"count", "buffer", "left", "offset", "total", "x", "width"};
  static const char* const calls[] = {"compute", "strlen", "parse_all", "grow", "min"};
  char line[81];
  int len =
      std::snprintf(line, sizeof line, "%*s%s %s_%d = %s(%d, '%c');", (n % 4) * 2, "",
                    n % 3 ? "int" : "size_t", names[n % 7], n, calls[n % 5], n * 7, 'a' + n % 26);
  for (int c = 0; c < 80; c++) s.put(c, row, uint8_t(c < len ? line[c] : ' '), ATTR_TEXT);
}

void move_rows(Screen& s, int top, int bottom, int k, bool up, std::mt19937& rng,
               void (*fill)(Screen&, int, std::mt19937&) = random_line) {
  auto row = [&](int r) { return s.cells.begin() + r * SCREEN_STRIDE; };
  const int w = filled_columns(s);
  if (up) {
    for (int r = top; r + k <= bottom; r++) std::copy(row(r + k), row(r + k) + w, row(r));
    for (int r = std::max(top, bottom - k + 1); r <= bottom; r++) fill(s, r, rng);
  } else {
    for (int r = bottom; r - k >= top; r--) std::copy(row(r - k), row(r - k) + w, row(r));
    for (int r = top; r < std::min(bottom + 1, top + k); r++) fill(s, r, rng);
  }
}

void status_line(Screen& s, std::mt19937& rng) {
  char text[81];
  int n = std::snprintf(text, sizeof text, "Line %u  Col %u  file.c", unsigned(rng() % 9999),
                        unsigned(rng() % 80));
  for (int c = 0; c < filled_columns(s); c++)
    s.put(c, s.rows - 1, uint8_t(c < n ? text[c] : ' '), ATTR_STATUS);
}

TEST(ScreenEncoder, EmulatedTerminalMatchesScreenMemoryEveryFrame) {
  struct Geometry {
    int rows, width, height;
  } geometries[] = {{25, 80, 25},  {25, 40, 10},  {25, 100, 30},
                    {25, 80, 20},  {12, 60, 12},  {30, 400, 30},
                    {25, 132, 25}, {25, MAX_COLUMNS + 8, 25}};
  for (const Geometry& geo : geometries) {
    for (unsigned seed = 1; seed <= 12; seed++) {
      std::mt19937 rng(seed * 7919 + unsigned(geo.width));
      Session x(geo.rows, geo.width, geo.height);
      Screen& s = x.s;
      s.erase_in_colour = seed % 4 != 0;  // as inside tmux, or under screen
      x.term.bce = s.erase_in_colour;     // screen: erased cells lose their colour
      // Every colour form, with and without erasing.
      s.colours = TermColours((seed + seed / 4) % 4);
      int text_rows = s.rows - 1;
      for (int r = 0; r < text_rows; r++) random_line(s, r, rng);
      status_line(s, rng);
      std::vector<Cell> under;  // what the search box covers while it is up
      bool box = false;
      std::string what = "first frame";
      for (int frame = 0; frame < 150; frame++) {
        std::string bytes;
        std::string wrong = x.frame(&bytes);
        ASSERT_EQ(wrong, "") << "geometry " << geo.width << "x" << geo.height << " seed " << seed
                             << " colours " << s.colours << " frame " << frame << " after " << what;
        if (!s.erase_in_colour) {
          // Every blank is sent: no erase, and a clear only in the default colours.
          ASSERT_EQ(bytes.find("\x1b[K"), std::string::npos) << what;
          ASSERT_EQ(parse(bytes).count('X'), 0) << what;
          size_t j = bytes.find("\x1b[2J");
          ASSERT_TRUE(j == std::string::npos || bytes.compare(0, j, "\x1b[0m") == 0) << what;
        }
        unsigned op = rng() % 13;
        int a = int(rng() % unsigned(text_rows)), b = int(rng() % unsigned(text_rows));
        if (a > b) std::swap(a, b);
        if (box && op < 10) op = 10;  // the box closes before the text moves under it
        switch (op) {
          case 0:
          case 1: {  // scroll the text area by k: PgDn, PgUp, Down at the bottom
            int k = 1 + int(rng() % unsigned(text_rows));
            move_rows(s, 0, text_rows - 1, k, op == 0, rng);
            what = "scroll by " + std::to_string(k);
            break;
          }
          case 2:
          case 3:  // a line inserted or deleted in the middle
            move_rows(s, a, text_rows - 1, 1, op == 3, rng);
            what = op == 2 ? "insert line" : "delete line";
            break;
          case 4:  // any band moving by any amount
            if (a < b) move_rows(s, a, b, 1 + int(rng() % unsigned(b - a + 1)), rng() % 2, rng);
            what = "band move";
            break;
          case 5: {  // typing (or a paste): the rest of the row shifts right
            const int w = filled_columns(s);
            int c = int(rng() % unsigned(w - 3)), m = 1 + int(rng() % 3);
            Cell* row = &s.cells[size_t(a) * SCREEN_STRIDE];
            std::copy_backward(row + c, row + w - m, row + w);
            for (int i = 0; i < m; i++)
              row[c + i] = make_cell(uint8_t('a' + rng() % 26), ATTR_TEXT);
            s.cursor_col = c + m, s.cursor_row = a;
            what = "typing";
            break;
          }
          case 6: {  // Backspace or Del: the rest of the row shifts left
            const int w = filled_columns(s);
            int c = int(rng() % unsigned(w - 3)), m = 1 + int(rng() % 3);
            Cell* row = &s.cells[size_t(a) * SCREEN_STRIDE];
            std::copy(row + c + m, row + w, row + c);
            for (int i = w - m; i < w; i++) row[i] = make_cell(' ', ATTR_TEXT);
            s.cursor_col = c, s.cursor_row = a;
            what = "deleting";
            break;
          }
          case 7: {  // a block marked or unmarked
            uint8_t attr = rng() % 2 ? ATTR_BLOCK : ATTR_TEXT;
            for (int r = a; r <= b; r++)
              for (int c = 0; c < filled_columns(s); c++)
                s.cells[size_t(r) * SCREEN_STRIDE + c] =
                    make_cell(cell_char(s.cells[size_t(r) * SCREEN_STRIDE + c]), attr);
            what = "block";
            break;
          }
          case 8:
            status_line(s, rng);
            s.cursor_col = int(rng() % unsigned(filled_columns(s) + 10)) - 5, s.cursor_row = int(rng() % unsigned(s.rows + 2));
            s.cursor_insert = int(rng() % 2);
            what = "status and cursor";
            break;
          case 9: {  // the search box appears
            under = s.cells;
            int top = std::min(a, text_rows - 3);
            for (int r = top; r < top + 3; r++)
              for (int c = 10; c < 70; c++) {
                uint8_t ch = r == top + 1 ? (c == 10 || c == 69 ? 0xBA : ' ')
                                          : (c == 10 || c == 69 ? 0xC9 : 0xCD);
                s.put(c, r, ch, 0x70);
              }
            const char* prompt = "Find:";
            for (int c = 0; prompt[c]; c++) s.put(12 + c, top + 1, uint8_t(prompt[c]), 0x70);
            box = true;
            what = "search box";
            break;
          }
          case 10:  // the search box goes away
            if (box) s.cells = under;
            box = false;
            what = "box closed";
            break;
          case 11:  // a full repaint
            s.shown.full = true;
            what = "full repaint";
            break;
          case 12: {  // the window changes size: the terminal's contents are anyone's guess
            const int sizes[][2] = {{80, 25}, {40, 10},  {100, 30},
                                    {80, 20}, {81, 24},  {400, 25},
                                    {MAX_COLUMNS + 8, 25}};
            const int* z = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
            s.width = z[0], s.height = z[1];
            bool visible = x.term.visible;  // a resize keeps the cursor's mode
            x.term = Emulator(z[0], z[1]);
            x.term.visible = visible;
            x.term.bce = s.erase_in_colour;
            s.shown.full = true;
            what = "resize";
            break;
          }
        }
      }
    }
  }
}

// The moves the editor makes most, each checked on the emulated terminal
// and for the way it goes out.
TEST(ScreenEncoder, MovedTextIsScrolledNotResent) {
  struct Case {
    const char* name;
    int top, bottom, k;
    bool up;
    const char* uses;   // a sequence the frame must hold
    size_t most_bytes;  // at most this many bytes
  } cases[] = {
      // Each new row costs about 45 bytes; the moved rows cost nothing.
      {"Down at the bottom", 0, 23, 1, true, "\x1b[1;24r\x1b[1H\x1b[M\x1b[r", 90},
      {"PgDn by most of a page", 0, 23, 20, true, "\x1b[20M", 20 * 50 + 40},
      {"Enter in the middle", 10, 23, 1, false, "\x1b[11;24r\x1b[11H\x1b[L\x1b[r", 90},
      {"Ctrl+Y in the middle", 10, 23, 1, true, "\x1b[11;24r\x1b[11H\x1b[M\x1b[r", 90},
      {"text moved down by 5", 0, 23, 5, false, "\x1b[5L", 5 * 50 + 40},
  };
  for (const Case& c : cases) {
    Session x(25, 80, 25);
    std::mt19937 rng(5);
    for (int r = 0; r < 24; r++) source_line(x.s, r, r);
    status_line(x.s, rng);
    ASSERT_EQ(x.frame(), "") << c.name;
    move_rows(x.s, c.top, c.bottom, c.k, c.up, rng);
    int fresh = c.up ? c.bottom - c.k + 1 : c.top;
    for (int r = fresh; r < fresh + c.k; r++) source_line(x.s, r, 100 + r);
    std::string bytes;
    ASSERT_EQ(x.frame(&bytes), "") << c.name;
    EXPECT_NE(bytes.find(c.uses), std::string::npos) << c.name << "\n" << bytes.substr(0, 60);
    EXPECT_LE(bytes.size(), c.most_bytes) << c.name;
    // The status row is never inside the region.
    EXPECT_EQ(bytes.find(";25r"), std::string::npos) << c.name;
    EXPECT_EQ(parse(bytes).stray_control, false) << c.name;
  }
}

// Blank row ends are erased, short gaps are resent, a colour change names
// only what changed.
TEST(ScreenEncoder, ShortFormsForGapsBlankEndsAndColours) {
  Session x(25, 80, 25);
  x.s.colours = TERM_COLOURS_16_VGA;
  for (int c = 0; c < 60; c++) x.s.put(c, 3, 'x', ATTR_TEXT);
  ASSERT_EQ(x.frame(), "");
  // The row's end blank: one erase, no blanks sent.
  for (int c = 20; c < 60; c++) x.s.put(c, 3, ' ', ATTR_TEXT);
  std::string out;
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out, "\x1b[4;21H\x1b[K\x1b[1H");
  // Two changes two cells apart: resending the gap is cheaper than a move.
  x.s.put(2, 3, 'a', ATTR_TEXT);
  x.s.put(5, 3, 'b', ATTR_TEXT);
  x.s.cursor_col = 6, x.s.cursor_row = 3;
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out, "\x1b[4;3Haxxb");
  // Foreground only, then background only.
  x.s.put(6, 3, 'c', 0x8E);
  x.s.put(7, 3, 'd', 0x7E);
  x.s.cursor_col = 8;
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out, "\x1b[93mc\x1b[47md");
  // A long blank run inside the row is erased, and the cursor steps over it.
  for (int c = 10; c < 40; c++) x.s.put(c, 3, ' ', ATTR_TEXT);
  x.s.put(45, 3, 'z', ATTR_TEXT);
  x.s.cursor_col = 46;
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out, "\x1b[2C\x1b[97;100m\x1b[35X\x1b[35Cz");
  // Typing moves the rest of the row right: one insert, one glyph; a
  // deletion moves it back.
  for (int c = 0; c < 40; c++) x.s.put(c, 5, uint8_t('a' + c % 26), ATTR_TEXT);
  x.s.cursor_col = 11, x.s.cursor_row = 5;
  ASSERT_EQ(x.frame(), "");
  Cell* row5 = &x.s.cells[5 * SCREEN_STRIDE];
  std::copy_backward(row5 + 10, row5 + 79, row5 + 80);
  row5[10] = make_cell('#', ATTR_TEXT);
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_NE(out.find("\x1b[@#"), std::string::npos) << out;
  EXPECT_LT(out.size(), 16u) << out;
  std::copy(row5 + 11, row5 + 80, row5 + 10);
  row5[79] = make_cell(' ', ATTR_TEXT);
  x.s.cursor_col = 10;
  ASSERT_EQ(x.frame(&out), "");
  // The cell shifted in at the row's end is sent again: what the terminal
  // put there is not counted on.
  EXPECT_EQ(out, "\x1b[6;11H\x1b[P\x1b[69C \x1b[6;11H");
  // A terminal wider than the screen: the cells beyond were never ours, so
  // nothing erases to the edge.
  Session wide(25, MAX_COLUMNS + 20, 25);
  for (int c = 0; c < 60; c++) wide.s.put(c, 3, 'x', ATTR_TEXT);
  ASSERT_EQ(wide.frame(), "");
  for (int c = 20; c < 60; c++) wide.s.put(c, 3, ' ', ATTR_TEXT);
  ASSERT_EQ(wide.frame(&out), "");
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
}

// A terminal that erases in its own default colours (GNU screen without
// bce): every coloured blank is sent as a space, empty rows, row ends and
// the blanks a shift would bring in included.
TEST(ScreenEncoder, WithoutBackColourEraseBlanksAreSent) {
  Session x(25, 80, 25);
  x.s.colours = TERM_COLOURS_16_VGA;
  x.s.erase_in_colour = false;
  x.term.bce = false;
  for (int c = 0; c < 60; c++) x.s.put(c, 3, 'x', ATTR_TEXT);
  for (int c = 0; c < 80; c++) x.s.put(c, 24, ' ', ATTR_STATUS);
  std::string out;
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out.compare(0, 8, "\x1b[0m\x1b[2J"), 0) << out;
  // The empty first row, in the text's colours, and the status row's blanks.
  EXPECT_EQ(out.substr(8, 15 + 80), "\x1b[1H\x1b[0;97;100m" + std::string(80, ' '));
  EXPECT_NE(out.find("\x1b[44m" + std::string(80, ' ')), std::string::npos);
  Parsed first = parse(out);
  EXPECT_EQ(first.count('K') + first.count('X') + first.count('@') + first.count('P'), 0);
  // A row's end turned blank goes as blanks.
  for (int c = 20; c < 60; c++) x.s.put(c, 3, ' ', ATTR_TEXT);
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out, "\x1b[4;21H\x1b[100m" + std::string(40, ' ') + "\x1b[1H");
  // Typing in a row: the rest is resent, not shifted.
  x.s.cursor_col = 5, x.s.cursor_row = 3;
  ASSERT_EQ(x.frame(), "");
  Cell* row = &x.s.cells[3 * SCREEN_STRIDE];
  std::copy_backward(row + 2, row + 79, row + 80);
  row[2] = make_cell('#', ATTR_TEXT);
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out.find("\x1b[@"), std::string::npos) << out;
  // Scrolling still moves rows; the rows it exposes are sent whole.
  for (int r = 0; r < 24; r++)
    for (int c = 0; c < 80; c++) x.s.put(c, r, uint8_t(c < 30 ? 'a' + r : ' '), ATTR_TEXT);
  ASSERT_EQ(x.frame(), "");
  std::copy(x.s.cells.begin() + SCREEN_STRIDE, x.s.cells.begin() + 24 * SCREEN_STRIDE,
            x.s.cells.begin());
  for (int c = 0; c < 80; c++) x.s.put(c, 23, ' ', ATTR_TEXT);
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(parse(out).count('M'), 1) << out;
  EXPECT_NE(out.find(std::string(80, ' ')), std::string::npos) << out;
}

// Cells of the Unicode kinds, for the tests below.
Cell uni(uint32_t cp, uint8_t attr = ATTR_TEXT) { return make_kind_cell(CELL_UNICODE, cp, attr); }
Cell wide(uint32_t cp, uint8_t attr = ATTR_TEXT) {
  return make_kind_cell(CELL_UNICODE_WIDE, cp, attr);
}
Cell tail(uint8_t attr = ATTR_TEXT) { return make_kind_cell(CELL_WIDE_TAIL, 0, attr); }
Cell cluster(const char* utf8, bool is_wide, uint8_t attr = ATTR_TEXT) {
  uint32_t id = cluster_id(utf8, int(std::strlen(utf8)));
  return make_kind_cell(is_wide ? CELL_CLUSTER_WIDE : CELL_CLUSTER, id, attr);
}
// Writes cells from column col of row r.
void put_cells(Screen& s, int col, int r, const std::vector<Cell>& cells) {
  std::copy(cells.begin(), cells.end(), s.cells.begin() + r * SCREEN_STRIDE + col);
}

// A row of every kind: what goes out, and what the terminal then shows.
TEST(ScreenEncoderUnicode, MixedRowGoesOutAsItsCharacters) {
  Session x(25, 80, 25);
  x.s.colours = TERM_COLOURS_16_VGA;
  ASSERT_EQ(x.frame(), "");
  // "a", é, 中 (wide), 😀 (wide), e + U+0301, 👨‍👩 (a wide cluster), 🇩🇪, b, the
  // CP437 glyph of 0x82 (é too, by another way).
  put_cells(x.s, 0, 2,
            {make_cell('a', ATTR_TEXT), uni(0xE9), wide(0x4E2D), tail(), wide(0x1F600), tail(),
             cluster("e\xCC\x81", false),
             cluster("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", true), tail(),
             cluster("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", true), tail(), make_cell('b', ATTR_TEXT),
             make_cell(0x82, ATTR_TEXT)});
  x.s.cursor_col = 14, x.s.cursor_row = 2;
  std::string out;
  ASSERT_EQ(x.frame(&out), "");
  // After an emoji or a cluster, whose widths terminals disagree on, the
  // next cell goes after a move of its own.
  EXPECT_EQ(out,
            "\x1b[3Ha\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x1b[3;7He\xCC\x81\x1b[3;8H"
            "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\x1b[3;10H\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
            "\x1b[3;12Hb\xC3\xA9\x1b[C")
      << hex(out);
  // The cursor after a wide character: the encoder's idea of it is right,
  // so the next change needs no move.
  x.s.put(14, 2, 'c', ATTR_TEXT);
  x.s.cursor_col = 15;
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out, "c");
  // An unchanged screen sends nothing.
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(out, "");
}

// Frame after frame on one row: each change leaves no half of a wide
// character behind on the emulated terminal, which breaks the other half of
// any wide character a write or an erase cuts.
TEST(ScreenEncoderUnicode, WideCharactersNeverLeftHalfShown) {
  struct Step {
    const char* name;
    int col;
    std::vector<Cell> cells;
    const char* must;      // the frame holds these bytes ("" nothing asked)
    const char* must_not;  // and never these
  };
  const Cell a = make_cell('a', ATTR_TEXT), b = make_cell('b', ATTR_TEXT),
             sp = make_cell(' ', ATTR_TEXT);
  const Step steps[] = {
      {"a wide character", 10, {wide(0x4E2D), tail()}, "\xE4\xB8\xAD", ""},
      {"replaced by two narrow ones", 10, {a, b}, "ab", ""},
      {"and back", 10, {wide(0x4E2D), tail()}, "\xE4\xB8\xAD", ""},
      {"its tail overwritten: the head goes again", 10, {uni(0xE9), a}, "\xC3\xA9" "a", ""},
      {"wide again", 10, {wide(0x4E2D), tail()}, "", ""},
      {"a wide character over the tail of the other", 11, {wide(0x6587), tail()},
       "\xE6\x96\x87", ""},
      {"its head overwritten", 11, {b}, "b", ""},
      {"only the tail's colour changes", 20, {wide(0x4E2D), tail()}, "", ""},
      {"", 21, {tail(ATTR_BLOCK)}, "\xE4\xB8\xAD", ""},
      {"the head's colour changes", 20, {wide(0x4E2D, ATTR_BLOCK)}, "\xE4\xB8\xAD", ""},
      {"another wide character in its place", 20, {wide(0x1F600), tail()}, "\xF0\x9F\x98\x80", ""},
      {"erased by a long blank run", 15, std::vector<Cell>(30, sp), "\x1b[", "\xF0\x9F\x98\x80"},
      {"a wide character at the row's blank end", 40, {wide(0x4E2D), tail()}, "", ""},
      {"the row's end erased from its tail", 41, std::vector<Cell>(39, sp), "", ""},
      {"a wide character in the last column is a blank", 79, {wide(0x4E2D)}, "", "\xE4\xB8\xAD"},
      {"a tail without its head is a blank", 50, {a, tail(), a}, "", ""},
      {"a wide cell without its tail is a blank", 52, {wide(0x4E2D), a}, "", "\xE4\xB8\xAD"},
      {"a control character goes as U+FFFD", 55, {uni(0x1B), uni(0x85), uni(0x7F)},
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\x1b\x1b"},
      {"a wide control character: U+FFFD and a blank", 60, {wide(0x9B), tail()},
       "\xEF\xBF\xBD", "\xC2\x9B"},
      {"an unknown cluster is a blank", 62, {make_kind_cell(CELL_CLUSTER, CLUSTER_IDS - 1, ATTR_TEXT), a},
       "", ""},
  };
  Session x(3, 80, 3);
  x.s.colours = TERM_COLOURS_16_VGA;
  for (int c = 0; c < 80; c++) x.s.put(c, 1, uint8_t('0' + c % 10), ATTR_TEXT);
  ASSERT_EQ(x.frame(), "");
  for (const Step& st : steps) {
    put_cells(x.s, st.col, 1, st.cells);
    std::string out;
    ASSERT_EQ(x.frame(&out), "") << st.name << "\n" << hex(out);
    if (*st.must) {
      EXPECT_NE(out.find(st.must), std::string::npos) << st.name << "\n" << hex(out);
    }
    if (*st.must_not) {
      EXPECT_EQ(out.find(st.must_not), std::string::npos) << st.name;
    }
    EXPECT_FALSE(parse(out).stray_control) << st.name;
  }
  // A cluster holding a control character goes as U+FFFD too.
  Screen s(3, 80, 3);
  put_cells(s, 0, 0, {cluster("e\x1b[2J", false), cluster("\xE4\xB8\xAD\xC2\x85", true), tail()});
  std::string out = s.frame();
  EXPECT_EQ(out.find("[2J"), out.rfind("[2J")) << hex(out);  // the clear's own only
  EXPECT_EQ(out.find("\xC2\x85"), std::string::npos) << hex(out);
  EXPECT_NE(out.find("\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << hex(out);
}

// A terminal that draws an emoji in one cell instead of two: only the
// emoji's own two cells are wrong, the text after it stands where it belongs.
TEST(ScreenEncoderUnicode, ATerminalThatDisagreesOnAWidthMisplacesOnlyThatCell) {
  Session x(3, 40, 3);
  x.term.narrow_emoji = true;
  x.s.colours = TERM_COLOURS_16_VGA;
  ASSERT_EQ(x.frame(), "");
  put_cells(x.s, 0, 1, {make_cell('a', ATTR_TEXT), wide(0x1F600), tail()});
  for (int c = 3; c < 30; c++) x.s.put(c, 1, uint8_t('a' + c % 26), ATTR_TEXT);
  std::string out;
  x.frame(&out);
  ASSERT_EQ(x.term.error, "");
  for (int c = 0; c < 40; c++) {
    if (c == 1 || c == 2) continue;  // the emoji's cells
    const Cell* row = &x.s.cells[SCREEN_STRIDE];
    EXPECT_EQ(x.term.at(c, 1).cp, shown_glyph(row, c, 40).cp) << c << "\n" << hex(out);
  }
}

// A band holding wide characters scrolls as rows, whole; typing in a row
// holding one resends the row's rest instead of shifting it.
TEST(ScreenEncoderUnicode, ScrollsBandsAndNeverShiftsWideRows) {
  Session x(25, 80, 25);
  std::mt19937 rng(3);
  auto line = [&](int r, int n) {
    source_line(x.s, r, n);
    put_cells(x.s, 40, r, {wide(0x4E00 + uint32_t(n)), tail(), uni(0xE9), cluster("a\xCC\x88", false)});
  };
  for (int r = 0; r < 24; r++) line(r, r);
  status_line(x.s, rng);
  ASSERT_EQ(x.frame(), "");
  // Down at the bottom: the band moves up by one.
  std::copy(x.s.cells.begin() + SCREEN_STRIDE, x.s.cells.begin() + 24 * SCREEN_STRIDE,
            x.s.cells.begin());
  line(23, 100);
  std::string out;
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_NE(out.find("\x1b[M"), std::string::npos) << hex(out);
  EXPECT_LT(out.size(), 100u) << hex(out);
  // Enter in the middle: the band moves down.
  for (int r = 23; r > 10; r--)
    std::copy(x.s.cells.begin() + (r - 1) * SCREEN_STRIDE, x.s.cells.begin() + r * SCREEN_STRIDE,
              x.s.cells.begin() + r * SCREEN_STRIDE);
  line(10, 200);
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_NE(out.find("\x1b[L"), std::string::npos) << hex(out);
  // Typing at the start of a row holding a wide character: no shift.
  Cell* row = &x.s.cells[5 * SCREEN_STRIDE];
  std::copy_backward(row + 2, row + 79, row + 80);
  row[2] = make_cell('#', ATTR_TEXT);
  ASSERT_EQ(x.frame(&out), "");
  EXPECT_EQ(parse(out).count('@'), 0) << hex(out);
}

// Text of every kind, in rows that scroll, shift (cutting wide characters
// in two in screen memory), change colour and repaint: the emulated
// terminal matches screen memory after every frame.
void unicode_line(Screen& s, int row, std::mt19937& rng) {
  static const char* const clusters[][2] = {
      {"e\xCC\x81", ""}, {"a\xCC\x88\xCC\x81", ""},
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "w"},
      {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "w"}, {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "w"}};
  const int w = filled_columns(s);
  int len = int(rng() % unsigned(w + 1));
  Cell* r = &s.cells[size_t(row) * SCREEN_STRIDE];
  for (int c = 0; c < w; c++) r[c] = make_cell(' ', ATTR_TEXT);
  for (int c = 0; c < len; c++) {
    uint8_t attr = c % 13 == 5 ? 0x8E : ATTR_TEXT;
    unsigned pick = rng() % 20;
    if (pick < 3 && c + 1 < w) {
      static const uint32_t wides[] = {0x4E2D, 0x6587, 0x1F600, 0xAC00, 0xFF21};
      r[c] = wide(wides[rng() % 5], attr);
      r[++c] = tail(attr);
    } else if (pick < 5) {
      static const uint32_t narrow[] = {0xE9, 0x3B1, 0x416, 0x2014, 0x1B, 0x85, 0xFFFD};
      r[c] = uni(narrow[rng() % 7], attr);
    } else if (pick < 6) {
      const auto& k = clusters[rng() % 5];
      bool is_wide = *k[1] && c + 1 < w;
      r[c] = cluster(k[0], *k[1] != 0, attr);
      if (is_wide) r[++c] = tail(attr);
    } else if (pick < 7) {
      r[c] = make_cell(uint8_t(rng() % 256), attr);
    } else {
      r[c] = make_cell(uint8_t('a' + rng() % 26), attr);
    }
  }
}

TEST(ScreenEncoderUnicode, EmulatedTerminalMatchesScreenMemoryEveryFrame) {
  const int geometries[][3] = {{25, 80, 25}, {25, 40, 10}, {12, 61, 12}, {25, MAX_COLUMNS + 8, 25}};
  for (const auto& geo : geometries) {
    for (unsigned seed = 1; seed <= 10; seed++) {
      std::mt19937 rng(seed * 104729 + unsigned(geo[1]));
      Session x(geo[0], geo[1], geo[2]);
      Screen& s = x.s;
      s.erase_in_colour = seed % 3 != 0;
      x.term.bce = s.erase_in_colour;
      s.colours = TermColours(seed % 4);
      int text_rows = s.rows - 1;
      for (int r = 0; r < text_rows; r++) unicode_line(s, r, rng);
      status_line(s, rng);
      std::string what = "first frame";
      for (int frame = 0; frame < 120; frame++) {
        std::string bytes;
        std::string wrong = x.frame(&bytes);
        ASSERT_EQ(wrong, "") << "geometry " << geo[1] << "x" << geo[2] << " seed " << seed
                             << " frame " << frame << " after " << what;
        ASSERT_FALSE(parse(bytes).stray_control) << what;
        int a = int(rng() % unsigned(text_rows)), b = int(rng() % unsigned(text_rows));
        if (a > b) std::swap(a, b);
        const int w = filled_columns(s);
        Cell* row = &s.cells[size_t(a) * SCREEN_STRIDE];
        switch (rng() % 8) {
          case 0:
          case 1: {
            int k = 1 + int(rng() % unsigned(text_rows));
            move_rows(s, 0, text_rows - 1, k, rng() % 2, rng, unicode_line);
            what = "scroll";
            break;
          }
          case 2:
            if (a < b) move_rows(s, a, b, 1 + int(rng() % unsigned(b - a + 1)), rng() % 2, rng,
                                 unicode_line);
            what = "band move";
            break;
          case 3: {  // typing: may cut a wide character in two
            int c = int(rng() % unsigned(w - 3)), m = 1 + int(rng() % 3);
            std::copy_backward(row + c, row + w - m, row + w);
            for (int i = 0; i < m; i++)
              row[c + i] = rng() % 2 ? make_cell(uint8_t('a' + rng() % 26), ATTR_TEXT) : uni(0xE9);
            what = "typing";
            break;
          }
          case 4: {  // deleting: the same
            int c = int(rng() % unsigned(w - 3)), m = 1 + int(rng() % 3);
            std::copy(row + c + m, row + w, row + c);
            for (int i = w - m; i < w; i++) row[i] = make_cell(' ', ATTR_TEXT);
            what = "deleting";
            break;
          }
          case 5: {  // a block marked or unmarked, from any column
            uint8_t attr = rng() % 2 ? ATTR_BLOCK : ATTR_TEXT;
            int from = int(rng() % unsigned(w));
            for (int r = a; r <= b; r++)
              for (int c = r == a ? from : 0; c < w; c++) {
                Cell& cell = s.cells[size_t(r) * SCREEN_STRIDE + c];
                cell = cell_with_attr(cell, attr);
              }
            what = "block";
            break;
          }
          case 6:
            unicode_line(s, a, rng);
            s.cursor_col = int(rng() % unsigned(w)), s.cursor_row = a;
            what = "line changed";
            break;
          case 7:
            s.shown.full = true;
            what = "full repaint";
            break;
        }
      }
    }
  }
}

// Bytes sent for the frames the editor makes most, in each colour form:
// printed as figures.
TEST(ScreenEncoder, Figures) {
  const struct {
    const char* name;
    TermColours form;
    bool erase_in_colour;
    const char* key;  // prefix of the recorded figures
  } runs[] = {
      {"16 colours", TERM_COLOURS_16, true, ""},
      {"256 colours", TERM_COLOURS_256, true, "256_"},
      {"24-bit", TERM_COLOURS_RGB, true, "rgb_"},
      {"16 colours, every blank sent (GNU screen without bce)", TERM_COLOURS_16, false, "blanks_"},
  };
  for (const auto& run : runs) {
    // Every line different, as in a source file, so that a scroll changes most cells.
    Screen s;
    s.colours = run.form;
    s.erase_in_colour = run.erase_in_colour;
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
    // A stream block from the middle of row 5 to the middle of row 15.
    for (int r = 5; r <= 15; r++)
      for (int c = r == 5 ? 20 : 0; c < (r == 15 ? 30 : 80); c++)
        s.put(c, r, cell_char(s.cells[size_t(r) * SCREEN_STRIDE + c]), ATTR_BLOCK);
    size_t block = s.frame().size();
    std::printf("%s:\n", run.name);
    std::printf("  bytes for a first full 80x25 screen: %zu\n", full);
    std::printf("  bytes for one changed character:     %zu\n", one);
    std::printf("  bytes for a screen scrolled by one line: %zu\n", scrolled);
    std::printf("  bytes for marking 10 lines as a block: %zu\n", block);
    std::string key = run.key;
    RecordProperty(key + "full_screen_bytes", int(full));
    RecordProperty(key + "one_character_bytes", int(one));
    RecordProperty(key + "scrolled_bytes", int(scrolled));
    RecordProperty(key + "block_bytes", int(block));
    // One SGR at most, of 6 to 16 bytes by the form.
    EXPECT_LT(one, run.form == TERM_COLOURS_16 ? 16u : 24u);
    EXPECT_LT(scrolled, full);
  }
}

}  // namespace
