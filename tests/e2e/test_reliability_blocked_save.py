# SPDX-License-Identifier: MIT
"""Saves that cannot be done as asked end with a note, never with the editor.

A file size limit (prlimit --fsize) makes F2 fail with "File too large"
instead of ending the program; a FIFO whose reader never reads makes F2 give
up after a few seconds without progress; a stop signal during such a save
ends the editor at once, with the rescue copy written beside the file and
the terminal restored. The document lives in docs/, away from the wrapper's
own files, so that a temporary file left behind would show.
"""

import fcntl
import os
import shutil
import signal
import struct
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, binary, read_file  # noqa: E402
from reliability import STATUS, Wrapped  # noqa: E402

# Seconds a save waits without progress before it gives up (the editor's
# SAVE_STALL_SECONDS).
STALL_SECONDS = 5


def document(size):
    out, i = [], 0
    while sum(len(x) for x in out) < size:
        out.append(b"line %05d of the document\n" % i)
        i += 1
    return b"".join(out)


def bytes_waiting(fd):
    """Bytes a pipe holds unread (FIONREAD)."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class BlockedSaveTest(EditorTestCase):
    def setUp(self):
        super().setUp()
        os.mkdir(self.path("docs"))
        os.mkdir(self.path("home"))
        self.env = {"HOME": self.path("home")}

    def start(self, path, *wrap):
        run = Wrapped(self, *wrap, binary(), path, env=self.env)
        run.ed.wait_for_text(STATUS, row=24)
        return run

    def test_file_size_limit_fails_the_save(self):
        if not shutil.which("prlimit"):
            self.skipTest("needs prlimit")
        old = document(60000)
        doc = self.path("docs/doc.c")
        with open(doc, "wb") as f:
            f.write(old)
        run = self.start(doc, "prlimit", "--fsize=50000")
        ed = run.ed
        ed.send_text("Y")
        ed.wait_for_text("Yline 00000", row=0)
        ed.send_keys("F2")
        scr = ed.wait_for_text("Not saved: doc.c: File too large", row=24)
        self.assertEqual(scr.text(0), "Yline 00000 of the document")
        self.assertEqual(read_file(doc), old)
        self.assertEqual(os.listdir(self.path("docs")), ["doc.c"], "a temporary file stayed")
        # The editor goes on; a document that fits the limit goes to the
        # rescue copy at Esc, and the terminal comes back.
        ed.send_keys("C-a", "C-Delete")
        ed.send_text("kept")
        ed.wait_for_text("kept", row=0)
        ed.send_keys("Escape")
        status, err = run.wait_end()
        self.assertEqual(status, 0, err)
        self.assertEqual(read_file(self.path("docs/doc.c.save")), b"kept")
        self.assertEqual(read_file(doc), old)

    def fifo_without_reading(self, doc):
        """Replaces doc by a FIFO and opens it for a reader that never reads;
        F2 reports the replaced file, and the F2 after that writes into the
        FIFO. Answers the reader's descriptor."""
        os.unlink(doc)
        os.mkfifo(doc)
        reader = os.open(doc, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        return reader

    def test_save_into_a_fifo_that_is_never_read_gives_up(self):
        doc = self.path("docs/doc.c")
        text = document(200000)  # far more than a pipe holds
        with open(doc, "wb") as f:
            f.write(text)
        run = self.start(doc)
        ed = run.ed
        self.fifo_without_reading(doc)
        ed.send_keys("F2")
        ed.wait_for_text("doc.c changed on disk; F2 again overwrites it", row=24)
        ed.send_keys("F2")
        ed.wait_for_text("Not saved: doc.c: nothing taken for %d seconds" % STALL_SECONDS, row=24,
                         timeout=STALL_SECONDS + 30)
        ed.send_text("Z")
        ed.wait_for_text("Zline 00000", row=0)
        self.assertEqual(os.listdir(self.path("docs")), ["doc.c"])
        # Esc after the failed save: the rescue copy goes beside the FIFO.
        ed.send_keys("Escape")
        status, err = run.wait_end()
        self.assertEqual(status, 0, err)
        self.assertEqual(read_file(self.path("docs/doc.c.save")), b"Z" + text)

    def test_term_during_a_blocked_save_ends_the_editor_with_the_copy(self):
        doc = self.path("docs/doc.c")
        text = document(200000)
        with open(doc, "wb") as f:
            f.write(text)
        run = self.start(doc)
        ed = run.ed
        ed.send_text("Y")
        ed.wait_for_text("Yline 00000", row=0)
        reader = self.fifo_without_reading(doc)
        ed.send_keys("F2")
        ed.wait_for_text("doc.c changed on disk; F2 again overwrites it", row=24)
        ed.send_keys("F2")
        # The save has begun once the pipe holds bytes; it cannot end by
        # itself for some seconds.
        deadline = time.monotonic() + 30
        while bytes_waiting(reader) == 0:
            self.assertLess(time.monotonic(), deadline, "the save never began")
            time.sleep(0.01)
        sent = time.monotonic()
        os.kill(run.pid, signal.SIGTERM)
        status, err = run.wait_end()
        self.assertLess(time.monotonic() - sent, STALL_SECONDS, "the save held the editor")
        self.assertEqual(status, 128 + signal.SIGTERM, err)
        self.assertEqual(read_file(self.path("docs/doc.c.save")), b"Y" + text)


if __name__ == "__main__":
    unittest.main()
