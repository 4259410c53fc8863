// SPDX-License-Identifier: MIT
// A window wider than the PC screen: everything counts from its width.
#include <string>

#include "tests/support/editor.h"

namespace {

constexpr int WIDE = 200;

// Document columns 0..399 of one line: each a letter that tells its column.
std::string long_line() {
  std::string s;
  for (int c = 0; c < 400; c++) s += char('a' + c % 26);
  return s;
}

TEST(WideWindow, RowsAreDrawnAcrossTheWholeWidth) {
  Editor ed(long_line() + "\nshort\n", WIDE);
  ed.run();
  EXPECT_EQ(ed.console->row_text(0), long_line().substr(0, WIDE));
  EXPECT_EQ(ed.console->row_text(1), "short" + rep(' ', WIDE - 5));
  EXPECT_EQ(ed.attr_row(0, WIDE), rep('.', WIDE));
  EXPECT_EQ(ed.attr_row(1, WIDE), rep('.', WIDE));
  // A stream block through the short line's end is marked to the window's edge.
  ed.keys("Down Right Right S-Down");
  EXPECT_EQ(ed.attr_row(1, WIDE), "..#" + rep('#', WIDE - 3));
}

TEST(WideWindow, CtrlRightAndEndCountFromTheWidth) {
  Editor ed(long_line() + "\n", WIDE);
  ed.keys("C-Right");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, WIDE - 1, 0}));
  EXPECT_EQ(ed.console->cursor_col, WIDE - 1);
  // One more column scrolls the window sideways by one.
  ed.keys("Right");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 1, WIDE - 1, 0}));
  EXPECT_EQ(ed.console->row_text(0), long_line().substr(1, WIDE));
  // End: the line's end on the window's last column.
  ed.keys("Home End");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 400 - WIDE + 1, WIDE - 1, 0}));
  EXPECT_EQ(ed.console->row_text(0), long_line().substr(400 - WIDE + 1) + " ");
  // Home: back to column 0, the window with it; a column within the width
  // needs no sideways scroll.
  ed.keys("Home");
  for (int i = 0; i < 150; i++) ed.keys("Right");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 150, 0}));
}

TEST(WideWindow, StatusRowAndNotesSpanTheWidth) {
  Editor ed("text\n", WIDE);
  ed.run();
  EXPECT_EQ(ed.console->row_text(24), "ZOrUvaz has started" + rep(' ', WIDE - 19));
  EXPECT_EQ(ed.attr_row(24, WIDE), rep('s', WIDE));
  // A note longer than 80 columns is shown whole; one longer than the
  // window is cut at its edge.
  const struct {
    int length, shown;
  } notes[] = {{150, 150}, {WIDE, WIDE}, {700, WIDE}};
  for (const auto& n : notes) {
    SCOPED_TRACE(testing::Message() << "note of " << n.length);
    std::string note;
    for (int i = 0; i < n.length; i++) note += char('A' + i % 26);
    ed.view->show_note(note.c_str());
    EXPECT_EQ(ed.console->row_text(24), note.substr(0, size_t(n.shown)) + rep(' ', WIDE - n.shown));
    EXPECT_EQ(ed.console->attr_at(WIDE - 1, 24), ATTR_NOTE);
  }
  // The widest window holds a note as long as the window.
  ed.open(std::string("x"), Rect{0, 0, MAX_COLUMNS, 24});
  std::string widest(size_t(MAX_COLUMNS) + 40, 'n');
  ed.view->show_note(widest.c_str());
  EXPECT_EQ(ed.console->row_text(24), std::string(size_t(MAX_COLUMNS), 'n'));
}

// The terminal grows from 80 to 200 columns and back: the window follows,
// and the cursor's document column is kept when it shrinks.
TEST(WideWindow, ResizeBetweenNarrowAndWide) {
  Editor ed(long_line() + "\n", 80);
  ed.keys("End");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 400 - 79, 79, 0}));
  ed.console->resize(WIDE, 25);
  ed.view->resize(Rect{0, 0, WIDE, 24});
  ed.keys("Home");
  for (int i = 0; i < 150; i++) ed.keys("Right");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 150, 0}));
  EXPECT_EQ(ed.console->row_text(0), long_line().substr(0, WIDE));
  EXPECT_EQ(ed.attr_row(24, WIDE), rep('s', WIDE));
  ed.console->resize(80, 25);
  ed.view->resize(Rect{0, 0, 80, 24});
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 150 - 79, 79, 0}));
  ed.run();
  EXPECT_EQ(ed.console->row_text(0), long_line().substr(150 - 79, 80));
}

}  // namespace
