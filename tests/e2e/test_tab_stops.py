# SPDX-License-Identifier: MIT
"""TABs at tab stops on the real binary: a tab-indented C file opened with
--tab-width=8 shows its indentation as blanks at the right columns, the
cursor jumps over a TAB, Tab types a TAB and F2 saves the TABs as bytes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

SOURCE = b"int main(void)\n{\n\tif (x)\n\t\treturn 1;\n\treturn 0;\n}\n"


class TabStopsTest(EditorTestCase):
    def test_indentation_shows_at_tab_stops_and_tab_types_a_tab(self):
        self.make_file("main.c", SOURCE)
        ed = self.start_editor("--tab-width=8", "main.c", env={"XDG_CONFIG_HOME": self.path("none")})
        scr = ed.wait_for_text("return 1;", row=3)
        self.assertEqual(scr.text(2), "        if (x)")
        self.assertEqual(scr.text(3), "                return 1;")
        self.assertEqual(scr.text(4), "        return 0;")
        # No TAB glyph anywhere: the spans are blanks in the text's colours.
        self.assertNotIn("\u25cb", scr.text(3))
        self.assertEqual(len(set(scr.attrs(3, 0, 25))), 1, scr.dump())
        # Down to the first TAB line, Right jumps over its span.
        ed.send_keys("Down", "Down", "Right")
        ed.wait_for_cursor(8, 2)
        # Tab types a TAB: "if" moves to the next stop.
        ed.send_keys("Tab")
        scr = ed.wait_for_text("                if (x)", row=2)
        ed.wait_for_cursor(16, 2)
        # Enter copies the TABs of the indentation.
        ed.send_keys("End", "Enter")
        ed.wait_for_cursor(16, 3)
        ed.send_text("y")
        ed.wait_for_text("                y", row=3)
        ed.send_keys("F2")
        ed.wait_until(lambda s: read_file(self.path("main.c")) != SOURCE, what="the saved file")
        self.assertEqual(read_file(self.path("main.c")),
                         b"int main(void)\n{\n\t\tif (x)\n\t\ty\n\t\treturn 1;\n\treturn 0;\n}\n")
        ed.send_keys("Escape")
        self.assertIn(ed.wait_exited(), (0, None))


if __name__ == "__main__":
    unittest.main()
