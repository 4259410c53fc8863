// SPDX-License-Identifier: MIT
// Cursor motion and scrolling, the column helpers, move_cursor and the word
// helpers.
#include "commands/commands.h"
#include "tests/support/editor.h"

namespace {

struct MotionCase {
  const char* name;
  std::string text;
  int width, height;
  const char* keys;
  Cursor want;
};

// "abcdefghij" at 0, "ab" at 11, "abcdefghijklmnop" at 14, "" at 31.
const std::string THREE = "abcdefghij\nab\nabcdefghijklmnop\n";

const MotionCase MOTION_CASES[] = {
    // Up and Down keep the document column across a short line.
    {"down_keeps_column_past_short_line", THREE, 80, 24, "End Down", {11, 0, 0, 10, 1}},
    {"down_twice_finds_the_column_again", THREE, 80, 24, "End Down Down", {14, 0, 0, 10, 2}},
    {"up_back_to_the_long_line", THREE, 80, 24, "End Down Up", {0, 0, 0, 10, 0}},
    {"up_on_first_line_changes_nothing", THREE, 80, 24, "Right Up", {0, 0, 0, 1, 0}},
    {"down_on_last_line_changes_nothing", "a\nb", 80, 24, "Down Down Down", {2, 0, 0, 0, 1}},
    // End on lines of width - 1, width and 0 characters.
    {"end_width_minus_one", "1234567\n12345678\n\n", 8, 5, "End", {0, 0, 0, 7, 0}},
    {"end_width", "1234567\n12345678\n\n", 8, 5, "Down End", {8, 0, 1, 7, 1}},
    {"end_empty_line", "1234567\n12345678\n\n", 8, 5, "Down End Down End", {17, 0, 0, 0, 2}},
    // Right has no limit: it scrolls past the line's end.
    {"right_past_last_column", "ab", 8, 5, "Right Right Right Right Right Right Right Right Right",
     {0, 0, 2, 7, 0}},
    {"left_at_window_edge_scrolls", "ab", 8, 5,
     "Right Right Right Right Right Right Right Right Right C-Left Left", {0, 0, 1, 0, 0}},
    {"left_in_column_zero_changes_nothing", "ab", 8, 5, "Left", {0, 0, 0, 0, 0}},
    {"home", "abcdefghijkl", 8, 5, "End Home", {0, 0, 0, 0, 0}},
    // Page down goes to the last row first, page up puts the cursor line on top.
    {"page_down_from_top", numbered_lines(40), 80, 10, "PgDn", {36, 0, 0, 0, 9}},
    {"page_down_twice", numbered_lines(40), 80, 10, "PgDn PgDn", {72, 36, 0, 0, 9}},
    {"page_down_down_page_up", numbered_lines(40), 80, 10, "PgDn PgDn PgUp", {36, 36, 0, 0, 0}},
    {"page_up_near_start", numbered_lines(40), 80, 10, "Down Down Down PgUp", {0, 0, 0, 0, 0}},
    {"page_down_stops_at_last_line", numbered_lines(40), 80, 10,
     "C-PgDn C-PgUp PgDn PgDn PgDn PgDn PgDn PgDn", {160, 124, 0, 0, 9}},
    // Last line keeps the window row; a final LF makes an empty last line.
    {"last_line_after_lf", "a\nb\n", 80, 24, "C-PgDn", {4, 4, 0, 0, 0}},
    {"last_line_keeps_row", "a\nb\n", 80, 24, "Down Right C-PgDn", {4, 2, 0, 1, 1}},
    {"last_line_without_lf", "a\nb", 80, 24, "C-PgDn", {2, 2, 0, 0, 0}},
    {"text_start", numbered_lines(40), 8, 10, "PgDn PgDn End Right C-PgUp", {0, 0, 0, 0, 0}},
    // Window top and bottom.
    {"window_top", numbered_lines(10), 80, 5, "Down Down Right C-Home", {0, 0, 0, 1, 0}},
    {"window_top_on_row_zero", numbered_lines(10), 80, 5, "C-Home", {0, 0, 0, 0, 0}},
    {"window_bottom", numbered_lines(10), 80, 5, "C-End", {16, 0, 0, 0, 4}},
    {"window_bottom_on_last_row", numbered_lines(10), 80, 5, "C-End C-End", {16, 0, 0, 0, 4}},
    {"window_bottom_short_text", "a\nb\nc", 80, 5, "C-End", {4, 0, 0, 0, 2}},
    // Scrolling keeps the cursor's window row.
    {"scroll_down", numbered_lines(10), 80, 5, "Down C-Down", {8, 4, 0, 0, 1}},
    {"scroll_down_then_up", numbered_lines(10), 80, 5, "Down C-Down C-Up", {4, 0, 0, 0, 1}},
    {"scroll_up_at_first_line", numbered_lines(10), 80, 5, "Down C-Up", {4, 0, 0, 0, 1}},
    {"scroll_down_on_last_line", "a\nb", 80, 5, "Down C-Down", {2, 0, 0, 0, 1}},
    {"window_edges", "abc", 8, 5, "C-Right", {0, 0, 0, 7, 0}},
    {"window_left_edge_keeps_scroll", "abc", 8, 5, "End Right Right Right Right Right Right C-Left",
     {0, 0, 2, 0, 0}},
};

class MotionTable : public testing::TestWithParam<MotionCase> {};

TEST_P(MotionTable, EndsInState) {
  const MotionCase& c = GetParam();
  Editor ed(c.text, c.width, c.height);
  ed.keys(c.keys);
  EXPECT_EQ(ed.cursor(), c.want);
  EXPECT_EQ(ed.text(), c.text);  // motion never changes the text
}

INSTANTIATE_TEST_SUITE_P(Keys, MotionTable, testing::ValuesIn(MOTION_CASES),
                         [](const testing::TestParamInfo<MotionCase>& i) { return i.param.name; });

TEST(MotionTracking, ShiftRightMarksAndPlainMotionEndsTheRun) {
  Editor ed("abcdefgh");
  ed.keys("Right Right S-Right S-Right S-Right");
  EXPECT_EQ(ed.view->block_begin, 2);
  EXPECT_EQ(ed.view->block_end, 5);
  EXPECT_EQ(ed.view->shift_marking, 1);
  ed.keys("Up");  // tracked even on the first line
  EXPECT_EQ(ed.view->shift_marking, 0);
  EXPECT_EQ(ed.view->block_end, 5);
}

TEST(MotionTracking, UntrackedEarlyReturnsKeepTheRun) {
  Editor ed("abc\ndef");
  ed.keys("Down S-Right S-Down S-Left");
  // Shift+Down on the last line is not tracked; Shift+Left then meets the
  // block's end and empties it, still in the same run.
  EXPECT_EQ(ed.view->shift_marking, 1);
  EXPECT_EQ(ed.view->block_begin, 4);
  EXPECT_EQ(ed.view->block_end, 4);  // Right then Left: empty again

  Editor col0("abc\ndef");
  col0.keys("Down End S-Home Left");
  // Left in document column 0 returns before tracking: the run goes on.
  EXPECT_EQ(col0.view->shift_marking, 1);
  EXPECT_EQ(col0.view->block_begin, 4);
  EXPECT_EQ(col0.view->block_end, 7);
  col0.keys("Down");  // last line: untracked as well
  EXPECT_EQ(col0.view->shift_marking, 1);
}

TEST(ColumnHelpers, StepsAndLineEndPlacement) {
  Editor ed("", 8, 5);
  ZOrUvaz& v = *ed.view;
  column_step_left(v);  // column 0: stays
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));
  for (int i = 0; i < 9; i++) column_step_right(v);
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 2, 7, 0}));
  v.cur_x = 0;
  column_step_left(v);
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 1, 0, 0}));
  place_at_column(v, 7);
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 7, 0}));
  place_at_column(v, 8);
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 1, 7, 0}));
  place_at_column(v, 0);
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));
}

TEST(MoveCursor, KeepsTheWindowInvariants) {
  Editor ed(numbered_lines(40), 8, 10);
  ZOrUvaz& v = *ed.view;
  // Line 20, three rows down and ten columns right: scrolls sideways.
  v.move_cursor(80, 10, 3);
  EXPECT_EQ(ed.cursor(), (Cursor{80, 68, 3, 7, 3}));
  // A position inside a line means that line; offsets past the window stop
  // at its edges.
  v.move_cursor(81, -100, 100);
  EXPECT_EQ(ed.cursor(), (Cursor{80, 44, 0, 0, 9}));
  // Near the start of the text the row cannot be reached.
  v.move_cursor(4, 2, 0);
  EXPECT_EQ(ed.cursor(), (Cursor{4, 0, 0, 2, 1}));
  // Beyond the end: the last line.
  v.move_cursor(100000, 0, -100);
  EXPECT_EQ(ed.cursor(), (Cursor{160, 160, 0, 2, 0}));
}

TEST(WordHelpers, RightAndLeftAreMirrors) {
  //                    0123456789012345678
  Editor ed("int  foo_bar(x);\nnext");
  ZOrUvaz& v = *ed.view;
  EXPECT_EQ(v.word_right(0, 0), 5);     // "int  " to "foo"
  EXPECT_EQ(v.word_right(5, 5), 4);     // "foo_" to "bar"
  EXPECT_EQ(v.word_right(0, 5), 9);     // measured from a
  EXPECT_EQ(v.word_right(13, 13), 3);   // "x", then ");" up to the line's end
  EXPECT_EQ(v.word_right(14, 14), 2);   // ");" runs to the line's end, not into "next"
  EXPECT_EQ(v.word_right(16, 16), 0);   // at the line's end

  EXPECT_EQ(v.word_left(0, 5), 5);      // back over "  " and "int"
  EXPECT_EQ(v.word_left(0, 9), 4);      // back over "_" and "foo"
  EXPECT_EQ(v.word_left(0, 7), 2);      // inside "foo": to its start
  EXPECT_EQ(v.word_left(6, 9), 3);      // never before a
  EXPECT_EQ(v.word_left(0, 0), 0);
  EXPECT_EQ(v.word_left(17, 21), 4);    // "next"
  // Round trip: from a word's start, right then left comes back.
  EXPECT_EQ(v.word_left(0, 5 + v.word_right(5, 5)), 4);
}

}  // namespace
