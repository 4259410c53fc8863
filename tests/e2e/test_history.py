# SPDX-License-Identifier: MIT
"""Undo and redo, the history kept across F2, searching from the cursor and
replace, on the real binary with a C file, each checked on disk after F2.
Ctrl+Z reaches the editor as a key (the raw mode turns the terminal's
signals off): it undoes and never suspends."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

C_FILE = (b"#include <stdio.h>\n"
          b"\n"
          b"int add(int a, int b) {\n"
          b"  return a + b;\n"
          b"}\n"
          b"\n"
          b"int main(void) {\n"
          b"  int x = add(1, 2);\n"
          b"  printf(\"%d\\n\", x);\n"
          b"  return 0;\n"
          b"}\n")
STATUS = 24


class HistoryTest(EditorTestCase):
    def start(self, *settings):
        self.make_file("add.c", C_FILE)
        ed = self.start_editor(*settings, "add.c")
        ed.wait_for_text("#include <stdio.h>", row=0)
        return ed

    def saved(self, ed, want):
        ed.send_keys("F2")
        ed.wait_until(lambda _: read_file(self.path("add.c")) == want, what="the file on disk")

    def mark_shown(self, ed, shown):
        ed.wait_until(lambda s: ("add.c *" in s.text(STATUS)) == shown,
                      what="the unsaved mark " + ("shown" if shown else "gone"))

    def test_undo_and_redo_across_f2(self):
        ed = self.start("--modern")
        ed.send_keys("Down", "Down")
        ed.send_text("static ")
        ed.wait_for_text("static int add", row=2)
        self.mark_shown(ed, True)
        with_static = C_FILE.replace(b"int add", b"static int add")
        self.saved(ed, with_static)
        self.mark_shown(ed, False)
        # The history survives F2: Ctrl+Z (once to reach the change, once to
        # take it back) leaves the saved text, and the mark comes back.
        ed.send_keys("C-z", "C-z")
        ed.wait_for_text("int add(int a", row=2)
        self.mark_shown(ed, True)
        self.assertIsNone(ed.exit_status(), "Ctrl+Z must not suspend or end the editor")
        # Redo brings it back: the text is the saved one again, no mark.
        ed.send_keys("C-d")
        ed.wait_for_text("static int add", row=2)
        self.mark_shown(ed, False)
        ed.send_keys("C-z")
        ed.wait_for_text("int add(int a", row=2)
        self.saved(ed, C_FILE)
        ed.send_keys("C-d")
        ed.wait_for_text("static int add", row=2)
        self.saved(ed, with_static)
        # A new change drops what was left to redo.
        ed.send_keys("C-z")
        ed.wait_for_text("int add(int a", row=2)
        ed.send_text("Q")
        ed.wait_for_text("Qint add", row=2)
        ed.send_keys("C-d")
        self.saved(ed, C_FILE.replace(b"int add", b"Qint add"))
        ed.send_keys("C-q")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_the_pc_history_ends_at_f2(self):
        ed = self.start("--keys=more", "--status=full")
        ed.send_text("x")
        ed.wait_for_text("x#include", row=0)
        self.saved(ed, b"x" + C_FILE)
        ed.send_keys("C-z", "C-z", "C-d")
        ed.send_text("y")
        ed.wait_for_text("xy#include", row=0)
        self.saved(ed, b"xy" + C_FILE)
        ed.send_keys("C-q")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_search_from_the_cursor_goes_round(self):
        ed = self.start("--modern")
        ed.send_keys("Down", "Down", "Down", "Down", "Down", "Down")  # on "int main"
        ed.send_keys("F7")
        ed.wait_for_text("Search for")
        ed.send_text("int ")
        ed.send_keys("Enter")
        # From the cursor: the "int " of main itself, on the window's first row.
        ed.wait_until(lambda s: s.text(0).startswith("int main") and s.cursor == (0, 0),
                      what="int main in the top row")
        ed.send_keys("S-F7")
        ed.wait_until(lambda s: s.text(0).startswith("  int x") and s.cursor == (2, 0),
                      what="the int of x")
        ed.send_keys("S-F7")
        scr = ed.wait_until(lambda s: s.text(0).startswith("int add") and s.cursor == (0, 0),
                            what="round the end to the first int")
        self.assertIn('Went round the end: "int " from the start', scr.text(STATUS))
        # The box offers the text again, selected: Enter searches for it.
        ed.send_keys("F7")
        scr = ed.wait_for_text("Search for")
        self.assertIn("int", scr.text(8))
        ed.send_keys("Enter")
        ed.wait_until(lambda s: s.text(0).startswith("int add") and s.cursor == (0, 0),
                      what="the same int, at the cursor")
        ed.send_keys("Right")
        ed.send_keys("F7")
        ed.wait_for_text("Search for")
        ed.send_keys("M-b")  # backwards: before the cursor, then round the start
        ed.wait_for_text("[x] Search backwards")
        ed.send_keys("Enter")
        ed.wait_until(lambda s: s.text(0).startswith("int add") and s.cursor == (0, 0),
                      what="the int before the cursor")
        ed.send_keys("S-F7")
        scr = ed.wait_until(lambda s: s.text(0).startswith("  int x") and s.cursor == (2, 0),
                            what="round the start to the last int")
        self.assertIn('Went round the start: "int " from the end', scr.text(STATUS))
        # Typing replaces the offered text.
        ed.send_keys("F7")
        ed.wait_for_text("Search for")
        ed.send_text("printf")
        ed.send_keys("Enter")
        ed.wait_until(lambda s: s.text(0).startswith("  printf") and s.cursor == (2, 0), what="printf")
        ed.send_text("/**/")
        ed.wait_for_text("/**/printf", row=0)
        self.saved(ed, C_FILE.replace(b"  printf", b"  /**/printf"))
        ed.send_keys("C-q")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_replace_asks_for_each_and_undoes_in_one_step(self):
        ed = self.start("--modern")
        ed.send_keys("C-r")
        ed.wait_for_text("Replace")
        ed.send_text("int ")
        ed.send_keys("Enter")
        ed.wait_for_text("With")
        ed.send_text("long ")
        ed.send_keys("Enter")
        scr = ed.wait_for_text("Replace? y: this one", row=STATUS)
        # The occurrence is marked as the block, the cursor on it.
        self.assertTrue(scr.text(0).startswith("int add"), scr.dump())
        self.assertEqual(scr.attr(0, 0), 0x7F, scr.dump())
        self.assertEqual(scr.attr(4, 0), 0x8F, scr.dump())
        ed.send_text("y")  # int add -> long add
        ed.wait_for_text("long add(int a", row=0)
        ed.send_text("n")  # keeps (int a
        ed.send_text("y")  # int b -> long b
        ed.send_text("a")  # all the rest: int main, int x
        ed.wait_for_text("Replaced 4 occurrences", row=STATUS)
        replaced = C_FILE.replace(b"int add(int a, int b)", b"long add(int a, long b)") \
                         .replace(b"int main", b"long main").replace(b"int x", b"long x")
        self.saved(ed, replaced)
        # One undo takes the whole replace back, one redo makes it again.
        ed.send_keys("C-PgUp", "Down", "Down", "C-z", "C-z")
        ed.wait_for_text("int add(int a, int b)")
        self.saved(ed, C_FILE)
        ed.send_keys("C-d")
        ed.wait_for_text("long add(int a, long b)")
        self.saved(ed, replaced)
        # Esc stops a replace; it does not quit.
        ed.send_keys("C-r")
        ed.wait_for_text("Replace")
        ed.send_keys("Enter")  # the box offers "int": Enter takes it
        ed.wait_for_text("With")
        ed.send_text("short")
        ed.send_keys("Enter")
        ed.wait_for_text("Replace? y: this one", row=STATUS)
        ed.send_keys("Escape")
        ed.wait_for_text("Replaced 0 occurrences", row=STATUS)
        self.assertIsNone(ed.exit_status())
        self.saved(ed, replaced)
        ed.send_keys("C-q")
        self.assertIn(ed.wait_exited(), (0, None))


if __name__ == "__main__":
    unittest.main()
