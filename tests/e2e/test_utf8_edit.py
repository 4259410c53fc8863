# SPDX-License-Identifier: MIT
"""A UTF-8 C file edited with --modern in a UTF-8 locale: the motions and
Del take whole characters, the file stays valid UTF-8 and holds exactly the
edit; with the PC encoding a Del takes one byte."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402

TEXT = "/* caf\u00e9 \U0001F600 ok */\nint x;\n".encode()
UTF8_LOCALE = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "XDG_CONFIG_HOME": "/nonexistent"}


class Utf8EditTest(EditorTestCase):
    def edit(self, *options):
        path = self.make_file("doc.c", TEXT)
        ed = self.start_editor(*options, "doc.c", env=UTF8_LOCALE)
        ed.wait_for_text("int x;", row=1)
        # Over "/* café " to the emoji, then Del and a letter in its place.
        ed.send_keys(*(["Right"] * 8))
        ed.wait_for_cursor(8, 0)
        ed.send_keys("DC")
        ed.send_text("X")
        ed.wait_for_cursor(9, 0)
        ed.send_keys("F2")
        ed.wait_until(lambda s: read_file(path) != TEXT, what="the saved file")
        ed.send_keys("Escape")
        ed.wait_exited()
        return read_file(path)

    def test_modern_edits_whole_characters(self):
        got = self.edit("--modern")
        self.assertEqual(got, "/* caf\u00e9 X ok */\nint x;\n".encode())
        got.decode("utf-8")  # still valid UTF-8

    def test_pc_edits_bytes(self):
        got = self.edit("--encoding=pc")
        # "é" is two cells: the eighth Right stands on the space before the
        # emoji, and Del takes that one byte.
        self.assertEqual(got, "/* caf\u00e9X\U0001F600 ok */\nint x;\n".encode())


if __name__ == "__main__":
    unittest.main()
