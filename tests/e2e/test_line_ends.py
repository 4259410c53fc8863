# SPDX-License-Identifier: MIT
"""Line ends kept on the real binary: a file with CR LF line ends, edited
and saved with --line-ends=keep, keeps CR LF on every line and changes only
where it was edited; any other file is shown and saved byte for byte."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

STATUS = "ZOrUvaz has started"


class LineEndsTest(EditorTestCase):
    def start(self, name, *options):
        # No settings file of the user's counts: only the options given.
        env = {"XDG_CONFIG_HOME": self.path("config")}
        ed = self.start_editor(*options, name, env=env)
        ed.wait_for_text(STATUS, row=24)
        return ed

    def save_and_quit(self, ed):
        ed.send_keys("F2")
        ed.wait_for_text(STATUS, row=24)
        ed.send_keys("Escape")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_crlf_file_keeps_its_line_ends(self):
        lines = [b"#include <stdio.h>", b"int main(void) {", b"  return 0;", b"}"]
        old = b"".join(line + b"\r\n" for line in lines)
        self.make_file("main.c", old)
        ed = self.start("main.c", "--line-ends=keep")
        scr = ed.screen()
        # Held with LF alone: no CR glyph at the line ends.
        self.assertEqual([scr.text(r) for r in range(4)], [line.decode() for line in lines],
                         scr.dump())
        ed.send_keys("Down", "Down", "End")
        ed.send_text(" /* done */")
        ed.wait_for_text("  return 0; /* done */", row=2)
        self.save_and_quit(ed)
        self.assertEqual(read_file(self.path("main.c")),
                         old.replace(b"return 0;\r\n", b"return 0; /* done */\r\n"))

    def test_other_files_are_kept_byte_for_byte(self):
        # A lone CR and a Ctrl-Z are text, shown as their glyphs.
        old = b"int a;\r\nint b;\rint c;\n\x1aend\n"
        self.make_file("mixed.c", old)
        ed = self.start("mixed.c", "--line-ends=keep")
        scr = ed.screen()
        self.assertEqual(scr.text(0), "int a;\u266a", scr.dump())
        self.assertEqual(scr.text(1), "int b;\u266aint c;", scr.dump())
        self.assertEqual(scr.text(2), "\u2192end", scr.dump())
        ed.send_text("x")
        ed.wait_for_text("xint a;", row=0)
        self.save_and_quit(ed)
        self.assertEqual(read_file(self.path("mixed.c")), b"x" + old)


if __name__ == "__main__":
    unittest.main()
