# SPDX-License-Identifier: MIT
"""A terminal of 200x50 with --status=full and --quit=confirm: the status row
tells the file, its unsaved state, the cursor's line and column and what F2
did, and Esc asks before it drops changes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

W, H = 200, 50
ATTR_STATUS, ATTR_NOTE = 0x1F, 0x4F
LINES = b"".join(b"line %02d\n" % i for i in range(1, 100))
ASK = "Changes not saved: F2 saves them, Esc again quits without saving"


class StatusRowTest(EditorTestCase):
    def status_is(self, ed, left, right):
        """Waits for the status row to read left ... right, right ending one
        cell before the window's edge."""
        def shows(scr):
            row = "".join(c.char for c in scr.rows[H - 1])
            return row.startswith(left + " ") and row.endswith(right + " ")
        return ed.wait_until(shows, what="status row %r ... %r" % (left, right))

    def test_full_status_row_and_a_confirmed_quit(self):
        path = self.make_file("doc.c", LINES)
        ed = self.start_editor("--status=full", "--quit=confirm", path, width=W, height=H)
        scr = self.status_is(ed, "doc.c", "Ln 1, Col 1  Ins")
        self.assertEqual(scr.attrs(H - 1, 0, W), [ATTR_STATUS] * W)
        ed.send_keys("PgDn", "Down", "End")
        self.status_is(ed, "doc.c", "Ln 50, Col 8  Ins")
        ed.send_text("x")
        self.status_is(ed, "doc.c *", "Ln 50, Col 9  Ins")
        ed.send_keys("S-Left")
        self.status_is(ed, "doc.c *", "Ln 50, Col 8  Ins  Stream")
        ed.send_keys("F2")
        self.status_is(ed, "doc.c  Saved 99 lines", "Ln 50, Col 8  Ins  Stream")
        self.assertEqual(read_file(path), LINES.replace(b"line 50\n", b"line 50x\n"))
        # Unsaved again: the first Esc asks, a key in between goes on, and
        # only the Esc right after the question quits.
        ed.send_text("y")
        ed.send_keys("Escape")
        scr = ed.wait_for_text(ASK, row=H - 1)
        self.assertEqual(scr.attr(0, H - 1), ATTR_NOTE)
        ed.send_keys("Left")
        ed.wait_until(lambda scr: scr.text(H - 1).startswith("doc.c * ") and "Ln 50, Col 8" in scr.text(H - 1),
                      what="the status row back after the question")
        ed.send_keys("Escape")
        ed.wait_for_text(ASK, row=H - 1)
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertEqual(read_file(path), LINES.replace(b"line 50\n", b"line 50x\n"))

    def search(self, ed, text):
        ed.send_keys("F7")
        ed.wait_for_text(" Search ")
        ed.send_text(text)
        ed.send_keys("Enter")

    def test_search_results_columns_past_the_screen_and_a_resize(self):
        long_line = b"".join(bytes([97 + c % 26]) for c in range(300))
        path = self.make_file("doc.c", b"alpha beta alpha\n" + long_line + b"\n" + LINES)
        ed = self.start_editor("--status=full", "--keys=more", path, width=W, height=H)
        self.status_is(ed, "doc.c", "Ln 1, Col 1  Ins")
        # The help screen over the window, then the window and its row again.
        ed.send_keys("F1")
        ed.wait_for_text("this help")
        ed.send_keys("Right")
        scr = self.status_is(ed, "doc.c", "Ln 1, Col 1  Ins")
        ed.wait_until(lambda s: s.text(0) == "alpha beta alpha", what="the window after the help")
        self.assertEqual(scr.attrs(H - 1, 0, W), [ATTR_STATUS] * W)
        # What a search did shows until the next key; a search that finds
        # says nothing and only moves the cursor.
        self.search(ed, "zz")
        self.status_is(ed, "doc.c  Not found: zz", "Ln 1, Col 1  Ins")
        ed.send_keys("Right")
        self.status_is(ed, "doc.c", "Ln 1, Col 2  Ins")
        self.search(ed, "beta")
        self.status_is(ed, "doc.c", "Ln 1, Col 7  Ins")
        ed.send_keys("S-F7")
        self.status_is(ed, 'doc.c  No further "beta": the search ends', "Ln 1, Col 7  Ins")
        # Columns past the window's width, their digits growing and shrinking.
        ed.send_keys("Down", "End")
        self.status_is(ed, "doc.c", "Ln 2, Col 301  Ins")
        ed.send_keys("Left")
        self.status_is(ed, "doc.c", "Ln 2, Col 300  Ins")
        ed.send_keys("Home")
        self.status_is(ed, "doc.c", "Ln 2, Col 1  Ins")
        ed.send_keys("C-PgDn")
        self.status_is(ed, "doc.c", "Ln 102, Col 1  Ins")
        ed.send_keys("Insert")
        ed.send_text("q")
        self.status_is(ed, "doc.c *", "Ln 102, Col 2  Ovr")
        # A narrower terminal and back: the row is drawn whole at each size.
        for width in (80, W):
            ed._tmux("resize-window", "-t", "e2e:0", "-x", str(width), "-y", str(H))
            ed.width = width
            scr = self.status_is_at(ed, width, "doc.c *", "Ln 102, Col 2  Ovr")
            self.assertEqual(scr.attrs(H - 1, 0, width), [ATTR_STATUS] * width)
            ed.send_keys("Left")
            self.status_is_at(ed, width, "doc.c *", "Ln 102, Col 1  Ovr")
            ed.send_keys("Right")
            self.status_is_at(ed, width, "doc.c *", "Ln 102, Col 2  Ovr")

    def status_is_at(self, ed, width, left, right):
        def shows(scr):
            row = "".join(c.char for c in scr.rows[H - 1][:width])
            return (row.startswith(left + " ") and row.endswith(right + " ")
                    and scr.attr(width - 1, H - 1) == ATTR_STATUS)
        return ed.wait_until(shows, what="status row %r ... %r at %d columns" % (left, right, width))


if __name__ == "__main__":
    unittest.main()
