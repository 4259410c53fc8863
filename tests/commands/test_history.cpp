// SPDX-License-Identifier: MIT
// Undo and redo from the keys, and the unsaved mark with the history kept
// across F2 (history = keep).
#include <string>

#include "commands/commands.h"
#include "tests/support/editor.h"
#include "tests/support/files.h"

namespace {

// The unsaved mark of the full status row: "*" after the name, or "".
std::string mark(const Editor& e) {
  std::string row = e.console->row_text(e.view->org_y + e.view->height, 0, e.view->width);
  return row.find("doc.cpp *") != std::string::npos ? "*" : "";
}

struct MarkStep {
  const char* keys;
  const char* text;  // the document afterwards
  const char* mark;  // "*" while it differs from the file
  const char* file;  // the file afterwards
};

const char START[] = "int a;\n";

// The mark goes whenever undo or redo bring the text back to what F2 last
// wrote, and comes back when they leave it; F2 keeps the history. (Undo
// away from the change first brings the cursor to it: the next undo takes
// it back.)
const MarkStep KEEP_STEPS[] = {
    {"x y", "xyint a;\n", "*", START},
    {"F2", "xyint a;\n", "", "xyint a;\n"},
    {"z", "xyzint a;\n", "*", "xyint a;\n"},
    {"Left A-BS", "xyint a;\n", "", "xyint a;\n"},
    {"C-PgUp C-z", "int a;\n", "*", "xyint a;\n"},
    {"C-d", "xyint a;\n", "", "xyint a;\n"},
    {"C-d", "xyzint a;\n", "*", "xyint a;\n"},
    {"C-d", "xyzint a;\n", "*", "xyint a;\n"},  // nothing left to redo
    {"A-BS C-PgUp A-BS F2", "int a;\n", "", START},
    {"C-d", "xyint a;\n", "*", START},
    {"C-d", "xyzint a;\n", "*", START},
    {"A-BS C-PgUp A-BS", "int a;\n", "", START},
};

TEST(KeptHistory, TheMarkFollowsUndoAndRedoAcrossF2) {
  reset_editor_globals();
  Editor e;
  e.open_file(START, Rect{0, 0, 80, 24});
  e.view->status_full = 1;
  e.view->more_keys = 1;
  e.view->buf->keep_history = true;
  e.run();
  for (const MarkStep& s : KEEP_STEPS) {
    SCOPED_TRACE(s.keys);
    e.keys(s.keys);
    EXPECT_EQ(e.text(), s.text);
    EXPECT_EQ(mark(e), s.mark);
    EXPECT_EQ(read_file(e.path), s.file);
  }
  reset_editor_globals();
}

// Without keep, F2 ends the history as ever: nothing to undo or redo after
// it, and an undo back to the loaded text still leaves the mark.
TEST(KeptHistory, ThePcHistoryEndsAtF2) {
  reset_editor_globals();
  Editor e;
  e.open_file(START, Rect{0, 0, 80, 24});
  e.view->status_full = 1;
  e.view->more_keys = 1;
  e.run();
  e.keys("x A-BS");
  EXPECT_EQ(mark(e), "*");
  e.keys("C-d F2");
  EXPECT_EQ(mark(e), "");
  e.keys("A-BS C-z C-d");
  EXPECT_EQ(e.text(), "xint a;\n");
  EXPECT_EQ(mark(e), "");
  reset_editor_globals();
}

struct RedoCase {
  const char* name;
  const char* text;
  const char* edit;   // keys that make the change
  const char* after;  // the document after the edit
};

// Each kind of change comes back with Ctrl+D after its undo, the cursor at
// the change; a new change drops what was left to redo.
const RedoCase REDO[] = {
    {"a run of typing", "ab\ncd\n", "Down Right x y z", "ab\ncxyzd\n"},
    {"Del again and again", "abcdef\n", "Right Del Del Del", "aef\n"},
    {"Backspace again and again", "abcdef\n", "End BS BS", "abcd\n"},
    {"a deleted line", "one\ntwo\nthree\n", "Down C-y", "one\nthree\n"},
    {"a deleted block", "one\ntwo\nthree\n", "S-Down S-Right C-Del", "wo\nthree\n"},
    {"a deleted column block", "abcd\nabcd\nabcd\n", "Right C-b C-v S-Down S-Down S-Right S-Right C-Del",
     "ad\nad\nad\n"},
    {"a paste", "one\ntwo\n", "S-Down C-Ins Down S-Ins", "one\ntwo\none\n"},
    {"a line split", "onetwo\n", "Right Right Right Enter", "one\ntwo\n"},
};

// Undo (Alt+Backspace or Ctrl+Z) until nothing is left: each press brings
// the cursor to the change or takes it back.
void undo_all(Editor& e) {
  for (int i = 0; i < 20 && e.view->buf->undo_pos() != -1; i++) e.keys(i % 2 ? "C-z" : "A-BS");
}

TEST(RedoKey, BringsBackWhatUndoTookBack) {
  for (const RedoCase& c : REDO) {
    SCOPED_TRACE(c.name);
    reset_editor_globals();
    Editor e(c.text);
    e.view->more_keys = 1;
    e.keys(c.edit);
    ASSERT_EQ(e.text(), c.after);
    undo_all(e);
    EXPECT_EQ(e.text(), c.text);
    for (int i = 0; i < 8 && e.view->buf->redo_pos() != -1; i++) e.keys("C-d");
    EXPECT_EQ(e.text(), c.after);
    undo_all(e);
    EXPECT_EQ(e.text(), c.text) << "and undone again";
    e.keys("C-d");
    e.keys("C-PgUp q");  // a new change
    EXPECT_EQ(e.view->buf->redo_pos(), -1);
    const std::string now = e.text();
    e.keys("C-d");
    EXPECT_EQ(e.text(), now);
  }
  reset_editor_globals();
}

// Redo puts the cursor where the change was made.
TEST(RedoKey, TheCursorGoesToTheChange) {
  reset_editor_globals();
  Editor e("one\ntwo\nthree\n");
  e.view->more_keys = 1;
  e.keys("Down Down Right x A-BS A-BS C-PgUp C-d");
  EXPECT_EQ(e.text(), "one\ntwo\ntxhree\n");
  EXPECT_EQ(e.pos(), 9);
  reset_editor_globals();
}

// The cursor goes to the change before it is made again: a line break
// brought back above the cursor leaves the window's lines true.
TEST(RedoKey, ALineBreakAboveTheCursor) {
  reset_editor_globals();
  Editor e("one\ntwo\nthree\nfour\n");
  e.view->more_keys = 1;
  e.keys("Right Enter A-BS A-BS");
  ASSERT_EQ(e.text(), "one\ntwo\nthree\nfour\n");
  e.keys("Down Down Down C-d");
  EXPECT_EQ(e.text(), "o\nne\ntwo\nthree\nfour\n");
  EXPECT_EQ(e.cursor(), (Cursor{0, 0, 0, 1, 0}));
  e.keys("Down");
  EXPECT_EQ(e.cursor(), (Cursor{2, 0, 0, 1, 1}));
  reset_editor_globals();
}

}  // namespace
