# SPDX-License-Identifier: MIT
"""The settings on the real binary: a bad line of the settings file is a note
on the status row and the editor runs; a bad setting on the command line
ends it before anything is drawn."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, binary, read_file, write_file  # noqa: E402

STATUS = "ZOrUvaz has started"
ATTR_NOTE = 0x4F
ATTR_STATUS = 0x1F


class SettingsTest(EditorTestCase):
    def config(self, directory, text):
        os.makedirs(directory, exist_ok=True)
        write_file(os.path.join(directory, "vellomar.conf"), text)

    def test_a_bad_line_is_a_note_and_the_editor_runs(self):
        home = self.path("home")
        self.config(os.path.join(home, ".config", "vellomar"),
                    b"# mine\r\nmodern = on\r\ntabwidth = 4\r\nencoding = latin1\r\n")
        self.make_file("doc.c", b"int a;\n")
        # XDG_CONFIG_HOME empty: the file under HOME, shown with ~.
        ed = self.start_editor("doc.c", env={"HOME": home, "XDG_CONFIG_HOME": ""})
        note = '~/.config/vellomar/vellomar.conf:3: unknown setting "tabwidth" (+1 more)'
        scr = ed.wait_for_text(note, row=24)
        self.assertEqual(scr.text(24), note)
        self.assertEqual(set(scr.attrs(24)), {ATTR_NOTE}, scr.dump())
        self.assertEqual(scr.text(0), "int a;")
        # The first key ends the note; editing and saving work as ever (the
        # modern status row in place of the PC's, naming UTF-8 where the
        # locale is).
        ed.send_text("x")
        scr = ed.wait_until(lambda s: s.text(24).startswith("doc.c * ")
                            and s.text(24).endswith(("Col 2  Ins", "Col 2  Ins  UTF-8")),
                            what="the full status row")
        self.assertEqual(set(scr.attrs(24)), {ATTR_STATUS}, scr.dump())
        ed.send_keys("F2", "Escape")
        # tmux may not learn the status in time: None is an unknown one.
        self.assertIn(ed.wait_exited(), (0, None))
        self.assertEqual(read_file(self.path("doc.c")), b"xint a;\n")

    def test_xdg_config_home_names_the_file(self):
        xdg = self.path("xdg")
        self.config(os.path.join(xdg, "vellomar"), b"tab-width = 4\nline-ends = crlf\n")
        ed = self.start_editor("doc.c", env={"HOME": self.path("nohome"),
                                             "XDG_CONFIG_HOME": xdg})
        note = (xdg + '/vellomar/vellomar.conf:2: bad value "crlf" for line-ends'
                ' (lf or keep)')[:79]
        ed.wait_for_text(note, row=24)
        ed.send_keys("Escape")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_a_good_file_shows_no_note(self):
        xdg = self.path("xdg")
        self.config(os.path.join(xdg, "vellomar"), b"modern = on\ntab-width = 4  # four\n")
        ed = self.start_editor("doc.c", env={"XDG_CONFIG_HOME": xdg})
        scr = ed.wait_until(lambda s: s.text(24).startswith("doc.c ")
                            and s.text(24).endswith(("Ln 1, Col 1  Ins", "Ln 1, Col 1  Ins  UTF-8")),
                            what="the full status row of modern = on")
        self.assertEqual(set(scr.attrs(24)), {ATTR_STATUS}, scr.dump())
        ed.send_keys("Escape")
        self.assertIn(ed.wait_exited(), (0, None))

    def test_a_bad_option_value_exits_2_drawing_nothing(self):
        xdg = self.path("xdg")
        self.config(os.path.join(xdg, "vellomar"), b"bad line\n")
        for option, message in (
                ("--tab-width=17", "vellomar: bad value '17' for '--tab-width' (0 to 16)"),
                ("--encoding", "vellomar: missing value for '--encoding' (pc, utf-8 or auto)")):
            with self.subTest(option=option):
                # The status and the whole message without a terminal, where
                # the options are read before one is needed ...
                env = dict(os.environ, XDG_CONFIG_HOME=xdg)
                r = subprocess.run([binary(), "--modern", option, "doc.c"], env=env,
                                   capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
                usage = subprocess.run([binary(), "--help"], capture_output=True,
                                       timeout=30).stdout.decode()
                self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                                 (2, "", message + "\n" + usage))
                # ... and in one, where nothing is drawn.
                ed = self.start_editor("--modern", option, "doc.c", before="before the editor",
                                       env={"XDG_CONFIG_HOME": xdg})
                self.assertIn(ed.wait_exited(), (2, None))
                lines = [l for l in ed.text_lines(history=True) if l.strip()]
                self.assertEqual(lines[:3], ["before the editor", message,
                                             "Usage: vellomar [+N] [FILE]"])
                self.assertFalse(any(STATUS in l or "name = value" in l for l in lines),
                                 "\n".join(lines))
                self.assertFalse(ed.alternate_on())
                self.assertFalse(os.path.exists(self.path("doc.c")))
                ed.close()


if __name__ == "__main__":
    unittest.main()
