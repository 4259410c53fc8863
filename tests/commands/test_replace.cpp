// SPDX-License-Identifier: MIT
// Replace (Ctrl+R with the more keys): the two boxes, the question for each
// occurrence, one pass, one undo step.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"
#include "tests/support/files.h"
#include "tests/support/keys.h"

namespace {

std::vector<KeyCode> chars(const std::string& s) {
  std::vector<KeyCode> k;
  for (char c : s) k.push_back(char_key(uint8_t(c)));
  return k;
}

const char DOC[] = "int a;\nint b;\nint c;\nint d;\n";  // "int" at 0, 7, 14, 21

struct ReplaceCase {
  const char* name;
  const char* before;   // keys before Ctrl+R
  int options;          // the dialog's options
  int cursor_mode;      // search = cursor
  const char* answers;  // the keys that answer the questions
  const char* text;     // the document afterwards
  const char* said;     // the status row's note afterwards
};

const ReplaceCase CASES[] = {
    {"every answer once", "", 0, 0, "y n y Esc", "long a;\nint b;\nlong c;\nint d;\n", "Replaced 2 occurrences"},
    {"all the rest after one", "", 0, 0, "n a", "int a;\nlong b;\nlong c;\nlong d;\n", "Replaced 3 occurrences"},
    {"q stops", "", 0, 0, "y q", "long a;\nint b;\nint c;\nint d;\n", "Replaced 1 occurrence"},
    {"other keys ask again", "", 0, 0, "x Down y Esc", "long a;\nint b;\nint c;\nint d;\n", "Replaced 1 occurrence"},
    {"from the cursor to the end", "Down Down", 0, 0, "y y", "int a;\nint b;\nlong c;\nlong d;\n",
     "Replaced 2 occurrences"},
    {"all from the cursor stops at the end", "Down Down", 0, 0, "a", "int a;\nint b;\nlong c;\nlong d;\n",
     "Replaced 2 occurrences"},
    {"round the end to where it began", "Down Down", 0, 1, "y y y y", "long a;\nlong b;\nlong c;\nlong d;\n",
     "Replaced 4 occurrences"},
    {"round the end, all of them", "Down Down Right", 0, 1, "a", "long a;\nlong b;\nint c;\nlong d;\n",
     "Replaced 3 occurrences"},
    {"round the end, all after some", "Down Down", 0, 1, "y n y a", "long a;\nlong b;\nlong c;\nint d;\n",
     "Replaced 3 occurrences"},
    {"backwards from the cursor", "Down Down", SEARCH_BACKWARDS, 0, "y y", "long a;\nlong b;\nint c;\nint d;\n",
     "Replaced 2 occurrences"},
    {"backwards, all before the cursor", "Down Down Down", SEARCH_BACKWARDS, 0, "n a",
     "long a;\nlong b;\nint c;\nint d;\n", "Replaced 2 occurrences"},
    {"backwards round the start", "Down Down", SEARCH_BACKWARDS, 1, "y y y y", "long a;\nlong b;\nlong c;\nlong d;\n",
     "Replaced 4 occurrences"},
    {"backwards round the start, all", "Down Down", SEARCH_BACKWARDS, 1, "n a",
     "long a;\nint b;\nlong c;\nlong d;\n", "Replaced 3 occurrences"},
    {"case matters when asked", "", SEARCH_MATCH_CASE, 0, "a", "long a;\nint b;\nint c;\nint d;\n",
     "Replaced 1 occurrence"},
    {"nothing to replace", "", 0, 0, "", DOC, "Not found: long"},
};

// The occurrences come one by one, each marked as the block with the
// question on the status row, and the answers do what they say; the whole
// replace is one undo step and one redo step.
TEST(Replace, AnswersAndOneUndoStep) {
  for (const ReplaceCase& c : CASES) {
    SCOPED_TRACE(c.name);
    reset_editor_globals();
    std::string doc = DOC;
    if (c.options & SEARCH_MATCH_CASE) doc = "int a;\nINT b;\nInt c;\niNT d;\n";
    Editor ed(doc);
    ed.view->more_keys = 1;
    ed.view->search_cursor = c.cursor_mode;
    set_search_dialog_options(c.options);
    ed.keys(c.before);
    const bool none = std::string(c.said).rfind("Not found", 0) == 0;
    ed.console->push_line_keys(chars(none ? "long" : c.options & SEARCH_MATCH_CASE ? "int" : "INT"));
    ed.console->push_line_keys(chars("long"));
    ed.keys((std::string("C-r ") + c.answers).c_str());
    std::string want = c.text;
    if (c.options & SEARCH_MATCH_CASE) want = "long a;\nINT b;\nInt c;\niNT d;\n";
    EXPECT_EQ(ed.text(), want);
    EXPECT_NE(ed.console->row_text(24).find(c.said), std::string::npos) << ed.console->row_text(24);
    EXPECT_EQ(ed.view->block_end, ed.view->block_begin) << "nothing stays marked";
    check_buffer(*ed.view->buf);
    if (want == doc) continue;
    ed.keys("C-PgUp C-z");  // the first Ctrl+Z shows where the replace was, the next takes it back
    ed.keys("C-z");
    EXPECT_EQ(ed.text(), doc);
    ed.keys("C-d");
    EXPECT_EQ(ed.text(), want);
  }
  reset_editor_globals();
}

// A replacement that holds the text searched for is not searched again:
// the replace ends at the text's end (round it, where it began).
TEST(Replace, NeverLoopsOverItsOwnReplacements) {
  for (int cursor_mode : {0, 1}) {
    reset_editor_globals();
    Editor ed("a a a\n");
    ed.view->more_keys = 1;
    ed.view->search_cursor = cursor_mode;
    ed.console->push_line_keys(chars("a"));
    ed.console->push_line_keys(chars("aa"));
    ed.keys(cursor_mode ? "Right Right C-r y y y" : "Right Right C-r y y");
    EXPECT_EQ(ed.text(), cursor_mode ? "aa aa aa\n" : "a aa aa\n");
    ed.console->push_line_keys(chars("a"));
    ed.console->push_line_keys(chars("aa"));
    ed.keys("C-PgUp C-r a");
    EXPECT_EQ(ed.text(), cursor_mode ? "aaaa aaaa aaaa\n" : "aa aaaa aaaa\n");
  }
  reset_editor_globals();
}

// An empty text replaces nothing and asks nothing; a replace by nothing
// deletes the occurrences.
TEST(Replace, EmptyTexts) {
  reset_editor_globals();
  Editor ed(DOC);
  ed.view->more_keys = 1;
  ed.console->push_line_keys({});
  ed.keys("C-r x");
  EXPECT_EQ(ed.text(), std::string("x") + DOC);
  ed.console->push_line_keys(chars("int "));
  ed.console->push_line_keys({});
  ed.keys("C-r a");
  EXPECT_EQ(ed.text(), "xa;\nb;\nc;\nd;\n");
  reset_editor_globals();
}

// A replace that would take the document past its size limit changes
// nothing (the replacements made before it stay, one undo step) and says so.
TEST(Replace, RefusedPastTheSizeLimitSaysSo) {
  reset_editor_globals();
  Editor ed(DOC);
  ed.view->more_keys = 1;
  SizeLimitGuard limit(int64_t(std::string(DOC).size()) + 1);
  ed.console->push_line_keys(chars("int"));
  ed.console->push_line_keys(chars("long"));
  ed.keys("C-r y a");
  EXPECT_EQ(ed.text(), "long a;\nint b;\nint c;\nint d;\n");
  EXPECT_NE(ed.console->row_text(24).find(NOTE_TOO_LARGE), std::string::npos) << ed.console->row_text(24);
  EXPECT_EQ(ed.view->block_end, ed.view->block_begin);
  ed.keys("C-PgUp C-z");
  EXPECT_EQ(ed.text(), DOC);
  reset_editor_globals();
}

}  // namespace
