// SPDX-License-Identifier: MIT
// The full status row: the document's name and state, the cursor's place,
// the modes, and what the last command did, current after every key.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/editor.h"
#include "view/view.h"

namespace {

// The status row as "left|right": the name, its mark and the info left of
// the cursor's place, white space at both ends trimmed.
std::string status(const Editor& e) {
  std::string row = e.console->row_text(e.view->org_y + e.view->height, 0, e.view->width);
  size_t at = row.rfind("Ln ");
  if (at == std::string::npos) return row;
  auto trim = [](std::string s) {
    size_t b = s.find_first_not_of(' '), n = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, n - b + 1);
  };
  return trim(row.substr(0, at)) + "|" + trim(row.substr(at));
}

void open_full(Editor& e, const std::string& text, int tab_width = 0, int width = 80) {
  e.open_file(text, Rect{0, 0, width, 24});
  e.view->status_full = 1;
  e.view->tab_width = tab_width;
  e.run();
}

struct StatusCase {
  const char* name;
  const char* text;
  int tab_width;
  const char* keys;
  const char* row;
};

const StatusCase CASES[] = {
    {"Start", "abc\ndef\n", 0, "", "doc.cpp|Ln 1, Col 1  Ins"},
    {"Moves", "abc\ndef\n", 0, "Down Right Right", "doc.cpp|Ln 2, Col 3  Ins"},
    {"PastTheLineEnd", "ab\n", 0, "End Right Right", "doc.cpp|Ln 1, Col 5  Ins"},
    {"TypingMarksTheText", "abc\n", 0, "x", "doc.cpp *|Ln 1, Col 2  Ins"},
    {"UndoneStillDiffersFromNothing", "abc\n", 0, "x A-BS", "doc.cpp *|Ln 1, Col 1  Ins"},
    {"Overwrite", "abc\n", 0, "Ins", "doc.cpp|Ln 1, Col 1  Ovr"},
    {"AnOverwriteMarksTheText", "abc\n", 0, "Ins x", "doc.cpp *|Ln 1, Col 2  Ovr"},
    {"StreamBlock", "abc\n", 0, "S-Right S-Right", "doc.cpp|Ln 1, Col 3  Ins  Stream"},
    {"ColumnBlock", "abc\nabc\n", 0, "C-b C-v S-Down S-Right", "doc.cpp|Ln 2, Col 2  Ins  Column"},
    {"BlockUnmarked", "abc\n", 0, "S-Right C-u", "doc.cpp|Ln 1, Col 2  Ins"},
    // Cells and bytes part where a TAB spans to its tab stop.
    {"AfterATab", "\tab\n", 8, "End", "doc.cpp|Ln 1, Col 11 (byte 4)  Ins"},
    {"BeforeTheTab", "x\tab\n", 8, "Right", "doc.cpp|Ln 1, Col 2  Ins"},
    {"OneCellTabs", "\tab\n", 0, "End", "doc.cpp|Ln 1, Col 4  Ins"},
};

TEST(StatusRow, ShowsTheCursorsPlaceAndTheModes) {
  for (const StatusCase& c : CASES) {
    SCOPED_TRACE(c.name);
    Editor e;
    open_full(e, c.text, c.tab_width);
    e.keys(c.keys);
    EXPECT_EQ(status(e), c.row);
  }
}

// The line number is kept from key to key, not counted afresh: after every
// key of a run of moves and edits that add and take away line breaks above
// and below the cursor, it is the count of line breaks before the cursor's
// line.
TEST(StatusRow, LineNumberFollowsMovesAndEdits) {
  Editor e;
  std::string text;
  for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\n";
  open_full(e, text);
  const char* steps[] = {"PgDn",          "PgDn",      "Down Down", "Enter",     "Enter Enter", "BS",
                         "Home BS",       "C-y",       "Up Up",     "S-Up S-Up S-Up", "S-Del",
                         "A-BS",          "A-BS",      "C-PgUp",    "C-PgDn",    "PgUp",
                         "S-Down S-Down", "C-Ins",     "Up Up",     "S-Ins",     "A-BS",
                         "Down Down",     "C-PgUp",    "Enter"};
  for (const char* keys : steps) {
    SCOPED_TRACE(keys);
    e.keys(keys);
    const std::string t = e.text();
    int number = 1;
    for (int i = 0; i < e.view->cur_line; i++) number += t[size_t(i)] == '\n';
    const std::string row = status(e);
    EXPECT_EQ(row.substr(row.find('|') + 1, row.find(',') - row.find('|') - 1), "Ln " + std::to_string(number));
  }
}

// F2, a search that finds nothing and a repeat past the last occurrence say
// what they did until the next key; a search that finds says nothing.
TEST(StatusRow, SaysWhatACommandDidUntilTheNextKey) {
  Editor e;
  open_full(e, "ab ab\nx\n");
  e.keys("y F2");
  EXPECT_EQ(status(e), "doc.cpp  Saved 2 lines|Ln 1, Col 2  Ins");
  e.keys("Right");
  EXPECT_EQ(status(e), "doc.cpp|Ln 1, Col 3  Ins");

  e.keys("S-F7");
  EXPECT_EQ(status(e), "doc.cpp  No search to repeat: F7 starts one|Ln 1, Col 3  Ins");
  e.console->push_line("zz");
  e.keys("F7");
  EXPECT_EQ(status(e), "doc.cpp  Not found: zz|Ln 1, Col 3  Ins");
  e.console->push_line("ab");
  e.keys("F7");
  EXPECT_EQ(status(e), "doc.cpp|Ln 1, Col 2  Ins");  // "yab ab": the first one
  e.keys("S-F7");
  EXPECT_EQ(status(e), "doc.cpp|Ln 1, Col 5  Ins");
  e.keys("S-F7");
  EXPECT_EQ(status(e), "doc.cpp  No further \"ab\": the search ends|Ln 1, Col 5  Ins");
  e.keys("Left");
  EXPECT_EQ(status(e), "doc.cpp|Ln 1, Col 4  Ins");
}

TEST(StatusRow, SavedLineCounts) {
  const struct {
    const char* text;
    const char* note;
  } cases[] = {{"", "Saved 0 lines"}, {"a", "Saved 1 line"}, {"a\n", "Saved 1 line"}, {"a\nb", "Saved 2 lines"}};
  for (const auto& c : cases) {
    Editor e;
    open_full(e, c.text);
    e.keys("F2");
    EXPECT_EQ(status(e), std::string("doc.cpp  ") + c.note + "|Ln 1, Col 1  Ins") << c.text;
  }
}

// CR LF line ends show; the name is cut from the left to leave the cursor's
// place and the info whole; the row never runs past the window.
TEST(StatusRow, LineEndsAndANarrowWindow) {
  Editor e;
  open_full(e, "abc\n");
  e.view->buf->save_crlf = true;
  e.keys("Right");
  EXPECT_EQ(status(e), "doc.cpp|Ln 1, Col 2  Ins  CR LF");

  open_full(e, "abc\n", 0, 40);
  delete e.view->file_name;
  e.view->file_name = new CStr((e.path.substr(0, e.path.rfind('/') + 1) + "a_rather_long_name_for_a_file.c").c_str());
  e.keys("x");
  EXPECT_EQ(status(e), "<g_name_for_a_file.c *|Ln 1, Col 2  Ins");
  e.keys("F2");
  EXPECT_EQ(status(e), "<_file.c  Saved 1 line|Ln 1, Col 2  Ins");

  open_full(e, "abc\n", 0, 12);
  e.keys("x");
  EXPECT_EQ(e.console->row_text(24, 0, 12), "Ln 1, Col 2 ");
}

// A failed save's note takes the whole row as it does in pc.
TEST(StatusRow, AFailedSaveKeepsItsNote) {
  Editor e;
  open_full(e, "abc\n");
  delete e.view->file_name;
  e.view->file_name = new CStr("/no/such/dir/doc.c");
  e.keys("x F2");
  EXPECT_EQ(e.console->row_trimmed(24), "Not saved: doc.c: No such file or directory");
  EXPECT_EQ(e.console->attr_at(0, 24), ATTR_NOTE);
  e.keys("Right");
  EXPECT_EQ(status(e), "doc.c *|Ln 1, Col 3  Ins");
  EXPECT_EQ(e.console->attr_at(0, 24), ATTR_STATUS);
}

ZOrUvaz* resized_view = nullptr;
void take_new_size() {
  resized_view->resize(Rect{0, 0, screen_columns(), screen_last_row()});
  resized_view->refresh();
}

// A refresh redraws only what changed on the row and skips it when nothing
// did: after moves that change only digits, edits, a note, a new window
// size, the help screen, the search and line boxes, the row on screen is
// the one the view would make now, in the row's colours, whole.
TEST(StatusRow, StaysWholeWhateverDrewLast) {
  Editor e;
  e.open_file(std::string(200, 'a') + "\n" + std::string(30, '\n') + "b\tc\n", Rect{0, 0, 100, 24});
  e.view->status_full = 1;
  e.view->more_keys = 1;
  e.run();
  resized_view = e.view.get();
  ResizeHook old_hook = set_resize_hook(take_new_size);
  auto expect_current = [&](const char* after) {
    SCOPED_TRACE(after);
    const ZOrUvaz& v = *e.view;
    const int y = v.org_y + v.height;
    char text[ROW_CELLS];
    const int n = e.view->status_text(text);
    ASSERT_EQ(n, v.width);
    EXPECT_EQ(e.console->row_text(y, v.org_x, v.width), std::string(text, size_t(n))) << e.screen();
    for (int x = 0; x < v.width; x++) ASSERT_EQ(e.console->attr_at(v.org_x + x, y), ATTR_STATUS) << x;
  };
  const char* steps[] = {
      "Right",   "Right Right", "End",   "Home",  "Left",  "x",        "BS",  "Ins",     "Ins",   "S-Right",
      "C-u",     "C-PgDn",      "End",   "Up",    "Enter", "A-BS",     "F2",  "Right",   "F1 x",  "Down",
      "F7S",     "Right",       "C-g",   "Down",  "x F2",  "Left",     "Up",  "C-b C-v", "S-Up",  "C-u",
  };
  for (const char* keys : steps) {
    if (std::string(keys) == "F7") e.console->push_line("zz");
    if (std::string(keys) == "C-g") e.console->push_line("12");
    e.keys(keys);
    expect_current(keys);
  }
  e.console->push_line("zz");
  e.keys("F7");
  expect_current("F7, nothing found");
  e.keys("Right");
  expect_current("the key after it");
  // A failed save's note, then the key that ends it.
  delete e.view->file_name;
  e.view->file_name = new CStr("/no/such/dir/doc.c");
  e.keys("x F2");
  EXPECT_EQ(e.console->attr_at(0, 24), ATTR_NOTE);
  e.keys("Right");
  expect_current("the note ended");
  // Narrower, wider, shorter: the row moves and is drawn whole.
  for (auto [cols, rows] : {std::pair{60, 25}, {200, 25}, {120, 12}, {120, 25}}) {
    e.console->resize(cols, rows);
    expect_current("resized");
    e.keys("Left");
    expect_current("resized, then a key");
  }
  // The PC row between two full ones.
  e.view->status_full = 0;
  e.view->paint_status();
  e.keys("Right");
  e.view->status_full = 1;
  e.keys("Left");
  expect_current("full again");
  set_resize_hook(old_hook);
  resized_view = nullptr;
}

// Without the setting the row is the PC's whatever happens.
TEST(StatusRow, PcIsUnchanged) {
  Editor e("ab\n");
  e.console->push_line("zz");
  e.keys("x Down F2 S-F7 F7");
  EXPECT_EQ(e.console->row_trimmed(24), STATUS_TEXT);
  EXPECT_EQ(e.console->attr_at(0, 24), ATTR_STATUS);
}

}  // namespace
