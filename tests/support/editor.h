// SPDX-License-Identifier: MIT
// The editor under test: a view on the in-memory console, driven exactly the
// way the main loop drives it (refresh, read a key, stop at Esc, handle it;
// one more refresh when the keys run out), with the document, cursor and
// screen read back in readable form.
//
// Every global the editor keeps for a whole run (the clipboard, the search
// state, the cursor-line note) starts afresh when a view is opened and when
// it is closed, so no test sees another's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "console/console.h"
#include "tests/support/files.h"
#include "tests/support/keys.h"
#include "tests/support/memory_console.h"
#include "view/view.h"

// The view as the tests hold it: final, so that destroying it is plainly the
// concrete type's destructor (ZOrUvaz's is not virtual).
class ViewUnderTest final : public ZOrUvaz {
public:
  using ZOrUvaz::ZOrUvaz;
};

// The cursor and window fields, compared as one value.
struct Cursor {
  int line, top, scroll, x, y;
  bool operator==(const Cursor& o) const {
    return line == o.line && top == o.top && scroll == o.scroll && x == o.x && y == o.y;
  }
};
std::ostream& operator<<(std::ostream& os, const Cursor& c);

// Puts the clipboard, the search state (the dialog's options included) and
// the cursor-line note back to their values at program start.
void reset_editor_globals();

class Editor {
public:
  Editor() = default;  // nothing open yet: call open or open_file
  // A view of width x height text rows over a scratch file holding text, on
  // a console of 25 rows, as wide as the view and at least 80 columns.
  explicit Editor(const std::string& text, int width = 80, int height = 24);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // A view without a file over the rectangle, holding text (zero bytes
  // included); the console is as wide as the rectangle's right edge, at
  // least 80 columns, and one row taller than the rectangle's bottom.
  void open(const std::string& text, Rect rect = {0, 0, 80, 24});
  // A view over a scratch file holding text, on a console of console_rows
  // rows, as wide as the rectangle's right edge and at least 80 columns.
  void open_file(const std::string& text, Rect rect, int console_rows = 25);
  // Destroys the view and uninstalls the console (the scratch file stays
  // until the editor goes).
  void close();

  // Runs keys (names as in keys.h) through the main loop's steps. A prefix
  // key reads its second key from the queue itself. Esc ends the run as it
  // ends the program: it is not handled, `quit` is set and later keys stay
  // queued.
  void keys(const char* names);
  void key(KeyCode k, bool shift = false);
  void type(const std::string& text);  // each byte as its typed key
  void run();
  // As keys, without the refresh after the last one: the screen as the last
  // key left it (a dialog's frame), before the main loop draws the window
  // again.
  void keys_before_refresh(const char* names);

  // The whole document, zero bytes included.
  std::string text() const;
  Cursor cursor() const;
  // The cursor's document position (ZOrUvaz::cursor_pos).
  int pos() const;
  // The start of line n (0-based) of the document, -1 past its end.
  int line_at(int n) const;
  // The attribute letters of one screen row: '.' text, '#' block,
  // 's' status, ' ' zero, '?' anything else.
  std::string attr_row(int row, int n = 80) const;
  // Every screen row and its attribute row, the cursor marked (see
  // CMemoryConsole::dump).
  std::string screen() const { return console->dump(); }

  std::unique_ptr<CMemoryConsole> console;
  std::unique_ptr<ViewUnderTest> view;
  std::string path;   // the document's file; empty for open()
  bool quit = false;  // an Esc ended the last run

private:
  std::unique_ptr<TempDir> dir;
  bool run_keys();  // false when an Esc ended the run
};

// The editor as a GoogleTest fixture: open() in the test, closed at its end.
class ViewTest : public ::testing::Test, public Editor {
protected:
  void TearDown() override { close(); }
};
