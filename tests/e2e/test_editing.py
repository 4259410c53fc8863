# SPDX-License-Identifier: MIT
"""Typing, line editing, undo and saving in the real program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

STATUS = "ZOrUvaz has started"


class TypingTest(EditorTestCase):
    def test_indented_lines_are_saved(self):
        path = self.path("new.cpp")  # missing: an empty document
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24)
        ed.send_text("int f() {")
        ed.send_keys("Enter")
        # (tmux takes a ';' that ends an argument as its command separator)
        ed.send_text("    return 0; // done")
        ed.send_keys("Enter")
        ed.send_text("x = 1")
        # The second Enter copied the four spaces of the line above.
        want = ["int f() {", "    return 0; // done", "    x = 1"]
        ed.wait_until(lambda s: s.lines()[:3] == want and s.cursor == (9, 2) and s.attr(0, 0) == 0x8F,
                      what="the typed lines")
        ed.send_keys("F2")
        ed.wait_until(lambda s: os.path.exists(path) and read_file(path) == b"int f() {\n    return 0; // done\n    x = 1",
                      what="the saved file")
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), b"int f() {\n    return 0; // done\n    x = 1")

    def test_undo_takes_typing_back(self):
        path = self.make_file("doc.cpp", "keep\n")
        ed = self.start_editor(path)
        ed.wait_for_text("keep", row=0)
        ed.send_keys("End")
        ed.send_text(" more")
        ed.send_keys("Enter")
        ed.send_text("typed")
        ed.wait_for_text("typed", row=1)
        # The first Alt+Backspace goes to where the run began, the second
        # takes the whole run back.
        ed.send_keys("M-BSpace")
        ed.wait_until(lambda s: s.cursor == (4, 0) and s.text(1) == "typed", what="the cursor at the change")
        ed.send_keys("M-BSpace")
        ed.wait_until(lambda s: s.text(1) == "" and s.text(0) == "keep" and s.cursor == (4, 0),
                      what="the undone text")
        ed.send_keys("F2", "Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), b"keep\n")

    def test_save_writes_lf_line_ends(self):
        path = self.make_file("crlf.cpp", b"one\r\ntwo\r\n")
        ed = self.start_editor(path)
        ed.wait_for_text("two", row=1)
        ed.send_keys("Down", "End")
        ed.send_text("!")
        ed.wait_for_text("two!", row=1)
        ed.send_keys("F2")
        ed.wait_until(lambda s: read_file(path) == b"one\ntwo!\n", what="the saved file")
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_failed_save_keeps_the_editor_running(self):
        # A path in a missing directory cannot be written, also as root.
        path = self.path("missing/doc.cpp")
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24)
        ed.send_text("abc")
        ed.send_keys("F2")
        ed.send_text("d")
        ed.wait_until(lambda s: s.text(0) == "abcd" and s.cursor == (4, 0), what="typing after F2")
        self.assertFalse(ed.exited())
        self.assertFalse(os.path.exists(path))
        ed.send_keys("Escape")
        ed.wait_exited()


if __name__ == "__main__":
    unittest.main()
