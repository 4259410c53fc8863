// SPDX-License-Identifier: MIT
// Blocks and the clipboard, in stream and column mode.
#include "commands/commands.h"
#include "tests/support/editor.h"

namespace {

struct Marks {
  int begin, end, begin_line, end_line, left, width;
  bool operator==(const Marks& o) const {
    return begin == o.begin && end == o.end && begin_line == o.begin_line && end_line == o.end_line &&
           left == o.left && width == o.width;
  }
};

std::ostream& operator<<(std::ostream& os, const Marks& m) {
  return os << "{" << m.begin << ".." << m.end << ", lines " << m.begin_line << ".." << m.end_line
            << ", columns " << m.left << "+" << m.width << "}";
}

Marks marks(const Editor& ed) {
  const ZOrUvaz& v = *ed.view;
  return {v.block_begin, v.block_end, v.block_begin_line, v.block_end_line, v.col_block_left,
          v.col_block_width};
}

struct BlockCase {
  const char* name;
  std::string text;
  const char* clip;  // the clipboard before the keys
  const char* keys;
  std::string want_text;
  std::string want_clip;
  Cursor want;
};

const BlockCase BLOCK_CASES[] = {
    {"copy_without_block_empties_clipboard", "abc", "old", "C-Ins", "abc", "", {0, 0, 0, 0, 0}},
    {"append_without_block_keeps_clipboard", "abc", "old", "C-KP+", "abc", "old", {0, 0, 0, 0, 0}},
    {"select_all_copy_takes_line_breaks", "a\nb\n", "", "C-a C-KPIns", "a\nb\n", "a\nb\n", {0, 0, 0, 0, 0}},
    {"append_adds_the_block", "abcd", "x", "Right S-Right S-Right C-KP+ C-KP+", "abcd", "xbcbc",
     {0, 0, 0, 3, 0}},
    {"shift_marked_copy_paste", "abcd\n", "", "S-Right S-Right C-Ins End S-Ins", "abcdab\n", "ab",
     {0, 0, 0, 4, 0}},
    {"paste_empty_clipboard_fills", "ab", "", "End Right Right S-Ins", "ab  ", "", {0, 0, 0, 4, 0}},
    {"paste_twice_inserts_before_the_first", "ab", "XY", "Right S-Ins KP0", "aXYXYb", "XY", {0, 0, 0, 1, 0}},
    {"copy_block_to_cursor_inside_block", "abcdef", "", "Right S-Right S-Right S-Right Left C-c",
     "abcbcddef", "", {0, 0, 0, 3, 0}},
    {"ctrl_k_ctrl_c_copies_to_cursor", "abc", "", "S-Right End C-k C-c", "abca", "", {0, 0, 0, 3, 0}},
    {"paste_then_delete_block", "ab", "XY\nZ", "End Right Right S-Ins C-Del", "ab  ", "XY\nZ",
     {0, 0, 0, 4, 0}},
    {"delete_block_both_marks_zero", "ab\ncd", "", "Down End C-Del", "ab\ncd", "", {0, 0, 0, 0, 0}},
    {"shift_del_deletes_block", "abcdef", "", "Right S-Right S-Right S-Del", "adef", "", {0, 0, 0, 1, 0}},
    {"ctrl_k_ctrl_y_deletes_block", "abc\ndef", "", "Right S-Down C-k C-y", "aef", "", {0, 0, 0, 1, 0}},
    {"delete_block_over_lines_goes_to_its_start", numbered_lines(60), "",
     "Down Down Right S-PgDn S-PgDn S-PgDn C-Del", "L00\nL01\nL", "", {8, 0, 0, 1, 2}},
    // Column mode: the clipboard takes the stream; delete cuts each line.
    {"column_copy_takes_the_stream", "abcd\nefgh", "", "C-b C-v Right S-Down S-Right C-Ins", "abcd\nefgh",
     "bcd\nef", {5, 0, 0, 2, 1}},
    {"column_delete_lines_of_different_lengths", "abcdef\na\nabcd\nxyz", "",
     "C-b C-v Right Right S-Down S-Down S-Right S-Right C-Del", "abef\na\nab\nxyz", "", {0, 0, 0, 2, 0}},
    {"column_paste_inserts_nothing", "abc", "XY", "C-b 0x0076 Right S-Ins", "abc", "XY", {0, 0, 0, 1, 0}},
};

class BlockTable : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockTable, EndsInState) {
  const BlockCase& c = GetParam();
  Editor ed(c.text);
  clipboard = c.clip;
  ed.keys(c.keys);
  EXPECT_EQ(ed.text(), c.want_text);
  EXPECT_EQ(std::string(clipboard.text), c.want_clip);
  EXPECT_EQ(ed.cursor(), c.want);
  EXPECT_LE(ed.view->block_begin, ed.view->block_end);
}

INSTANTIATE_TEST_SUITE_P(Keys, BlockTable, testing::ValuesIn(BLOCK_CASES),
                         [](const testing::TestParamInfo<BlockCase>& i) { return i.param.name; });

TEST(Blocks, PasteMarksTheInsertedText) {
  Editor ed("ab");
  clipboard = "XY";
  ed.keys("End Right S-Ins");
  EXPECT_EQ(ed.text(), "ab XY");
  EXPECT_EQ(marks(ed), (Marks{3, 5, 0, 0, 3, 0}));
  ed.keys("KP0");  // the second copy goes before the first and is the block
  EXPECT_EQ(ed.text(), "ab XYXY");
  EXPECT_EQ(marks(ed), (Marks{3, 5, 0, 0, 3, 0}));
}

TEST(Blocks, UnmarkAndDeleteClearTheMarksButKeepTheMode) {
  Editor ed("abc\ndef");
  ed.keys("C-b C-v Right S-Down S-Right");
  EXPECT_EQ(marks(ed), (Marks{1, 6, 0, 4, 1, 1}));
  ed.keys("C-u");
  EXPECT_EQ(marks(ed), (Marks{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ed.view->block_mode, BLOCK_COLUMN);
  ed.keys("S-Right C-Del");
  EXPECT_EQ(marks(ed), (Marks{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ed.view->block_mode, BLOCK_COLUMN);
}

TEST(Blocks, ToggleTwiceRestoresStreamAndKeepsTheMarks) {
  Editor ed("abcdef");
  ed.keys("Right S-Right S-Right");
  Marks before = marks(ed);
  ed.keys("C-b C-v");
  EXPECT_EQ(ed.view->block_mode, BLOCK_COLUMN);
  EXPECT_EQ(marks(ed), before);
  ed.keys("C-b 0x0076");
  EXPECT_EQ(ed.view->block_mode, BLOCK_STREAM);
  EXPECT_EQ(marks(ed), before);
  ed.keys("C-b v");  // a v from the main keyboard has a scan code: nothing
  EXPECT_EQ(ed.view->block_mode, BLOCK_STREAM);
}

TEST(Blocks, DeleteAndUndoOfTheDeletion) {
  Editor ed("one\ntwo\nthree\n");
  ed.keys("Down S-Down S-Down C-Del");
  EXPECT_EQ(ed.text(), "one\n");
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "one\ntwo\nthree\n");
}

// Other edits do not move the marks, so they may point past a document that
// has shrunk since; copying and deleting then use what is still there.
TEST(Blocks, StaleMarksBeyondTheEndAreClipped) {
  Editor ed("abc\ndefgh\n");
  ed.keys("C-a Down C-y");
  EXPECT_EQ(ed.text(), "abc\n");
  EXPECT_GT(ed.view->block_end, ed.view->buf->length());
  ed.keys("C-Ins");
  EXPECT_EQ(std::string(clipboard.text), "abc\n");
  ed.keys("C-Del");
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));

  Editor col("abcdef\nabcdef");
  col.keys("C-b C-v Right S-Down S-Right S-Right Up C-y C-y");
  EXPECT_EQ(col.text(), "");
  col.keys("C-Del");
  EXPECT_EQ(col.text(), "");
  EXPECT_EQ(col.cursor(), (Cursor{0, 0, 0, 1, 0}));
}

TEST(Blocks, SetBlockKeepsTheMarksOrderedAndInside) {
  Editor ed("abcd\nefghij\n");
  ZOrUvaz& v = *ed.view;
  v.set_block(2, 8, BLOCK_STREAM);
  EXPECT_EQ(marks(ed), (Marks{2, 8, 0, 5, 0, 0}));
  v.set_block(9, 1, BLOCK_COLUMN);
  EXPECT_EQ(marks(ed), (Marks{1, 9, 0, 5, 1, 3}));
  v.set_block(-5, 1000, BLOCK_STREAM);
  EXPECT_EQ(marks(ed), (Marks{0, 12, 0, 12, 1, 3}));
}

TEST(Blocks, InsertBlockReturnsTheLength) {
  Editor ed("ab");
  EXPECT_EQ(ed.view->insert_block("xyz", 1), 3);
  EXPECT_EQ(ed.text(), "xyzab");
  EXPECT_EQ(ed.view->insert_block("", 1), 0);
  EXPECT_EQ(ed.text(), "xyzab");
}

TEST(Blocks, ColumnDeleteNeverJoinsLinesAndUndoes) {
  Editor ed("abcdef\n\nabcdefgh\nab\n");
  ed.keys("C-b C-v Right Right Right S-Down S-Down S-Down S-Right S-Right S-Right S-Right");
  EXPECT_EQ(marks(ed).left, 3);
  EXPECT_EQ(marks(ed).width, 4);
  ed.keys("C-Del");
  EXPECT_EQ(ed.text(), "abc\n\nabch\nab\n");
  // One recorded erase per line, also on the two lines that lose nothing
  // (made at their ends): each Undo first goes to its line, then takes it
  // back, newest first.
  const int at[] = {12, 8, 4, 3};
  for (int p : at) {
    ed.keys("A-BS");
    EXPECT_EQ(ed.pos(), p);
    ed.keys("A-BS");
  }
  EXPECT_EQ(ed.text(), "abcdef\n\nabcdefgh\nab\n");
  EXPECT_EQ(ed.view->buf->undo_pos(), -1);
}

// A column block marked past a short last line ends, as a position, inside
// the line after it; that line is outside the rectangle and keeps its text.
TEST(Blocks, ColumnDeleteStopsAtTheBlocksLastLine) {
  Editor ed("abcdef\n\nxyzuvw");
  ed.keys("C-b C-v Right Right Right S-Down S-Right");
  EXPECT_EQ(marks(ed), (Marks{3, 11, 0, 7, 3, 1}));
  ed.keys("C-Del");
  EXPECT_EQ(ed.text(), "abcef\n\nxyzuvw");
}

// Positions are 32-bit: a paste that would take the document past the size
// limit is refused whole, so repeated pastes of a huge block cannot wrap.
TEST(Blocks, PastePastTheSizeLimitIsRefused) {
  Editor ed("abc\nde");
  SizeLimitGuard limit(10);
  clipboard = "XYZ";
  ed.keys("C-u Down End Right Right S-Ins");  // 6 + 2 spaces + 3 > 10
  EXPECT_EQ(ed.text(), "abc\nde");
  EXPECT_EQ(marks(ed), (Marks{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ed.view->buf->undo_pos(), -1);
  ed.keys("Left S-Ins");  // 6 + 1 + 3 fits
  EXPECT_EQ(ed.text(), "abc\nde XYZ");
}

// The same with the cursor line in a later block than the first: the whole
// document counts, not only what follows that block's start.
TEST(Blocks, PastePastTheSizeLimitCountsTheBlocksBeforeTheCursorLine) {
  const std::string first_line(600, 'a');  // blocks of 256, 256 and 91 bytes
  Editor ed(first_line + "\nde");
  SizeLimitGuard limit(606);
  clipboard = "XYZ";
  ed.keys("C-u Down End Right S-Ins");  // 603 + 1 space + 3 > 606
  EXPECT_EQ(ed.text(), first_line + "\nde");
  ed.keys("Left S-Ins");  // 603 + 3 fits exactly
  EXPECT_EQ(ed.text(), first_line + "\ndeXYZ");
}

}  // namespace

// Delete block erases through the recorded erase even when nothing is marked:
// the empty deletion is a change of its own, and Undo first goes to it.
TEST(Blocks, DeleteOfAnEmptyBlockIsRecorded) {
  Editor ed("ab\ncd");
  ed.keys("Down End x C-u C-Del");
  EXPECT_EQ(ed.text(), "ab\ncdx");
  EXPECT_EQ(ed.view->buf->undo_pos(), 0);
  EXPECT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));
  ed.keys("A-BS A-BS");  // the empty deletion goes; then Undo moves to the typing
  EXPECT_EQ(ed.text(), "ab\ncdx");
  EXPECT_EQ(ed.pos(), 5);
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "ab\ncd");
}

namespace {

// Select all, Paste and Copy block to cursor set the line marks with the
// positions: a later Shift motion in column mode measures the block's
// columns from them, and marks left by an earlier block gave it a negative
// column.
TEST(BlockLineMarks, SelectAllPasteAndCopyToCursorSetThem) {
  Editor ed("one\ntwo\nthree\n");
  ed.keys("Down S-Right C-a");  // the Shift block's lines were 4 and 4
  EXPECT_EQ(marks(ed), (Marks{0, 14, 0, 14, 0, 0}));

  Editor no_lf("one\ntwo");
  no_lf.keys("Down S-Right C-a");
  EXPECT_EQ(marks(no_lf), (Marks{0, 7, 0, 4, 0, 0}));

  Editor paste("ab\ncd\nef");
  clipboard = "X\nYZ\n";
  paste.keys("Down Down S-Right Up Home Right S-Ins");  // lines 6 and 6 before
  EXPECT_EQ(paste.text(), "ab\ncX\nYZ\nd\nef");
  EXPECT_EQ(marks(paste), (Marks{4, 9, 3, 9, 1, 0}));

  Editor copy("ab\ncd\nef");
  copy.keys("Down Down S-Right S-Right Up Up Home Right C-c");  // "ef" to column 1 of line 0
  EXPECT_EQ(copy.text(), "aefb\ncd\nef");
  EXPECT_EQ(marks(copy), (Marks{1, 3, 0, 0, 1, 0}));

  // Column mode inserts nothing; the end may lie beyond the text.
  Editor col("ab\ncd");
  clipboard = "0123456789";
  col.keys("C-b C-v Down S-Right Up Home Right Right Right S-Ins");
  EXPECT_EQ(col.text(), "ab\ncd");
  EXPECT_EQ(marks(col), (Marks{3, 13, 0, 3, 3, 1}));
}

// A file "one\ntwo\nthree\n", words typed on the last line, then a column
// block whose line marks came from an earlier Shift block: the Delete took
// out a line break and the cursor column went negative, and the next Enter
// ended the program on a failed check.
TEST(BlockLineMarks, ColumnDeleteAfterSelectAllKeepsEveryLineBreak) {
  Editor ed("one\ntwo\nthree\n");
  ed.keys("C-PgDn");
  ed.type("some words");
  ed.keys("C-PgUp C-b C-v Down S-Right C-a S-Up");
  EXPECT_EQ(marks(ed), (Marks{0, 24, 0, 14, 0, 10}));
  ed.keys("C-Del");
  EXPECT_EQ(ed.text(), "\n\n\n");
  ASSERT_EQ(ed.cursor(), (Cursor{0, 0, 0, 0, 0}));
  ed.keys("Enter x");
  EXPECT_EQ(ed.text(), "\nx\n\n\n");
}

// A column-mode paste marks nothing new on the lines: its line marks
// were those of the Shift block before it, and the Delete removed
// characters on lines that were never highlighted.
TEST(BlockLineMarks, ColumnDeleteAfterColumnPasteDeletesNothingUnmarked) {
  Editor ed("one\ntwo\nthree\n");
  ed.keys("S-Right C-b C-v C-a C-Ins S-Ins S-Down");
  std::string shown[3] = {ed.attr_row(0, 6), ed.attr_row(1, 6), ed.attr_row(2, 6)};
  ed.keys("C-Del");
  EXPECT_EQ(ed.text(), "one\ntwo\nthree\n");
  EXPECT_EQ(shown[0] + shown[1] + shown[2], std::string(18, '.'));
}

// Whatever the marks, a column Delete block removes only characters the
// window highlighted just before it, one run per line, and never a line
// break; the cursor ends inside the document. The marks are set directly,
// as stale or crossed values that edits elsewhere can leave.
TEST(BlockLineMarks, ColumnDeleteRemovesOnlyHighlightedCharacters) {
  const std::string doc = "abcdef\n\nabcdefgh\nab\nxyz";
  const std::vector<std::string> lines = {"abcdef", "", "abcdefgh", "ab", "xyz"};
  uint32_t seed = 12345;
  auto next = [&seed](int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + int((seed >> 8) % uint32_t(hi - lo + 1));
  };
  Editor ed;
  for (int round = 0; round < 3000; round++) {
    ed.open(doc);
    ZOrUvaz& v = *ed.view;
    v.block_mode = BLOCK_COLUMN;
    v.block_begin = next(-3, 30);
    v.block_end = next(v.block_begin, 34);
    v.block_begin_line = next(-3, 30);
    v.block_end_line = next(-3, 30);
    v.col_block_left = next(-6, 10);
    v.col_block_width = next(0, 10);
    Marks m = marks(ed);
    v.refresh();
    std::vector<std::string> lit;
    for (int r = 0; r < 5; r++) lit.push_back(ed.attr_row(r, 12));
    ed.keys("C-Del");

    std::string t = ed.text();
    std::vector<std::string> after;
    size_t from = 0;
    for (size_t at; (at = t.find('\n', from)) != std::string::npos; from = at + 1)
      after.push_back(t.substr(from, at - from));
    after.push_back(t.substr(from));
    ASSERT_EQ(after.size(), lines.size()) << m << " gives " << t;
    for (size_t i = 0; i < lines.size(); i++) {
      const std::string& a = lines[i];
      const std::string& b = after[i];
      size_t cut = a.size() - b.size();
      size_t at = 0;
      while (at < b.size() && a[at] == b[at]) at++;
      ASSERT_LE(b.size(), a.size()) << m;
      EXPECT_EQ(a.substr(0, at) + a.substr(at + cut), b) << m << " line " << i;
      for (size_t c = at; c < at + cut; c++)
        EXPECT_EQ(lit[i][c], '#') << m << " line " << i << " column " << c << " deleted unlit";
    }
    EXPECT_GE(v.cur_x, 0) << m;
    EXPECT_GE(v.scroll_col, 0) << m;
    EXPECT_EQ(v.buf->line_start(v.cur_line), v.cur_line) << m;
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace

namespace {

std::string bytes(const char* s, size_t n) { return std::string(s, n); }
std::string clip() { return std::string(clipboard.text, clipboard.len); }

// Every block operation carries the block's bytes by length: a zero byte is
// text like any other.
TEST(BlockZeroBytes, CutAndPasteSavesEveryByte) {
  const std::string doc = bytes("abc\0def\nghi\n", 12);
  Editor ed(doc);
  ed.keys("C-a C-Ins C-Del");
  EXPECT_EQ(clip(), doc);
  EXPECT_EQ(ed.text(), "");
  ed.keys("S-Ins F2");
  EXPECT_EQ(ed.text(), doc);
  EXPECT_EQ(read_file(ed.path), doc);
  EXPECT_EQ(marks(ed), (Marks{0, 12, 0, 12, 0, 0}));
}

// The system clipboard is handed every byte the clipboard holds, zero bytes
// included, by Copy and by Append alike.
TEST(BlockZeroBytes, SystemClipboardTakesEveryByte) {
  const std::string doc = bytes("ab\0cd\n", 6);
  Editor ed(doc);
  ed.keys("C-a C-Ins");
  ed.keys("Home S-Right C-KP+");
  ASSERT_EQ(ed.console->system_clipboard.size(), 2u);
  EXPECT_EQ(ed.console->system_clipboard[0], doc);
  EXPECT_EQ(ed.console->system_clipboard[1], doc + "a");
}

// A clipboard larger than any document could hold is not made: its length
// would wrap, and it could never be pasted.
TEST(Blocks, AppendPastTheSizeLimitIsRefused) {
  Editor ed("abcdef");
  SizeLimitGuard limit(10);
  ed.keys("C-a C-Ins C-KP+");
  EXPECT_EQ(clip(), "abcdef");
  ed.keys("Right S-Right S-Right S-Right S-Right C-KP+");
  EXPECT_EQ(clip(), "abcdefbcde");
}

TEST(BlockZeroBytes, AppendAndCopyToCursor) {
  Editor ed(bytes("\0a\0b\n", 5));
  ed.keys("S-Right C-Ins C-KP+");  // a block that is one zero byte, twice
  EXPECT_EQ(clip(), bytes("\0\0", 2));
  ed.keys("Home S-Right S-Right S-Right C-KP+");
  EXPECT_EQ(clip(), bytes("\0\0\0a\0", 5));
  ed.keys("End S-Ins");
  EXPECT_EQ(ed.text(), bytes("\0a\0b\0\0\0a\0\n", 10));
  ed.keys("Home S-Right S-Right S-Right End C-c");
  EXPECT_EQ(ed.text(), bytes("\0a\0b\0\0\0a\0\0a\0\n", 13));
  EXPECT_EQ(marks(ed), (Marks{9, 12, 0, 0, 9, 0}));
}

}  // namespace

namespace {

// Paste and Copy block to cursor make their recorded insertion also when
// there is nothing to insert; the first Undo takes back only that.
TEST(EmptyBlockChanges, PasteAndCopyToCursorAreRecorded) {
  Editor ed("");
  ed.keys("Space BS S-Ins A-BS F2");
  EXPECT_EQ(read_file(ed.path), "");
  ed.keys("A-BS");  // the history went with the save
  EXPECT_EQ(ed.text(), "");

  Editor copy("abc");
  copy.keys("End BS C-u C-c");
  EXPECT_EQ(copy.view->buf->undo_pos(), 2);
  copy.keys("A-BS");
  EXPECT_EQ(copy.text(), "ab");
  copy.keys("A-BS");
  EXPECT_EQ(copy.text(), "abc");

  // In column mode nothing is inserted and nothing recorded.
  Editor col("abc");
  col.keys("End BS C-b C-v S-Ins A-BS");
  EXPECT_EQ(col.text(), "abc");
}

}  // namespace
