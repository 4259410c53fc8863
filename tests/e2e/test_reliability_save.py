# SPDX-License-Identifier: MIT
"""Saves that cannot succeed: the old file stays whole, and the editor goes on
with its document and its undo history.

Root ignores file permissions, so the permission cases run the editor as
nobody (setpriv); the full filesystem is a small tmpfs mounted for the test.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402
from reliability import NOBODY, STATUS, start_as_nobody  # noqa: E402

TEXT = b"int main() {\n  return 0;\n}\n"


def undo_until(ed, done):
    """Alt+Backspace first takes the cursor to where the newest change was
    made, then takes the change back: press it until done(screen)."""
    for _ in range(3):
        ed.send_keys("M-BSpace")
        scr = ed.wait_stable()
        if done(scr):
            return
    raise AssertionError("undo did not take the edit back; screen:\n" + scr.dump())


class SaveFaultTest(EditorTestCase):
    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)

    def start_as_nobody(self, path):
        return start_as_nobody(self, path)

    def confirm_changed(self, ed, name, changed):
        """A file replaced since the load: the first F2 only reports it."""
        if changed:
            ed.send_keys("F2")
            ed.wait_for_text(name + " changed on disk; F2 again overwrites it", row=24)

    def failed_save_keeps_everything(self, ed, path, old, dir_listing, changed=False):
        """Types a line, presses F2, and checks that nothing changed on disk,
        that the edit is still shown, and that undo still takes it back."""
        ed.send_text("// new")
        ed.wait_for_text("// newint main() {", row=0)
        self.confirm_changed(ed, os.path.basename(path), changed)
        ed.send_keys("F2")
        scr = ed.wait_stable()
        self.assertEqual(scr.text(0), "// newint main() {")
        if old is not None:  # None: a device, which has no content to compare
            self.assertEqual(read_file(path), old)
        self.assertEqual(sorted(os.listdir(os.path.dirname(path))), dir_listing)
        undo_until(ed, lambda s: s.text(0) == "int main() {")

    def save_works_and_quit(self, ed, path, old, changed=False):
        """Types Y at the start, saves, and checks that the file then holds
        Y + old; ends the editor with Esc."""
        ed.send_text("Y")
        ed.wait_for_text("Yint main() {", row=0)
        self.confirm_changed(ed, os.path.basename(path), changed)
        ed.send_keys("F2")
        ed.wait_until(lambda s: read_file(path) == b"Y" + old, what="the save")
        ed.send_keys("Escape")
        self.assertEqual(ed.wait_exited(), 0)

    def test_read_only_file(self):
        os.chown(self.dir, NOBODY, NOBODY)  # the directory is writable: only the file is not
        path = self.make_file("ro.c", TEXT)
        os.chown(path, NOBODY, NOBODY)
        os.chmod(path, 0o444)
        ed = self.start_as_nobody(path)
        self.failed_save_keeps_everything(ed, path, TEXT, ["ro.c"])
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o444)
        # Once the file may be written, the same document saves.
        os.chmod(path, 0o644)
        self.save_works_and_quit(ed, path, TEXT)

    def test_unwritable_directory(self):
        # The directory is root's: nobody can make no file there. A file of
        # nobody's own is still written (in place); a new one cannot be made.
        own = self.make_file("own.c", TEXT)
        os.chown(own, NOBODY, NOBODY)
        ed = self.start_as_nobody(own)
        self.save_works_and_quit(ed, own, TEXT)
        self.assertEqual(os.listdir(self.dir), ["own.c"])

        new = self.path("new.c")
        ed = self.start_as_nobody(new)
        ed.send_text("text")
        ed.wait_for_text("text", row=0)
        ed.send_keys("F2")
        ed.wait_stable()
        self.assertEqual(os.listdir(self.dir), ["own.c"])
        undo_until(ed, lambda s: s.text(0) == "")
        # Esc after the failed F2 tries the rescue copy, which nobody can
        # write here, in the working directory or in root's home: the
        # editor stays and warns; the Esc after that quits, status 1.
        ed.send_keys("Escape")
        ed.wait_for_text("No rescue copy could be written; Esc again quits and loses the changes",
                         row=24)
        ed.send_keys("Escape")
        self.assertEqual(ed.wait_exited(), 1)

    def test_device_that_is_always_full(self):
        # The document's name comes to point at /dev/full after loading: the
        # first F2 reports the change, the second follows the link and
        # writes into the device, which refuses every byte.
        path = self.make_file("doc.c", TEXT)
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24)
        os.unlink(path)
        os.symlink("/dev/full", path)
        self.failed_save_keeps_everything(ed, path, None, ["doc.c"], changed=True)
        self.assertEqual(os.readlink(path), "/dev/full")
        # Back to a plain file (changed again), the same document saves.
        os.unlink(path)
        with open(path, "wb") as f:
            f.write(TEXT)
        self.save_works_and_quit(ed, path, TEXT, changed=True)

    def test_full_filesystem(self):
        mnt = self.path("small")
        os.mkdir(mnt)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mnt],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest("cannot mount a small filesystem here")
        self.addCleanup(subprocess.run, ["umount", "-l", mnt])
        old = TEXT + b"// filler line of the document\n" * 2000  # about 64 KB
        path = os.path.join(mnt, "doc.c")
        with open(path, "wb") as f:
            f.write(old)
        # Leave too little room for a second copy of the document.
        fd = os.open(os.path.join(mnt, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError:
            pass
        os.close(fd)
        os.truncate(os.path.join(mnt, "filler"), os.path.getsize(os.path.join(mnt, "filler")) - 32768)
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24)
        self.failed_save_keeps_everything(ed, path, old, ["doc.c", "filler"])
        # With room again, the same document saves.
        os.unlink(os.path.join(mnt, "filler"))
        self.save_works_and_quit(ed, path, old)
        self.assertEqual(os.listdir(mnt), ["doc.c"])


if __name__ == "__main__":
    unittest.main()
