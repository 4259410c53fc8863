# SPDX-License-Identifier: MIT
"""A save that fails is shown, and its edits are not lost.

F2 that cannot write the file puts a note on the status row until the next
key, and changes nothing on disk; Esc after it keeps the document in the
rescue copy (beside the file, else in the working directory, else in the
home directory) and says where once the terminal is back. The full disk is a
small tmpfs mounted by the test; a file with a second hard link is written
in place, which must never cut it.
"""

import os
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, binary, read_file  # noqa: E402
from reliability import STATUS, Wrapped  # noqa: E402

ATTR_NOTE = 0x4F
ATTR_STATUS = 0x1F


def numbered_lines(size, word):
    out, i = [], 0
    while sum(len(x) for x in out) < size:
        out.append(b"%s line %05d of the document\n" % (word, i))
        i += 1
    return b"".join(out)


class FailedSaveTest(EditorTestCase):
    def setUp(self):
        super().setUp()
        os.mkdir(self.path("home"))
        self.env = {"HOME": self.path("home")}

    def small_filesystem(self, name, fill=False):
        """A 64 KB tmpfs at self.dir/name, full when fill is set."""
        mnt = self.path(name)
        os.mkdir(mnt)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt], capture_output=True)
        if r.returncode != 0:
            self.skipTest("cannot mount a small filesystem here")
        self.addCleanup(subprocess.run, ["umount", "-l", mnt])
        if fill:
            fd = os.open(os.path.join(mnt, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
            try:
                while True:
                    os.write(fd, b"f" * 4096)
            except OSError:
                pass
            os.close(fd)
        return mnt

    def start(self, path, cwd=None):
        run = Wrapped(self, binary(), path, stderr_file=False, env=self.env, cwd=cwd)
        run.ed.wait_for_text(STATUS, row=24)
        return run

    def assert_note(self, ed, note):
        """The status row shows the note over its whole width in ATTR_NOTE."""
        scr = ed.wait_for_text(note, row=24)
        self.assertEqual(scr.text(24), note)
        self.assertEqual(set(scr.attrs(24)), {ATTR_NOTE}, scr.dump())

    def assert_status_back(self, ed):
        scr = ed.wait_until(lambda s: s.text(24) == STATUS, what="the usual status row")
        self.assertEqual(set(scr.attrs(24)), {ATTR_STATUS}, scr.dump())

    def quit_and_find_copy(self, run, where, shown, data):
        """Esc; the copy at where holds data with mode 0600, and the line on
        the restored screen names it as shown."""
        run.ed.send_keys("Escape")
        status, _ = run.wait_end()
        self.assertEqual(status, 0)
        self.assertEqual(read_file(where), data)
        self.assertEqual(stat.S_IMODE(os.stat(where).st_mode), 0o600)
        lines = run.ed.text_lines(history=True)
        self.assertIn("vellomar: unsaved changes written to " + shown, lines)

    def test_full_disk_in_place_keeps_the_file_and_the_edits(self):
        small = self.small_filesystem("small")
        old = numbered_lines(54 * 1024, b"old")
        doc, twin = os.path.join(small, "doc.c"), os.path.join(small, "twin.c")
        with open(doc, "wb") as f:
            f.write(old)
        os.link(doc, twin)  # a second name: the save goes in place
        run = self.start(doc)
        ed = run.ed
        # Copy the whole text and paste it at the start: about 108 KB.
        ed.send_keys("C-a", "C-IC", "C-u", "S-IC")
        ed.wait_stable()
        ed.send_keys("F2")
        ed.wait_stable()
        self.assertEqual(read_file(doc), old, "the file was cut")
        self.assertEqual(os.stat(doc).st_ino, os.stat(twin).st_ino)
        self.assertEqual(sorted(os.listdir(small)), ["doc.c", "twin.c"])
        self.assert_note(ed, "Not saved: doc.c: No space left on device")
        # The next key brings the usual status row back.
        ed.send_keys("Down")
        self.assert_status_back(ed)
        # The disk cannot take the copy either: it goes to the working directory.
        self.quit_and_find_copy(run, self.path("doc.c.save"), "./doc.c.save", old + old)
        self.assertEqual(read_file(doc), old)
        self.assertEqual(sorted(os.listdir(small)), ["doc.c", "twin.c"])

    def test_missing_directory(self):
        full = self.small_filesystem("full", fill=True)
        # (working directory, where the copy goes, how the line names it)
        cases = [
            ("the working directory", self.dir, self.path("doc.c.save"), "./doc.c.save"),
            ("the home directory", full, self.path("home/doc.c.save"), self.path("home/doc.c.save")),
        ]
        for name, cwd, where, shown in cases:
            with self.subTest(name):
                run = self.start(self.path("no/such/doc.c"), cwd=cwd)
                run.ed.send_text("hello")
                run.ed.wait_for_text("hello", row=0)
                run.ed.send_keys("F2")
                self.assert_note(run.ed, "Not saved: doc.c: No such file or directory")
                run.ed.send_keys("End")
                self.assert_status_back(run.ed)
                self.quit_and_find_copy(run, where, shown, b"hello")
                os.unlink(where)
                run.ed.close()

    def test_esc_without_a_failed_save_writes_nothing(self):
        path = self.path("sub/doc.c")
        # (name, keys and actions in order)
        cases = [
            ("edits and Esc", ["text"]),
            ("a failed F2, then a good one, then more edits",
             ["text", "F2", "mkdir", "more", "F2", "again"]),
        ]
        for name, steps in cases:
            with self.subTest(name):
                run = self.start(path)
                for step in steps:
                    if step == "mkdir":
                        os.mkdir(self.path("sub"))
                    elif step == "F2":
                        before = run.ed.wait_stable()
                        run.ed.send_keys("F2")
                        after = run.ed.wait_stable()
                        if os.path.isdir(self.path("sub")):
                            # A good save changes nothing on screen.
                            self.assertEqual(after.rows, before.rows)
                            self.assertEqual(read_file(path), after.text(0).encode())
                    else:
                        run.ed.send_text(step)
                        run.ed.wait_for_text(step, row=0)
                        run.ed.wait_until(lambda s: s.text(24) == STATUS, what="the usual status row")
                run.ed.send_keys("Escape")
                status, _ = run.wait_end()
                self.assertEqual(status, 0)
                lines = run.ed.text_lines(history=True)
                self.assertFalse(any("vellomar:" in line for line in lines), lines)
                found = [os.path.join(d, f) for d, _, files in os.walk(self.dir) for f in files
                         if ".save" in f]
                self.assertEqual(found, [])
                run.ed.close()
                subprocess.run(["rm", "-rf", self.path("sub")])


if __name__ == "__main__":
    unittest.main()
