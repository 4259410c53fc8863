# SPDX-License-Identifier: MIT
"""Marking, the clipboard and the search dialog in the real program."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

TEXT = b"hello world\nsecond line\n"


class BlockTest(EditorTestCase):
    def test_mark_copy_paste_delete(self):
        path = self.make_file("doc.cpp", TEXT)
        ed = self.start_editor(path)
        ed.wait_for_text("hello world", row=0)
        for _ in range(5):
            ed.send_keys("S-Right")
        # Cells and cursor are read one after the other, so every check on a
        # screen is part of what is waited for.
        ed.wait_until(lambda s: s.cursor == (5, 0) and s.attrs(0, 0, 6) == [0x7F] * 5 + [0x8F],
                      what="hello marked")

        ed.send_keys("C-IC", "Down", "End", "S-IC")
        # The pasted text is the block now; the cursor stays at its start.
        ed.wait_until(lambda s: s.text(1) == "second linehello" and s.cursor == (11, 1)
                      and s.attrs(1, 11, 16) == [0x7F] * 5 and s.attrs(0, 0, 5) == [0x8F] * 5,
                      what="the pasted block")

        ed.send_keys("C-DC")
        ed.wait_until(lambda s: s.text(1) == "second line" and s.cursor == (11, 1)
                      and s.attrs(1, 0, 20) == [0x8F] * 20, what="the block deleted")

        ed.send_keys("F2", "Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), TEXT)

    def test_shift_down_marks_across_lines_and_shift_del_deletes(self):
        path = self.make_file("doc.cpp", TEXT)
        ed = self.start_editor(path)
        ed.wait_for_text("hello world", row=0)
        ed.send_keys("Right", "Right", "S-Down")
        # The block runs through the first line's end up to the window's edge.
        ed.wait_until(lambda s: s.cursor == (2, 1) and s.attr(1, 0) == 0x8F and s.attr(2, 0) == 0x7F
                      and s.attr(79, 0) == 0x7F and s.attr(1, 1) == 0x7F and s.attr(2, 1) == 0x8F,
                      what="the block over two lines")
        ed.send_keys("S-DC")
        ed.wait_until(lambda s: s.text(0) == "hecond line" and s.cursor == (2, 0), what="the block deleted")
        ed.send_keys("F2", "Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), b"hecond line\n")


class FindTest(EditorTestCase):
    def test_f7_shows_the_first_occurrence_on_top(self):
        lines = ["line %02d" % i for i in range(40)]
        lines[30] = "    target here"
        lines[35] = "target again"
        path = self.make_file("doc.cpp", "\n".join(lines) + "\n")
        ed = self.start_editor(path)
        ed.wait_for_text("line 00", row=0)
        ed.send_keys("Down", "Down")
        ed.send_keys("F7")
        ed.wait_until(lambda s: "Search for" in s.text(7) and "[ ] Case sensitive" in s.text(10)
                      and s.attr(7, 8) == 0x30 and s.cursor == (7, 8), what="the search box")
        ed.send_text("target")
        ed.wait_for_text("target", row=8)
        ed.send_keys("Enter")
        # The window is painted again over the box; the status row stays.
        ed.wait_until(lambda s: s.text(0) == "    target here" and s.cursor == (4, 0)
                      and "Search" not in s.text(7) and s.text(24) == "ZOrUvaz has started",
                      what="the first occurrence on top")

        ed.send_keys("S-F7")
        ed.wait_until(lambda s: s.text(0) == "target again" and s.cursor == (0, 0), what="the next one")
        ed.send_keys("Escape")
        ed.wait_exited()


if __name__ == "__main__":
    unittest.main()
