// SPDX-License-Identifier: MIT
// Searching from the cursor (search = cursor): F7 from the cursor, Shift+F7
// round the text's ends, the box offering the last text again.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/editor.h"

namespace {

// Keys for the next dialog line: its characters, then <B> as Alt+B and
// <BS> as Backspace.
std::vector<KeyCode> line_keys(const std::string& script) {
  std::vector<KeyCode> keys;
  for (size_t i = 0; i < script.size(); i++) {
    if (script.compare(i, 3, "<B>") == 0) {
      keys.push_back(0x3000);
      i += 2;
    } else if (script.compare(i, 4, "<BS>") == 0) {
      keys.push_back(0x0E08);
      i += 3;
    } else {
      keys.push_back(char_key(uint8_t(script[i])));
    }
  }
  return keys;
}

const char DOC[] = "int a;\nint b;\nint c;\n";  // "int" at 0, 7 and 14

struct Step {
  const char* keys;    // keys after the line is scripted
  const char* line;    // the dialog's line for an F7 among them, or null
  int pos;             // the cursor afterwards
  const char* status;  // the status row's start afterwards, "" for the plain row
};

struct CursorCase {
  const char* name;
  std::vector<Step> steps;
};

const char PLAIN[] = "";

const CursorCase CASES[] = {
    {"forwards from the cursor, then round the end",
     {{"Down Right", nullptr, 8, PLAIN},
      {"F7", "int", 14, PLAIN},
      {"S-F7", nullptr, 0, "Went round the end: \"int\" from the start"},
      {"S-F7", nullptr, 7, PLAIN},
      {"S-F7", nullptr, 14, PLAIN}}},
    {"an occurrence at the cursor is found there",
     {{"Down", nullptr, 7, PLAIN}, {"F7", "int", 7, PLAIN}}},
    {"backwards before the cursor, then round the start",
     {{"Down", nullptr, 7, PLAIN},
      {"F7", "<B>int", 0, PLAIN},
      {"S-F7", nullptr, 14, "Went round the start: \"int\" from the end"},
      {"S-F7", nullptr, 7, PLAIN}}},
    {"nothing after the cursor: F7 goes round at once",
     {{"Down Down Right", nullptr, 15, PLAIN}, {"F7", "b;", 11, "Went round the end: \"b;\" from the start"}}},
    {"a single occurrence is found again, going round",
     {{"F7", "c;", 18, PLAIN}, {"S-F7", nullptr, 18, "Went round the end: \"c;\" from the start"}}},
    {"not found at all", {{"Down", nullptr, 7, PLAIN}, {"F7", "long", 7, PLAIN}, {"S-F7", nullptr, 7, "No search to repeat"}}},
};

TEST(SearchFromTheCursor, FindsAndGoesRound) {
  for (int full : {0, 1}) {
    for (const CursorCase& c : CASES) {
      SCOPED_TRACE(testing::Message() << c.name << (full ? ", full status row" : ""));
      reset_editor_globals();
      Editor ed(DOC);
      ed.view->search_cursor = 1;
      ed.view->status_full = full;
      for (const Step& s : c.steps) {
        SCOPED_TRACE(s.keys);
        if (s.line) ed.console->push_line_keys(line_keys(s.line));
        ed.keys(s.keys);
        EXPECT_EQ(ed.pos(), s.pos);
        if (*s.status) {
          // A note without the full status row, the row's info with it (after
          // the name); the info of a repeat without a search only with it.
          const std::string row = ed.console->row_text(24);
          const bool info_only = std::string(s.status).rfind("No search", 0) == 0;
          if (full) {
            EXPECT_NE(row.find(s.status), std::string::npos) << row;
          } else if (!info_only) {
            EXPECT_EQ(row.rfind(s.status, 0), 0u) << row;
          }
        }
      }
    }
  }
  reset_editor_globals();
}

// The box offers the last text searched for, selected: Enter takes it, a
// character replaces it, Backspace empties it.
TEST(SearchFromTheCursor, TheBoxOffersTheLastTextSelected) {
  reset_editor_globals();
  Editor ed("abc\nxyz\nabc\nxyz\n");
  ed.view->search_cursor = 1;
  ed.console->push_line_keys(line_keys("xyz"));
  ed.keys("F7");
  EXPECT_EQ(ed.pos(), 4);
  ed.console->push_line_keys({});
  ed.keys_before_refresh("Down F7");
  EXPECT_EQ(ed.console->row_text(8, 7, 4), "xyz ") << "offered in the field";
  EXPECT_EQ(ed.console->attr_at(7, 8), selected_attr(0x30)) << "shown selected";
  EXPECT_EQ(ed.console->attr_at(10, 8), 0x30);
  ed.view->refresh();
  EXPECT_EQ(ed.pos(), 12) << "Enter searched for it again";

  ed.console->push_line_keys(line_keys("ab"));
  ed.keys("F7");
  EXPECT_EQ(ed.pos(), 0) << "typing replaced it: \"ab\" after the cursor goes round";
  EXPECT_EQ(kept_search_text(), "ab");

  ed.console->push_line_keys(line_keys("<BS>c"));
  ed.keys("F7");
  EXPECT_EQ(ed.pos(), 2) << "Backspace emptied the field, then c was typed";

  // An option key keeps the offered text selected for the read that follows.
  ed.console->push_line_keys(line_keys("<B><B>z"));
  ed.keys("F7");
  EXPECT_EQ(kept_search_text(), "z");
  reset_editor_globals();
}

// Without search = cursor the box starts empty and F7 searches from the
// start, whatever was searched before.
TEST(SearchFromTheCursor, ThePcSearchIsUnchanged) {
  reset_editor_globals();
  Editor ed(DOC);
  ed.console->push_line_keys(line_keys("int"));
  ed.keys("Down Down F7");
  EXPECT_EQ(ed.pos(), 0);
  ed.console->push_line_keys({});
  ed.keys_before_refresh("F7");
  EXPECT_EQ(ed.console->row_text(8, 7, 4), "    ");
  reset_editor_globals();
}

}  // namespace
