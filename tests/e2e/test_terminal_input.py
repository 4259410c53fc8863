# SPDX-License-Identifier: MIT
"""The terminal's paste and the terminal modes, through the real binary in tmux.

tmux's `paste-buffer -p` wraps the text in the bracketed-paste markers only
when the program has switched the mode on; `pipe-pane -O` records every byte
the program writes, so the modes can be seen going on and off.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, binary, read_file  # noqa: E402
from pty_run import PtyProgram  # noqa: E402

STATUS = "ZOrUvaz has started"

# Indented code as it comes from a header: tabs inside and at the start of
# lines, space indentation that grows and shrinks, blank lines, a line of
# spaces, a trailing space, non-ASCII with and without a code page 437 byte.
CODE = (
    "/* stdio-like */\n"
    "#ifndef _X_H\n"
    "#define _X_H\t1\n"
    "\n"
    "#define SEEK_SET\t0\t/* Seek from beginning of file.  */\n"
    "#define SEEK_CUR\t1\n"
    "\n"
    "typedef struct {\n"
    "    int fd;\n"
    "        long pos;   \n"
    "\tchar *buf;\n"
    "    \t  unsigned flags;\n"
    "} FILE_;\n"
    "    \n"
    "static int f(int x) {\n"
    "  if (x)\n"
    "    return 1;\n"
    "  return 0; // caf\u00e9 \u20ac\n"
    "}\n"
    "#endif\n"
)
SAVED = CODE.encode("utf-8").replace("\u00e9".encode("utf-8"), b"\x82")
END = b"// end\n"


class TerminalInputTest(EditorTestCase):
    def start_recorded(self, doc):
        """The editor under a shell that waits for pipe-pane to run, so that
        it records the output from the first byte."""
        out = self.path("out")
        ed = self.start_editor("-c", 'until [ -e "$2" ]; do sleep 0.02; done; exec "$0" "$1"',
                               binary(), doc, out, program="/bin/sh")
        ed._tmux("pipe-pane", "-O", "-t", ed.target, "cat >> '%s'" % out)
        deadline = time.monotonic() + 30
        while not os.path.exists(out):
            if time.monotonic() > deadline:
                raise AssertionError("pipe-pane never opened " + out)
            time.sleep(0.02)
        ed.wait_for_text(STATUS, row=24)
        return ed, out

    def paste(self, ed, text, raw_lf=False):
        src = self.make_file("buffer.txt", text.encode("utf-8"))
        ed._tmux("load-buffer", "-b", "code", src)
        args = ["paste-buffer", "-p", "-b", "code", "-t", ed.target]
        if raw_lf:
            args.insert(1, "-r")
        ed._tmux(*args)

    def save_and_wait(self, ed, doc, expected):
        ed.send_keys("F2")
        ed.wait_until(lambda s: read_file(doc) == expected, what="the saved file %r" % expected[-40:])

    def test_pasted_code_is_saved_exactly_and_one_undo_takes_it_back(self):
        doc = self.make_file("doc.c", END)
        ed, out = self.start_recorded(doc)
        # tmux sends each LF as CR: the editor makes it LF again.
        self.paste(ed, CODE)
        self.save_and_wait(ed, doc, SAVED + END)
        # The same text again, its LFs as they are; then Alt+Backspace twice
        # (the first goes to the paste's start, the second takes the whole
        # paste back) and a typed Z where the paste began.
        self.paste(ed, CODE, raw_lf=True)
        ed.wait_until(lambda s: s.cursor[1] == 23, what="the second paste")
        ed.send_keys("M-BSpace", "M-BSpace")
        ed.send_text("Z")
        self.save_and_wait(ed, doc, SAVED + b"Z" + END)
        ed.send_keys("Escape")
        ed.wait_exited()

        written = read_file(out)
        first_frame = written.find(STATUS.encode())
        for mode in (b"\x1b[?2004", b"\x1b[?1036"):
            on, off = written.find(mode + b"h"), written.rfind(mode + b"l")
            self.assertNotEqual(on, -1, mode)
            self.assertLess(on, first_frame, mode)  # on before anything is drawn
            self.assertGreater(off, written.rfind(mode + b"h"), mode)  # off at the end
        # Pasted bytes are drawn as glyphs, never sent raw: tabs are shown
        # as the tab's glyph.
        self.assertNotIn(b"SEEK_SET\t", written)
        self.assertIn("SEEK_SET\u25cb0".encode("utf-8"), written)

    def test_alt_backspace_undoes_and_types_nothing(self):
        # tmux sends Alt+Backspace as ESC 7F, which is what xterm sends once
        # meta-sends-escape is on (without it: C3 BF, a typed 0x98).
        doc = self.make_file("doc.c", b"abc\n")
        ed, out = self.start_recorded(doc)
        ed.send_text("xy")
        ed.wait_for_text("xyabc", row=0)
        ed.send_keys("M-BSpace")
        ed.wait_for_cursor(0, 0)
        ed.send_keys("M-BSpace")
        ed.wait_for_text("abc", row=0)
        ed.send_text("q")
        self.save_and_wait(ed, doc, b"qabc\n")
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_paste_into_the_search_field_is_typed_up_to_the_line_break(self):
        doc = self.make_file("doc.c", b"one\ntwo\nthree\tfour\n")
        ed, out = self.start_recorded(doc)
        ed.send_keys("F7")
        ed.wait_for_text("Search for")
        self.paste(ed, "thr\tee\nrest")
        ed.wait_for_text("three", row=8)  # the tab is no character: "three"
        ed.send_keys("Enter")
        ed.wait_for_text("three", row=0)  # found: its line at the top
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertEqual(read_file(doc), b"one\ntwo\nthree\tfour\n")


class LateStartUpAnswersTest(EditorTestCase):
    """A pseudo-terminal of the test's own, which answers the start-up
    queries only after the editor has stopped waiting for them, the first
    ESC cut off from the rest as a slow link does."""

    def test_late_answers_are_not_keys(self):
        doc = self.make_file("doc.c", b"int x;\n")
        p = PtyProgram([binary(), doc], cwd=self.dir)
        self.addCleanup(p.close)
        at = p.wait_for(b"\x1b[c")
        time.sleep(1.5)  # past the editor's wait for the answer
        p.send(b"\x1b")
        time.sleep(0.3)
        p.send(b"[?0u\x1b[?62;c\x1b[?31u\x1b[?62;c")
        # Still running, and what it takes as keys is only what is typed.
        p.send(b"z")
        p.wait_for(b"z", start=at)
        self.assertTrue(p.running(), "the editor ended")
        p.send(b"\x1bOQ")  # F2
        deadline = time.monotonic() + 30
        while read_file(doc) != b"zint x;\n":
            self.assertLess(time.monotonic(), deadline, "not saved as typed: %r" % read_file(doc))
            time.sleep(0.02)
        p.send(b"\x1b")
        status = p.wait_end()
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status)


if __name__ == "__main__":
    unittest.main()
