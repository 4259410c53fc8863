// SPDX-License-Identifier: MIT
// UTF-8 text in the window: the mapping between byte offsets and display
// columns by characters (clusters, wide characters, invalid bytes and
// controls), whatever blocks the text is split into, and the cells painted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/clusters.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"
#include "view/columns.h"

#if VELLOMAR_HAVE_UTF8PROC

namespace {

// One character of a line: its bytes and the cells it takes (a TAB: 0, to
// its stop).
struct Unit {
  std::string bytes;
  int cells;
};

const std::string E_ACUTE = "e\xCC\x81";  // e and a combining acute: one character
const std::string CJK = "\xE4\xB8\xAD";     // U+4E2D, wide
const std::string GRIN = "\xF0\x9F\x98\x80";  // U+1F600, wide
const std::string FAMILY =                   // man ZWJ woman ZWJ girl: one wide character
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string FLAG = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators
const std::string MARK = "\xCC\x81";                         // a combining acute on its own

// The block layouts a line is checked in: one block, a cut at every byte,
// and a block for each byte.
std::vector<std::vector<std::string>> layouts(const std::string& text) {
  std::vector<std::vector<std::string>> out{{text}};
  for (size_t i = 1; i < text.size(); i++) out.push_back({text.substr(0, i), text.substr(i)});
  std::vector<std::string> bytes;
  for (char c : text) bytes.push_back(std::string(1, c));
  out.push_back(bytes);
  return out;
}

// Every byte's column and every column's character, against the units.
void check_line(const std::vector<Unit>& units, int tw) {
  std::string text;
  std::vector<int> byte_col, col_byte, col_start;  // per byte; per column
  int col = 0;
  for (const Unit& u : units) {
    const int cells = u.cells ? u.cells : tw - col % tw;
    for (size_t k = 0; k < u.bytes.size(); k++) byte_col.push_back(col);
    for (int k = 0; k < cells; k++) {
      col_byte.push_back(int(text.size()));
      col_start.push_back(col);
    }
    text += u.bytes;
    col += cells;
  }
  const int layout = make_layout(tw, 1);
  for (const auto& blocks : layouts(text)) {
    CEditBuf buf;
    set_layout(buf, blocks);
    SCOPED_TRACE("blocks: " + std::to_string(blocks.size()) + ", first " + std::to_string(blocks[0].size()));
    for (size_t b = 0; b < byte_col.size(); b++) ASSERT_EQ(display_column(buf, 0, int(b), layout), byte_col[b]) << b;
    ASSERT_EQ(display_column(buf, 0, int(text.size()) + 2, layout), col + 2);
    for (size_t c = 0; c < col_byte.size(); c++) {
      int start = -1;
      ASSERT_EQ(byte_column(buf, 0, int(c), layout, &start), col_byte[c]) << c;
      ASSERT_EQ(start, col_start[c]) << c;
    }
    int start = -1;
    ASSERT_EQ(byte_column(buf, 0, col + 3, layout, &start), int(text.size()) + 3);
    ASSERT_EQ(start, col + 3);
    for (size_t b = 0, i = 0; i < units.size(); b += units[i++].bytes.size())
      ASSERT_EQ(char_length(buf, 0, int(b), layout), int(units[i].bytes.size())) << b;
  }
}

TEST(Utf8Columns, CharactersOverEveryBlockLayout) {
  struct Case {
    const char* name;
    int tw;
    std::vector<Unit> units;
  } cases[] = {
      {"letters and marks", 8, {{"a", 1}, {E_ACUTE, 1}, {"\xC3\xA9", 1}, {"b", 1}}},
      {"wide", 8, {{CJK, 2}, {"x", 1}, {GRIN, 2}, {CJK, 2}}},
      {"joined emoji and a flag", 8, {{FAMILY, 2}, {FLAG, 2}, {"z", 1}}},
      {"invalid bytes", 8, {{"\x80", 1}, {"\xE4", 1}, {"\xB8", 1}, {"x", 1}, {"\xFF", 1}, {"\xC3", 1}}},
      {"controls", 8, {{"\x01", 1}, {"\x7F", 1}, {"\xC2\x85", 1}, {"\r", 1}, {"q", 1}}},
      {"a mark with no base", 8, {{MARK, 1}, {"x", 1}, {"\xFF", 1}, {MARK, 1}}},
      {"TAB after a wide character", 8, {{CJK, 2}, {"\t", 0}, {GRIN, 2}, {"\t", 0}, {"a", 1}}},
      {"TAB as a control", 0, {{CJK, 2}, {"\t", 1}, {"a", 1}}},
      {"TABs of 3", 3, {{"a", 1}, {CJK, 2}, {"\t", 0}, {"\t", 0}, {E_ACUTE, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check_line(c.units, c.tw);
  }
}

// The walks remember where they stopped; a mark inserted just after such a
// place joins the character before it, and a byte written into a character
// splits it: the next answers see both.
TEST(Utf8Columns, ChangesAtAnEarlierAnswer) {
  const int u = make_layout(0, 1);
  CEditBuf buf("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(display_column(buf, 0, 20, u), 20);
  buf.insert_bytes(20, MARK.data(), 2);  // t gets an acute: u is at byte 22, column 20
  EXPECT_EQ(display_column(buf, 0, 22, u), 20);
  EXPECT_EQ(display_column(buf, 0, 20, u), 19);
  EXPECT_EQ(byte_column(buf, 0, 20, u), 22);
  buf.insert_bytes(22, CJK.data(), 3);
  EXPECT_EQ(display_column(buf, 0, 25, u), 22);
  *buf.char_at(23) = 'x';  // the wide character's second byte: three characters now
  EXPECT_EQ(display_column(buf, 0, 25, u), 23);
  EXPECT_EQ(byte_column(buf, 0, 21, u), 23);
}

TEST(Utf8Columns, LineEndsAndPcLayoutUnchanged) {
  // The next line is never read into, and layout 0 reads nothing.
  CEditBuf buf((CJK + "\n" + CJK).c_str());
  const int u = make_layout(0, 1);
  EXPECT_EQ(display_column(buf, 0, 3, u), 2);
  EXPECT_EQ(display_column(buf, 0, 5, u), 4);  // beyond the end: a column per byte
  EXPECT_EQ(byte_column(buf, 0, 4, u), 5);
  EXPECT_EQ(char_length(buf, 0, 3, u), 1);  // the LF
  EXPECT_EQ(char_length(buf, 0, 9, u), 1);  // beyond the text
  EXPECT_EQ(display_column(buf, 0, 2, 0), 2);
  EXPECT_EQ(byte_column(buf, 0, 1, 0), 1);
  EXPECT_EQ(char_length(buf, 0, 0, 0), 1);
  EXPECT_EQ(char_length(buf, 0, 0, make_layout(8, 0)), 1);
}

// A row's cells as UTF-8 text, a wide character's tail as '_' and a
// special cell (code page 437, not plain ASCII text) as {XX}; and its
// attributes: '.' text, '#' block, 'c' control, 'C' control in the block.
struct Painted {
  std::string text, attrs;
};

std::string utf8_of(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6);
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | c >> 12);
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | c >> 18);
    s += char(0x80 | (c >> 12 & 0x3F));
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

Painted painted(const CMemoryConsole& con, int row, int n) {
  Painted p;
  for (int x = 0; x < n; x++) {
    const Cell c = con.cell(x, row);
    const uint8_t a = cell_attr(c);
    p.attrs += a == ATTR_TEXT ? '.' : a == ATTR_BLOCK ? '#' : a == ATTR_CONTROL ? 'c' : a == ATTR_CONTROL_BLOCK ? 'C' : '?';
    switch (cell_kind(c)) {
      case CELL_CP437: {
        const uint8_t ch = cell_char(c);
        if (ch >= 0x20 && ch < 0x7F && (a == ATTR_TEXT || a == ATTR_BLOCK || ch == '<' || ch == '>')) {
          p.text += char(ch);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "{%02X}", ch);
          p.text += hex;
        }
        break;
      }
      case CELL_UNICODE:
      case CELL_UNICODE_WIDE:
        p.text += utf8_of(cell_value(c));
        break;
      case CELL_CLUSTER:
      case CELL_CLUSTER_WIDE:
        p.text += std::string(cluster_bytes(cell_value(c)));
        break;
      case CELL_WIDE_TAIL:
        p.text += '_';
        break;
      default:
        p.text += '?';
    }
  }
  return p;
}

class Utf8Painting : public ViewTest {
protected:
  Painted show(const std::string& line, int tw, int scroll, int width, int block_begin = 0, int block_end = 0,
               uint8_t mode = BLOCK_STREAM) {
    open(line + "\nnext", {0, 0, width, 24});
    view->tab_width = tw;
    view->utf8 = 1;
    view->scroll_col = scroll;
    view->block_mode = mode;
    if (block_end > block_begin) view->set_block(block_begin, block_end, mode);
    if (mode == BLOCK_COLUMN && block_end > block_begin) {
      view->col_block_left = block_begin;
      view->col_block_width = block_end - block_begin;
    }
    view->refresh();
    return painted(*console, 0, width);
  }
};

TEST_F(Utf8Painting, CharactersAsTheirCells) {
  const std::string E_CIRCLE = "\xE2\x97\x8C" + MARK;  // a lone mark over a dotted circle
  struct Case {
    const char* name;
    std::string line;
    int tw, scroll, width, begin, end;
    std::string text, attrs;
  } cases[] = {
      {"letters", "a" + E_ACUTE + "\xC3\xA9z", 0, 0, 6, 0, 0, "a" + E_ACUTE + "\xC3\xA9z  ", "......"},
      {"wide", CJK + "x" + GRIN, 0, 0, 6, 0, 0, CJK + "_x" + GRIN + "_ ", "......"},
      {"joined", FAMILY + FLAG, 0, 0, 5, 0, 0, FAMILY + "_" + FLAG + "_ ", "....."},
      {"invalid and controls", "\x80\x01\x7F\xC2\x85\xE2\x80\xA8x", 0, 0, 6, 0, 0, "{80}{01}{7F}{85}{FE}x",
       "ccccc."},
      {"lone mark", MARK + "x\xFF" + MARK, 0, 0, 5, 0, 0, E_CIRCLE + "x{FF}" + E_CIRCLE + " ", "c.cc."},
      {"TAB after a wide character", CJK + "\tb", 8, 0, 10, 0, 0, CJK + "_      b ", ".........."},
      {"TAB as a control", "\tb", 0, 0, 3, 0, 0, "{09}b ", "c.."},
      {"cut at the right edge", "abcd" + CJK, 0, 0, 5, 0, 0, "abcd>", "....c"},
      {"cut at the left edge", CJK + "ab", 0, 1, 4, 0, 0, "<ab ", "c..."},
      {"scrolled past wide ones", CJK + CJK + "ab", 0, 4, 3, 0, 0, "ab ", "..."},
      {"stream block", "a" + E_ACUTE + "\x01" + CJK + "b", 0, 0, 7, 1, 8, "a" + E_ACUTE + "{01}" + CJK + "_b ",
       ".#C##.."},
      {"block through the LF", CJK, 0, 0, 4, 0, 4, CJK + "_  ", "####"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Painted p = show(c.line, c.tw, c.scroll, c.width, c.begin, c.end);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.attrs, c.attrs);
  }
}

// A column block takes the characters that start inside its columns: a
// wide character across its left edge stays out, one across its right
// edge is in, as a TAB is.
TEST_F(Utf8Painting, ColumnBlockOverWideCharacters) {
  Painted p = show("a" + CJK + CJK + "b", 0, 0, 7, 2, 4, BLOCK_COLUMN);
  EXPECT_EQ(p.text, "a" + CJK + "_" + CJK + "_b ");
  EXPECT_EQ(p.attrs, "...##..");
  p = show("a" + CJK + CJK + "b", 0, 0, 7, 1, 4, BLOCK_COLUMN);
  EXPECT_EQ(p.attrs, ".####..");
}

// A mark just past the window's right edge still joins the last letter
// shown, also on the last row, where the line's end is not looked for.
TEST_F(Utf8Painting, MarkPastTheRightEdge) {
  open("abc" + E_ACUTE + "xyz", {0, 0, 4, 1});
  view->utf8 = 1;
  view->refresh();
  EXPECT_EQ(painted(*console, 0, 4).text, "abc" + E_ACUTE);
}

// The full status row names the encoding where it is not the default.
TEST_F(Utf8Painting, StatusRowNamesTheEncoding) {
  open("x\n", {0, 0, 80, 24});
  view->status_full = 1;
  auto row = [&] {
    char text[ROW_CELLS];
    return std::string(text, size_t(view->status_text(text)));
  };
  EXPECT_EQ(row().find("UTF-8"), std::string::npos);
  view->utf8 = 1;
  EXPECT_NE(row().find("UTF-8"), std::string::npos);
}

}  // namespace

#endif
