// SPDX-License-Identifier: MIT
// Keys whose edit cannot be made, past the document's size limit or out of
// memory: nothing changes, a note on the status row says why, and the
// editor goes on.
#include <new>
#include <string>

#include "commands/commands.h"
#include "editbuf/test_hooks.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"
#include "tests/support/failing_alloc.h"

namespace {

const std::string TOO_LARGE = "Not inserted: the document would grow past 2 GiB";
const std::string OUT_OF_MEMORY = "Out of memory: nothing was changed";

std::string note(const Editor& ed) { return ed.view->status_note; }

// The status row as the console shows it, without its trailing blanks.
std::string status_row(const Editor& ed) {
  std::string row = ed.console->row_text(ed.view->org_y + ed.view->height);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Home, Enter on an indented line doubles its indentation each time: the
// Enter that would pass the limit inserts neither its line break nor its
// indentation, and the editor goes on.
TEST(SizeLimit, EnterThatWouldPassTheLimitInsertsNothing) {
  Editor ed("    x");
  SizeLimitGuard limit(300);
  ed.keys("End a b c");
  int enters = 0;
  while (note(ed).empty() && enters < 20) {
    const std::string before = ed.text();
    const Cursor at = ed.cursor();
    ed.keys("Home Enter");
    enters++;
    if (!note(ed).empty()) {
      EXPECT_EQ(ed.text(), before);
      EXPECT_EQ(check_buffer(*ed.view->buf), before);
      EXPECT_EQ(ed.cursor().line, at.line);
    }
    EXPECT_LE(ed.view->buf->length(), 300);
  }
  EXPECT_EQ(enters, 7) << "six fit (up to 266 bytes, indentation 256), the seventh does not";
  EXPECT_EQ(note(ed), TOO_LARGE);
  EXPECT_EQ(status_row(ed), TOO_LARGE);
  ed.keys("End z");  // the next key ends the note and edits as always
  EXPECT_EQ(note(ed), "");
  EXPECT_NE(ed.text().find("xabcz"), std::string::npos);
  // Every edit that was made is undone, none that was refused.
  for (int i = 0; i < 40 && ed.view->buf->undo_pos() != -1; i++) ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "    x");
}

// At the limit every key that would add a byte is refused with the same
// note, the cursor and the document as they were; an overwrite inside the
// line adds nothing and goes on working.
TEST(SizeLimit, EveryInsertingKeyAtTheLimitIsRefused) {
  struct Case {
    const char* name;
    const char* setup;  // keys before the limit is set
    const char* key;
  } cases[] = {
      {"typing inside a line", "Right", "x"},
      {"typing at the line's end", "End", "x"},
      {"typing beyond the line's end", "End Right Right", "x"},
      {"overwrite at the line's end", "Ins End", "x"},
      {"overwrite beyond the line's end", "Ins End Right", "x"},
      {"Enter", "Down End", "Enter"},
      {"Delete beyond the line's end", "End Right Right", "Del"},
      {"paste of the clipboard", "S-Right C-Ins End", "S-Ins"},
      {"copy of the block to the cursor", "S-Right End", "C-c"},
      {"paste of the clipboard beyond the line's end", "S-Right C-Ins End Right", "S-Ins"},
  };
  for (const Case& c : cases) {
    Editor ed("ab\n  cd");
    ed.keys(c.setup);
    const std::string before = ed.text();
    const Cursor at = ed.cursor();
    SizeLimitGuard limit(ed.view->buf->length());
    ed.keys(c.key);
    EXPECT_EQ(ed.text(), before) << c.name;
    EXPECT_EQ(ed.cursor(), at) << c.name;
    EXPECT_EQ(status_row(ed), TOO_LARGE) << c.name;
  }
  Editor ed("ab");
  SizeLimitGuard limit(2);
  ed.keys("Ins x");
  EXPECT_EQ(ed.text(), "xb");
  EXPECT_EQ(note(ed), "");
}

// The terminal's paste is refused alike, with the same note.
TEST(SizeLimit, TerminalPastePastTheLimitSaysSo) {
  Editor ed("abc");
  SizeLimitGuard limit(5);
  ed.console->push_paste("xyz");
  ed.run();
  EXPECT_EQ(ed.text(), "abc");
  EXPECT_EQ(status_row(ed), TOO_LARGE);
  ed.console->push_paste("xy");  // the next paste ends the note and fits
  ed.run();
  EXPECT_EQ(ed.text(), "xyabc");
  EXPECT_EQ(note(ed), "");
}

// Undo of an erase puts bytes back: with the limit lowered after the erase
// it is refused, and the same Undo goes in once there is room.
TEST(SizeLimit, UndoOfAnEraseThatWouldPassTheLimitIsRefused) {
  Editor ed("abcdef");
  ed.keys("Del Del");
  SizeLimitGuard limit(5);
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "cdef");
  EXPECT_EQ(status_row(ed), TOO_LARGE);
  EXPECT_EQ(ed.view->buf->undo_pos(), 0);
  doc_size_limit = 6;
  ed.keys("A-BS");
  EXPECT_EQ(ed.text(), "abcdef");
}

// Each key's edit under a growing allowance of allocations: a run that
// fails leaves the document and the cursor as they were and says so; the
// first that succeeds does what the key does without a limit.
TEST(OutOfMemory, AKeyWhoseEditFailsChangesNothing) {
  const std::string text = std::string(300, 'a') + "\n    " + std::string(600, 'b') + "\nend";
  struct Case {
    const char* name;
    const char* setup;
    const char* key;  // one key, or "paste" for a terminal paste of pasted
  } cases[] = {
      {"typing", "Down Right Right", "x"},
      {"typing beyond the line's end", "End Right Right", "x"},
      {"Enter with indentation", "Down End", "Enter"},
      {"Backspace joining lines", "Down", "BS"},
      {"Delete", "Down", "Del"},
      {"Delete beyond the line's end, joining", "Down End Right Right Right", "Del"},
      {"Delete beyond the last line's end", "Down Down End Right Right", "Del"},
      {"Delete of a stream block", "Down S-Down S-Right", "C-Del"},
      {"Delete of a column block", "C-b C-v Right Right S-Down S-Down S-Right S-Right", "C-Del"},
      {"Delete of a column block past a short line", "C-b C-v Down Right Right Right Right Right S-Down S-Right", "C-Del"},
      {"Delete line", "Down", "C-y"},
      {"paste of the clipboard", "S-Down S-Down C-Ins Up", "S-Ins"},
      {"copy of the block to the cursor", "S-Down S-Right Up", "C-c"},
      {"Undo of an erase", "Down C-y", "A-BS"},
      {"terminal paste", "Down End Right", "paste"},
      {"copy to the clipboard", "S-Down C-Ins Down S-Right S-Right", "C-Ins"},
      {"append to the clipboard", "S-Down C-Ins Down S-Right S-Right", "C-KP+"},
  };
  const std::string pasted = std::string(700, 'p') + "\nq";
  for (const Case& c : cases) {
    auto press = [&](Editor& ed) {
      if (std::string(c.key) == "paste") {
        ed.console->push_paste(pasted);
      } else {
        ed.console->push_keys(c.key);
      }
      ed.view->refresh();
      KeyCode k = read_key();
      return k;
    };
    Editor want(text);
    want.keys(c.setup);
    KeyCode k = press(want);
    if (k == KEY_PASTE)
      cmd_insert_pasted_text(*want.view);
    else
      want.view->handle_key(k);
    const std::string want_clip(clipboard.text, clipboard.len);

    Editor ed(text);
    ed.keys(c.setup);
    const std::string before = ed.text();
    const Cursor at = ed.cursor();
    const std::string clip(clipboard.text, clipboard.len);
    bool done = false;
    int failures = 0;
    for (int64_t n = 0; n < 300 && !done; n++) {
      k = press(ed);
      {
        AllocationLimit limit(n);
        if (k == KEY_PASTE)
          cmd_insert_pasted_text(*ed.view);
        else
          ed.view->handle_key(k);
      }
      if (note(ed) == OUT_OF_MEMORY) {
        failures++;
        ASSERT_EQ(check_buffer(*ed.view->buf), before) << c.name << ", allocation " << n;
        ASSERT_EQ(ed.cursor(), at) << c.name << ", allocation " << n;
        ASSERT_EQ(std::string(clipboard.text, clipboard.len), clip) << c.name << ", allocation " << n;
      } else {
        done = true;
        EXPECT_EQ(ed.text(), want.text()) << c.name;
        EXPECT_EQ(ed.cursor(), want.cursor()) << c.name;
        EXPECT_EQ(ed.view->block_begin, want.view->block_begin) << c.name;
        EXPECT_EQ(ed.view->block_end, want.view->block_end) << c.name;
        EXPECT_EQ(std::string(clipboard.text, clipboard.len), want_clip) << c.name;
      }
    }
    EXPECT_TRUE(done) << c.name;
    EXPECT_GT(failures, 0) << c.name;
    ed.view->refresh();
    // The editor goes on: the whole history is undone to the first text.
    for (int i = 0; i < 20 && ed.view->buf->undo_pos() != -1; i++) ed.keys("A-BS");
    EXPECT_EQ(ed.text(), text) << c.name;
  }
}

// A paste that the key reader dropped for want of memory, arriving as the
// second key of a prefix, ends the prefix with its note: nothing changes,
// the marks and the block mode included, and the next key works as always.
TEST(OutOfMemory, APasteDroppedAsAPrefixsSecondKeyIsANote) {
  for (const char* prefix : {"C-k", "C-b"}) {
    Editor ed("abc\ndef");
    ed.keys("S-Right S-Right");
    const int begin = ed.view->block_begin, end = ed.view->block_end;
    const int mode = ed.view->block_mode;
    ed.console->push_keys(prefix);
    ed.console->push_dropped_paste();
    ed.run();
    EXPECT_EQ(ed.text(), "abc\ndef") << prefix;
    EXPECT_EQ(status_row(ed), "Out of memory: the paste was dropped") << prefix;
    EXPECT_EQ(ed.view->block_begin, begin) << prefix;
    EXPECT_EQ(ed.view->block_end, end) << prefix;
    EXPECT_EQ(ed.view->block_mode, mode) << prefix;
    ed.keys("x");
    EXPECT_EQ(note(ed), "") << prefix;
    EXPECT_EQ(ed.text(), "abxc\ndef") << prefix;
  }
}

}  // namespace
