# SPDX-License-Identifier: MIT
"""Files of every kind: each opens, answers keys, and F2 writes exactly what
the document holds or leaves the old file as it was."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402
from reliability import STATUS  # noqa: E402


def loaded(data):
    """What the document holds after loading: CR and Ctrl-Z bytes dropped."""
    return data.replace(b"\r", b"").replace(b"\x1a", b"")


def random_bytes(n, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(n))


HOSTILE = (b"\x1b]0;PWNED\x07\x1b]2;PWNED\x1b\\\x1b[2J\x1b[H\x1b[31mred\x1b[0m\n"
           b"\x1b[?1049l\x1b[?25l\x1bc\x1b[6n\x1bP+q544e\x1b\\\x9b2J\x90x\x9c\n"
           b"\x1b]52;c;UFdORUQ=\x07\x1b[8;5;5t\x07\x08\x7f tail\n")


class FileCasesTest(EditorTestCase):
    def open_and_type(self, path, marker=b"Q"):
        """Starts the editor, checks the status row and that a typed key shows
        at the top left; returns the editor."""
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24, timeout=20)
        ed.send_text(marker.decode())
        ed.wait_until(lambda s: s.text(0).startswith(marker.decode()), timeout=20,
                      what="the typed key")
        return ed

    def save_and_quit(self, ed, path, expected):
        ed.send_keys("F2")
        ed.wait_until(lambda s: os.path.isfile(path) and read_file(path) == expected, timeout=20,
                      what="the saved file")
        ed.send_keys("Escape")
        self.assertEqual(ed.wait_exited(), 0)
        self.assertFalse(ed.alternate_on())
        self.assertEqual(read_file(path), expected)

    def test_contents_round_trip(self):
        boundary_z = b"a" * 255 + b"\x1a" + b"b" * 300 + b"\x1a\x1a" + b"c" * 10 + b"\x1a"
        # (name, file bytes); each is opened, gets a typed Q at its start and is saved.
        cases = [
            ("binary", random_bytes(6000, 1)),
            ("nul_bytes", b"int a;\0\0 int b;\n\0\n" * 40),
            ("cr_only", b"one\rtwo\rthree\r"),
            ("crlf", b"one\r\ntwo\r\n"),
            ("ctrl_z_everywhere", b"\x1ahead\x1amid\x1a\x1a\n" + boundary_z + b"end"),
            ("empty", b""),
            ("hostile_sequences", HOSTILE * 3),
        ]
        for name, data in cases:
            with self.subTest(name):
                path = self.make_file(name + ".c", data)
                ed = self.open_and_type(path)
                self.save_and_quit(ed, path, b"Q" + loaded(data))

    def test_escape_sequences_in_a_file_show_as_glyphs(self):
        path = self.make_file("hostile.c", HOSTILE)
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24)
        scr = ed.wait_for_text("\u2190]0;PWNED\u2022", row=0)  # ESC and BEL as cp437 glyphs
        self.assertIn("\u2190[2J\u2190[H\u2190[31mred\u2190[0m", scr.text(0))
        self.assertTrue(scr.text(1).startswith("\u2190[?1049l\u2190[?25l\u2190c\u2190[6n"), scr.text(1))
        self.assertNotIn("PWNED", ed.display("#{pane_title}"))
        self.assertTrue(ed.alternate_on())
        self.assertEqual(scr.attr(0, 24), 0x1F)
        # Still answering keys, and the file is untouched by Esc.
        ed.send_keys("Down", "End")
        ed.wait_for_cursor(len(scr.text(1)), 1)
        ed.send_keys("Escape")
        self.assertEqual(ed.wait_exited(), 0)
        self.assertEqual(read_file(path), HOSTILE)

    def test_ten_megabyte_line(self):
        data = (b"int x0 = 1; " * 900000)[: 10 * 1024 * 1024]
        path = self.make_file("line.c", data)
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24, timeout=30)
        ed.send_keys("End")
        ed.wait_for_cursor(79, 0, timeout=30)
        ed.send_text("Z")
        ed.wait_until(lambda s: s.text(0).endswith("Z"), timeout=30, what="Z at the line's end")
        self.save_and_quit(ed, path, data + b"Z")

    def test_path_in_a_missing_directory_gives_an_empty_document(self):
        # Only a path that does not exist opens empty; every other file that
        # cannot be read ends the program (test_reliability_load). Esc
        # without a save writes nothing anywhere.
        os.mkdir(self.path("dir"))
        self.make_file("dir/inside", b"keep")
        path = self.path("no/such/dir/file.c")
        before = sorted(os.walk(self.dir))
        ed = self.open_and_type(path)
        scr = ed.screen()
        self.assertEqual(scr.text(1), "")
        ed.send_keys("Escape")
        self.assertEqual(ed.wait_exited(), 0)
        self.assertEqual(sorted(os.walk(self.dir)), before)
        self.assertEqual(read_file(self.path("dir/inside")), b"keep")


if __name__ == "__main__":
    unittest.main()
