// SPDX-License-Identifier: MIT
// The key table's dispatch: which codes reach which command, the typing rule,
// the Shift decisions of Del and Ins, and the two prefix keys.
#include <tuple>

#include "commands/commands.h"
#include "tests/support/keys.h"
#include "tests/support/editor.h"

namespace {

// Everything a key can change, for "this key did nothing" checks.
struct Snapshot {
  std::string text, clipboard;
  int block_begin, block_end, block_begin_line, block_end_line, block_mode, col_block_width,
      col_block_left, cur_line, top_line, scroll_col, cur_x, cur_y, insert_mode, shift_marking;
  auto tie() const {
    return std::tie(text, clipboard, block_begin, block_end, block_begin_line, block_end_line,
                    block_mode, col_block_width, col_block_left, cur_line, top_line, scroll_col,
                    cur_x, cur_y, insert_mode, shift_marking);
  }
  bool operator==(const Snapshot& o) const { return tie() == o.tie(); }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << "text=\"" << s.text << "\" block=" << s.block_begin << ".." << s.block_end
            << " mode=" << s.block_mode << " cursor line " << s.cur_line << " top " << s.top_line
            << " x " << s.cur_x << " y " << s.cur_y << " scroll " << s.scroll_col
            << " insert " << s.insert_mode << " marking " << s.shift_marking;
}

const char* const DOC = "first line\nsecond line\nthird line\n";

class KeyTableTest : public ViewTest {
protected:
  void SetUp() override {
    open(DOC);
    clipboard = "CLIP";
    // Cursor on "second line", column 3; "ond" of it marked.
    view->cur_line = view->buf->next_line(0);
    view->cur_y = 1;
    view->cur_x = 3;
    view->block_begin = 14;
    view->block_end = 17;
    view->block_begin_line = view->block_end_line = 11;
  }
  void TearDown() override {
    clipboard = "";
    ViewTest::TearDown();
  }
  Snapshot snap() const {
    const ZOrUvaz& v = *view;
    return {text(), std::string(clipboard.text),
            v.block_begin, v.block_end, v.block_begin_line, v.block_end_line, v.block_mode,
            v.col_block_width, v.col_block_left, v.cur_line, v.top_line, v.scroll_col,
            v.cur_x, v.cur_y, v.insert_mode, v.shift_marking};
  }
};

// Codes outside the table whose character byte is not typed: nothing at all
// happens, with or without Shift.
TEST_F(KeyTableTest, CodesThatDoNothing) {
  const KeyCode codes[] = {
      0x0F09,                          // Tab
      0x1205, 0x2C1A, 0x2F16, 0x2519,  // Ctrl+E, Ctrl+Z, Ctrl+V, Ctrl+K's scan with Ctrl+Y's char
      0x2D00, 0x1E00,                  // Alt+X, Alt+A
      0x3B00, 0x3D00, 0x4400, 0x8500,  // F1, F3, F10, F11
      0x4800, 0x5000, 0x4B00, 0x4D00,  // keypad arrows, NumLock off
      0x4700, 0x4F00, 0x4900, 0x5100,  // keypad Home, End, PgUp, PgDn
      0x5300, 0x9300,                  // keypad Del, Ctrl+keypad Del
      0x48F1, 0x4801,                  // Up's scan with other character bytes
      0x1A1B,                          // character 0x1B with a scan code other than Esc's
      0x1C0A,                          // Ctrl+Enter
      0x9800, 0x9700,                  // Alt+Up, Alt+Home
      0x0000,
  };
  for (KeyCode k : codes) {
    for (bool shift : {false, true}) {
      Snapshot before = snap();
      console->shift = shift;
      view->handle_key(k);
      EXPECT_EQ(snap(), before) << std::hex << "key 0x" << k << (shift ? " with Shift" : "");
    }
  }
  EXPECT_EQ(console->reads, 0);  // none of them read a second key
}

struct TypedCase {
  KeyCode key;
  bool typed;
};

TEST_F(KeyTableTest, TypingRuleRanges) {
  const TypedCase cases[] = {
      {0x3920, true},  {0x1E61, true},  {0x0E7F, true},   // space, a, Ctrl+Backspace (0x7F)
      {0x00AF, true},  {0x00E0, true},  {0x00EF, true},   // range edges
      {0xE02F, true},  {0x372A, true},  {0x4838, true},   // keypad slash, asterisk, 8
      {0x5300 | '.', true},                               // keypad decimal point
      {0x001F, false}, {0x00B0, false}, {0x00DF, false},  // control, line drawing
      {0x00F0, false}, {0x00FF, false}, {0x0001, false},
  };
  for (const TypedCase& c : cases) {
    SetUp();
    std::string before = text();
    view->handle_key(c.key);
    std::string expected = before;
    if (c.typed) expected.insert(14, 1, char(c.key & 0xFF));
    EXPECT_EQ(text(), expected) << std::hex << "key 0x" << c.key;
    EXPECT_EQ(view->cur_x, c.typed ? 4 : 3) << std::hex << "key 0x" << c.key;
  }
}

// Each table entry reaches its command; one observable effect per key.
TEST_F(KeyTableTest, MotionKeys) {
  struct Case {
    const char* keys;
    int line, x, y, top, scroll;  // line and top as line numbers
  };
  const Case cases[] = {
      {"Down", 2, 3, 2, 0, 0},   {"Up", 0, 3, 0, 0, 0},      {"Right", 1, 4, 1, 0, 0},
      {"Left", 1, 2, 1, 0, 0},   {"Home", 1, 0, 1, 0, 0},    {"End", 1, 11, 1, 0, 0},
      {"PgDn", 3, 3, 3, 0, 0},   {"PgUp", 0, 3, 0, 0, 0},    {"C-Home", 0, 3, 0, 0, 0},
      {"C-End", 3, 3, 3, 0, 0},  {"C-PgUp", 0, 0, 0, 0, 0},  {"C-PgDn", 3, 3, 1, 2, 0},
      {"C-Up", 1, 3, 1, 0, 0},   {"C-Down", 2, 3, 1, 1, 0},  {"C-Left", 1, 0, 1, 0, 0},
      {"C-Right", 1, 79, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    keys(c.keys);
    EXPECT_EQ(view->cur_line, line_at(c.line)) << c.keys;
    EXPECT_EQ(view->cur_x, c.x) << c.keys;
    EXPECT_EQ(view->cur_y, c.y) << c.keys;
    EXPECT_EQ(view->top_line, line_at(c.top)) << c.keys;
    EXPECT_EQ(view->scroll_col, c.scroll) << c.keys;
  }
}

TEST_F(KeyTableTest, EditingKeys) {
  struct Case {
    const char* keys;
    const char* text;
  };
  const Case cases[] = {
      {"Enter", "first line\nsec\nond line\nthird line\n"},
      {"KPEnter", "first line\nsec\nond line\nthird line\n"},
      {"BS", "first line\nseond line\nthird line\n"},
      {"Del", "first line\nsecnd line\nthird line\n"},
      {"C-y", "first line\nthird line\n"},
      {"x A-BS A-BS", DOC},  // the first shows where the change is
      {"C-a C-Del", ""},
      {"C-Del", "first line\nsec line\nthird line\n"},
      {"C-c", "first line\nsecondond line\nthird line\n"},
      {"S-Ins", "first line\nsecCLIPond line\nthird line\n"},
      {"KP0", "first line\nsecCLIPond line\nthird line\n"},
      {"C-KPIns Right S-Ins", "first line\nsecoondnd line\nthird line\n"},
      {"C-Ins End S-Ins", "first line\nsecond lineond\nthird line\n"},
      {"C-KP+ End S-Ins", "first line\nsecond lineCLIPond\nthird line\n"},
      {"C-u C-Del", DOC},
  };
  for (const Case& c : cases) {
    SetUp();
    keys(c.keys);
    EXPECT_EQ(text(), c.text) << c.keys;
  }
}

TEST_F(KeyTableTest, InsTogglesTheModeAndTheCursorShape) {
  keys("Ins");
  EXPECT_EQ(view->insert_mode, 0);
  EXPECT_EQ(console->cursor_insert, 0);
  keys("KPIns");  // keypad Ins with NumLock off acts alike
  EXPECT_EQ(view->insert_mode, 1);
  EXPECT_EQ(console->cursor_insert, 1);
  EXPECT_EQ(text(), DOC);
}

// Del and Ins look at the Shift state when the key is handled, not at the
// state that came with the key.
TEST_F(KeyTableTest, DelAndInsUseTheShiftStateAtHandling) {
  console->shift = true;
  view->handle_key(0x53E0);  // Del with Shift down: the block goes
  EXPECT_EQ(text(), "first line\nsec line\nthird line\n");
  SetUp();
  console->shift = false;
  view->handle_key(0x53E0);
  EXPECT_EQ(text(), "first line\nsecnd line\nthird line\n");
  SetUp();
  console->shift = true;
  view->handle_key(0x5200);  // keypad Ins with Shift down pastes
  EXPECT_EQ(text(), "first line\nsecCLIPond line\nthird line\n");
  EXPECT_EQ(view->insert_mode, 1);
}

TEST_F(KeyTableTest, FindFindNextAndSave) {
  console->push_line("line");
  keys("F7");
  EXPECT_EQ(view->cur_line, 0);
  EXPECT_EQ(view->cur_x, 6);
  keys("S-F7");
  EXPECT_EQ(view->cur_line, line_at(1));
  EXPECT_EQ(view->cur_x, 7);
  keys("F2");  // no file name: nothing is written, nothing changes
  EXPECT_EQ(text(), DOC);
}

// The second key of a prefix is read inside the same call and never
// dispatched on its own; only the exact codes act.
TEST_F(KeyTableTest, CtrlKPrefix) {
  struct Case {
    KeyCode second;
    const char* text;
  };
  const Case cases[] = {
      {0x2E03, "first line\nsecondond line\nthird line\n"},  // Ctrl+C: copy block to cursor
      {0x1519, "first line\nsec line\nthird line\n"},        // Ctrl+Y: delete block
      {0x2E43, DOC}, {0x2E63, DOC}, {0x1559, DOC}, {0x1579, DOC},  // C c Y y
      {0x011B, DOC}, {0x0100, DOC},                                // Esc, Alt+Esc
      {0x250B, DOC}, {0x50E0, DOC}, {0x1C0D, DOC}, {0x1E61, DOC},  // Ctrl+K, Down, Enter, a
      {0x0003, DOC}, {0x2E00, DOC},
  };
  for (const Case& c : cases) {
    SetUp();
    console->push_key(c.second);
    Snapshot before = snap();
    view->handle_key(0x250B);
    EXPECT_EQ(console->keys_left(), 0u);
    EXPECT_EQ(text(), c.text) << std::hex << "second key 0x" << c.second;
    if (std::string(c.text) == DOC) {
      EXPECT_EQ(snap(), before) << std::hex << "second key 0x" << c.second;
    }
  }
}

TEST_F(KeyTableTest, CtrlBPrefix) {
  struct Case {
    KeyCode second;
    bool toggles;
  };
  const Case cases[] = {
      {0x2F16, true},  {0x0056, true},  {0x0076, true},   // Ctrl+V, V and v without a scan code
      {0x2F56, false}, {0x2F76, false}, {0x011B, false},  // V, v from the main keyboard, Esc
      {0x3002, false}, {0x4DE0, false}, {0x2F00, false},  // Ctrl+B, Right, Alt+V
  };
  for (const Case& c : cases) {
    SetUp();
    console->push_key(c.second);
    Snapshot before = snap();
    view->handle_key(0x3002);
    EXPECT_EQ(console->keys_left(), 0u);
    EXPECT_EQ(view->block_mode, c.toggles ? BLOCK_COLUMN : BLOCK_STREAM)
        << std::hex << "second key 0x" << c.second;
    if (!c.toggles) {
      EXPECT_EQ(snap(), before) << std::hex << "second key 0x" << c.second;
    }
  }
  SetUp();
  keys("C-b 0x2F16 C-b 0x0076");  // twice: stream again, marks untouched
  EXPECT_EQ(view->block_mode, BLOCK_STREAM);
  EXPECT_EQ(view->block_begin, 14);
  EXPECT_EQ(view->block_end, 17);
}

TEST_F(KeyTableTest, HandleKeyNotesTheCursorLineAndAnchorsTheCache) {
  view->buf->cur_gap = nullptr;
  view->buf->cur_start = 0;
  old_cur_line = -5;
  view->handle_key(0x0F09);  // Tab: no command, yet the notes are made
  EXPECT_EQ(old_cur_line, 11);
  EXPECT_NE(view->buf->cur_gap, nullptr);
}

}  // namespace
