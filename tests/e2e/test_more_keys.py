# SPDX-License-Identifier: MIT
"""The keys that keys = more binds, on the real binary: the help screen,
go to line, Ctrl+S saving and Ctrl+Q quitting (both reach the editor: the
terminal's flow control is off), and none of them with the PC table."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

LINES = b"".join(b"line %d\n" % i for i in range(1, 61))


class MoreKeysTest(EditorTestCase):
    def test_help_go_to_line_save_and_quit(self):
        self.make_file("doc.c", LINES)
        ed = self.start_editor("--keys=more", "doc.c")
        ed.wait_for_text("line 1", row=0)
        ed.send_keys("F1")
        scr = ed.wait_for_text("go to a line")
        for name in ("F1", "Ctrl+G", "Ctrl+S", "Ctrl+Q", "Ctrl+PgDn", "Alt+Backspace"):
            self.assertTrue(any(name in scr.text(r) for r in range(24)), name + "\n" + scr.dump())
        # The key that closes the help is dropped.
        ed.send_text("x")
        ed.wait_until(lambda s: s.text(0) == "line 1" and "go to a line" not in s.text(10),
                      what="the window again")
        ed.send_keys("C-g")
        ed.wait_for_text("Line number")
        ed.send_text("42")
        ed.send_keys("Enter")
        ed.wait_until(lambda s: s.text(0) == "line 42" and s.cursor == (0, 0),
                      what="line 42 in the top row")
        ed.send_text("y")
        ed.send_keys("C-s")
        ed.wait_until(lambda _: read_file(self.path("doc.c")) ==
                      LINES.replace(b"line 42\n", b"yline 42\n"), what="the saved file")
        ed.send_keys("C-q")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_a_wide_window_shows_the_help_in_columns(self):
        self.make_file("doc.c", LINES)
        ed = self.start_editor("--modern", "doc.c", width=200, height=50)
        ed.wait_for_text("line 1", row=0)
        ed.send_keys("F1")
        scr = ed.wait_for_text("this help")
        # Five columns of 40 cells: every row of the help is within the
        # first ten rows, the rest of the window blank.
        self.assertIn("keypad Enter", scr.text(0))
        self.assertEqual(scr.text(20).strip(), "", scr.dump())
        # A new size draws the help again over the new window: three
        # columns of 17 rows.
        ed._tmux("resize-window", "-t", "e2e:0", "-x", "120", "-y", "30")
        scr = ed.wait_until(lambda s: "this help" in s.text(3) and "Ctrl+R" in s.text(16),
                            what="the help in three columns")
        self.assertEqual(scr.text(17).strip(), "", scr.dump())
        ed.send_keys("Escape")  # closes the help; it does not quit
        ed.wait_for_text("line 1", row=0)
        ed.send_keys("C-q")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_the_pc_table_binds_none_of_them(self):
        self.make_file("doc.c", LINES)
        ed = self.start_editor("doc.c")
        ed.wait_for_text("line 1", row=0)
        ed.send_keys("F1", "C-g", "C-s", "C-q")
        ed.send_text("z")
        scr = ed.wait_for_text("zline 1", row=0)
        self.assertNotIn("Line number", "\n".join(scr.lines()))
        ed.send_keys("Escape")
        self.assertIn(ed.wait_exited(), (0, None))
        self.assertEqual(read_file(self.path("doc.c")), LINES)


if __name__ == "__main__":
    unittest.main()
