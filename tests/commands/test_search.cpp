// SPDX-License-Identifier: MIT
// The search dialog, find, Find next and Save.
#include <sys/stat.h>

#include <vector>

#include "commands/commands.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"

namespace {

// Scripts the next dialog line: its characters typed, and <C>, <B>, <BS>,
// <Esc> as Alt+C, Alt+B, Backspace and Esc.
void script_line(Editor& ed, const std::string& script) {
  std::vector<KeyCode> keys;
  for (size_t i = 0; i < script.size(); i++) {
    if (script[i] != '<') {
      keys.push_back(char_key(uint8_t(script[i])));
      continue;
    }
    size_t end = script.find('>', i);
    std::string name = script.substr(i + 1, end - i - 1);
    i = end;
    keys.push_back(name == "C" ? 0x2E00 : name == "B" ? 0x3000 : name == "BS" ? 0x0E08 : 0x011B);
  }
  ed.console->push_line_keys(keys);
}

// The dialog's layout on an 80-column window: window rows 5 to 13 and
// columns 2 to 77, one string of 76 per row. Characters: '=' double line,
// '|' double side, '-' single line, corners '1' to '4' and junctions '<' '>'
// (see glyph()); attributes: 'g' 0x70, 'y' 0x7E, 'c' 0x30.
struct DialogLayout {
  std::string chars[9], attrs[9];
};

DialogLayout dialog_layout() {
  auto frame_row = [](char left, char fill, char right) {
    return "   " + std::string(1, left) + std::string(68, fill) + std::string(1, right) + "   ";
  };
  auto put = [](std::string row, int column, const std::string& text) {
    return row.replace(size_t(column - 2), text.size(), text);
  };
  DialogLayout d;
  d.chars[0] = d.chars[8] = std::string(76, ' ');
  d.chars[1] = put(frame_row('1', '=', '2'), 36, " Search ");
  d.chars[2] = put(frame_row('|', ' ', '|'), 7, "Search for");
  d.chars[3] = frame_row('|', ' ', '|');
  d.chars[4] = frame_row('<', '-', '>');
  d.chars[5] = put(frame_row('|', ' ', '|'), 7, "[ ] Case sensitive");
  d.chars[6] = put(frame_row('|', ' ', '|'), 7, "[ ] Search backwards");
  d.chars[7] = frame_row('3', '=', '4');
  for (std::string& a : d.attrs) a = std::string(76, 'g');
  d.attrs[2] = put(d.attrs[2], 7, "y");             // S
  d.attrs[3] = put(d.attrs[3], 7, std::string(66, 'c'));
  d.attrs[5] = put(d.attrs[5], 11, "y");            // C
  d.attrs[6] = put(d.attrs[6], 18, "y");            // b
  return d;
}

uint8_t glyph(char c) {
  switch (c) {
    case '=': return 0xCD;
    case '|': return 0xBA;
    case '-': return 0xC4;
    case '1': return 0xC9;
    case '2': return 0xBB;
    case '3': return 0xC8;
    case '4': return 0xBC;
    case '<': return 0xC7;
    case '>': return 0xB6;
    default: return uint8_t(c);
  }
}

uint8_t attr(char c) { return c == 'y' ? 0x7E : c == 'c' ? 0x30 : 0x70; }

// The box is centred: at its PC place in 80 columns (and 81), in the middle
// of a wider window.
TEST(SearchDialog, LayoutCellByCell) {
  const struct {
    int width, left;
  } windows[] = {{80, 2}, {81, 2}, {200, 62}, {MAX_COLUMNS, (MAX_COLUMNS - 76) / 2}};
  for (const auto& w : windows) {
    SCOPED_TRACE(testing::Message() << w.width << " columns");
    Editor ed(numbered_lines(30), w.width);
    ed.console->push_line("");
    ed.keys_before_refresh("F7");
    DialogLayout want = dialog_layout();
    for (int r = 0; r < 9; r++) {
      for (int c = 0; c < 76; c++) {
        SCOPED_TRACE(testing::Message() << "window row " << 5 + r << ", column " << w.left + c);
        ASSERT_EQ(ed.console->char_at(w.left + c, 5 + r), glyph(want.chars[r][size_t(c)]));
        ASSERT_EQ(ed.console->attr_at(w.left + c, 5 + r), attr(want.attrs[r][size_t(c)]));
      }
    }
    // Beside the box the document rows are untouched, and so is the status row.
    for (int r = 5; r <= 13; r++) {
      for (int c : {0, w.left - 1, w.left + 76, w.width - 1})
        EXPECT_EQ(ed.console->attr_at(c, r), ATTR_TEXT) << c << "," << r;
    }
    EXPECT_EQ(ed.console->char_at(0, 5), 'L');
    EXPECT_EQ(ed.console->row_trimmed(24), "ZOrUvaz has started");
    EXPECT_EQ(ed.attr_row(24, w.width), std::string(size_t(w.width), 's'));
    // The line was read with the cursor on the input field.
    EXPECT_EQ(ed.console->cursor_col, w.left + 5);
    EXPECT_EQ(ed.console->cursor_row, 8);
    // The next refresh paints the whole window again.
    ed.view->refresh();
    EXPECT_EQ(ed.console->row_trimmed(8), "L08");
    EXPECT_EQ(ed.console->attr_at(w.left + 38, 8), ATTR_TEXT);
  }
}

TEST(SearchDialog, TypedTextEchoesInTheInputField) {
  Editor ed("");
  ed.console->push_line("int");
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->row_text(8, 7, 4), "int ");
  EXPECT_EQ(ed.console->attr_at(7, 8), 0x30);
  EXPECT_EQ(ed.console->attr_at(9, 8), 0x30);
}

TEST(SearchDialog, RelativeToTheWindowOrigin) {
  CMemoryConsole con;
  ScopedConsole scoped(&con);
  ZOrUvaz v(Rect{0, 1, 80, 20}, nullptr);
  con.push_line("");
  CStr text = v.search_dialog(2, 5, 76, 9, " Search ");
  EXPECT_EQ(std::string(text.text), "");
  EXPECT_EQ(con.char_at(5, 7), 0xC9);  // top frame one row lower
  EXPECT_EQ(con.cursor_row, 9);
}

TEST(SearchDialog, ShortWindowKeepsTheStatusRow) {
  Editor ed("abc", 80, 10);
  ed.console->push_line("");
  ed.keys_before_refresh("F7");
  // The box moves up to fit the window's ten rows (1 to 9).
  EXPECT_EQ(ed.console->char_at(5, 2), 0xC9);
  EXPECT_EQ(ed.console->attr_at(7, 4), 0x30);
  EXPECT_EQ(ed.console->char_at(5, 8), 0xC8);
  EXPECT_EQ(ed.console->cursor_row, 4);
  EXPECT_EQ(ed.console->row_trimmed(10), "ZOrUvaz has started");
  EXPECT_EQ(ed.console->attr_at(40, 10), ATTR_STATUS);
  EXPECT_EQ(ed.console->char_at(5, 12), 0);  // below the status row: nothing
}

// A window too short for the whole box: the input field is still inside
// the text area, so the typed text never lands on the status row (which
// nothing draws again).
TEST(SearchDialog, TinyWindowKeepsTheFieldOffTheStatusRow) {
  for (int rows : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << rows << " text rows");
    Editor ed("abc\nabc\n", 80, rows);
    ed.console->push_line("abc");
    ed.keys_before_refresh("F7");
    EXPECT_LT(ed.console->cursor_row, rows) << "the field is on a text row";
    EXPECT_EQ(ed.console->attr_at(ed.console->cursor_col, ed.console->cursor_row), 0x30);
    EXPECT_EQ(ed.console->row_trimmed(rows), "ZOrUvaz has started");
  }
}

TEST(SearchDialog, LongLineIsCutAtTheLimit) {
  Editor ed("");
  ed.console->push_line(std::string(100, 'a'));
  CStr text = ed.view->search_dialog(2, 5, 76, 9, " Search ");
  EXPECT_EQ(std::string(text.text), std::string(LINE_INPUT_MAX, 'a'));
}

struct FindCase {
  const char* name;
  std::string text;
  int width, height;
  const char* before;  // keys before F7
  const char* line;    // the dialog's line, as script_line takes it
  const char* after;   // keys after F7
  Cursor want;
};

const FindCase FIND_CASES[] = {
    // The search starts at the document's start, whatever the cursor.
    {"first_occurrence_from_start", "x foo\nbar foo\n", 80, 24, "End Left", "foo", "", {0, 0, 0, 2, 0}},
    {"found_line_in_first_row_when_visible", numbered_lines(20), 80, 10, "", "L05", "", {20, 20, 0, 0, 0}},
    {"beyond_the_right_edge", "0123456789foo", 8, 5, "", "foo", "", {0, 0, 3, 7, 0}},
    {"empty_pattern_matches_at_start", numbered_lines(20), 80, 10, "PgDn End", "", "", {0, 0, 0, 0, 0}},
    {"not_found_changes_nothing", numbered_lines(20), 80, 10, "Down Right", "zzz", "", {4, 0, 0, 1, 1}},
    {"find_next", "ab\nab\nab", 80, 24, "", "ab", "S-F7", {3, 3, 0, 0, 0}},
    {"find_next_past_the_last", "ab\nab", 80, 24, "", "ab", "S-F7 S-F7 S-F7", {3, 3, 0, 0, 0}},
    {"find_next_after_failed_find", "ab\nab", 80, 24, "Down", "zz", "S-F7", {3, 0, 0, 0, 1}},
    // Letter case: off at start, A-Z only.
    {"case_blind_at_start", "x Foo\nfoo", 80, 24, "", "fOO", "", {0, 0, 0, 2, 0}},
    {"case_blind_next", "x Foo\nfoo", 80, 24, "", "FOO", "S-F7", {6, 6, 0, 0, 0}},
    {"case_sensitive", "x Foo\nfoo", 80, 24, "", "<C>foo", "", {6, 6, 0, 0, 0}},
    {"case_sensitive_finds_nothing", "x Foo\nfoo", 80, 24, "Down Right", "<C>FOO", "", {6, 0, 0, 1, 1}},
    {"case_blind_only_for_letters", "[x\n{x", 80, 24, "", "{X", "", {3, 3, 0, 0, 0}},
    // Backwards: the last occurrence, then towards the start.
    {"backwards_finds_the_last", "ab\nab\nab", 80, 24, "", "<B>ab", "", {6, 6, 0, 0, 0}},
    {"backwards_next_goes_up", "ab\nab\nab", 80, 24, "", "<B>ab", "S-F7", {3, 3, 0, 0, 0}},
    {"backwards_past_the_first", "ab\nab\nab", 80, 24, "", "<B>ab", "S-F7 S-F7 S-F7 S-F7", {0, 0, 0, 0, 0}},
    {"backwards_beyond_the_right_edge", "0123456789foo\nx\n", 8, 5, "", "<B>foo", "", {0, 0, 3, 7, 0}},
    {"backwards_found_line_in_first_row", numbered_lines(20), 80, 10, "", "<B>L0", "", {36, 36, 0, 0, 0}},
    {"backwards_not_found_changes_nothing", numbered_lines(20), 80, 10, "Down Right", "<B>zzz", "S-F7",
     {4, 0, 0, 1, 1}},
    {"backwards_and_case_sensitive", "ab\nAb\nab\nAB", 80, 24, "", "<B><C>Ab", "S-F7", {3, 3, 0, 0, 0}},
    // The field's editing around the option keys.
    {"text_before_an_option_key_is_kept", "x fob\nfoo", 80, 24, "", "fo<C>o", "", {6, 6, 0, 0, 0}},
    {"backspace_after_an_option_key", "ab\nac\nab", 80, 24, "", "ab<B><BS>c", "", {3, 3, 0, 0, 0}},
    {"esc_after_an_option_key_clears", "ab\nAc\nac", 80, 24, "", "ab<C><Esc>ac", "", {6, 6, 0, 0, 0}},
    {"options_toggled_twice_are_off", "x Foo\nfoo", 80, 24, "", "<C>f<B>OO<C><B>", "S-F7", {6, 6, 0, 0, 0}},
};

class FindTable : public testing::TestWithParam<FindCase> {};

TEST_P(FindTable, EndsInState) {
  const FindCase& c = GetParam();
  Editor ed(c.text, c.width, c.height);
  ed.keys(c.before);
  script_line(ed, c.line);
  ed.keys("F7");
  ed.keys(c.after);
  EXPECT_EQ(ed.cursor(), c.want);
  EXPECT_EQ(ed.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Keys, FindTable, testing::ValuesIn(FIND_CASES),
                         [](const testing::TestParamInfo<FindCase>& i) { return i.param.name; });

TEST(Find, NextBeforeAnyFindChangesNothing) {
  Editor ed("ab\nab");
  ed.keys("Down Right S-F7");
  EXPECT_EQ(ed.cursor(), (Cursor{3, 0, 0, 1, 1}));
}

TEST(Find, SearchKindsFromTheLowByte) {
  Editor ed("cd\nab\ncd\ncd\n");
  ZOrUvaz& v = *ed.view;
  v.find("cd", 0x100);  // low byte 0: a new search from the start
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));
  v.find(nullptr, 0x201);  // 1: the next one
  EXPECT_EQ(ed.cursor(), (Cursor{6, 6, 0, 0, 0}));
  v.find(nullptr, 2);  // 2: the one before
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));
  v.find("cd", 0x303);  // 3: a new search from the end
  EXPECT_EQ(ed.cursor(), (Cursor{9, 9, 0, 0, 0}));
  v.find(nullptr, 2);
  EXPECT_EQ(ed.cursor(), (Cursor{6, 6, 0, 0, 0}));
  v.find("cd", 7);  // no such kind: nothing
  EXPECT_EQ(ed.cursor(), (Cursor{6, 6, 0, 0, 0}));
}

// Shift+F7 goes on with the options the search was made with, whatever
// the dialog's options are now.
TEST(Find, NextKeepsTheSearchsOwnOptions) {
  Editor ed("ab\nAB\nab\nAB\n");
  ed.view->find("AB", 3);  // backwards, case-blind (the dialog's case option is off)
  EXPECT_EQ(ed.cursor().line, 9);
  set_search_dialog_options(SEARCH_MATCH_CASE);
  ed.keys("S-F7");
  EXPECT_EQ(ed.cursor().line, 6) << "backwards, as made, and still case-blind";
  set_search_dialog_options(SEARCH_BACKWARDS);
  ed.view->find("AB", 0);  // forwards, case-blind
  ed.keys("S-F7");
  EXPECT_EQ(ed.cursor().line, 3);
  ed.keys("S-F7");
  EXPECT_EQ(ed.cursor().line, 6);
}

// A word in two cases, with occurrences across block boundaries: backwards
// from the end and down to the first with Shift+F7, then nothing moves.
TEST(Find, BackwardsOverBlockBoundariesDownToTheFirst) {
  std::string text = "Needle\n" + std::string(240, '.') + "\n.......nEEDLE\n" + std::string(240, '.') +
                     "\n......NEEDLE\n";
  Editor ed(text);
  const int first = 0, second = 255, third = 509;  // the last two run over block ends
  ASSERT_EQ(text.substr(second, 6), "nEEDLE");
  ASSERT_EQ(text.substr(third, 6), "NEEDLE");
  auto crosses_a_block_end = [&](int at) {
    int end = 0;
    for (int len : block_lengths(*ed.view->buf))
      if ((end += len) > at && end < at + 6) return true;
    return false;
  };
  ASSERT_TRUE(crosses_a_block_end(second));
  ASSERT_TRUE(crosses_a_block_end(third));
  script_line(ed, "<B>needle");
  ed.keys("F7");
  EXPECT_EQ(ed.pos(), third);
  for (int32_t want : {second, first, first}) {
    ed.keys("S-F7");
    EXPECT_EQ(ed.pos(), want);
  }
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));
  // Case sensitive: only the exact spelling, across the boundary too.
  script_line(ed, "<C>nEEDLE");  // the second F7 keeps backwards on
  ed.keys("F7");
  EXPECT_EQ(ed.pos(), second);
  ed.keys("S-F7");
  EXPECT_EQ(ed.pos(), second);
}

TEST(SearchDialog, DrawsTheOptionBoxes) {
  struct Case {
    const char* line;
    char case_box, back_box;
  } cases[] = {{"", ' ', ' '}, {"<C>", 'x', ' '}, {"<B>", ' ', 'x'}, {"ab<C>c<B>d", 'x', 'x'}, {"<C><C>", ' ', ' '}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Editor ed(numbered_lines(30));
    script_line(ed, c.line);
    ed.keys_before_refresh("F7");
    DialogLayout want = dialog_layout();
    want.chars[5][6] = c.case_box;
    want.chars[6][6] = c.back_box;
    for (int r = 0; r < 9; r++) {
      for (int col = 0; col < 76; col++) {
        SCOPED_TRACE(testing::Message() << "window row " << 5 + r << ", column " << 2 + col);
        if (r == 3 && col >= 5 && col < 9) continue;  // the typed text
        EXPECT_EQ(ed.console->char_at(2 + col, 5 + r), glyph(want.chars[r][size_t(col)]));
        EXPECT_EQ(ed.console->attr_at(2 + col, 5 + r), attr(want.attrs[r][size_t(col)]));
      }
    }
  }
}

TEST(SearchDialog, TextTypedAroundOptionKeysStaysInTheField) {
  Editor ed("");
  script_line(ed, "ab<C>c<B><BS>d");
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->row_text(8, 7, 4), "abd ");
  for (int c = 7; c < 73; c++) EXPECT_EQ(ed.console->attr_at(c, 8), 0x30) << c;
  EXPECT_EQ(ed.console->line_reads, 3) << "each option key ends one read";
  EXPECT_EQ(std::string(search_pattern.text), "") << "nothing found: no current search";
}

// A full line runs past the field, over the frame and into the next row;
// taken back after an option key, it leaves every cell as it was.
TEST(SearchDialog, LongTextTakenBackAfterAnOptionKey) {
  Editor plain(numbered_lines(30));
  script_line(plain, "<C>");
  plain.keys_before_refresh("F7");
  std::string bs;
  for (int i = 0; i < LINE_INPUT_MAX; i++) bs += "<BS>";
  Editor ed(numbered_lines(30));
  script_line(ed, std::string(LINE_INPUT_MAX, 'a') + "<C>" + bs);
  ed.keys_before_refresh("F7");
  EXPECT_EQ(plain.console->char_at(0, 9), 'L') << "the line really ran into the next row";
  EXPECT_EQ(ed.screen(), plain.screen());
}

TEST(SearchDialog, OptionsKeepTheirStateBetweenTwoF7s) {
  Editor ed("ab\nAB\nab\n");
  script_line(ed, "<C><B>ab");
  ed.keys("F7");
  EXPECT_EQ(ed.cursor().line, 6);
  EXPECT_EQ(ed.console->row_trimmed(10), "") << "the dialog is gone at the refresh";
  script_line(ed, "AB");
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->row_text(10, 7, 20), "[x] Case sensitive  ");
  EXPECT_EQ(ed.console->row_text(11, 7, 20), "[x] Search backwards");
  EXPECT_EQ(ed.cursor().line, 3) << "searched backwards and exactly";
  script_line(ed, "<C><B>");
  ed.keys("F7");
  script_line(ed, "AB");
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->row_text(10, 7, 4), "[ ] ");
  EXPECT_EQ(ed.console->row_text(11, 7, 4), "[ ] ");
  EXPECT_EQ(ed.cursor().line, 0) << "forwards and case-blind again";
}

TEST(Save, WritesTheDocumentWithAndWithoutChanges) {
  Editor ed("one\ntwo");
  ed.keys("F2");
  EXPECT_EQ(read_file(ed.path), "one\ntwo");
  ed.keys("End x Enter F2");
  EXPECT_EQ(read_file(ed.path), "onex\n\ntwo");
}

// A file another program changed since the load: the first F2 writes
// nothing and says so, the next one overwrites it; a later change is
// reported again.
TEST(Save, FileChangedOnDiskIsReportedThenOverwritten) {
  Editor ed("one\n");
  write_file(ed.path, "theirs, longer\n");
  ed.keys("x F2");
  EXPECT_EQ(read_file(ed.path), "theirs, longer\n");
  EXPECT_EQ(ed.console->row_trimmed(24), "doc.cpp changed on disk; F2 again overwrites it");
  EXPECT_EQ(ed.view->save_failed, 0) << "Esc still quits as after no save";
  ed.keys("F2");
  EXPECT_EQ(read_file(ed.path), "xone\n");
  EXPECT_EQ(ed.console->row_trimmed(24), "ZOrUvaz has started");
  EXPECT_FALSE(ed.view->buf->is_modified());

  write_file(ed.path, "theirs again\n");
  ed.keys("y F2");
  EXPECT_EQ(read_file(ed.path), "theirs again\n");
  ed.keys("Right F2");
  EXPECT_EQ(read_file(ed.path), "xyone\n") << "any key between: the next F2 still overwrites";
}

TEST(Save, CrLfFileIsWrittenWithLf) {
  Editor ed("a\r\nb\r\n");
  ed.keys("F2");
  EXPECT_EQ(read_file(ed.path), "a\nb\n");
}

TEST(Save, OverwriteIsSavedAndTheFlagCleared) {
  Editor ed("abc");
  ed.keys("Ins x");
  EXPECT_EQ(ed.view->overwrite_unsaved, 1);
  ed.keys("F2");
  EXPECT_EQ(ed.view->overwrite_unsaved, 0);
  EXPECT_EQ(read_file(ed.path), "xbc");
}

TEST(Save, NoPathSavesNothing) {
  CMemoryConsole con;
  ScopedConsole scoped(&con);
  ZOrUvaz v(Rect{0, 0, 80, 24}, nullptr);
  con.push_keys("x F2 A-BS A-BS");
  while (con.keys_left() > 0) v.handle_key(read_key());
  EXPECT_EQ(v.buf->length(), 0);  // still running, and the undo took the x back
}

// An unwritable target: a missing directory (root ignores permissions), and
// a device that takes no bytes. The editor goes on, and the document, its
// undo history and the unsaved state are all kept.
TEST(Save, FailureKeepsDocumentAndHistory) {
  for (const char* target : {"/nonexistent-vellomar-dir/doc.cpp", "/dev/full"}) {
    SCOPED_TRACE(target);
    Editor ed("abc\n");
    *ed.view->file_name = target;
    ed.keys("End x y Ins Home z F2");
    EXPECT_EQ(ed.text(), "zbcxy\n");
    EXPECT_EQ(ed.view->overwrite_unsaved, 1);
    EXPECT_NE(ed.view->buf->undo_pos(), -1);
    ed.keys("Right Right A-BS A-BS");
    EXPECT_EQ(ed.text(), "zbc\n");
    EXPECT_EQ(read_file(ed.path), "abc\n");
  }
}

}  // namespace
