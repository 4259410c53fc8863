# SPDX-License-Identifier: MIT
"""The real binary in a tmux window that changes size while it runs: the
status row on the new last row, the cursor kept inside the window, the
search box within the new size, and resize storms that change nothing in
the document."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

STATUS = "ZOrUvaz has started"
ATTR_TEXT, ATTR_STATUS = 0x8F, 0x1F
LINES = b"".join(b"line %02d %s\n" % (i, b"x" * (i % 7) * 10) for i in range(100))


class ResizeTest(EditorTestCase):
    def resize(self, ed, width, height):
        ed._tmux("resize-window", "-t", "e2e:0", "-x", str(width), "-y", str(height))
        ed.width, ed.height = width, height

    def wait_status_row(self, ed, row):
        return ed.wait_until(
            lambda s: s.text(row) == STATUS and s.attr(0, row) == ATTR_STATUS,
            what="the status row on row %d" % row)

    def test_shrinking_moves_the_status_row_and_keeps_the_cursor_inside(self):
        path = self.make_file("doc.c", LINES)
        ed = self.start_editor(path)
        ed.wait_for_text("line 00", row=0)
        ed.send_keys(*["Down"] * 20)
        ed.wait_for_cursor(0, 20)
        self.resize(ed, 60, 12)
        scr = self.wait_status_row(ed, 11)
        # The cursor's line is on the window's last row now, its column kept.
        scr = ed.wait_for_cursor(0, 10)
        self.assertTrue(scr.text(10).startswith("line 20"), scr.dump())
        self.assertTrue(scr.text(0).startswith("line 10"), scr.dump())
        self.assertEqual(scr.attrs(11, 0, 60), [ATTR_STATUS] * 60)
        # Editing goes on where it can be seen.
        ed.send_text("X")
        ed.wait_for_text("Xline 20", row=10)
        ed.send_keys("Down")
        ed.wait_for_cursor(1, 10)
        ed.wait_for_text("line 21", row=10)
        # Back to 80x25: the window grows below, the cursor keeps its row.
        self.resize(ed, 80, 25)
        scr = self.wait_status_row(ed, 24)
        scr = ed.wait_until(lambda s: s.text(23).startswith("line 34"), what="the rows below")
        self.assertEqual(scr.cursor, (1, 10))
        self.assertTrue(all(scr.attr(c, r) == ATTR_TEXT for r in range(24) for c in range(80)),
                        scr.dump())
        ed.send_keys("F2", "Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), LINES.replace(b"line 20", b"Xline 20"))

    def test_narrowing_scrolls_sideways_to_keep_the_cursor(self):
        path = self.make_file("doc.c", b"short\n" + b"0123456789" * 7 + b"\n")
        ed = self.start_editor(path)
        ed.wait_for_text("short", row=0)
        ed.send_keys("Down", "End")
        ed.wait_for_cursor(70, 1)
        self.resize(ed, 40, 25)
        scr = ed.wait_for_cursor(39, 1)
        # Document column 70 on the window's last column: columns 31 to 69 show.
        self.assertEqual(scr.text(1), ("0123456789" * 7)[31:70])
        self.assertEqual(scr.text(24), STATUS)
        self.assertEqual(scr.attrs(24, 0, 40), [ATTR_STATUS] * 40)
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_growing_past_80x25_takes_the_columns_and_leaves_new_rows_blank(self):
        path = self.make_file("doc.c", LINES)
        ed = self.start_editor(path)
        ed.wait_for_text("line 00", row=0)
        self.resize(ed, 100, 30)
        scr = self.wait_status_row(ed, 24)
        scr = ed.wait_stable(quiet=0.2)
        for r in range(25, 30):
            self.assertEqual(scr.text(r), "", scr.dump())
            self.assertEqual(scr.attrs(r, 0, 100), [None] * 100)
        # Screen memory has the rows the terminal had at start, and the
        # widest window's columns.
        for r in range(24):
            self.assertEqual(scr.attrs(r, 80, 100), [ATTR_TEXT] * 20, "row %d" % r)
        self.assertEqual(scr.attrs(24, 0, 100), [ATTR_STATUS] * 100)
        self.assertTrue(scr.text(23).startswith("line 23"))
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_search_box_is_drawn_within_the_new_size(self):
        path = self.make_file("doc.c", LINES)
        ed = self.start_editor(path)
        ed.wait_for_text("line 00", row=0)
        ed.send_keys("F7")
        ed.wait_for_text("Search for")
        ed.send_text("line 42")
        ed.wait_for_text("line 42", row=8)
        self.resize(ed, 50, 12)
        scr = self.wait_status_row(ed, 11)
        # The box moved up (rows 2 to 10) and narrowed to the 50 columns; the
        # text typed so far is in its field, the cursor after it.
        scr = ed.wait_for_cursor(14, 5)
        self.assertEqual(scr.text(5)[7:14], "line 42", scr.dump())
        self.assertIn("Search for", scr.text(4))
        self.assertEqual(scr.cell(5, 3).char, "\u2554")
        self.assertEqual(scr.cell(44, 3).char, "\u2557")
        self.assertTrue(scr.text(0).startswith("line 00"))
        ed.send_text("x")
        ed.send_keys("BSpace", "Enter")
        scr = ed.wait_for_text("line 42", row=0)
        self.assertEqual(scr.text(11), STATUS)
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_a_storm_of_resizes_changes_nothing_in_the_document(self):
        path = self.make_file("doc.c", LINES)
        ed = self.start_editor(path)
        ed.wait_for_text("line 00", row=0)
        ed.send_keys(*["Down"] * 15, "End")
        ed.wait_for_cursor(len("line 15 ") + 10, 15)
        rng = random.Random(7)
        args = []
        for _ in range(300):
            args += ["resize-window", "-t", "e2e:0", "-x", str(rng.randint(1, 120)),
                     "-y", str(rng.randint(1, 40)), ";"]
        ed._tmux(*args[:-1])
        self.resize(ed, 80, 25)
        scr = self.wait_status_row(ed, 24)
        scr = ed.wait_stable(quiet=0.3)
        self.assertFalse(ed.exited())
        ed.send_keys("F2")
        ed.wait_stable(quiet=0.2)
        self.assertEqual(read_file(path), LINES)
        # The cursor is still at the end of line 15 (the window may have
        # scrolled sideways on the way): a typed character lands there.
        ed.send_text("Z")
        ed.wait_stable(quiet=0.2)
        ed.send_keys("F2", "Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), LINES.replace(b"line 15 " + b"x" * 10, b"line 15 " + b"x" * 10 + b"Z"))


if __name__ == "__main__":
    unittest.main()
