# SPDX-License-Identifier: MIT
"""The search dialog's options in the real program: Alt+C and Alt+B typed in
the field, the boxes they draw, and the searches they make."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase  # noqa: E402

# Filler lines put the later occurrences past the first 256-byte block.
LINES = ["Word one"] + ["filler %03d" % i for i in range(30)] + ["word two"] + \
        ["filler %03d" % i for i in range(30)] + ["WORD three", "last"]


class SearchOptionsTest(EditorTestCase):
    def dialog_shows(self, ed, case_box, back_box, field):
        def cols(s, row, start, end):
            return "".join(c.char for c in s.rows[row][start:end]).rstrip()
        return ed.wait_until(
            lambda s: cols(s, 10, 7, 27) == "[%s] Case sensitive" % case_box
            and cols(s, 11, 7, 27) == "[%s] Search backwards" % back_box
            and cols(s, 8, 7, 73) == field and s.cursor == (7 + len(field), 8)
            and s.attrs(8, 7, 73) == [0x30] * 66
            and s.attr(8, 10) == 0x70 and s.attr(8, 11) == 0x70
            and s.attr(11, 10) == 0x7E and s.attr(18, 11) == 0x7E,
            what="the box with [%s] [%s] and %r in the field" % (case_box, back_box, field))

    def test_options_toggle_and_search(self):
        path = self.make_file("doc.cpp", "\n".join(LINES) + "\n")
        ed = self.start_editor(path)
        ed.wait_for_text("Word one", row=0)
        ed.send_keys("F7")
        self.dialog_shows(ed, " ", " ", "")
        # Option keys between typed characters: the text so far stays and
        # can still be edited.
        ed.send_text("wox")
        ed.send_keys("M-c")
        self.dialog_shows(ed, "x", " ", "wox")
        ed.send_keys("BSpace")
        ed.send_text("r")
        ed.send_keys("M-b")
        self.dialog_shows(ed, "x", "x", "wor")
        ed.send_text("d")
        self.dialog_shows(ed, "x", "x", "word")
        ed.send_keys("Enter")
        # Backwards and exact: the only "word", on the window's first row.
        ed.wait_until(lambda s: s.text(0) == "word two" and s.cursor == (0, 0)
                      and "Search" not in s.text(7), what="the exact occurrence")
        ed.send_keys("S-F7")
        ed.wait_stable()
        self.assertEqual(ed.screen().text(0), "word two")

        # The next F7 shows the options as last set.
        ed.send_keys("F7")
        self.dialog_shows(ed, "x", "x", "")
        ed.send_keys("M-c")
        self.dialog_shows(ed, " ", "x", "")
        ed.send_text("word")
        ed.send_keys("Enter")
        # Backwards, case-blind: the last occurrence, then up to the first.
        for want in ["WORD three", "word two", "Word one"]:
            ed.wait_until(lambda s: s.text(0) == want and s.cursor == (0, 0), what=repr(want))
            ed.send_keys("S-F7")
        ed.wait_stable()
        self.assertEqual(ed.screen().text(0), "Word one")
        self.assertEqual(ed.screen().cursor, (0, 0))
        ed.send_keys("Escape")
        ed.wait_exited()


if __name__ == "__main__":
    unittest.main()
