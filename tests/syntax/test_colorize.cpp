// SPDX-License-Identifier: MIT
#include "syntax/colorize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "syntax/keywords.h"

namespace {

// Cells the colouriser did not touch keep this attribute, so that "left
// alone" and "painted ATTR_TEXT" can be told apart.
constexpr uint8_t UNTOUCHED = 0x01;
constexpr int ROW_SIZE = 90;  // more than any window, to catch writes past it

char attr_letter(uint8_t attr) {
  switch (attr) {
    case UNTOUCHED: return '-';
    case ATTR_KEYWORD: return 'k';
    case ATTR_TYPENAME: return 't';
    case ATTR_DEFAULT: return 'd';
    case ATTR_LITERAL: return 'l';
    case ATTR_PREPROC: return 'p';
    case ATTR_COMMENT: return 'c';
    case ATTR_TEXT: return 'x';
    default: return '?';
  }
}

struct Colorizer : ::testing::Test {
  CKeywordTree tree;
  uint8_t lex_state = LEX_CODE;
  Cell row[ROW_SIZE];

  void SetUp() override { load_keywords(tree); }

  // Lays the visible characters of line into the row the way the refresh
  // does, colours it, and returns one letter per cell of the whole row buffer
  // with trailing untouched cells dropped.
  std::string color(const std::string& line, int width = 80, int scroll_col = 0) {
    for (int i = 0; i < ROW_SIZE; i++) {
      size_t col = size_t(scroll_col) + i;
      char ch = i < width && col < line.size() ? line[col] : ' ';
      row[i] = make_cell(uint8_t(ch), UNTOUCHED);
    }
    Cell before[ROW_SIZE];
    std::memcpy(before, row, sizeof row);
    color_line_cells(tree, lex_state, line.c_str(), width, scroll_col, row);
    std::string letters;
    for (int i = 0; i < ROW_SIZE; i++) {
      EXPECT_EQ(cell_char(row[i]), cell_char(before[i])) << "character changed at cell " << i;
      letters += attr_letter(cell_attr(row[i]));
    }
    letters.erase(letters.find_last_not_of('-') + 1);
    return letters;
  }
};

struct ColorCase {
  const char* line;
  int width;
  int scroll_col;
  const char* attrs;  // one letter per cell, see attr_letter; trailing '-' omitted
};

// k keyword, t type word, d other word, l literal, p preprocessor, c comment,
// x ATTR_TEXT (a lone slash token), - left as it was.
const ColorCase CASES[] = {
    {"int x;", 80, 0, "ttt-d"},
    {"#include <stdio.h>", 80, 0, "pppppppp--ppppp-p"},
    {"x = 1; // done here", 80, 0, "d---d--cc-cccc-cccc"},
    {"printf(\"a b\");", 80, 0, "dddddd-ll-ll"},
    // A lone quote opens nothing: the next word is code again.
    {"s = \" int \";", 80, 0, "d---l-ttt-l"},
    {"/* note */", 80, 0, "x--dddd--x"},
    {"a/b", 80, 0, "ddd"},
    {"//", 80, 0, "cc"},
    {"/x / y", 80, 0, "xx-x-d"},
    {"c = 'x';", 80, 0, "d---lll"},
    // Inside a literal the colour stays until a token starting or ending with
    // a quote closes it; the state is code afterwards.
    {"'a b c' if", 80, 0, "ll-l-ll-kk"},
    {"\"a b \"c int", 80, 0, "ll-l-ll-ttt"},
    {"\"open to the end", 80, 0, "lllll-ll-lll-lll"},
    // Everything after '#' or '//' keeps that colour, quotes and slashes too.
    {"#define X 1 // c", 80, 0, "ppppppp-p-p-pp-p"},
    {"// it's \"x\" #if", 80, 0, "cc-cccc-ccc-ccc"},
    {"return a#b;", 80, 0, "kkkkkk-ddd"},
    {"\tunsigned long\r", 80, 0, "-tttttttt-tttt"},
    {"", 80, 0, ""},
    {"   ", 80, 0, ""},
    {"|({[]})*=;.,:!<>?%^~&$+-", 80, 0, ""},
    {"_main main_ \\main", 80, 0, "ddddd-ddddd-ddddd"},
    {"Int int8 main2", 80, 0, "ddd-dddd-ddddd"},
    // Scrolled: while (offsets 8-12) shows in cells 0-2 and is still looked up
    // whole; long (offsets 2-5) is entirely left of the window.
    {"  long  while main", 80, 10, "kkk-kkkk"},
    {"          main x", 80, 10, "kkkk-d"},
    {"#define x", 80, 3, "pppp-p"},
    {"\"abc def\"", 80, 2, "ll-llll"},
    // Cut at the right edge: the visible part is what is classified.
    {"unsigned", 5, 0, "ddddd"},
    {"unsigned", 8, 0, "tttttttt"},
    {"x unsigned", 4, 2, "dddd"},
    {"int x", 3, 0, "ttt"},
    {"int int int", 2, 8, "dd"},  // "in" is no keyword
    {"short", 80, 1000, ""},
};

TEST_F(Colorizer, TableOfLines) {
  for (const ColorCase& c : CASES) {
    SCOPED_TRACE(testing::Message() << "line \"" << c.line << "\" width " << c.width
                                    << " scroll_col " << c.scroll_col);
    lex_state = LEX_CODE;
    EXPECT_EQ(color(c.line, c.width, c.scroll_col), c.attrs);
    EXPECT_EQ(lex_state, LEX_CODE);
  }
}

TEST_F(Colorizer, NoStateCrossesToTheNextLine) {
  for (const char* opener : {"x = \"open", "#if 1", "// note", "'c"}) {
    SCOPED_TRACE(opener);
    color(opener);
    EXPECT_EQ(lex_state, LEX_CODE);
    EXPECT_EQ(color("int x"), "ttt-d");
  }
}

TEST_F(Colorizer, WideWindowFillsEveryCellAndNoMore) {
  std::string line(200, 'a');
  EXPECT_EQ(color(line, 80, 0), std::string(80, 'd'));
  EXPECT_EQ(color(line, 80, 150), std::string(50, 'd'));
}

TEST_F(Colorizer, EmptyTreeColoursEveryWordDefault) {
  CKeywordTree empty;
  for (int i = 0; i < ROW_SIZE; i++) row[i] = make_cell(' ', UNTOUCHED);
  color_line_cells(empty, lex_state, "int main", 80, 0, row);
  EXPECT_EQ(cell_attr(row[0]), ATTR_DEFAULT);
  EXPECT_EQ(cell_attr(row[3]), UNTOUCHED);
  EXPECT_EQ(cell_attr(row[4]), ATTR_DEFAULT);
  EXPECT_EQ(lex_state, LEX_CODE);
}

TEST_F(Colorizer, NullLineAndEmptyWindowPaintNothing) {
  for (int i = 0; i < ROW_SIZE; i++) row[i] = make_cell(' ', UNTOUCHED);
  color_line_cells(tree, lex_state, nullptr, 80, 0, row);
  color_line_cells(tree, lex_state, "int", 0, 0, row);
  color_line_cells(tree, lex_state, "int", -5, 0, row);
  color_line_cells(tree, lex_state, "int x", 0, 2, row);
  for (int i = 0; i < ROW_SIZE; i++) ASSERT_EQ(cell_attr(row[i]), UNTOUCHED) << i;
  EXPECT_EQ(lex_state, LEX_CODE);
}

// Exactly these 28 characters end a word: each stands alone, left as it
// was, between two keywords; any other character is part of the word.
TEST_F(Colorizer, TheTwentyEightDelimitersAndNoOthersEndAWord) {
  const std::string delimiters = std::string("|({[]})*=;.,:!<>?%^~&$+-") + "\t\r\n ";
  for (int c = 1; c < 256; c++) {
    std::string line = "int" + std::string(1, char(c)) + "int";
    bool delimiter = delimiters.find(char(c)) != std::string::npos;
    SCOPED_TRACE(testing::Message() << "character " << c);
    lex_state = LEX_CODE;
    EXPECT_EQ(color(line), delimiter ? "ttt-ttt" : "ddddddd");
  }
}

}  // namespace
