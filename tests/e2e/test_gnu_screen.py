# SPDX-License-Identifier: MIT
"""The real binary under GNU screen, inside the harness's tmux: with screen's
default (no back-colour erase, TERM=screen) every blank the window paints
shows its background. (With `defbce on` screen erases in colour, but passes
the erases on to tmux, whose capture reports erased cells in the default
colours: that form cannot be checked from here.)

Every screen session is named uniquely and told to quit when the test ends:
killing the tmux server only detaches it."""

import os
import shutil
import subprocess
import sys
import unittest
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, binary  # noqa: E402

STATUS = "ZOrUvaz has started"
LINES = ["int main(void)", "{", "  return 0;", "}"] + ["int x%02d;" % i for i in range(40)]


def bgs(scr, row, start=0, end=80):
    return [scr.cell(c, row).bg for c in range(start, end)]


class GnuScreenTest(EditorTestCase):
    def setUp(self):
        super().setUp()
        if not shutil.which("screen"):
            self.skipTest("GNU screen is not installed")

    def start_in_screen(self, path, screenrc):
        name = "vellomar-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:10])
        rc = self.make_file("screenrc", screenrc)
        # TMUX unset: the editor is under screen, which is under tmux. -U:
        # screen reads UTF-8 (else the glyphs' bytes 0x80-0x9F are C1 controls to it).
        ed = self.start_editor("-u", "TMUX", "screen", "-U", "-c", rc, "-S", name, binary(), path,
                               program="/usr/bin/env")
        # Runs before the tmux server goes, which would leave screen detached.
        self.addCleanup(subprocess.run, ["screen", "-S", name, "-X", "quit"],
                        capture_output=True, timeout=30)
        ed.wait_for_text(STATUS, row=24)
        return ed

    def assert_painted(self, ed, what):
        """Every cell of the text rows has the background the text has, and
        every cell of the status row the status row's."""
        def painted(s):
            text, status = s.cell(0, 0).bg, s.cell(0, 24).bg
            return (text is not None and status is not None and text != status
                    and all(bgs(s, r) == [text] * 80 for r in range(24))
                    and bgs(s, 24) == [status] * 80)
        ed.wait_until(painted, what=what + ": every blank in its colours")

    def test_every_blank_in_its_colours(self):
        path = self.make_file("doc.c", "\n".join(LINES) + "\n")
        ed = self.start_in_screen(path, "startup_message off\n")
        ed.wait_for_text("int main(void)", row=0)
        # The last line, empty, on the first row: every text row is empty.
        ed.send_keys("C-PgDn")
        ed.wait_until(lambda s: s.lines()[:24] == [""] * 24, what="the text's end")
        self.assert_painted(ed, "after the text's end")
        # The rows a scroll brings in, and rows moved up.
        ed.send_keys("C-PgUp")
        ed.wait_for_text("int main(void)", row=0)
        self.assert_painted(ed, "back at the start")
        ed.send_keys("C-Down", "C-Down")
        ed.wait_for_text("  return 0;", row=0)
        self.assert_painted(ed, "scrolled")
        # The search box: its field, and the blank row above its frame.
        ed.send_keys("F7")
        ed.wait_until(lambda s: "Search for" in s.text(7)
                      and bgs(s, 8, 7, 73) == [s.cell(7, 8).bg] * 66
                      and s.cell(7, 8).bg not in (None, s.cell(0, 0).bg)
                      and bgs(s, 5, 2, 78) == [s.cell(5, 6).bg] * 76
                      and s.cell(5, 6).bg is not None,
                      what="the search field and the box painted")
        ed.send_keys("Enter")  # on an empty field: the box closes
        ed.wait_until(lambda s: "Search for" not in s.text(7), what="the box closed")
        self.assert_painted(ed, "after the box")
        ed.send_keys("Escape")
        ed.wait_exited()


if __name__ == "__main__":
    unittest.main()
