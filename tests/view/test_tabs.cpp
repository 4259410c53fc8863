// SPDX-License-Identifier: MIT
// Painting with TABs that reach the next tab stop: each character over its
// span, TABs as blanks in the text's or the block's attribute, and the
// mapping between byte offsets and display columns.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/editor.h"
#include "view/columns.h"

namespace {

// The line as cells: every TAB expanded to blanks up to the next multiple
// of tw, every other byte one cell.
std::string expand(const std::string& line, int tw) {
  std::string out;
  for (char c : line) {
    if (c == '\t' && tw > 0)
      out.append(size_t(tw - int(out.size()) % tw), ' ');
    else
      out += c;
  }
  return out;
}

// What the window shows of the line: width cells from scroll_col.
std::string window_of(const std::string& line, int tw, int scroll, int width) {
  std::string cells = expand(line, tw);
  cells = scroll < int(cells.size()) ? cells.substr(size_t(scroll)) : "";
  cells.resize(size_t(width), ' ');
  return cells;
}

class TabPainting : public ViewTest {
protected:
  void show(const std::string& text, int tw, int scroll = 0, Rect rect = {0, 0, 80, 24}) {
    open(text, rect);
    view->tab_width = tw;
    view->scroll_col = scroll;
    view->refresh();
  }
};

TEST(Columns, ByteAndDisplayColumns) {
  CEditBuf buf("a\tbc\t\tx\nnext");
  struct Case {
    int tw, byte, col;  // the byte's display column
  } cases[] = {
      {8, 0, 0}, {8, 1, 1}, {8, 2, 8}, {8, 4, 10}, {8, 5, 16}, {8, 6, 24}, {8, 7, 25},
      {8, 9, 27},  // beyond the end: one column per byte
      {4, 2, 4}, {4, 5, 8}, {4, 6, 12},
      {1, 2, 2}, {1, 6, 6},
      {16, 2, 16}, {16, 5, 32},
      {0, 2, 2}, {0, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tw " + std::to_string(c.tw) + " byte " + std::to_string(c.byte));
    EXPECT_EQ(display_column(buf, 0, c.byte, c.tw), c.col);
    int start = -1;
    EXPECT_EQ(byte_column(buf, 0, c.col, c.tw, &start), c.byte);
    EXPECT_EQ(start, c.col);
  }
  // A column inside a TAB's span belongs to the TAB: its byte, its start.
  int start = -1;
  EXPECT_EQ(byte_column(buf, 0, 5, 8, &start), 1);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(byte_column_from(buf, 0, 5, 8), 2);
  EXPECT_EQ(byte_column_from(buf, 0, 8, 8), 2);
  EXPECT_EQ(byte_column(buf, 0, 12, 8, &start), 4);  // the second TAB, from 10 to 16
  EXPECT_EQ(start, 10);
  // The next line is not read into: beyond the first line's end columns go
  // on one per byte.
  EXPECT_EQ(byte_column(buf, 0, 30, 8, &start), 7 + 30 - 25);
  EXPECT_EQ(start, 30);
  // The empty text and the empty last line.
  CEditBuf empty("");
  EXPECT_EQ(byte_column(empty, 0, 3, 8), 3);
  EXPECT_EQ(display_column(empty, 0, 3, 8), 3);
}

// A question asked again is answered from where the first one stopped, and
// the answer is the one a buffer with nothing remembered gives: inside a
// TAB's span, at a TAB's start, at the line's end and beyond it.
TEST(Columns, TheSameQuestionAgain) {
  const char* text = "a\tbc\t\tx\nnext";
  CEditBuf buf(text);
  for (int col = 0; col < 32; col++) {
    SCOPED_TRACE("column " + std::to_string(col));
    CEditBuf fresh(text);
    int want_start = -1;
    const int want = byte_column(fresh, 0, col, 8, &want_start);
    for (int ask = 0; ask < 2; ask++) {
      int start = -1;
      EXPECT_EQ(byte_column(buf, 0, col, 8, &start), want);
      EXPECT_EQ(start, want_start);
    }
    EXPECT_EQ(display_column(buf, 0, want, 8), display_column(fresh, 0, want, 8));
    EXPECT_EQ(display_column(buf, 0, want, 8), want_start);
  }
}

// The walks remember where they stopped; a change before that place, or a
// write over a byte before it, is seen by the next question.
TEST(Columns, ChangesBeforeAnEarlierAnswer) {
  CEditBuf buf("ab\tcdefgh\tij\nnext");
  EXPECT_EQ(display_column(buf, 0, 10, 8), 16);  // i
  EXPECT_EQ(byte_column(buf, 0, 16, 8), 10);
  buf.insert_bytes(1, "\t", 1);  // a TAB at 1 (span 1..7): b moves to 8
  EXPECT_EQ(display_column(buf, 0, 11, 8), 24);
  EXPECT_EQ(byte_column(buf, 0, 24, 8), 11);
  *buf.char_at(1) = 'x';  // the TAB is a letter now
  EXPECT_EQ(display_column(buf, 0, 11, 8), 16);
  buf.erase(0, 1);
  EXPECT_EQ(display_column(buf, 0, 10, 8), 16);
  buf.insert_bytes(9, "\t", 1);  // before the last answer's byte, after the next one's
  EXPECT_EQ(display_column(buf, 0, 3, 8), 8);
  EXPECT_EQ(display_column(buf, 0, 10, 8), 16);
  EXPECT_EQ(display_column(buf, 0, 11, 8), 24);
  EXPECT_EQ(byte_column(buf, 0, 17, 4), 12);  // another width
  CEditBuf other("\t\tab");
  EXPECT_EQ(byte_column(other, 0, 17, 8), 3);  // another buffer
}

// TABs at various columns and widths, scrolled and not.
TEST_F(TabPainting, LinesWithTabs) {
  struct Case {
    const char* line;
    int tw, scroll, width;
    const char* want;  // the row's first cells; nullptr: the model's
  } cases[] = {
      {"\tx", 8, 0, 80, "        x"},
      {"ab\tc", 4, 0, 80, "ab  c"},
      {"abcd\tc", 4, 0, 80, "abcd    c"},
      {"a\t\tb", 1, 0, 80, "a  b"},
      {"\t|", 16, 0, 80, "                |"},
      {"x\ty", 16, 0, 80, "x               y"},
      {"\tx", 8, 3, 80, "     x"},          // the TAB cut by the left edge
      {"\tx\ty", 8, 8, 80, "x       y"},
      {"ab\t", 8, 0, 80, "ab      "},
      {"0123456\tz", 8, 0, 10, "0123456 z "},
      {"0123456\t\tz", 8, 0, 10, "0123456   "},  // the second TAB cut by the right edge
      {"\t\t\t\t\t\t\t\t\t\t\tend", 8, 0, 80, nullptr},
      {"a\tb\tc\td", 4, 2, 7, nullptr},
      {"\x01\t\x02", 8, 0, 80, "\x01       \x02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\" tw " + std::to_string(c.tw) + " scroll " +
                 std::to_string(c.scroll));
    show(std::string(c.line) + "\nnext", c.tw, c.scroll, {0, 0, c.width, 24});
    std::string want = c.want ? c.want : window_of(c.line, c.tw, c.scroll, c.width);
    EXPECT_EQ(console->row_text(0, 0, int(want.size())), want);
    EXPECT_EQ(console->row_text(0, 0, c.width), window_of(c.line, c.tw, c.scroll, c.width));
    EXPECT_EQ(attr_row(0, c.width), std::string(size_t(c.width), '.'));
  }
}

// With tab_width 0 a TAB is one cell showing its glyph.
TEST_F(TabPainting, WidthZeroShowsTheGlyph) {
  show("a\tb", 0);
  EXPECT_EQ(console->row_text(0, 0, 4), "a\tb ");
}

// Random lines of TABs and letters, each width, scrolled anywhere: the rows
// are the model's expansion.
TEST_F(TabPainting, RandomLinesMatchTheExpansion) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int tw : {1, 2, 4, 8, 16}) {
    for (int round = 0; round < 30; round++) {
      std::string text;
      std::vector<std::string> lines;
      for (int i = 0; i < 6; i++) {
        std::string l;
        int n = pick(0, 60);
        for (int k = 0; k < n; k++) l += pick(0, 3) == 0 ? '\t' : char('a' + pick(0, 25));
        lines.push_back(l);
        text += l + "\n";
      }
      int scroll = pick(0, 3) == 0 ? 0 : pick(0, 120);
      int width = pick(1, 80);
      show(text, tw, scroll, {0, 0, width, 8});
      for (size_t i = 0; i < lines.size(); i++)
        ASSERT_EQ(console->row_text(int(i), 0, width), window_of(lines[i], tw, scroll, width))
            << "tw " << tw << " scroll " << scroll << " width " << width << " line " << i;
    }
  }
}

// A stream block takes the cells of its characters, a TAB's whole span
// included, and the blanks after the line's end when it holds the LF.
TEST_F(TabPainting, StreamBlockOverTabs) {
  struct Case {
    int begin, end;
    const char* attrs;  // the first 20 cells of row 0
  } cases[] = {
      {1, 2, ".#######............"},  // the TAB alone
      {0, 3, "#########..........."},  // a, TAB, b
      {2, 5, "........############"},  // b, c, and the LF: up to the edge
      {4, 4, "...................."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end));
    show("a\tbc\nnext", 8);
    view->block_begin = c.begin;
    view->block_end = c.end;
    view->refresh();
    EXPECT_EQ(attr_row(0, 20), c.attrs);
  }
}

// A column block takes the characters that start inside its columns: a TAB
// that starts inside takes its whole span, one that starts left of it none;
// beyond the line's end the block's columns are marked as blanks.
TEST_F(TabPainting, ColumnBlockOverTabs) {
  struct Case {
    int left, width;
    const char* attrs;  // the first 20 cells of row 0: "a\tb" (TAB over 1..7)
  } cases[] = {
      {0, 1, "#..................."},
      {1, 1, ".#######............"},  // the TAB starts in the block: all of it
      {2, 3, "...................."},  // inside the TAB's span only: nothing
      {4, 6, "........##.........."},  // b, then one blank beyond the end
      {0, 20, "####################"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "+" + std::to_string(c.width));
    show("a\tb\nnext\nlast", 8);
    view->block_mode = BLOCK_COLUMN;
    view->block_begin_line = 0;
    view->block_end_line = 4;
    view->col_block_left = c.left;
    view->col_block_width = c.width;
    view->refresh();
    EXPECT_EQ(attr_row(0, 20), c.attrs);
  }
}

}  // namespace
