// SPDX-License-Identifier: MIT
// The window taking a new size: the status row, the text rows and the
// cursor, with the resize hook set the way the main loop sets it.
#include <random>

#include "tests/support/editor.h"

namespace {

ZOrUvaz* hooked_view = nullptr;

void take_new_size() {
  hooked_view->resize(Rect{0, 0, screen_columns(), screen_last_row()});
  hooked_view->refresh();
}

class ResizeTest : public ViewTest {
protected:
  void SetUp() override {
    open(numbered_lines(100));
    hooked_view = view.get();
    old_hook = set_resize_hook(take_new_size);
  }
  void TearDown() override {
    set_resize_hook(old_hook);
    hooked_view = nullptr;
    ViewTest::TearDown();
  }
  // The cursor on line `line`, window row `row`, document column `column`
  // with the window scrolled sideways by `scroll`.
  void place(int line, int row, int column, int scroll) {
    view->cur_line = line_at(line);
    view->top_line = line_at(line - row);
    view->cur_y = row;
    view->scroll_col = scroll;
    view->cur_x = column - scroll;
    view->refresh();
  }
  void expect_status_row(int row, int columns) {
    int n = columns < 19 ? columns : 19;
    EXPECT_EQ(console->row_text(row, 0, n), std::string("ZOrUvaz has started", size_t(n))) << screen();
    for (int c = 0; c < columns; c++) ASSERT_EQ(console->attr_at(c, row), ATTR_STATUS) << c;
  }
  ResizeHook old_hook = nullptr;
};

struct ResizeCase {
  const char* name;
  int line, row, column, scroll;  // the cursor before
  int columns, rows;              // the terminal after
  Cursor want;                    // line given as a line number
};

const ResizeCase RESIZE_CASES[] = {
    // The cursor's row is gone: its line goes to the new last row.
    {"ShorterPastTheCursor", 40, 20, 2, 0, 80, 11, {40, 31, 0, 2, 9}},
    {"ShorterPastTheCursorNearTheStart", 6, 6, 0, 0, 80, 4, {6, 4, 0, 0, 2}},
    // The cursor's row is still there: nothing moves.
    {"ShorterAboveTheCursor", 40, 3, 2, 0, 80, 11, {40, 37, 0, 2, 3}},
    // Too narrow for the cursor's column: the window scrolls sideways,
    // the column stays 60.
    {"NarrowerPastTheCursor", 40, 3, 60, 0, 40, 25, {40, 37, 21, 39, 3}},
    {"NarrowerScrolledAlready", 40, 3, 70, 10, 40, 25, {40, 37, 31, 39, 3}},
    {"NarrowerBesideTheCursor", 40, 3, 20, 0, 40, 25, {40, 37, 0, 20, 3}},
    // Larger: the cursor keeps its place, more rows show below.
    {"Taller", 40, 3, 2, 0, 80, 50, {40, 37, 0, 2, 3}},
    {"SmallestWindow", 40, 20, 60, 0, 1, 2, {40, 40, 60, 0, 0}},
};

class ResizeCaseTest : public ResizeTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeCaseTest, StatusRowAndCursor) {
  const ResizeCase& c = GetParam();
  place(c.line, c.row, c.column, c.scroll);
  std::string before = text();
  console->resize(c.columns, c.rows);
  Cursor want = c.want;
  want.line = line_at(want.line);
  want.top = line_at(want.top);
  EXPECT_EQ(cursor(), want);
  int columns = c.columns < 80 ? c.columns : 80;
  EXPECT_EQ(view->width, columns);
  EXPECT_EQ(view->height, c.rows - 1);
  expect_status_row(c.rows - 1, columns);
  // The text rows were drawn for the new size, the cursor on its cell.
  int first = view->top_line / 4;
  for (int r = 0; r < c.rows - 1 && first + r < 100; r++) {
    std::string line = "L" + std::to_string((first + r) / 10) + std::to_string((first + r) % 10);
    std::string shown = console->row_text(r, 0, columns < 3 ? columns : 3);
    if (view->scroll_col == 0) {
      EXPECT_EQ(shown, line.substr(0, shown.size())) << r;
    }
    EXPECT_EQ(console->attr_at(0, r), ATTR_TEXT) << r;
  }
  EXPECT_EQ(console->cursor_col, view->cur_x);
  EXPECT_EQ(console->cursor_row, view->cur_y);
  EXPECT_EQ(text(), before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeCaseTest, ::testing::ValuesIn(RESIZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResizeTest, BlockAndModeStay) {
  keys("Down Down S-Down S-Right Ins");
  int begin = view->block_begin, end = view->block_end;
  ASSERT_LT(begin, end);
  console->resize(30, 8);
  console->resize(80, 25);
  EXPECT_EQ(view->block_begin, begin);
  EXPECT_EQ(view->block_end, end);
  EXPECT_EQ(view->insert_mode, 0);
  EXPECT_EQ(console->attr_at(0, 2), ATTR_BLOCK) << screen();
  EXPECT_EQ(console->attr_at(0, 3), ATTR_BLOCK) << screen();
  expect_status_row(24, 80);
}

// Hundreds of sizes in a row, with keys between some of them: the document
// never changes, the cursor stays inside the window and on its line, and the
// last size is drawn as if it had been the only one.
TEST_F(ResizeTest, StormChangesNothingButTheWindow) {
  std::mt19937 rng(11);
  place(50, 12, 30, 0);
  std::string before = text();
  for (int i = 0; i < 500; i++) {
    int columns = 1 + int(rng() % 100), rows = 2 + int(rng() % 40);
    console->resize(columns, rows);
    ASSERT_EQ(text(), before);
    ASSERT_GE(view->cur_x, 0);
    ASSERT_LT(view->cur_x, view->width);
    ASSERT_GE(view->cur_y, 0);
    ASSERT_LT(view->cur_y, view->height);
    int line = view->top_line;
    for (int k = 0; k < view->cur_y; k++) line = view->buf->next_line(line);
    ASSERT_EQ(line, view->cur_line) << i;
    if (i % 50 == 0) keys("Down Right");
  }
  int pos = this->pos();
  console->resize(80, 25);
  EXPECT_EQ(this->pos(), pos);
  expect_status_row(24, 80);
  EXPECT_EQ(text(), before);
}

}  // namespace
