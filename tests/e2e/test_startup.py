# SPDX-License-Identifier: MIT
"""The real binary at 80x25: the start-up screen, Esc, and a few cursor keys."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ATTR_TEXT, ATTR_BLOCK, ATTR_STATUS = 0x8F, 0x7F, 0x1F
STATUS = "ZOrUvaz has started"
SOURCE = b"int main() {\n\treturn 0;\n}\n"


class StartupTest(harness.EditorTestCase):
    def check_window(self, scr, lines):
        """The window shows the lines, every text cell in ATTR_TEXT, and the
        status row below it."""
        for r in range(24):
            want = lines[r] if r < len(lines) else ""
            self.assertEqual(scr.text(r), want, "row %d\n%s" % (r, scr.dump()))
            self.assertEqual(scr.attrs(r), [ATTR_TEXT] * 80, "row %d\n%s" % (r, scr.dump()))
        self.assertEqual(scr.text(24), STATUS)
        self.assertEqual(scr.attrs(24), [ATTR_STATUS] * 80)

    def test_start_up_screen_with_a_file(self):
        path = self.make_file("main.c", SOURCE)
        ed = self.start_editor(path)
        scr = ed.wait_for_text(STATUS, row=24)
        scr = ed.wait_for_text("return", row=1)
        # The TAB is one cell showing its glyph.
        self.check_window(scr, ["int main() {", "\u25cbreturn 0;", "}"])
        self.assertEqual(scr.cursor, (0, 0))
        self.assertTrue(ed.alternate_on())

    def test_start_up_screen_with_a_missing_file(self):
        ed = self.start_editor(self.path("missing.c"))
        scr = ed.wait_for_text(STATUS, row=24)
        scr = ed.wait_until(lambda s: s.attr(0, 0) == ATTR_TEXT, what="the window drawn")
        self.check_window(scr, [])
        self.assertEqual(scr.cursor, (0, 0))
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertFalse(os.path.exists(self.path("missing.c")))

    def test_esc_restores_the_shell_screen_and_leaves_the_file_alone(self):
        path = self.make_file("main.c", SOURCE)
        before = os.stat(path)
        ed = self.start_editor(path, before="shell output before the editor")
        ed.wait_for_text("return", row=1)
        ed.send_text("typed")
        ed.send_keys("Enter")
        ed.wait_for_text("typed", row=0)
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertFalse(ed.alternate_on())
        lines = ed.text_lines(history=True)
        self.assertIn("shell output before the editor", lines)
        self.assertFalse(any(STATUS in l for l in lines), "\n".join(lines))
        self.assertEqual(harness.read_file(path), SOURCE)
        self.assertEqual(os.stat(path).st_mtime_ns, before.st_mtime_ns)
        self.assertEqual(sorted(os.listdir(self.dir)), ["main.c"])

    def test_a_larger_terminal_uses_every_column_and_row(self):
        path = self.make_file("main.c", SOURCE)
        ed = self.start_editor(path, width=100, height=50)
        scr = ed.wait_for_text(STATUS, row=49)
        scr = ed.wait_for_text("return", row=1)
        self.assertEqual(scr.attrs(49, 0, 100), [ATTR_STATUS] * 100)
        self.assertEqual(scr.attrs(48, 0, 100), [ATTR_TEXT] * 100)
        self.assertEqual(scr.attrs(0, 80, 100), [ATTR_TEXT] * 20)
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_esc_as_the_first_key(self):
        path = self.make_file("main.c", SOURCE)
        ed = self.start_editor(path)
        ed.wait_for_text("return", row=1)
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertFalse(ed.alternate_on())
        self.assertEqual(harness.read_file(path), SOURCE)

    def test_esc_after_a_prefix_key_is_swallowed(self):
        path = self.make_file("main.c", SOURCE)
        ed = self.start_editor(path)
        ed.wait_for_text("return", row=1)
        for prefix in ("C-k", "C-b"):
            ed.send_keys(prefix, "Escape")
            # A byte within 25 ms of an ESC would make it Alt+that key.
            ed.wait_stable(quiet=0.1)
            ed.send_text("z")
            ed.wait_for_text("zint main", row=0)
            self.assertFalse(ed.exited())
            ed.send_keys("BSpace")
            ed.wait_for_text("int main", row=0)
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertEqual(harness.read_file(path), SOURCE)

    def test_alt_esc_ends_the_program_too(self):
        path = self.make_file("main.c", SOURCE)
        ed = self.start_editor(path)
        ed.wait_for_text("return", row=1)
        ed.send_keys("M-Escape")
        # tmux 3.3a does not always learn the status of a pane's process.
        self.assertEqual(ed.wait_exited(), 0)
        self.assertFalse(ed.alternate_on())

    def test_without_an_argument_the_file_one_directory_up_opens(self):
        self.make_file("vellomar.cpp", b"// one directory up\n")
        sub = self.path("sub")
        os.mkdir(sub)
        ed = self.start_editor(cwd=sub)
        ed.wait_for_text("// one directory up", row=0)
        ed.send_keys("Escape")
        ed.wait_exited()

    def test_cursor_keys_move_the_cursor(self):
        lines = ["line %02d %s" % (i, "x" * i) for i in range(40)]
        path = self.make_file("lines.txt", "\n".join(lines) + "\n")
        ed = self.start_editor(path)
        ed.wait_for_text("line 00", row=0)
        steps = [
            (["Down", "Down"], (0, 2)),
            (["End"], (10, 2)),
            (["Right", "Right"], (12, 2)),  # beyond the line's end
            (["Up"], (12, 1)),
            (["Home"], (0, 1)),
            (["C-End"], (0, 23)),
            (["Down"], (0, 23)),  # the window scrolls
            (["C-Home"], (0, 0)),
        ]
        for keys, cursor in steps:
            ed.send_keys(*keys)
            ed.wait_for_cursor(*cursor)
        scr = ed.screen()
        self.assertEqual(scr.text(0), lines[1])
        self.assertEqual(scr.text(23), lines[24])
        ed.send_keys("C-PgUp")
        scr = ed.wait_for_text("line 00", row=0)
        self.assertEqual(scr.cursor, (0, 0))

    def test_shift_right_marks_the_block(self):
        path = self.make_file("main.c", SOURCE)
        ed = self.start_editor(path)
        ed.wait_for_text("int main", row=0)
        ed.send_keys("Right", "S-Right", "S-Right", "S-Right")
        scr = ed.wait_until(lambda s: s.attr(3, 0) == ATTR_BLOCK, what="the block marked")
        self.assertEqual(scr.attrs(0, 0, 6),
                         [ATTR_TEXT, ATTR_BLOCK, ATTR_BLOCK, ATTR_BLOCK, ATTR_TEXT, ATTR_TEXT])
        self.assertEqual(scr.text(0), "int main() {")  # the characters stay
        self.assertEqual(scr.cursor, (4, 0))
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertEqual(harness.read_file(path), SOURCE)


if __name__ == "__main__":
    unittest.main()
