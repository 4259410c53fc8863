// SPDX-License-Identifier: MIT
// The keys bound only with more_keys set: help, go to line, Ctrl+S, and the
// second keys that do what table keys do where a terminal keeps those.
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "commands/commands.h"
#include "tests/support/editor.h"
#include "tests/support/files.h"
#include "tests/support/keys.h"

namespace {

// Everything a key can change, compared as one value.
struct State {
  std::string text, clipboard, file;
  Cursor cursor;
  int block_begin, block_end, block_mode, insert_mode;
  auto tie() const {
    return std::tie(text, clipboard, file, cursor, block_begin, block_end, block_mode, insert_mode);
  }
  bool operator==(const State& o) const { return tie() == o.tie(); }
};

std::ostream& operator<<(std::ostream& os, const State& s) {
  return os << "text=\"" << s.text << "\" clipboard=\"" << s.clipboard << "\" file=\"" << s.file
            << "\" cursor " << s.cursor << " block " << s.block_begin << ".." << s.block_end
            << " mode " << s.block_mode << " insert " << s.insert_mode;
}

const char DOC[] = "first line\nsecond line\nthird line\nfourth line\n";

// An editor over DOC with the cursor on "second line", column 3, "ond"
// marked and "CLIP" in the clipboard, then the keys run.
State run(const char* keys, int more) {
  reset_editor_globals();
  Editor ed(DOC);
  ed.view->more_keys = more;
  ed.keys("Down Right Right Right S-Right S-Right S-Right");
  clipboard = "CLIP";
  ed.keys(keys);
  State s{ed.text(), std::string(clipboard.text, clipboard.len), read_file(ed.path), ed.cursor(),
          ed.view->block_begin, ed.view->block_end, ed.view->block_mode, ed.view->insert_mode};
  ed.close();
  reset_editor_globals();
  return s;
}

struct SameAs {
  const char* more_key;
  const char* pc_key;  // what the more key must do, typed with the PC keys
};

// Each more key does exactly what its PC key does (Ctrl+E and Ctrl+X mark
// as Shift+Up and Shift+Down, so they start a new block here), also when
// repeated, and nothing at all without more_keys.
const SameAs SAME_AS[] = {
    {"C-s", "F2"},
    {"C-o", "C-Ins"},
    {"C-n", "C-KP+"},
    {"C-p", "S-Ins"},
    {"C-e", "S-Up"},
    {"C-x", "S-Down"},
    {"C-e C-e Left C-x", "S-Up S-Up Left S-Down"},
    {"C-x C-x S-Right", "S-Down S-Down S-Right"},
    {"C-t", "C-PgUp"},
    {"C-l", "C-PgDn"},
    {"C-o Down C-p", "C-Ins Down S-Ins"},
    {"C-Right C-z", "C-Right A-BS"},
    {"Left C-z C-z", "Left A-BS A-BS"},
};

class MoreKeys : public testing::TestWithParam<SameAs> {};

TEST_P(MoreKeys, DoWhatTheirTableKeyDoes) {
  const SameAs& c = GetParam();
  EXPECT_EQ(run(c.more_key, 1), run(c.pc_key, 0));
  if (!std::strchr(c.more_key, ' ')) {
    EXPECT_EQ(run(c.more_key, 0), run("", 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, MoreKeys, testing::ValuesIn(SAME_AS));

TEST(MoreKeys, NewKeysDoNothingWithThePcTable) {
  // F1 and Ctrl+G would read a key or a line of their own: with the PC
  // table the x after them is typed, and the scripted line stays unread.
  for (const char* keys : {"F1 x", "C-g x", "C-q x"}) {
    SCOPED_TRACE(keys);
    reset_editor_globals();
    Editor ed(DOC);
    ed.console->push_line("3");
    ed.keys(keys);
    EXPECT_FALSE(ed.quit);
    EXPECT_EQ(ed.text(), std::string("x") + DOC);
    EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 1, 0}));
  }
}

TEST(MoreKeys, OnlyTheNewKeysAreBound) {
  int pc = 0, more = 0;
  for (int k = 0; k < 0x10000; k++) {
    pc += bound_key_name(KeyCode(k), 0) != nullptr;
    more += bound_key_name(KeyCode(k), 1) != nullptr;
    if (bound_key_name(KeyCode(k), 0)) {
      EXPECT_STREQ(bound_key_name(KeyCode(k), 0), bound_key_name(KeyCode(k), 1));
    }
  }
  EXPECT_EQ(pc, 37);
  EXPECT_EQ(more, 51);
}

// F1 on a window of the PC's size names every key either table binds, on
// two pages (PgDn turns to the second, whose last row says so too); the key
// that closes it is dropped and the window comes back as it was.
TEST(KeyHelp, ListsEveryBoundKeyAndClosesOnAnyKey) {
  std::set<std::string> shown;
  for (const char* keys : {"F1 x", "F1 PgDn x"}) {
    SCOPED_TRACE(keys);
    Editor ed(DOC);
    ed.view->more_keys = 1;
    ed.run();
    const std::string before = ed.screen();
    ed.keys_before_refresh(keys);
    // Two columns of 40 cells: a blank, the key's name in 16 cells, a blank,
    // what it does; the last row says that PgDn turns the page.
    EXPECT_EQ(ed.console->row_text(23, 0, 17), " PgDn: more keys,");
    for (int r = 0; r < 23; r++) {
      for (int col : {0, 40}) {
        std::string cell = ed.console->row_text(r, col, 40);
        if (cell.find_first_not_of(' ') == std::string::npos) continue;
        EXPECT_EQ(cell[0], ' ');
        EXPECT_EQ(cell[17], ' ') << cell;
        EXPECT_NE(cell[18], ' ') << cell;  // a description
        std::string name = cell.substr(1, 16);
        shown.insert(name.substr(0, name.find_last_not_of(' ') + 1));
      }
    }
    EXPECT_EQ(ed.console->keys_left(), 0u);
    ed.view->refresh();
    EXPECT_EQ(ed.text(), DOC);
    EXPECT_EQ(ed.screen(), before);
  }
  std::set<std::string> bound;
  for (int k = 0; k < 0x10000; k++)
    if (const char* name = bound_key_name(KeyCode(k), 1)) bound.insert(name);
  EXPECT_EQ(bound.size(), 51u);
  EXPECT_EQ(shown, bound);
}

TEST(KeyHelp, APasteThatClosesItGoesIn) {
  Editor ed(DOC);
  ed.view->more_keys = 1;
  ed.console->push_key(0x3B00);
  ed.console->push_paste("pasted ");
  ed.run();
  EXPECT_EQ(ed.text(), std::string("pasted ") + DOC);
}

TEST(KeyHelp, NarrowAndShortWindowsStayInside) {
  // One column, cut at the window's last row; nothing written past the
  // window (the status row keeps its text).
  Editor ed(DOC, 30, 6);
  ed.view->more_keys = 1;
  std::string status = ed.console->row_text(6);
  ed.keys_before_refresh("F1 x");
  EXPECT_EQ(ed.console->row_text(0, 0, 30).substr(0, 17), " keypad Enter    ");
  EXPECT_EQ(ed.console->row_text(6), status);
  EXPECT_EQ(ed.console->row_text(0, 30, 10), ed.console->row_text(7, 30, 10));
}

struct GoCase {
  const char* name;
  std::vector<KeyCode> line;  // the keys typed into the box
  int top;                    // the cursor's line afterwards, placed in row 0; -1: unmoved
  const char* note;           // on the status row afterwards; "" for none
};

std::vector<KeyCode> chars(const std::string& s) {
  std::vector<KeyCode> k;
  for (char c : s) k.push_back(KeyCode(uint8_t(c)));
  return k;
}

const GoCase GO_CASES[] = {
    {"Line", chars("25"), 24, ""},
    {"First", chars("1"), 0, ""},
    {"LeadingZeros", chars("007"), 6, ""},
    {"LastLine", chars("31"), 30, ""},  // the empty line after the last LF
    {"PastTheEnd", chars("32"), 30, ""},
    {"FarPastTheEnd", chars("99999999999999999999"), 30, ""},
    {"Empty", {}, -1, ""},
    {"EscClearsTheLine", {'1', '2', 0x011B}, -1, ""},
    {"Zero", chars("0"), -1, "Not a line number: 0"},
    {"Letters", chars("1a"), -1, "Not a line number: 1a"},
    {"Sign", chars("-3"), -1, "Not a line number: -3"},
    {"Space", chars(" 3"), -1, "Not a line number:  3"},
};

class GoToLine : public testing::TestWithParam<GoCase> {};

TEST_P(GoToLine, Placement) {
  const GoCase& c = GetParam();
  Editor ed(numbered_lines(30), 80, 10);
  ed.view->more_keys = 1;
  ed.keys("PgDn Down Right Right");
  const Cursor before = ed.cursor();
  ed.console->push_line_keys(c.line);
  ed.keys("C-g");
  if (c.top < 0)
    EXPECT_EQ(ed.cursor(), before);
  else
    EXPECT_EQ(ed.cursor(), (Cursor{4 * c.top, 4 * c.top, 0, 0, 0}));
  std::string status = ed.console->row_trimmed(10);
  if (*c.note)
    EXPECT_EQ(status, c.note);
  else
    EXPECT_EQ(status.find("Not a line number"), std::string::npos);
  EXPECT_EQ(ed.text(), numbered_lines(30));
}

INSTANTIATE_TEST_SUITE_P(Lines, GoToLine, testing::ValuesIn(GO_CASES),
                         [](const testing::TestParamInfo<GoCase>& i) { return i.param.name; });

TEST(GoToLine, TheBoxIsTheSearchBoxWithoutItsOptions) {
  Editor ed(numbered_lines(30));
  ed.view->more_keys = 1;
  ed.console->push_line("");
  ed.keys_before_refresh("C-g");
  std::string screen = ed.screen();
  EXPECT_NE(screen.find("Go to line"), std::string::npos);
  EXPECT_NE(screen.find("Line number"), std::string::npos);
  EXPECT_EQ(screen.find("Case sensitive"), std::string::npos);
  // The search's options are not toggled by Alt+C in this box.
  ed.console->push_line_keys({0x2E00, '5'});
  ed.keys("C-g");
  EXPECT_EQ(search_dialog_options(), 0);
  EXPECT_EQ(ed.cursor().line, 16);
}

}  // namespace
