# SPDX-License-Identifier: MIT
"""The search box in a window too short for it: what is typed into its
field never lands on the status row, also a text long enough to run past
the end of the field's row."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

STATUS = "ZOrUvaz has started"
ATTR_STATUS = 0x1F
LINES = b"".join(b"line %02d\n" % i for i in range(40))


class ShortWindowSearchTest(EditorTestCase):
    def test_the_status_row_stays_while_and_after_text_is_typed(self):
        path = self.make_file("doc.c", LINES)
        long_text = "line 3" + "x" * 73  # the field's whole 79 characters
        for height in (3, 4, 5):
            with self.subTest(height=height):
                ed = self.start_editor(path, height=height)
                last = height - 1
                ed.wait_for_text(STATUS, row=last)
                for text in ("line 3", long_text):
                    ed.send_keys("F7")
                    ed.send_text(text)
                    scr = ed.wait_until(lambda s: s.cursor[0] == (7 + len(text)) % 80,
                                        what="the typed text")
                    self.assertEqual(scr.text(last), STATUS, scr.dump())
                    ed.send_keys("Enter")
                    scr = ed.wait_stable()
                    self.assertEqual(scr.text(last), STATUS, scr.dump())
                    self.assertEqual(scr.attrs(last), [ATTR_STATUS] * 80, scr.dump())
                ed.send_keys("Escape")
                ed.wait_exited()
                ed.close()
        self.assertEqual(read_file(path), LINES)


if __name__ == "__main__":
    unittest.main()
