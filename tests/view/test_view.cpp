// SPDX-License-Identifier: MIT
// The view's construction, the full redraw and line painting.
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <fstream>

#include "syntax/keywords.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"

namespace {

using ConstructionTest = ViewTest;

// Nothing calls refresh here, so the status row these checks find was drawn by the constructor
// itself. The text is 19 characters, and 61 blanks fill the row to 80.
TEST_F(ConstructionTest, StatusRowOn80x25) {
  open("");
  EXPECT_EQ(view->width, 80);
  EXPECT_EQ(view->height, 24);
  EXPECT_EQ(console->row_text(24), "ZOrUvaz has started" + rep(' ', 61));
  EXPECT_EQ(attr_row(24), rep('s', 80));
}

TEST_F(ConstructionTest, StatusRowOnA50RowScreen) {
  // The rectangle's bottom is 49, so text takes rows 0 to 48 and the status row is row 49, the
  // last of 50.
  open("", Rect{0, 0, 80, 49});
  EXPECT_EQ(view->height, 49);
  EXPECT_EQ(console->row_trimmed(49), "ZOrUvaz has started");
  EXPECT_EQ(attr_row(49), rep('s', 80));
  // A space in attr_row stands for attribute 0, a cell nobody has written. Row 24 would hold the
  // status colour if its place were fixed for a 25-row screen.
  EXPECT_EQ(attr_row(24), rep(' ', 80));  // nothing else drawn yet
}

TEST_F(ConstructionTest, FieldsAndConsoleCallsAfterConstruction) {
  console = std::make_unique<CMemoryConsole>(80, 25);
  // The console is set up by hand because the cells must be filled before the view is constructed.
  install_console(console.get());
  // What the screen held before the program must stay until the first refresh.
  for (Cell& c : console->screen) c = make_cell('x', 0x07);
  view.reset();
  view = std::make_unique<ViewUnderTest>(Rect{0, 0, 80, 24}, nullptr);
  const ZOrUvaz& v = *view;
  // The OR of the fields is 0 only when each of them is 0, so one comparison covers all four. The
  // checks below use the same trick.
  EXPECT_EQ(v.block_begin | v.block_end | v.block_begin_line | v.block_end_line, 0);
  EXPECT_EQ(v.col_block_width | v.col_block_left, 0);
  EXPECT_EQ(v.block_mode, BLOCK_STREAM);
  EXPECT_EQ(v.lex_state, LEX_CODE);
  EXPECT_EQ(v.cur_line | v.top_line | v.scroll_col | v.cur_x | v.cur_y, 0);
  EXPECT_EQ(v.org_x | v.org_y, 0);
  EXPECT_EQ(v.insert_mode, 1);
  EXPECT_EQ(v.shift_marking, 0);
  EXPECT_EQ(v.overwrite_unsaved, 0);
  ASSERT_NE(v.keywords, nullptr);
  // No path was given, so this shows that the keyword table is filled even for a view without a
  // file.
  EXPECT_EQ(v.keywords->color_of("while"), 0x8B);
  EXPECT_EQ(v.file_name->len, 0u);
  EXPECT_EQ(v.buf->length(), 0);
  // The comparison is with the whole list of recorded calls: a second intensity call, or one with
  // another value, fails it.
  EXPECT_EQ(console->intensity_calls, std::vector<int>{1});
  EXPECT_EQ(console->cursor_insert, 1);
  EXPECT_TRUE(console->video_mode_calls.empty());
  // The loop stops at row 23 because row 24 already holds the status row by now.
  for (int r = 0; r < 24; r++) EXPECT_EQ(console->row_text(r), rep('x', 80)) << "row " << r;
}

TEST_F(ConstructionTest, LoadsTheFileAndKeepsAMissingPath) {
  TempDir dir("vellomar-view");
  std::string present = dir.file("a.c"), missing = dir.file("none.c");
  // One line ends in CR LF and the other in LF alone. The text expected after loading has LF for
  // both, so the CR must be dropped on the way in.
  write_file(present, "int x;\r\nint y;\n");
  console = std::make_unique<CMemoryConsole>(80, 25);
  install_console(console.get());

  view.reset();
  view = std::make_unique<ViewUnderTest>(Rect{0, 0, 80, 24}, present.c_str());
  EXPECT_EQ(text(), "int x;\nint y;\n");
  EXPECT_STREQ(view->file_name->text, present.c_str());

  view.reset();
  view = std::make_unique<ViewUnderTest>(Rect{0, 0, 80, 24}, missing.c_str());
  // A path that doesn't exist is no reason to fail: the document is empty, the name is kept and
  // the status row reads as usual.
  EXPECT_EQ(view->buf->length(), 0);
  EXPECT_STREQ(view->file_name->text, missing.c_str());
  EXPECT_EQ(console->row_trimmed(24), "ZOrUvaz has started");
  view->refresh();
  EXPECT_EQ(console->cursor_col, 0);
  EXPECT_EQ(console->cursor_row, 0);
  EXPECT_EQ(attr_row(0), rep('.', 80));
}

// A load that fails leaves the view empty and says why; the entry decides
// what to do (the program ends before anything is drawn).
TEST(ConstructionLoadTest, AFailedLoadIsReportedWithAnEmptyDocument) {
  // mkstemp writes the final name over the X characters, so the path has to be a writable array
  // and not a pointer to a literal.
  char path[] = "/tmp/vellomar-big-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789abcdef", 16), 16);
  close(fd);
  CMemoryConsole console;
  ScopedConsole scoped(&console);
  {
    // The limit of 10 is below the file's 16 bytes, so the load must fail. The braces end the
    // guard before the second view loads the same file, which then fits.
    SizeLimitGuard limit(10);
    ZOrUvaz view(Rect{0, 0, 80, 24}, path);
    EXPECT_EQ(view.load_error, EFBIG);
    // Nothing of the file may remain after the failure, not even the first 10 bytes that would fit
    // the limit.
    EXPECT_EQ(view.buf->length(), 0);
  }
  {
    ZOrUvaz view(Rect{0, 0, 80, 24}, path);
    EXPECT_EQ(view.load_error, 0);
    EXPECT_EQ(view.buf->length(), 16);
  }
  unlink(path);
}

// The window takes the rectangle's width up to the widest window, so no row
// overruns the row buffer.
TEST_F(ConstructionTest, WidthIsTheRectanglesUpToTheWidest) {
  // The last three widths stand at the limit, one past it and well past it, where the view must
  // stop at MAX_COLUMNS.
  for (int w : {81, 132, 400, MAX_COLUMNS, MAX_COLUMNS + 1, MAX_COLUMNS + 100}) {
    SCOPED_TRACE(testing::Message() << w << " columns");
    // The line has to be at least as long as the widest window. If MAX_COLUMNS grew past 600, the
    // expected row of letters would be longer than the text.
    open(rep('a', 600), Rect{0, 0, w, 24});
    int shown = w < MAX_COLUMNS ? w : MAX_COLUMNS;
    EXPECT_EQ(view->width, shown);
    view->refresh();
    EXPECT_EQ(console->row_text(0, 0, shown), rep('a', shown));
    EXPECT_EQ(console->row_text(24, 0, shown), "ZOrUvaz has started" + rep(' ', shown - 19));
  }
}

using RefreshTest = ViewTest;

TEST_F(RefreshTest, EmptyDocumentIsBlankTextWithTheCursorTopLeft) {
  open("");
  view->refresh();
  for (int r = 0; r < 24; r++) {
    EXPECT_EQ(console->row_text(r), rep(' ', 80)) << "row " << r;
    EXPECT_EQ(attr_row(r), rep('.', 80)) << "row " << r;
  }
  EXPECT_EQ(console->cursor_col, 0);
  EXPECT_EQ(console->cursor_row, 0);
  EXPECT_EQ(console->row_trimmed(24), "ZOrUvaz has started");
}

TEST_F(RefreshTest, ReturnsOneAndChangesNoField) {
  open("abc\ndef\n");
  // The values are not 0, so a refresh that reset these fields to their initial state would be
  // noticed.
  view->cur_x = 2;
  view->block_end = 3;
  int cur_x = view->cur_x, block_end = view->block_end, top = view->top_line;
  EXPECT_EQ(view->refresh(), 1);
  EXPECT_EQ(view->cur_x, cur_x);
  EXPECT_EQ(view->block_end, block_end);
  EXPECT_EQ(view->top_line, top);
}

TEST_F(RefreshTest, LongLineShowsExactlyWidthCharactersFromScrollCol) {
  std::string line;
  // Neighbouring columns hold different letters, so a row drawn one column off can't match by
  // chance.
  for (int i = 0; i < 200; i++) line += char('a' + i % 26);
  open(line + "\nshort\n");
  view->refresh();
  EXPECT_EQ(console->row_text(0), line.substr(0, 80));
  EXPECT_EQ(console->row_text(1), "short" + rep(' ', 75));

  // Of the 200 characters, 50 lie at or after column 150, and the other 30 cells must be blanked
  // over what the first refresh drew.
  view->scroll_col = 150;
  view->refresh();
  EXPECT_EQ(console->row_text(0), line.substr(150) + rep(' ', 30));
  EXPECT_EQ(attr_row(0), rep('.', 80));
  EXPECT_EQ(console->row_text(1), rep(' ', 80));  // length <= scroll_col: blank

  view->scroll_col = 5;
  view->refresh();
  EXPECT_EQ(console->row_text(0), line.substr(5, 80));
  EXPECT_EQ(console->row_text(1), rep(' ', 80));  // exactly scroll_col long
}

TEST_F(RefreshTest, TabIsOneCellWithItsGlyph) {
  open("a\tb\n");
  view->refresh();
  EXPECT_EQ(console->char_at(0, 0), 'a');
  // The cell holds the tab's own code, 9, and the next character stands right beside it: this view
  // does not expand tabs to a tab stop.
  EXPECT_EQ(console->char_at(1, 0), 9);
  EXPECT_EQ(console->char_at(2, 0), 'b');
  EXPECT_EQ(console->char_at(3, 0), ' ');
}

// A zero byte is a character like any other: its glyph is a blank cell, and
// the text after it shows, at every sideways scroll and with a block across it.
TEST_F(RefreshTest, ZeroByteIsABlankCellAndTheTextAfterItShows) {
  // The length is given because a string built from the bare literal would end at the first zero
  // byte. The literal has 14 characters, so 15 also takes in its closing zero, and the line ends
  // in a zero byte too.
  const std::string line0("ab\0cd visible?", 15);
  open(line0 + "\n" + std::string("xy\0\0z\n", 6));
  // Scroll 2 starts the row on the zero byte itself and scroll 3 just after it. At each step the
  // row has 15 - scroll characters and 65 + scroll blanks, 80 in all.
  for (int scroll = 0; scroll <= 4; scroll++) {
    view->scroll_col = scroll;
    view->refresh();
    EXPECT_EQ(console->row_text(0), line0.substr(size_t(scroll)) + rep(' ', 65 + scroll)) << scroll;
    EXPECT_EQ(attr_row(0), rep('.', 80));
  }
  view->scroll_col = 0;
  view->refresh();
  EXPECT_EQ(console->row_text(1), std::string("xy\0\0z", 5) + rep(' ', 75));
  // The cell keeps character 0 and is not turned into a space, although both look blank.
  EXPECT_EQ(console->char_at(2, 1), 0);

  // The block covers positions 1 to 4, since its end is exclusive, and the zero byte at 2 lies
  // inside it. The marking must not break there.
  view->set_block(1, 5, BLOCK_STREAM);
  view->refresh();
  EXPECT_EQ(console->row_text(0, 0, 6), line0.substr(0, 6));
  EXPECT_EQ(attr_row(0, 6), ".####.");
}

// The cursor at the end of such a line stands after its last visible
// character, and typing there goes where the screen shows it.
TEST_F(RefreshTest, TypingAfterAZeroByteShowsWhereItGoes) {
  open(std::string("ab\0cd", 5));
  keys("End x");
  EXPECT_EQ(text(), std::string("ab\0cdx", 6));
  // The x lands in column 5, after the five bytes, and the seventh cell checked is the blank under
  // the cursor.
  EXPECT_EQ(console->row_text(0, 0, 7), std::string("ab\0cdx ", 7));
  EXPECT_EQ(console->cursor_col, 6);
}

TEST_F(RefreshTest, LinesFromTopLineAndBlankRowsAfterTheEnd) {
  std::string doc;
  for (int i = 0; i < 30; i++) doc += "line " + std::to_string(i) + "\n";
  open(doc);
  view->top_line = line_at(20);
  view->cur_y = 3;
  view->cur_x = 7;
  view->refresh();
  EXPECT_EQ(console->row_trimmed(0), "line 20");
  EXPECT_EQ(console->row_trimmed(9), "line 29");
  for (int r = 10; r < 24; r++) {
    EXPECT_EQ(console->row_text(r), rep(' ', 80)) << "row " << r;
    EXPECT_EQ(attr_row(r), rep('.', 80)) << "row " << r;
  }
  EXPECT_EQ(console->cursor_col, 7);
  EXPECT_EQ(console->cursor_row, 3);
}

TEST_F(RefreshTest, WindowAtAnOffset) {
  // The window spans columns 2 to 41 and rows 1 to 10, so it is 40 wide and 10 high, with its
  // status row at row 11.
  open("abc\ndef\n", Rect{2, 1, 42, 11});
  EXPECT_EQ(attr_row(11), "  " + rep('s', 40) + rep(' ', 38));
  EXPECT_EQ(console->row_text(11, 2, 20), "ZOrUvaz has started ");
  // Filling the screen after construction shows which cells refresh writes: an x that remains was
  // not touched.
  for (Cell& c : console->screen) c = make_cell('x', 0x07);
  view->cur_x = 1;
  view->cur_y = 1;
  view->refresh();
  EXPECT_EQ(console->row_text(1), "xxabc" + rep(' ', 37) + rep('x', 38));
  EXPECT_EQ(console->row_text(2), "xxdef" + rep(' ', 37) + rep('x', 38));
  EXPECT_EQ(console->row_text(0), rep('x', 80));
  // Row 10 is the window's last text row. It lies past the end of the document but is still
  // blanked, within the window's 40 columns only.
  EXPECT_EQ(console->row_text(10), "xx" + rep(' ', 40) + rep('x', 38));
  EXPECT_EQ(console->row_text(11), rep('x', 80));  // the status row was drawn before the fill
  // The screen cursor is the window's corner plus the cursor's place in it: 2 + 1 = 3 across and 1
  // + 1 = 2 down.
  EXPECT_EQ(console->cursor_col, 3);
  EXPECT_EQ(console->cursor_row, 2);
}

TEST_F(RefreshTest, StatusRowSurvivesRefreshes) {
  open("x\n");
  for (int i = 0; i < 3; i++) view->refresh();
  EXPECT_EQ(console->row_text(24), "ZOrUvaz has started" + rep(' ', 61));
  EXPECT_EQ(attr_row(24), rep('s', 80));
}

// The rows come out the same however the text is spread over blocks: lines
// across block boundaries, an LF first or last in a block, partly filled
// blocks, an empty first block.
TEST_F(RefreshTest, RowsDoNotDependOnTheBlockLayout) {
  // In the joined text a takes positions 0 to 299, b 301 to 400 and c 403 to 407, with LFs at 300,
  // 401 and 402. The cuts in the layouts are chosen around these.
  const std::string a = rep('a', 300), b = "b" + rep('B', 99), c = rep('c', 5);
  const std::string doc = a + "\n" + b + "\n\n" + c;  // no LF at the end
  const std::vector<std::vector<std::string>> layouts = {
      {doc.substr(0, 256), doc.substr(256)},
      {"", doc.substr(0, 200), doc.substr(200, 100), doc.substr(300)},  // LF first in a block
      {doc.substr(0, 250), doc.substr(250, 51), doc.substr(301, 100), doc.substr(401)},  // LF last
      {doc.substr(0, 10), doc.substr(10, 1), doc.substr(11, 250), doc.substr(261, 1),
       doc.substr(262)},
  };
  const std::string lines[] = {a, b, "", c};
  for (size_t l = 0; l < layouts.size(); l++) {
    open("");
    set_layout(*view->buf, layouts[l]);
    // The layout must hold the very same text, or the row checks below would say nothing about
    // block boundaries.
    ASSERT_EQ(text(), doc);
    // 100 and 300 are exactly the lengths of b and a, where a row turns blank. 99 and 299 leave
    // one last character, and 250 leaves 50 of a.
    for (int scroll : {0, 3, 99, 100, 250, 299, 300}) {
      view->scroll_col = scroll;
      view->buf->seek_gap(doc.size());  // the cache far from the top line
      view->refresh();
      for (int r = 0; r < 4; r++) {
        // The size is tested first because substr throws when its start lies past the end of the
        // string, as it would for the short lines at most scrolls.
        std::string want = lines[r].size() > size_t(scroll) ? lines[r].substr(scroll, 80) : "";
        want.resize(80, ' ');
        EXPECT_EQ(console->row_text(r), want) << "layout " << l << " scroll " << scroll << " row " << r;
      }
      EXPECT_EQ(console->row_text(4), rep(' ', 80));
    }
  }
}

// Stream and column block painting, one row per case.
struct BlockCase {
  // The name becomes part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  uint8_t mode;
  int begin, end;            // stream: positions; column: columns left, width
  // These are counted in lines from 0, and the test turns them into byte positions with line_at.
  int begin_line, end_line;  // line numbers of the block's lines
  int scroll_col;
  const char* rows[4];  // expected attribute letters of rows 0..3, first 20 columns
};

// Lines: "hello world" (0), "second line" (12), "" (24), "third" (25).
const char* const BLOCK_DOC = "hello world\nsecond line\n\nthird\n";

// A stream block that goes on past a line's break marks that row to the right edge. With 6 to 15,
// row 0 is marked from column 6 on, and row 1, which starts at 12, gets 15 - 12 = 3 cells. An end
// of 11 stops before the LF, while 12 includes it and marks the rest of the row. A column block
// marks its columns even on an empty line: columns 4 to 6 with scroll 5 leave cells 0 and 1.
const BlockCase BLOCK_CASES[] = {
    {"StreamMidLineToMidLine", BLOCK_STREAM, 6, 15, 0, 1, 0,
     {"......##############", "###.................", "....................", "...................."}},
    {"StreamEndsAtLineEnd", BLOCK_STREAM, 6, 11, 0, 0, 0,
     {"......#####.........", "....................", "....................", "...................."}},
    {"StreamHoldsTheLineBreak", BLOCK_STREAM, 6, 12, 0, 1, 0,
     {"......##############", "....................", "....................", "...................."}},
    {"StreamOverAnEmptyLine", BLOCK_STREAM, 20, 27, 1, 3, 0,
     {"....................", "........############", "####################", "##.................."}},
    {"EmptyBlockInALine", BLOCK_STREAM, 3, 3, 0, 0, 0,
     {"....................", "....................", "....................", "...................."}},
    {"EmptyBlockOnAnEmptyLine", BLOCK_STREAM, 24, 24, 2, 2, 0,
     {"....................", "....................", "....................", "...................."}},
    {"StreamScrolledLeftOfShortLines", BLOCK_STREAM, 6, 27, 0, 3, 12,
     {"####################", "####################", "####################", "...................."}},
    {"StreamEndingOnAScrolledOffLine", BLOCK_STREAM, 2, 8, 0, 0, 12,
     {"....................", "....................", "....................", "...................."}},
    {"ColumnBlock", BLOCK_COLUMN, 2, 3, 0, 2, 0,
     {"..###...............", "..###...............", "..###...............", "...................."}},
    {"ColumnBlockPartlyScrolledOut", BLOCK_COLUMN, 4, 3, 0, 1, 5,
     {"##..................", "##..................", "....................", "...................."}},
    {"ColumnBlockWhollyScrolledOut", BLOCK_COLUMN, 1, 3, 0, 3, 5,
     {"....................", "....................", "....................", "...................."}},
};

class BlockPaintTest : public ViewTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockPaintTest, Rows) {
  const BlockCase& c = GetParam();
  open(BLOCK_DOC);
  view->block_mode = c.mode;
  view->block_begin_line = line_at(c.begin_line);
  view->block_end_line = line_at(c.end_line);
  if (c.mode == BLOCK_STREAM) {
    view->block_begin = c.begin;
    view->block_end = c.end;
  } else {
    view->col_block_left = c.begin;
    view->col_block_width = c.end;
    // A column block's ends are also set as positions, each a line's start plus a column. They may
    // lie past the line's text: in ColumnBlock the last line is the empty one at 24, and the end
    // is 24 + 2 + 3 = 29.
    view->block_begin = view->block_begin_line + c.begin;
    view->block_end = view->block_end_line + c.begin + c.end;
  }
  view->scroll_col = c.scroll_col;
  view->refresh();
  for (int r = 0; r < 4; r++) EXPECT_EQ(attr_row(r, 20), c.rows[r]) << "row " << r << "\n" << console->dump();
  // Marking changes colours only: the characters stay.
  if (c.scroll_col == 0) {
    EXPECT_EQ(console->row_trimmed(0), "hello world");
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockPaintTest, ::testing::ValuesIn(BLOCK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefreshTest, StreamBlockRunsToTheRightEdgeOfANarrowWindow) {
  open("ab\ncd\n", Rect{0, 0, 10, 24});
  view->block_begin = 1;
  view->block_end = 4;
  view->refresh();
  EXPECT_EQ(attr_row(0, 12), ".#########  ");  // nothing past the window's width
  EXPECT_EQ(attr_row(1, 12), "#.........  ");
}

TEST_F(RefreshTest, ColumnBlockIsClippedAtTheRightEdge) {
  open("abc\n", Rect{0, 0, 10, 24});
  view->block_mode = BLOCK_COLUMN;
  // The block covers columns 8 to 12, of which the 10-column window can show only 8 and 9.
  view->col_block_left = 8;
  view->col_block_width = 5;
  view->block_end = 13;
  view->refresh();
  EXPECT_EQ(attr_row(0, 12), "........##  ");
  view->col_block_left = 12;  // wholly right of the window
  view->refresh();
  EXPECT_EQ(attr_row(0, 12), "..........  ");
}

// paint_line is reached through the table of virtual operations.
TEST_F(RefreshTest, PaintLineIsCalledThroughTheVirtualTable) {
  struct Counting : ZOrUvaz {
    using ZOrUvaz::ZOrUvaz;
    int calls = 0, null_texts = 0;
    void paint_line(const char* text, int line_pos, int first_col, int count, CCellRow& row) override {
      calls++;
      if (!text) null_texts++;
      // The call is passed on to the real painting, so the refresh runs its usual course and the
      // override only counts.
      ZOrUvaz::paint_line(text, line_pos, first_col, count, row);
    }
  };
  console = std::make_unique<CMemoryConsole>(80, 25);
  install_console(console.get());
  Counting v(Rect{0, 0, 80, 24}, nullptr);
  // The text has three lines: the middle one is empty and the last has no LF, yet each must get
  // its own call.
  v.buf->append_text("abc\n\nxyz");
  v.refresh();
  EXPECT_EQ(v.calls, 3);       // three lines; rows after the end are not painted
  EXPECT_EQ(v.null_texts, 1);  // the empty line
}

}  // namespace
