// SPDX-License-Identifier: MIT
// Commands over UTF-8 text: the cursor moves over whole characters by
// their display columns and never stands inside a wide one, Backspace, Del
// and overwrite take whole characters, a typed UTF-8 character goes in as
// its bytes, and blocks follow display columns.
#include "commands/commands.h"
#include "tests/support/editor.h"

#if VELLOMAR_HAVE_UTF8PROC

namespace {

const std::string E_ACUTE = "e\xCC\x81";      // e and a combining acute
const std::string CJK = "\xE4\xB8\xAD";       // wide
const std::string GRIN = "\xF0\x9F\x98\x80";  // wide
const std::string MARK = "\xCC\x81";

// Line 0: a 0, e-acute 1, CJK 2-3, GRIN 4-5, an invalid byte 6, b 7 (bytes
// 0, 1, 4, 7, 11, 12; its LF at 13). Line 1 at 14: x 0, CJK 1-2, y 3.
const std::string L0 = "a" + E_ACUTE + CJK + GRIN + "\x80" + "b";
const std::string U = L0 + "\nx" + CJK + "y\n";

struct Utf8Case {
  const char* name;
  std::string text;
  int tab_width, width;
  const char* keys;
  std::string want_text;  // empty: the text unchanged
  Cursor want;
};

const Utf8Case CASES[] = {
    // Moving.
    {"right_over_a_cluster", U, 0, 80, "Right Right", "", {0, 0, 0, 2, 0}},
    {"right_over_a_wide_character", U, 0, 80, "Right Right Right", "", {0, 0, 0, 4, 0}},
    {"left_over_wide_and_invalid", U, 0, 80, "End Left Left Left", "", {0, 0, 0, 4, 0}},
    {"end_counts_display_columns", U, 0, 80, "End", "", {0, 0, 0, 8, 0}},
    {"down_into_a_wide_character_lands_at_its_start", U, 0, 80, "Right Right Down", "", {14, 0, 0, 1, 1}},
    {"beyond_the_end_one_column_a_cell", U, 0, 80, "End Right Right Left", "", {0, 0, 0, 9, 0}},
    {"right_scrolls_by_the_span", "abc" + CJK + "d", 0, 4, "Right Right Right Right", "", {0, 0, 2, 3, 0}},
    {"left_edge_passes_a_cut_wide_character", "\xE4\xB8\xAD" "a" + CJK + CJK + CJK, 0, 4, "End C-Left", "",
     {0, 0, 6, 1, 0}},
    {"right_edge_inside_a_wide_character", "ab" + CJK, 0, 4, "C-Right", "", {0, 0, 0, 2, 0}},
    {"tab_after_a_wide_character", CJK + "\tb", 8, 80, "Right Right", "", {0, 0, 0, 8, 0}},
    {"a_lone_mark_is_one_character", MARK + "x", 0, 80, "Right", "", {0, 0, 0, 1, 0}},
    // Deleting whole characters.
    {"backspace_a_cluster", U, 0, 80, "Right Right BS", "a" + CJK + GRIN + "\x80" + "b\nx" + CJK + "y\n",
     {0, 0, 0, 1, 0}},
    {"backspace_a_wide_character", U, 0, 80, "Right Right Right BS",
     "a" + E_ACUTE + GRIN + "\x80" + "b\nx" + CJK + "y\n", {0, 0, 0, 2, 0}},
    {"backspace_an_invalid_byte", U, 0, 80, "End Left BS", "a" + E_ACUTE + CJK + GRIN + "b\nx" + CJK + "y\n",
     {0, 0, 0, 6, 0}},
    {"del_a_cluster", U, 0, 80, "Right Del", "a" + CJK + GRIN + "\x80" + "b\nx" + CJK + "y\n", {0, 0, 0, 1, 0}},
    {"del_an_emoji", U, 0, 80, "Right Right Right Del", "a" + E_ACUTE + CJK + "\x80" + "b\nx" + CJK + "y\n",
     {0, 0, 0, 4, 0}},
    {"del_a_lone_mark", MARK + "x", 0, 80, "Del", "x", {0, 0, 0, 0, 0}},
    {"del_at_the_end_joins", U, 0, 80, "End Del", L0 + "x" + CJK + "y\n", {0, 0, 0, 8, 0}},
    {"backspace_joins_onto_display_end", U, 0, 80, "Down BS", L0 + "x" + CJK + "y\n", {0, 0, 0, 8, 0}},
    // Typing.
    {"type_before_a_wide_character", U, 0, 80, "Right Right z",
     "a" + E_ACUTE + "z" + CJK + GRIN + "\x80" + "b\nx" + CJK + "y\n", {0, 0, 0, 3, 0}},
    {"overwrite_a_wide_character", U, 0, 80, "Ins Right Right z",
     "a" + E_ACUTE + "z" + GRIN + "\x80" + "b\nx" + CJK + "y\n", {0, 0, 0, 3, 0}},
    {"overwrite_a_cluster", U, 0, 80, "Ins Right z", "az" + CJK + GRIN + "\x80" + "b\nx" + CJK + "y\n",
     {0, 0, 0, 2, 0}},
    {"type_beyond_the_end_fills_display_columns", U, 0, 80, "End Right Right z", L0 + "  z\nx" + CJK + "y\n",
     {0, 0, 0, 11, 0}},
    {"code_page_bytes_are_not_typed", U, 0, 80, "Right \x82", "", {0, 0, 0, 1, 0}},
    {"undo_a_typed_letter", U, 0, 80, "Right Right z A-BS A-BS", "", {0, 0, 0, 2, 0}},
};

class Utf8Table : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, EndsInState) {
  const Utf8Case& c = GetParam();
  Editor ed;
  ed.open(c.text, {0, 0, c.width, 24});
  ed.view->tab_width = c.tab_width;
  ed.view->utf8 = 1;
  ed.keys(c.keys);
  EXPECT_EQ(ed.text(), c.want_text.empty() ? c.text : c.want_text);
  EXPECT_EQ(ed.cursor(), c.want);
}

INSTANTIATE_TEST_SUITE_P(Keys, Utf8Table, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Utf8Case>& i) { return i.param.name; });

class Utf8Commands : public ViewTest {
protected:
  void start(const std::string& text) {
    open(text);
    view->utf8 = 1;
  }
  // A typed character outside ASCII, as the main loop hands it over.
  void type_text(const std::string& bytes) {
    console->paste = bytes;
    view->handle_key(KEY_TEXT);
    view->refresh();
  }
};

// KEY_TEXT inserts the terminal's bytes, or in overwrite mode puts them in
// place of the whole character under the cursor; one Undo takes an
// insertion back. Without UTF-8 text it types nothing.
TEST_F(Utf8Commands, TypedCharacters) {
  start("ab" + CJK + "c");
  type_text(GRIN);
  EXPECT_EQ(text(), GRIN + "ab" + CJK + "c");
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 2, 0}));
  keys("Right");
  type_text(MARK);  // joins the a before it: the cursor stays after the pair
  EXPECT_EQ(text(), GRIN + "a" + MARK + "b" + CJK + "c");
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 3, 0}));
  keys("A-BS");  // shows the change: inside the pair, so at its start
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 2, 0}));
  keys("A-BS");
  EXPECT_EQ(text(), GRIN + "ab" + CJK + "c");
  keys("Ins Right Right");
  type_text("\xC3\xA9");  // over the wide character
  EXPECT_EQ(text(), GRIN + "ab\xC3\xA9" "c");
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 5, 0}));
  view->utf8 = 0;
  type_text(CJK);
  EXPECT_EQ(text(), GRIN + "ab\xC3\xA9" "c");
}

// Shift marking takes wide characters whole; a column block's edges count
// display columns, and Delete block takes the characters that start inside
// its columns (a wide character across its left edge stays, one across its
// right edge goes).
TEST_F(Utf8Commands, Blocks) {
  start(U);
  keys("S-Right S-Right S-Right");
  EXPECT_EQ(view->block_begin, 0);
  EXPECT_EQ(view->block_end, 7);
  keys("Home S-Right S-Down");  // column 1 on line 1: CJK's start
  EXPECT_EQ(view->block_end, 15);
  start(CJK + CJK + "\nabcd\n");
  keys("C-b C-v Right S-Down S-Right");
  EXPECT_EQ(view->col_block_left, 2);
  EXPECT_EQ(view->col_block_width, 1);
  view->col_block_left = 1;
  view->col_block_width = 2;
  keys("C-Del");
  EXPECT_EQ(text(), CJK + "\nad\n");
}

// Search compares bytes; letter case is folded for A-Z only.
TEST_F(Utf8Commands, FoundTextPlacedByColumns) {
  start(CJK + CJK + "x\xC3\xA9y\n");
  view->find("\xC3\xA9y", 0);
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 5, 0}));
  view->find("\xC3\x89Y", 0);  // E-acute's capital is another byte sequence
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 5, 0}));
  start("\xC3\x89Y\n" + CJK + "\xC3\xA9y");
  view->find("\xC3\x89y", 0);
  EXPECT_EQ(cursor(), (Cursor{0, 0, 0, 0, 0}));
}

}  // namespace

#endif
