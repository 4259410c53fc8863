# SPDX-License-Identifier: MIT
"""A terminal of 200x50: the window takes every column, and the command
line's +N and FILE:N[:C] open on the line (and column) asked for."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase  # noqa: E402

STATUS = "ZOrUvaz has started"
ATTR_TEXT, ATTR_STATUS = 0x8F, 0x1F
W, H = 200, 50
LONG = "".join(chr(ord("a") + c % 26) for c in range(300))
LINES = "".join("line %02d\n" % i for i in range(1, 100)).encode()


class WideTest(EditorTestCase):
    def test_a_long_line_and_the_status_row_span_200_columns(self):
        path = self.make_file("doc.c", LONG.encode() + b"\nshort\n")
        ed = self.start_editor(path, width=W, height=H)
        scr = ed.wait_for_text(STATUS, row=H - 1)
        self.assertEqual(scr.text(0), LONG[:W])
        self.assertEqual(scr.text(1), "short")
        self.assertEqual(scr.attrs(0, 0, W), [ATTR_TEXT] * W)
        self.assertEqual(scr.attrs(1, 0, W), [ATTR_TEXT] * W)
        self.assertEqual(scr.attrs(H - 1, 0, W), [ATTR_STATUS] * W)
        # End: the line's end on the window's last column.
        ed.send_keys("End")
        scr = ed.wait_for_cursor(W - 1, 0)
        self.assertEqual(scr.text(0), LONG[300 - W + 1:])
        # Narrower and back: the cursor's column is kept, the window follows.
        ed._tmux("resize-window", "-t", "e2e:0", "-x", "80", "-y", str(H))
        ed.width = 80
        scr = ed.wait_for_cursor(79, 0)
        self.assertEqual(scr.text(0), LONG[300 - 80 + 1:])
        ed._tmux("resize-window", "-t", "e2e:0", "-x", str(W), "-y", str(H))
        ed.width = W
        scr = ed.wait_until(lambda s: s.attr(W - 1, H - 1) == ATTR_STATUS,
                            what="the status row across the width again")
        self.assertEqual(scr.attrs(H - 1, 0, W), [ATTR_STATUS] * W)
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_file_line_and_column_place_the_cursor(self):
        path = self.make_file("doc.c", LINES)
        self.make_file("a:3", b"named with a colon\n")
        cases = [
            ((path + ":40:3",), "line 40", (2, 0)),
            (("+60", path), "line 60", (0, 0)),
            ((path + ":500",), "", (0, 0)),  # past the end: the last line
            (("a:3",), "named with a colon", (0, 0)),
        ]
        for args, top, cursor in cases:
            with self.subTest(args=args):
                ed = self.start_editor(*args, width=W, height=H)
                scr = ed.wait_for_text(STATUS, row=H - 1)
                scr = ed.wait_for_cursor(*cursor)
                self.assertEqual(scr.text(0), top, scr.dump())
                if top == "":  # the last line on top: nothing below it
                    self.assertEqual(scr.text(1), "")
                ed.send_keys("Escape")
                self.assertEqual(ed.wait_exited(), 0)
                ed.close()
        # The file's bytes are untouched and no file of the split name appeared.
        self.assertEqual(sorted(os.listdir(self.dir)), ["a:3", "doc.c"])


if __name__ == "__main__":
    unittest.main()
