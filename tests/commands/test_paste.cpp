// SPDX-License-Identifier: MIT
// The terminal's paste: a text inserted literally at the cursor as one
// recorded insertion, through the main loop's dispatch of KEY_PASTE.
#include "commands/commands.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"

namespace {

class PasteTest : public ViewTest {
protected:
  void paste(const std::string& text) {
    console->push_paste(text);
    run();
  }
};

const std::string CODE = "#define SEEK_SET\t0\n    if (x) {\n\t\treturn 1;\n\n    }\n";

TEST_F(PasteTest, IndentedCodeWithTabsIsInsertedExactlyAndUndoneAtOnce) {
  open("");
  paste(CODE);
  EXPECT_EQ(check_buffer(*view->buf), CODE);  // no indentation copied, tabs kept, blank line empty
  EXPECT_EQ(pos(), int(CODE.size()));  // the cursor after the text
  EXPECT_EQ(cursor(), (Cursor{int(CODE.size()), 0, 0, 0, 5}));
  // One record: the first Undo goes to its start, the second takes it all.
  keys("A-BS");
  EXPECT_EQ(text(), CODE);
  EXPECT_EQ(pos(), 0);
  keys("A-BS");
  EXPECT_EQ(text(), "");
  EXPECT_EQ(view->buf->undo_pos(), -1);
}

TEST_F(PasteTest, InTheMiddleOfALine) {
  open("int x;\nend\n");
  keys("Right Right Right Right");
  paste("a\n  b");
  EXPECT_EQ(text(), "int a\n  bx;\nend\n");
  EXPECT_EQ(cursor(), (Cursor{6, 0, 0, 3, 1}));
}

// Beyond the line's end the line is filled with spaces first, also in
// overwrite mode, where the text is still inserted; the fill and the text
// are one record.
TEST_F(PasteTest, FillsToTheCursorAndInsertsInOverwriteMode) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "insert");
    open("ab\ncd\n");
    if (overwrite) keys("Ins");
    keys("End Right Right");
    paste("XY");
    EXPECT_EQ(text(), "ab  XY\ncd\n");
    EXPECT_EQ(pos(), 6);
    keys("Down Home");
    paste("Z");
    EXPECT_EQ(text(), "ab  XY\nZcd\n");  // not written over the c
    keys("Up End A-BS A-BS A-BS A-BS");
    EXPECT_EQ(text(), "ab\ncd\n");
    EXPECT_EQ(view->insert_mode, overwrite ? 0 : 1);
  }
}

TEST_F(PasteTest, ClipboardAndBlockMarksStay) {
  open("abcdef\n");
  keys("Right S-Right S-Right C-Ins End");
  int begin = view->block_begin, end = view->block_end;
  paste("xyz");
  EXPECT_EQ(text(), "abcdefxyz\n");
  EXPECT_EQ(std::string(clipboard.text), "bc");
  EXPECT_EQ(view->block_begin, begin);
  EXPECT_EQ(view->block_end, end);
}

TEST_F(PasteTest, EveryByteIsKept) {
  open("");
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; b++) bytes[size_t(b)] = char(b);
  paste(bytes);
  EXPECT_EQ(text(), bytes);
}

// A text of many lines moves the window as that many line splits would:
// the cursor's line ends on the last row.
TEST_F(PasteTest, ManyLinesScrollTheWindow) {
  open("top\n", Rect{0, 0, 80, 10});
  std::string text_lines;
  for (int i = 0; i < 30; i++) text_lines += "line " + std::to_string(i) + "\n";
  paste(text_lines + "tail");
  EXPECT_EQ(text(), text_lines + "tail" + "top\n");
  EXPECT_EQ(view->cur_y, view->height - 1);
  EXPECT_EQ(view->cur_line, line_at(30));
  EXPECT_EQ(view->top_line, line_at(30 - (view->height - 1)));
  EXPECT_EQ(view->cur_x, 4);
  EXPECT_EQ(console->row_trimmed(view->height - 1), "tailtop");
  // A long line's end scrolls the window sideways.
  paste(std::string(200, 'x'));
  EXPECT_EQ(view->scroll_col + view->cur_x, 204);
  EXPECT_EQ(view->cur_x, view->width - 1);
}

TEST_F(PasteTest, MegabytesAreOneRecord) {
  open("end\n");
  std::string big;
  while (big.size() < (4u << 20)) big += "\tsome line of pasted text;\n";
  paste(big);
  EXPECT_EQ(check_buffer(*view->buf), big + "end\n");
  EXPECT_EQ(view->buf->undo_first, view->buf->undo_last);
  EXPECT_EQ(view->buf->undo_last->len, int(big.size()));
  EXPECT_EQ(pos(), int(big.size()));
}

// Past the document's size limit the paste is refused whole.
TEST_F(PasteTest, TooLargeForTheDocumentChangesNothing) {
  open("abc");
  SizeLimitGuard limit(8);
  keys("End Right");
  paste("12345");
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(view->buf->undo_pos(), -1);
  paste("1234");  // the fill and the text just fit
  EXPECT_EQ(text(), "abc 1234");
}

TEST_F(PasteTest, EmptyPasteDoesNothing) {
  open("abc");
  paste("");
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(view->buf->undo_pos(), -1);
}

// A paste that comes as a prefix key's second key ends the prefix and goes in
// whole; the key after it is a key of its own again.
TEST_F(PasteTest, PasteAfterAPrefixKeyGoesIn) {
  for (const char* prefix : {"C-k", "C-b"}) {
    open("abc");
    console->push_keys(prefix);
    console->push_paste("xyz");
    run();
    EXPECT_EQ(text(), "xyzabc") << prefix;
    EXPECT_EQ(pos(), 3) << prefix;
    EXPECT_EQ(view->block_mode, BLOCK_STREAM) << prefix;
    keys("C-y");  // delete line: not a prefix's second key
    EXPECT_EQ(text(), "") << prefix;
  }
}

}  // namespace
