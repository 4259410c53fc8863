// SPDX-License-Identifier: MIT
// Bringing a line into view (show_line) and Shift marking (track_shift_block).
#include "tests/support/editor.h"

namespace {

class ShowLineTest : public ViewTest {
protected:
  void SetUp() override { open(named_lines()); }
  // Puts the window's top on line `top` and the cursor on row `row` below it.
  void place(int top, int row) {
    view->top_line = line_at(top);
    view->cur_line = line_at(top + row);
    view->cur_y = row;
  }
  void expect(int top, int cur, int row) {
    EXPECT_EQ(view->top_line, line_at(top)) << "top line";
    EXPECT_EQ(view->cur_line, line_at(cur)) << "cursor line";
    EXPECT_EQ(view->cur_y, row) << "cursor row";
  }
};

struct PlaceCase {
  const char* name;
  int target;
  uint8_t placement;
  int top, row;  // expected
};

const PlaceCase PLACE_CASES[] = {
    {"CenterWith30LinesAbove", 30, PLACE_CENTER, 18, 12},
    {"CenterOnTheFirstLine", 0, PLACE_CENTER, 0, 0},
    {"CenterNearTheStart", 5, PLACE_CENTER, 0, 5},
    {"Top", 30, PLACE_TOP, 30, 0},
    {"Bottom", 30, PLACE_BOTTOM, 7, 23},
    {"BottomNearTheStart", 3, PLACE_BOTTOM, 0, 3},
    {"LastLineAtTheBottom", 100, PLACE_BOTTOM, 77, 23},
};

class ShowLinePlaceTest : public ShowLineTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ShowLinePlaceTest, WithoutTheWalk) {
  const PlaceCase& c = GetParam();
  place(40, 5);
  view->scroll_col = 3;
  view->cur_x = 4;
  view->show_line(line_at(c.target), c.placement, 0);
  expect(c.top, c.target, c.row);
  EXPECT_EQ(view->scroll_col, 3);  // the column never changes
  EXPECT_EQ(view->cur_x, 4);
}

INSTANTIATE_TEST_SUITE_P(Placements, ShowLinePlaceTest, ::testing::ValuesIn(PLACE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowLineTest, CenterOf25RowsIsRow12) {
  open(named_lines(), Rect{0, 0, 80, 25});
  view->show_line(line_at(50), PLACE_CENTER, 0);
  EXPECT_EQ(view->cur_y, 12);
  EXPECT_EQ(view->top_line, line_at(38));
}

TEST_F(ShowLineTest, WalkDownWithinTheWindowKeepsTheTop) {
  place(10, 5);
  view->show_line(line_at(18), PLACE_CENTER, 1);
  expect(10, 18, 8);
}

TEST_F(ShowLineTest, WalkDownPastRow22PutsTheTargetOnTheLastRow) {
  place(0, 22);
  view->show_line(line_at(25), PLACE_CENTER, 1);
  expect(2, 25, 23);
}

TEST_F(ShowLineTest, WalkDownStopsOnRow22ThenPlacesAtTheBottom) {
  place(0, 20);
  view->show_line(line_at(22), PLACE_TOP, 1);  // row 22 is reached by walking
  expect(0, 22, 22);
  view->show_line(line_at(23), PLACE_TOP, 1);  // one more would be the last row
  expect(0, 23, 23);
}

TEST_F(ShowLineTest, WalkUpWithinTheWindow) {
  place(10, 5);
  view->show_line(line_at(12), PLACE_BOTTOM, 1);
  expect(10, 12, 2);
  view->show_line(line_at(10), PLACE_BOTTOM, 1);  // the top line itself
  expect(10, 10, 0);
}

TEST_F(ShowLineTest, TargetAboveTheWindowIsPlaced) {
  place(60, 5);
  view->show_line(line_at(50), PLACE_CENTER, 1);
  expect(38, 50, 12);
}

TEST_F(ShowLineTest, TargetOnTheCursorLineChangesNothing) {
  place(10, 5);
  view->show_line(line_at(15), PLACE_TOP, 1);
  expect(10, 15, 5);
}

TEST_F(ShowLineTest, WalkDownEndsAtTheLastLine) {
  open("a\nb\nc");
  view->show_line(99, PLACE_CENTER, 1);  // below the document's end
  EXPECT_EQ(view->cur_line, 4);
  EXPECT_EQ(view->cur_y, 2);
  EXPECT_EQ(view->top_line, 0);
}

TEST_F(ShowLineTest, OtherPlacementValuesChangeNothing) {
  place(40, 5);
  view->show_line(line_at(70), 7, 0);
  expect(40, 45, 5);
  view->show_line(line_at(20), 3, 1);  // the walk does not reach it either
  expect(40, 45, 5);
}

// A target that is no line start must not walk the cursor above the window.
TEST_F(ShowLineTest, WalkUpNeverLeavesTheWindow) {
  place(10, 5);
  view->show_line(line_at(12) + 2, 9, 1);
  EXPECT_GE(view->cur_y, 0);
  EXPECT_GE(view->cur_line, view->top_line);
}

using ShiftMarkTest = ViewTest;

TEST_F(ShiftMarkTest, RightThreeThenLeftFour) {
  open("abcdefgh\nnext\n");
  keys("Right Right S-Right S-Right S-Right");
  EXPECT_EQ(view->block_begin, 2);
  EXPECT_EQ(view->block_end, 5);
  EXPECT_EQ(view->shift_marking, 1);
  EXPECT_EQ(attr_row(0, 10), "..###.....");
  keys("S-Left S-Left S-Left");
  EXPECT_EQ(view->block_begin, 2);
  EXPECT_EQ(view->block_end, 2);
  keys("S-Left");  // starts afresh from the cursor
  EXPECT_EQ(view->block_begin, 1);
  EXPECT_EQ(view->block_end, 2);
  EXPECT_EQ(view->block_begin_line, 0);
  EXPECT_EQ(view->block_end_line, 0);
}

TEST_F(ShiftMarkTest, DownFromBeyondAShortLine) {
  open("abcd\n" + rep('x', 20) + "\n");
  for (int i = 0; i < 10; i++) keys("Right");
  keys("S-Down");
  EXPECT_EQ(view->block_begin, 4);  // the first line's LF is the first character
  EXPECT_EQ(view->block_begin_line, 0);
  EXPECT_EQ(view->block_end, 5 + 10);
  EXPECT_EQ(view->block_end_line, 5);
  EXPECT_EQ(attr_row(0, 12), "....########");
  EXPECT_EQ(attr_row(1, 12), "##########..");
}

TEST_F(ShiftMarkTest, BlankSpaceBeyondTheLineEndIsNeverMarked) {
  open("abcd\n");
  for (int i = 0; i < 10; i++) keys("Right");
  keys("S-Left S-Left");  // both ends pulled back to the line's end
  EXPECT_EQ(view->block_begin, 4);
  EXPECT_EQ(view->block_end, 4);
}

TEST_F(ShiftMarkTest, AMotionWithoutShiftKeepsTheBlockTheNextShiftStartsANewOne) {
  open("abcdefgh\n");
  keys("S-Right S-Right");
  keys("Right Right");
  EXPECT_EQ(view->shift_marking, 0);
  EXPECT_EQ(view->block_begin, 0);
  EXPECT_EQ(view->block_end, 2);
  keys("S-Right");
  EXPECT_EQ(view->block_begin, 4);
  EXPECT_EQ(view->block_end, 5);
}

TEST_F(ShiftMarkTest, ColumnModeDownThenRight) {
  open("0123456789\n0123456789\n0123456789\n");
  keys("C-b 0x2F16");  // Ctrl+B Ctrl+V: column blocks
  ASSERT_EQ(view->block_mode, BLOCK_COLUMN);
  keys("Right Right Right S-Down S-Right");
  EXPECT_EQ(view->col_block_left, 3);
  EXPECT_EQ(view->col_block_width, 1);
  EXPECT_EQ(attr_row(0, 10), "...#......");
  EXPECT_EQ(attr_row(1, 10), "...#......");
  EXPECT_EQ(attr_row(2, 10), "..........");
}

TEST_F(ShiftMarkTest, ColumnModeKeepsTheBlankSpaceBeyondShortLines) {
  open("ab\n0123456789\n");
  keys("C-b 0x2F16");
  for (int i = 0; i < 6; i++) keys("Right");
  keys("S-Down S-Right S-Right");
  EXPECT_EQ(view->block_begin, 6);  // not pulled back to the short line's end
  EXPECT_EQ(view->col_block_left, 6);
  EXPECT_EQ(view->col_block_width, 2);
  EXPECT_EQ(attr_row(0, 10), "......##..");
}

TEST_F(ShiftMarkTest, DownOnTheLastLineLeavesTheRunAlone) {
  open("abc\ndef");
  keys("S-Right S-Down S-Down");
  EXPECT_EQ(view->block_begin, 0);
  EXPECT_EQ(view->block_end, 5);
  EXPECT_EQ(view->shift_marking, 1);
  console->shift = false;
  key(0x50E0);  // Down on the last line without Shift: not tracked
  EXPECT_EQ(view->shift_marking, 1);
  keys("S-Right");  // so the run goes on from the block's end
  EXPECT_EQ(view->block_begin, 0);
  EXPECT_EQ(view->block_end, 6);
}

// The ends cross when a motion carries the cursor past the other end.
TEST_F(ShiftMarkTest, EndsCrossBothWays) {
  open("abcdefgh\nijklmnop\n");
  keys("Right Right S-Right S-Right S-Right");  // block 2..5, cursor on its end
  keys("S-Home");  // from the end to column 0, before the begin
  EXPECT_EQ(view->block_begin, 0);
  EXPECT_EQ(view->block_end, 2);
  keys("S-End");  // from the begin to column 8, past the end
  EXPECT_EQ(view->block_begin, 2);
  EXPECT_EQ(view->block_end, 8);
  keys("S-Up");  // on the first line: stays, the block too
  EXPECT_EQ(view->block_begin, 2);
  EXPECT_EQ(view->block_end, 8);
  keys("S-Down");  // the end moves to the next line's column 8
  EXPECT_EQ(view->block_end, 9 + 8);
  EXPECT_EQ(view->block_end_line, 9);
}

TEST_F(ShiftMarkTest, ACursorOnNeitherEndChangesNothing) {
  open("abcdefgh\n");
  view->block_begin = 1;
  view->block_end = 3;
  view->shift_marking = 1;
  view->cur_x = 6;
  console->shift = true;
  old_cur_line = 0;
  view->track_shift_block(5);
  EXPECT_EQ(view->block_begin, 1);
  EXPECT_EQ(view->block_end, 3);
  EXPECT_EQ(view->shift_marking, 1);
}

}  // namespace
