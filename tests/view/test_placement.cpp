// SPDX-License-Identifier: MIT
// Bringing a line into view (show_line) and Shift marking (track_shift_block).
#include "tests/support/editor.h"

namespace {

struct PlaceCase {
  const char* name;
  int from_top, from_row;  // the window's top line and the cursor's row before
  int target, past;        // the target: a line, and bytes past its start
  uint8_t placement;
  int from_cursor;
  int top, cur, row;  // expected top line, cursor line and row; -1: only that
                      // the cursor stays in the window
  int height = 24;
  const char* doc = nullptr;  // nullptr: lines "line 0" .. "line 99"
};

const PlaceCase PLACE_CASES[] = {
    // Placed without the walk.
    {"CenterWith30LinesAbove", 40, 5, 30, 0, PLACE_CENTER, 0, 18, 30, 12},
    {"CenterOnTheFirstLine", 40, 5, 0, 0, PLACE_CENTER, 0, 0, 0, 0},
    {"CenterNearTheStart", 40, 5, 5, 0, PLACE_CENTER, 0, 0, 5, 5},
    {"CenterOf25RowsIsRow12", 0, 0, 50, 0, PLACE_CENTER, 0, 38, 50, 12, 25},
    {"Top", 40, 5, 30, 0, PLACE_TOP, 0, 30, 30, 0},
    {"Bottom", 40, 5, 30, 0, PLACE_BOTTOM, 0, 7, 30, 23},
    {"BottomNearTheStart", 40, 5, 3, 0, PLACE_BOTTOM, 0, 0, 3, 3},
    {"LastLineAtTheBottom", 40, 5, 100, 0, PLACE_BOTTOM, 0, 77, 100, 23},
    {"OtherPlacementValuesChangeNothing", 40, 5, 70, 0, 7, 0, 40, 45, 5},
    // Walking from the cursor.
    {"TargetOnTheCursorLineChangesNothing", 10, 5, 15, 0, PLACE_TOP, 1, 10, 15, 5},
    {"WalkDownWithinTheWindowKeepsTheTop", 10, 5, 18, 0, PLACE_CENTER, 1, 10, 18, 8},
    {"WalkDownReachesRow22", 0, 20, 22, 0, PLACE_TOP, 1, 0, 22, 22},
    {"OneBelowRow22IsPlacedOnTheLastRow", 0, 22, 23, 0, PLACE_TOP, 1, 0, 23, 23},
    {"WalkDownPastRow22PutsTheTargetOnTheLastRow", 0, 22, 25, 0, PLACE_CENTER, 1, 2, 25, 23},
    {"WalkDownEndsAtTheLastLine", 0, 0, 2, 95, PLACE_CENTER, 1, 0, 2, 2, 24, "a\nb\nc"},
    {"WalkUpWithinTheWindow", 10, 5, 12, 0, PLACE_BOTTOM, 1, 10, 12, 2},
    {"WalkUpToTheTopLine", 10, 2, 10, 0, PLACE_BOTTOM, 1, 10, 10, 0},
    {"TargetAboveTheWindowIsPlaced", 60, 5, 50, 0, PLACE_CENTER, 1, 38, 50, 12},
    {"AWalkThatMissesWithAnotherPlacementChangesNothing", 40, 5, 20, 0, 3, 1, 40, 45, 5},
    // A target that is no line start must not walk the cursor above the window.
    {"WalkUpNeverLeavesTheWindow", 10, 5, 12, 2, 9, 1, -1, -1, -1},
};

class ShowLinePlaceTest : public ViewTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ShowLinePlaceTest, Places) {
  const PlaceCase& c = GetParam();
  open(c.doc ? c.doc : named_lines(), Rect{0, 0, 80, c.height});
  view->top_line = line_at(c.from_top);
  view->cur_line = line_at(c.from_top + c.from_row);
  view->cur_y = c.from_row;
  view->scroll_col = 3;
  view->cur_x = 4;
  view->show_line(line_at(c.target) + c.past, c.placement, c.from_cursor);
  if (c.top >= 0) {
    EXPECT_EQ(view->top_line, line_at(c.top)) << "top line";
    EXPECT_EQ(view->cur_line, line_at(c.cur)) << "cursor line";
    EXPECT_EQ(view->cur_y, c.row) << "cursor row";
  }
  EXPECT_GE(view->cur_y, 0);
  EXPECT_LT(view->cur_y, c.height);
  EXPECT_GE(view->cur_line, view->top_line);
  EXPECT_EQ(view->scroll_col, 3);  // the column never changes
  EXPECT_EQ(view->cur_x, 4);
}

INSTANTIATE_TEST_SUITE_P(Placements, ShowLinePlaceTest, ::testing::ValuesIn(PLACE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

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
