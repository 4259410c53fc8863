// SPDX-License-Identifier: MIT
// Commands over TABs that reach tab stops: the cursor moves by display
// columns and never stands inside a TAB's span, Tab types a TAB, Enter
// copies the indentation's TABs, and blocks and found texts are placed by
// display columns.
#include "commands/commands.h"
#include "tests/support/editor.h"

namespace {

struct TabCase {
  const char* name;
  std::string text;
  int tab_width, width;
  const char* keys;
  std::string want_text;  // empty: the text unchanged
  Cursor want;
};

// "\tab" at 0 (TAB over 0..7, a 8, b 9), "\t\tx" at 4 (x 16), "abcdefghij" at 8.
const std::string T = "\tab\n\t\tx\nabcdefghij\n";

const TabCase TAB_CASES[] = {
    // Moving.
    {"right_jumps_over_the_tab", T, 8, 80, "Right", "", {0, 0, 0, 8, 0}},
    {"right_then_one_column", T, 8, 80, "Right Right", "", {0, 0, 0, 9, 0}},
    {"left_back_over_the_tab", T, 8, 80, "Right Left", "", {0, 0, 0, 0, 0}},
    {"left_to_the_character_after_the_tab", T, 8, 80, "Right Right Left", "", {0, 0, 0, 8, 0}},
    {"beyond_the_end_one_column_a_cell", T, 8, 80, "End Right Right", "", {0, 0, 0, 12, 0}},
    {"beyond_the_end_and_back", T, 8, 80, "End Right Left Left", "", {0, 0, 0, 9, 0}},
    {"end_counts_display_columns", T, 8, 80, "Down End", "", {4, 0, 0, 17, 1}},
    {"up_into_a_span_lands_at_its_start", T, 8, 80, "Down Down End Up", "", {4, 0, 0, 8, 1}},
    {"down_into_a_span_lands_at_its_start", T, 8, 80, "Right Right Down", "", {4, 0, 0, 8, 1}},
    {"page_down_into_a_span", "abcdef\n\tx", 8, 80, "End PgDn", "", {7, 0, 0, 0, 1}},
    {"ctrl_down_into_a_span", "abc\n\tx", 4, 80, "End C-Down", "", {4, 4, 0, 0, 0}},
    {"width_one_tab_is_one_cell", T, 1, 80, "Down Right Right", "", {4, 0, 0, 2, 1}},
    {"width_sixteen", T, 16, 80, "Down Right Right", "", {4, 0, 0, 32, 1}},
    // Sideways scrolling and the window's edges.
    {"right_scrolls_by_the_span", "\t\tabc", 8, 10, "Right Right", "", {0, 0, 7, 9, 0}},
    {"end_scrolls_by_display_columns", "\t\tabc", 8, 10, "End", "", {0, 0, 10, 9, 0}},
    {"left_scrolls_back_to_the_tab", "\t\tabc", 8, 10, "Right Right Left", "", {0, 0, 7, 1, 0}},
    {"left_edge_passes_a_cut_tab", "\t\tabc", 8, 10, "Right Right C-Left", "", {0, 0, 7, 1, 0}},
    {"left_edge_after_a_cut_tab", "\t\tabc", 8, 10, "End C-Left", "", {0, 0, 10, 6, 0}},
    {"left_edge_on_a_character", "\t\tabcdefghijklmn", 8, 10, "End C-Left", "", {0, 0, 21, 0, 0}},
    {"right_edge_inside_a_span", "ab\tcdefghijkl", 8, 5, "C-Right", "", {0, 0, 0, 2, 0}},
    {"right_edge_on_a_character", "ab\tcdefghijkl", 8, 12, "C-Right", "", {0, 0, 0, 11, 0}},
    // Typing and deleting.
    {"type_before_the_tab", T, 8, 80, "x", "x" + T, {0, 0, 0, 1, 0}},
    {"type_after_the_tab", T, 8, 80, "Right x", "\txab\n\t\tx\nabcdefghij\n", {0, 0, 0, 9, 0}},
    {"type_beyond_the_end_fills_display_columns", T, 8, 80, "End Right Right x",
     "\tab  x\n\t\tx\nabcdefghij\n", {0, 0, 0, 13, 0}},
    {"overwrite_the_tab", T, 8, 80, "Ins x", "xab\n\t\tx\nabcdefghij\n", {0, 0, 0, 1, 0}},
    {"tab_key_types_a_tab", T, 8, 80, "Down Down Tab", "\tab\n\t\tx\n\tabcdefghij\n", {8, 0, 0, 8, 2}},
    {"tab_key_to_the_next_stop", T, 4, 80, "Down Down Right Tab", "\tab\n\t\tx\na\tbcdefghij\n",
     {8, 0, 0, 4, 2}},
    {"tab_key_without_tab_width_types_nothing", T, 0, 80, "Tab", "", {0, 0, 0, 0, 0}},
    {"backspace_erases_the_tab", T, 8, 80, "Right BS", "ab\n\t\tx\nabcdefghij\n", {0, 0, 0, 0, 0}},
    {"backspace_after_the_tab", T, 8, 80, "Right Right BS", "\tb\n\t\tx\nabcdefghij\n", {0, 0, 0, 8, 0}},
    {"backspace_joins_onto_display_end", T, 8, 80, "Down BS", "\tab\t\tx\nabcdefghij\n", {0, 0, 0, 10, 0}},
    {"delete_the_tab", T, 8, 80, "Del", "ab\n\t\tx\nabcdefghij\n", {0, 0, 0, 0, 0}},
    {"delete_beyond_the_end_joins", T, 8, 80, "End Right Del", "\tab \t\tx\nabcdefghij\n", {0, 0, 0, 11, 0}},
    {"delete_line_snaps_onto_the_next", "abcdef\n\tx", 8, 80, "End C-y", "\tx", {0, 0, 0, 0, 0}},
    // Enter copies the indentation's spaces and TABs.
    {"enter_copies_tabs", T, 8, 80, "Down End Enter", "\tab\n\t\tx\n\t\t\nabcdefghij\n", {8, 0, 0, 16, 2}},
    {"enter_copies_mixed_indentation", " \t y", 4, 80, "End Enter", " \t y\n \t ", {5, 0, 0, 5, 1}},
    {"enter_inside_the_indentation", "\t\tx", 8, 80, "Right Enter", "\t\n\t\t\tx", {2, 0, 0, 16, 1}},
    {"enter_without_tab_width_copies_spaces_only", "  \tx", 0, 80, "End Enter", "  \tx\n  ", {5, 0, 0, 2, 1}},
    // Undo goes to the change by display columns.
    {"undo_shows_the_change", "\tab\n", 8, 80, "Right Right x Down A-BS", "\taxb\n", {0, 0, 0, 9, 0}},
};

class TabTable : public testing::TestWithParam<TabCase> {};

TEST_P(TabTable, EndsInState) {
  const TabCase& c = GetParam();
  Editor ed;
  ed.open(c.text, {0, 0, c.width, 24});
  ed.view->tab_width = c.tab_width;
  ed.keys(c.keys);
  EXPECT_EQ(ed.text(), c.want_text.empty() ? c.text : c.want_text);
  EXPECT_EQ(ed.cursor(), c.want);
}

INSTANTIATE_TEST_SUITE_P(Keys, TabTable, testing::ValuesIn(TAB_CASES),
                         [](const testing::TestParamInfo<TabCase>& i) { return i.param.name; });

class TabBlocks : public ViewTest {
protected:
  void start(const std::string& text, int tw = 8) {
    open(text);
    view->tab_width = tw;
  }
};

// Shift marking takes the TAB whole, and an end that a motion puts inside a
// span is its start.
TEST_F(TabBlocks, ShiftMarking) {
  start(T);
  keys("S-Right");
  EXPECT_EQ(view->block_begin, 0);
  EXPECT_EQ(view->block_end, 1);
  keys("S-Right S-Right");
  EXPECT_EQ(view->block_end, 3);
  keys("Home Right Right S-Down");  // column 9 onto "\t\tx": the second TAB, at 8
  EXPECT_EQ(view->block_begin, 2);
  EXPECT_EQ(view->block_end, 5);
  EXPECT_EQ(cursor(), (Cursor{4, 0, 0, 8, 1}));
  keys("C-Ins");
  EXPECT_EQ(std::string(clipboard.text, clipboard.len), "b\n\t");
}

// A column block's columns are display columns of its ends; Delete block
// takes from each line the characters that start inside them.
TEST_F(TabBlocks, ColumnBlockByShift) {
  start("a\tbc\nabcdefghijk\n");
  keys("C-b C-v Right Right S-Down S-Right");
  EXPECT_EQ(view->col_block_left, 8);
  EXPECT_EQ(view->col_block_width, 1);
  keys("C-Del");
  EXPECT_EQ(text(), "a\tc\nabcdefghjk\n");
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 8, 0}));
}

// An edge inside a TAB's span: the TAB belongs to the block when its span
// starts inside it, so a TAB that starts left of the block stays, and one
// that starts inside goes whole.
TEST_F(TabBlocks, ColumnEdgesInsideSpans) {
  struct Case {
    int left, width;
    const char* want;
  } cases[] = {
      {3, 6, "a\tc\nabcjk\n"},         // the TAB (1..7) starts left: stays; b (8) goes
      {1, 2, "abc\nadefghijk\n"},      // the TAB starts at 1: goes whole
      {2, 5, "a\tbc\nabhijk\n"},       // nothing of line 0 starts in 2..6
      {9, 20, "a\tb\nabcdefghi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "+" + std::to_string(c.width));
    start("a\tbc\nabcdefghijk\n");
    view->block_mode = BLOCK_COLUMN;
    view->set_block(1, 12, BLOCK_STREAM);
    view->col_block_left = c.left;
    view->col_block_width = c.width;
    view->delete_block();
    EXPECT_EQ(text(), c.want);
  }
}

// A found text is shown with the cursor on its first character's display
// column, the window scrolled when that lies past its edge.
TEST_F(TabBlocks, FoundTextPlacement) {
  open("x\n\t\tfoo\n", {0, 0, 12, 24});
  view->tab_width = 8;
  view->find("foo", 0);
  EXPECT_EQ(cursor(), (Cursor{2, 2, 5, 11, 0}));
  EXPECT_EQ(pos(), 4);
  view->tab_width = 4;
  view->find("foo", 0);
  EXPECT_EQ(cursor(), (Cursor{2, 2, 0, 8, 0}));
}

// A paste of lines ends with the cursor after the text by display columns.
TEST_F(TabBlocks, PasteEndsAfterTheText) {
  start("z");
  clipboard = CStr("a\n\tb");
  keys("S-Ins");
  EXPECT_EQ(text(), "a\n\tbz");
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 0, 0}));  // Paste keeps the cursor at the text's start
}

}  // namespace
