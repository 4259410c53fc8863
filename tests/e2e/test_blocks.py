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
        scr = ed.wait_for_cursor(5, 0)
        self.assertEqual(scr.attrs(0, 0, 6), [0x7F] * 5 + [0x8F], scr.dump())

        ed.send_keys("C-IC", "Down", "End", "S-IC")
        scr = ed.wait_for_text("second linehello", row=1)
        # The pasted text is the block now; the cursor stays at its start.
        self.assertEqual(scr.cursor, (11, 1))
        self.assertEqual(scr.attrs(1, 11, 16), [0x7F] * 5)
        self.assertEqual(scr.attrs(0, 0, 5), [0x8F] * 5)

        ed.send_keys("C-DC")
        scr = ed.wait_until(lambda s: s.text(1) == "second line", what="the block deleted")
        self.assertEqual(scr.cursor, (11, 1))
        self.assertEqual(scr.attrs(1, 0, 20), [0x8F] * 20)

        ed.send_keys("F2", "Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), TEXT)

    def test_shift_down_marks_across_lines_and_shift_del_deletes(self):
        path = self.make_file("doc.cpp", TEXT)
        ed = self.start_editor(path)
        ed.wait_for_text("hello world", row=0)
        ed.send_keys("Right", "Right", "S-Down")
        scr = ed.wait_for_cursor(2, 1)
        self.assertEqual(scr.attr(1, 0), 0x8F)
        self.assertEqual(scr.attr(2, 0), 0x7F)
        self.assertEqual(scr.attr(79, 0), 0x7F)  # through the line's end
        self.assertEqual(scr.attr(2, 1), 0x8F)
        ed.send_keys("S-DC")
        scr = ed.wait_for_text("hecond line", row=0)
        self.assertEqual(scr.cursor, (2, 0))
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
        scr = ed.wait_for_text("Search for", row=7)
        self.assertIn("[ ] Case sensitive", scr.text(10))
        self.assertEqual(scr.attr(7, 8), 0x30)
        self.assertEqual(scr.cursor, (7, 8))
        ed.send_text("target")
        ed.wait_for_text("target", row=8)
        ed.send_keys("Enter")
        scr = ed.wait_for_text("    target here", row=0)
        self.assertEqual(scr.cursor, (4, 0))
        self.assertNotIn("Search", scr.text(7))  # the window was painted again
        self.assertEqual(scr.text(24), "ZOrUvaz has started")

        ed.send_keys("S-F7")
        scr = ed.wait_for_text("target again", row=0)
        self.assertEqual(scr.cursor, (0, 0))
        ed.send_keys("Escape")
        ed.wait_exited()


if __name__ == "__main__":
    unittest.main()
