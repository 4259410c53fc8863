// SPDX-License-Identifier: MIT
// The search box in windows of other sizes, and a resize while it waits
// for its line.
#include "commands/commands.h"
#include "tests/support/editor.h"

namespace {

constexpr uint8_t TOP_LEFT = 0xC9, TOP_RIGHT = 0xBB, ATTR_FIELD = 0x30;

struct FitCase {
  const char* name;
  int width, height;      // the window's text area
  int left, top, right;   // screen cells of the frame's top corners
  int field_end;          // one past the input field's last column
};

const FitCase FIT_CASES[] = {
    {"Standard", 80, 24, 5, 6, 74, 73},
    // Short: the box moves up, its bottom row on the window's last row.
    {"Short", 80, 10, 5, 2, 74, 73},
    // Narrow: the box keeps its left margin and narrows.
    {"Narrow", 50, 24, 5, 6, 44, 43},
    // Narrower than the labels need: the box keeps its least width from column 0.
    {"TooNarrow", 20, 24, 3, 6, 26, 25},
    // Shorter than the box: its top from row 0, cut at the window's last row.
    {"TooShort", 80, 5, 5, 1, 74, 73},
};

class DialogFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(DialogFitTest, BoxInsideTheWindow) {
  const FitCase& c = GetParam();
  Editor ed(numbered_lines(30), c.width, c.height);
  ed.console->push_line("abc");
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->char_at(c.left, c.top), TOP_LEFT) << ed.screen();
  EXPECT_EQ(ed.console->char_at(c.right, c.top), TOP_RIGHT) << ed.screen();
  int field = c.top + 2;
  EXPECT_EQ(ed.console->row_text(field, c.left + 2, 3), "abc");
  EXPECT_EQ(ed.console->attr_at(c.left + 2, field), ATTR_FIELD);
  EXPECT_EQ(ed.console->attr_at(c.field_end - 1, field), ATTR_FIELD);
  EXPECT_NE(ed.console->attr_at(c.field_end, field), ATTR_FIELD);
  // The status row below the window is untouched.
  int n = c.width < 19 ? c.width : 19;
  EXPECT_EQ(ed.console->row_text(c.height, 0, n), std::string("ZOrUvaz has started", size_t(n)));
  for (int col = 0; col < c.width; col++) EXPECT_EQ(ed.console->attr_at(col, c.height), ATTR_STATUS);
}

INSTANTIATE_TEST_SUITE_P(Windows, DialogFitTest, ::testing::ValuesIn(FIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

ZOrUvaz* hooked_view = nullptr;

void take_new_size() {
  hooked_view->resize(Rect{0, 0, screen_columns(), screen_last_row()});
  hooked_view->refresh();
}

// The main loop's hook, for one test.
class MainLoopHook {
public:
  explicit MainLoopHook(ZOrUvaz* v) {
    hooked_view = v;
    old = set_resize_hook(take_new_size);
  }
  ~MainLoopHook() {
    set_resize_hook(old);
    hooked_view = nullptr;
  }

private:
  ResizeHook old;
};

TEST(DialogResize, ShrinkWhileOpenDrawsWindowAndBoxAnew) {
  Editor ed(numbered_lines(30));
  MainLoopHook hook(ed.view.get());
  ed.console->line_resizes.push_back({50, 12});
  ed.console->push_line_keys({'a', 'b', CMemoryConsole::LINE_KEY_RESIZE, 'c', 0x1C0D});
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->line_reads, 2);  // the read went on after the resize
  // The window is 50x11 with its status row on row 11; the box fits in it.
  EXPECT_EQ(ed.console->row_trimmed(11).substr(0, 19), "ZOrUvaz has started");
  EXPECT_EQ(ed.console->attr_at(49, 11), ATTR_STATUS);
  EXPECT_EQ(ed.console->char_at(5, 3), TOP_LEFT) << ed.console->dump();
  EXPECT_EQ(ed.console->char_at(44, 3), TOP_RIGHT);
  EXPECT_EQ(ed.console->row_text(5, 7, 3), "abc");
  EXPECT_EQ(ed.console->attr_at(7, 5), ATTR_FIELD);
  // Rows above the box were drawn again from the document.
  EXPECT_EQ(ed.console->row_trimmed(0).substr(0, 3), "L00");
  EXPECT_EQ(ed.console->attr_at(2, 2), 0x70);  // the box's blank top row
  EXPECT_EQ(ed.console->cursor_col, 10);
  EXPECT_EQ(ed.console->cursor_row, 5);
}

TEST(DialogResize, GrowWhileOpenMovesTheBoxBackDown) {
  Editor ed(numbered_lines(30), 80, 10);
  MainLoopHook hook(ed.view.get());
  ed.console->line_resizes.push_back({80, 25});
  ed.console->push_line_keys({CMemoryConsole::LINE_KEY_RESIZE, 0x1C0D});
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->row_trimmed(24), "ZOrUvaz has started");
  EXPECT_EQ(ed.console->char_at(5, 6), TOP_LEFT);
  EXPECT_EQ(ed.console->cursor_col, 7);
  EXPECT_EQ(ed.console->cursor_row, 8);
  // The old status row (row 10) is under the box and beside it, and the
  // rows below show the document again.
  EXPECT_EQ(ed.console->row_trimmed(10).substr(0, 3), "L1 ");
  for (int col = 0; col < 80; col++) EXPECT_NE(ed.console->attr_at(col, 10), ATTR_STATUS) << col;
  EXPECT_EQ(ed.console->row_trimmed(14), "L14");
  EXPECT_EQ(ed.console->attr_at(60, 14), ATTR_TEXT);
}

}  // namespace
