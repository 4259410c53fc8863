// SPDX-License-Identifier: MIT
// Typing and line editing, and Undo.
#include "commands/commands.h"
#include "tests/support/editor.h"
#include "tests/support/buffer_check.h"

#include <algorithm>
#include <vector>

namespace {

struct EditCase {
  const char* name;
  std::string text;
  int width, height;
  const char* keys;
  std::string want_text;
  Cursor want;
};

const EditCase EDIT_CASES[] = {
    // Typing fills the line up to the cursor first.
    {"type_beyond_end_fills", "ab", 80, 24, "Right Right Right Right Right x", "ab   x", {0, 0, 0, 6, 0}},
    {"type_on_last_column_scrolls", "", 8, 5, "1 2 3 4 5 6 7 8 9", "123456789", {0, 0, 2, 7, 0}},
    {"type_inside_line_inserts", "ad", 80, 24, "Right b c", "abcd", {0, 0, 0, 3, 0}},
    // Overwrite replaces inside the line, appends at and beyond its end and
    // never replaces a line break.
    {"overwrite_inside", "abc", 80, 24, "Ins Right x", "axc", {0, 0, 0, 2, 0}},
    {"overwrite_at_end_appends", "ab\ncd", 80, 24, "Ins End x", "abx\ncd", {0, 0, 0, 3, 0}},
    {"overwrite_beyond_end_fills", "ab\ncd", 80, 24, "Ins End Right x", "ab x\ncd", {0, 0, 0, 4, 0}},
    {"toggle_twice_inserts_again", "abc", 80, 24, "Ins Ins Right x", "axbc", {0, 0, 0, 2, 0}},
    // Enter copies the line's indentation.
    {"enter_after_indented_word", "    foo", 80, 24, "End Enter", "    foo\n    ", {8, 0, 0, 4, 1}},
    {"enter_before_indentation", "    foo", 80, 24, "Enter", "\n        foo", {1, 0, 0, 4, 1}},
    {"enter_inside_indentation", "    foo", 80, 24, "Right Right Enter", "  \n      foo", {3, 0, 0, 4, 1}},
    {"enter_beyond_end_adds_no_trailing_spaces", "ab", 80, 24, "End Right Right Enter", "ab\n",
     {3, 0, 0, 0, 1}},
    {"enter_on_last_row_scrolls", "a\nb\nc", 80, 3, "Down Down End Enter", "a\nb\nc\n", {6, 2, 0, 0, 2}},
    {"enter_indented_by_width", "          x", 8, 5, "End Enter", "          x\n          ",
     {12, 0, 3, 7, 1}},
    {"enter_indentation_across_blocks", std::string(300, ' ') + "abc", 80, 24, "End Enter",
     std::string(300, ' ') + "abc\n" + std::string(300, ' '), {304, 0, 221, 79, 1}},
    {"enter_on_blank_line", "   \nx", 80, 24, "Enter", "\n      \nx", {1, 0, 0, 3, 1}},
    {"keypad_enter_splits", "ab", 80, 24, "Right KPEnter", "a\nb", {2, 0, 0, 0, 1}},
    // Backspace.
    {"backspace_erases_before_cursor", "abc", 80, 24, "End BS", "ab", {0, 0, 0, 2, 0}},
    {"backspace_first_line_column_zero", "abc\nd", 80, 24, "BS", "abc\nd", {0, 0, 0, 0, 0}},
    {"backspace_beyond_end_only_moves", "ab", 80, 24, "Right Right Right Right BS", "ab", {0, 0, 0, 3, 0}},
    {"backspace_joins_lines", "abc\nde", 80, 24, "Down BS", "abcde", {0, 0, 0, 3, 0}},
    {"backspace_join_on_row_zero_moves_top", "a\nb\nc\nd\ne", 80, 3, "Down Down Down C-Home BS",
     "ab\nc\nd\ne", {0, 0, 0, 1, 0}},
    {"backspace_join_onto_long_line", "0123456789\nx", 8, 5, "Down BS", "0123456789x", {0, 0, 3, 7, 0}},
    // Delete.
    {"delete_char", "abc", 80, 24, "Right Del", "ac", {0, 0, 0, 1, 0}},
    {"delete_at_end_of_text", "ab", 80, 24, "End Del", "ab", {0, 0, 0, 2, 0}},
    {"delete_beyond_end_of_text_fills", "ab", 80, 24, "Right Right Right Right Del", "ab  ", {0, 0, 0, 4, 0}},
    {"delete_beyond_end_joins_at_cursor", "ab\ncd", 80, 24, "Right Right Right Right Del", "ab  cd",
     {0, 0, 0, 4, 0}},
    // Delete line.
    {"delete_line_middle", "a\nb\nc", 80, 24, "Down C-y", "a\nc", {2, 0, 0, 0, 1}},
    {"delete_last_line_without_lf_keeps_it", "a\nbc", 80, 24, "Down End C-y", "a\n", {2, 0, 0, 0, 1}},
    {"delete_empty_last_line_does_nothing", "a\n", 80, 24, "Down C-y", "a\n", {2, 0, 0, 0, 1}},
    {"delete_line_keeps_scroll", "0123456789\nx", 8, 5, "End Right C-y", "x", {0, 0, 4, 0, 0}},
    {"delete_line_below_top", numbered_lines(10), 80, 3, "Down Down Down C-y",
     "L00\nL01\nL02\nL04\nL05\nL06\nL07\nL08\nL09\n", {12, 4, 0, 0, 2}},
};

class EditTable : public testing::TestWithParam<EditCase> {};

TEST_P(EditTable, EndsInState) {
  const EditCase& c = GetParam();
  Editor ed(c.text, c.width, c.height);
  ed.keys(c.keys);
  EXPECT_EQ(ed.text(), c.want_text);
  EXPECT_EQ(ed.cursor(), c.want);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditTable, testing::ValuesIn(EDIT_CASES),
                         [](const testing::TestParamInfo<EditCase>& i) { return i.param.name; });

TEST(TypeCharacter, TypedRangeAndIgnoredKeys) {
  Editor ed("");
  // Tab, an Alt+letter, line drawing, 0xF0 and F1 do nothing; 0x7F and 0xE5 type.
  ed.keys("Tab 0x1E00 0x00B3 0x00F0 F1 C-BS 0x00E5");
  EXPECT_EQ(ed.text(), std::string("\x7F\xE5"));
  EXPECT_EQ(ed.view->buf->undo_pos(), 0);
}

TEST(TypeCharacter, OverwriteIsNotRecordedButMarksTheDocumentUnsaved) {
  Editor ed("abc");
  EXPECT_EQ(ed.view->overwrite_unsaved, 0);
  ed.keys("Ins Right x");
  EXPECT_EQ(ed.text(), "axc");
  EXPECT_EQ(ed.view->overwrite_unsaved, 1);
  EXPECT_EQ(ed.view->buf->undo_pos(), -1);
  ed.keys("A-BS");  // nothing to take back
  EXPECT_EQ(ed.text(), "axc");
}

TEST(ToggleInsert, SetsTheCursorShape) {
  Editor ed("");
  EXPECT_EQ(ed.console->cursor_insert, 1);
  ed.keys("Ins");
  EXPECT_EQ(ed.view->insert_mode, 0);
  EXPECT_EQ(ed.console->cursor_insert, 0);
  ed.keys("KPIns");
  EXPECT_EQ(ed.view->insert_mode, 1);
  EXPECT_EQ(ed.console->cursor_insert, 1);
}

TEST(Undo, TypedRunComesBackInOneStep) {
  Editor ed("ab");
  ed.keys("End x y z");
  EXPECT_EQ(ed.text(), "abxyz");
  // The cursor is after the run, not at its start: first Undo goes there.
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "abxyz");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 2, 0}));
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 2, 0}));
  ed.keys("A-BS");  // empty history: nothing
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 2, 0}));
}

TEST(Undo, SplitLineGoesWithItsIndentationAndTheTypingBeforeIt) {
  Editor ed("  ab\nzz");
  ed.keys("End x y Enter");
  EXPECT_EQ(ed.text(), "  abxy\n  \nzz");
  ed.keys("A-BS A-BS");
  EXPECT_EQ(ed.text(), "  ab\nzz");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 4, 0}));
}

TEST(Undo, FromElsewhereShowsTheChangeFirst) {
  Editor ed(numbered_lines(60), 80, 10);
  ed.keys("Down Down End q");
  ed.keys("C-PgDn");  // far below: the change is out of the window
  EXPECT_EQ(ed.text().substr(8, 5), "L02q\n");
  ed.keys("A-BS");
  EXPECT_EQ(ed.text().substr(8, 5), "L02q\n");
  // Centred near the top of the text: the line is as high as it can be.
  EXPECT_EQ(ed.cursor(), (Cursor{8, 0, 0, 3, 2}));
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), numbered_lines(60));
}

TEST(Undo, AfterSaveDoesNothing) {
  Editor ed("ab");
  ed.keys("End x F2 A-BS A-BS");
  EXPECT_EQ(ed.text(), "abx");
  EXPECT_EQ(read_file(ed.path), "abx");
}

TEST(Undo, DeleteLineAndBackspaceRunsComeBack) {
  Editor ed("one\ntwo\nthree");
  ed.keys("Down C-y A-BS");
  EXPECT_EQ(ed.text(), "one\ntwo\nthree");
  ed.keys("End BS BS A-BS A-BS");
  EXPECT_EQ(ed.text(), "one\ntwo\nthree");
}

// Delete line makes its recorded erase also of an empty line: the empty
// erase is the newest change, so Undo takes it back where the cursor is
// instead of going to the line break typed before it.
TEST(Undo, DeleteOfAnEmptyLineIsRecorded) {
  Editor ed("");
  ed.keys("Enter C-y");
  EXPECT_EQ(ed.view->buf->undo_pos(), 1);
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "\n");
  EXPECT_EQ(ed.cursor(), (Cursor{1, 0, 0, 0, 1}));
  ed.keys("A-BS A-BS");  // to the line break, then it goes
  EXPECT_EQ(ed.text(), "");
}

}  // namespace

// Typing scans the line once and inserts from the block holding its end; the
// result must be what the plain lookups from the cache give: the same blocks,
// bytes, cache and undo records, for a cursor inside, at and beyond the end
// of lines that span blocks, in both modes, from every cache setting.
namespace {

int gap_index(const CEditBuf& buf, const CGap* g) {
  int i = 0;
  for (CGap* b = buf.first; b; b = b->next, i++)
    if (b == g) return i;
  return -1;
}

// The typing rule spelled out with plain lookups, as a reference.
void type_by_lookups(CEditBuf& buf, int line, int col, bool insert_mode, char ch) {
  int len = buf.line_length(line);
  int pos = line + col;
  if (col > len) buf.insert(line + len, CEditBuf(std::string(size_t(col - len), ' ').c_str()));
  if (insert_mode || col >= len)
    buf.insert(pos, CEditBuf(ch));
  else
    *buf.char_at(pos) = ch;
}

std::string state_of(const CEditBuf& buf) {
  std::string s = check_buffer(buf) + "|";
  for (int n : block_lengths(buf)) s += std::to_string(n) + ",";
  s += "|cache " + std::to_string(gap_index(buf, buf.cur_gap)) + "@" + std::to_string(buf.cur_start);
  for (CUndoRec* r = buf.undo_first; r; r = r->next)
    s += "|rec " + std::to_string(r->kind) + " " + std::to_string(r->pos) + "+" + std::to_string(r->len);
  return s;
}

TEST(TypeCharacter, AcrossBlocksSameAsPlainLookups) {
  // Line 0 ends exactly at the start of block 3, after a full or a partly
  // filled block; line 1 is the rest.
  for (int before_end : {256, 200}) {
  const std::vector<std::string> layout = {"", std::string(200, 'a'), std::string(size_t(before_end), 'b'),
                                           "\n" + std::string(100, 'c'), std::string(56, 'd')};
  CEditBuf probe;
  set_layout(probe, layout);
  const int line1 = probe.next_line(0);
  for (int line : {0, line1}) {
    int len = probe.line_length(line);
    for (int col : {0, 199, 200, 455, len - 1, len, len + 1, len + 30}) {
      if (col < 0) continue;
      for (bool insert_mode : {true, false}) {
        for (int cache = -1; cache < int(layout.size()); cache++) {
          Editor e("");
          CEditBuf want;
          CEditBuf* bufs[] = {e.view->buf, &want};
          for (CEditBuf* b : bufs) {
            set_layout(*b, layout);
            if (cache >= 0) b->seek_gap(0), b->seek_gap(std::min(b->length(), cache * 256));
          }
          e.view->cur_line = line;
          e.view->scroll_col = col < 80 ? 0 : col - 79;
          e.view->cur_x = col - e.view->scroll_col;
          e.view->insert_mode = insert_mode ? 1 : 0;
          type_by_lookups(want, line, col, insert_mode, 'X');
          cmd_type_char(*e.view, line + col, 'X');
          EXPECT_EQ(state_of(*e.view->buf), state_of(want))
              << "block 2 of " << before_end << ", line " << line << ", col " << col << ", insert "
              << insert_mode << ", cache " << cache;
        }
      }
    }
  }
  }
}

}  // namespace
