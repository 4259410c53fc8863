# SPDX-License-Identifier: MIT
"""The real binary's command line: --help, --version, "--", and the error
for any other option (nothing drawn, status 2)."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, binary, read_file  # noqa: E402

STATUS = "ZOrUvaz has started"


def run(*args):
    """The binary without a terminal: the options are read before one is needed."""
    r = subprocess.run([binary(), *args], capture_output=True, timeout=30,
                       stdin=subprocess.DEVNULL)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


class CommandLineTest(EditorTestCase):
    def test_help_and_version(self):
        status, out, err = run("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith("Usage: vellomar [+N] [FILE]\n"), out)
        for option in ("--help", "--version", "--"):
            self.assertRegex(out, r"\n  %s +\S" % re.escape(option))
        # Wherever it stands, and whatever follows.
        self.assertEqual(run("main.c", "--help", "-x"), (0, out, ""))
        status, version, err = run("--version")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(version, r"^vellomar \d+(\.\d+)+\n$")

    def test_unknown_options_are_an_error_with_the_usage(self):
        usage = run("--help")[1]
        for option in ("-x", "--bogus", "-h", "-", "--help=all", "--versio"):
            with self.subTest(option=option):
                status, out, err = run(option, "main.c")
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertEqual(err, "vellomar: unknown option '%s'\n%s" % (option, usage))
        self.assertEqual(os.listdir(self.dir), [])

    def test_an_error_in_a_terminal_draws_nothing(self):
        ed = self.start_editor("-x", "main.c", before="before the editor")
        self.assertEqual(ed.wait_exited(), 2)
        lines = [l for l in ed.text_lines(history=True) if l.strip()]
        self.assertEqual(lines[0], "before the editor")
        self.assertEqual(lines[1], "vellomar: unknown option '-x'")
        self.assertEqual(lines[2], "Usage: vellomar [+N] [FILE]")
        self.assertFalse(any(STATUS in l for l in lines), "\n".join(lines))
        self.assertFalse(ed.alternate_on())
        self.assertFalse(os.path.exists(self.path("main.c")))

    def test_double_dash_opens_a_file_named_like_an_option(self):
        self.make_file("-x.c", b"int dash;\n")
        self.make_file("--help", b"int help;\n")
        for name, text in (("-x.c", "int dash;"), ("--help", "int help;")):
            with self.subTest(name=name):
                ed = self.start_editor("--", name)
                ed.wait_for_text(text, row=0)
                ed.wait_for_text(STATUS, row=24)
                ed.send_text("/")
                ed.send_keys("F2", "Escape")
                self.assertEqual(ed.wait_exited(), 0)
                self.assertEqual(read_file(self.path(name)), b"/" + text.encode() + b"\n")
                ed.close()


if __name__ == "__main__":
    unittest.main()
