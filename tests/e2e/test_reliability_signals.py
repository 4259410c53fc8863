# SPDX-License-Identifier: MIT
"""Signals and a lost terminal: the terminal comes back, unsaved edits are kept.

The program runs under a small shell script that records the terminal's
settings (stty -g) before the start and after the end, and the program's pid,
so that a test can signal exactly that process.
"""

import os
import signal
import stat
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEFAULT_TIMEOUT, EditorTestCase, binary, read_file  # noqa: E402
from pty_run import PtyProgram, answer_start_up  # noqa: E402
from reliability import STATUS  # noqa: E402
TEXT = b"int main() {\n  return 0;\n}\n"

WRAPPER = """\
stty -g > before
sh -c 'echo $$ > pid; exec "$0" "$@"' "$VELLOMAR" "$DOC"
echo $? > status
stty -g > after
"""


def wait_for(predicate, timeout=DEFAULT_TIMEOUT, what="a condition"):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class SignalTest(EditorTestCase):
    def start_wrapped(self, doc):
        script = self.make_file("run.sh", WRAPPER)
        ed = self.start_editor(script, program="/bin/sh",
                               env={"VELLOMAR": binary(), "DOC": doc})
        ed.wait_for_text(STATUS, row=24)
        wait_for(lambda: os.path.exists(self.path("pid")) and read_file(self.path("pid")).strip(),
                 what="the program's pid")
        self.assertTrue(ed.alternate_on())
        return ed, int(read_file(self.path("pid")))

    def assert_terminal_restored(self, ed):
        # The shell creates the file before stty has written to it.
        wait_for(lambda: os.path.exists(self.path("after")) and read_file(self.path("after")),
                 what="the program's end")
        self.assertEqual(read_file(self.path("after")), read_file(self.path("before")),
                         "terminal settings differ after the end")
        self.assertFalse(ed.alternate_on(), "the alternate screen was not left")

    def edit(self, ed, text="// edited"):
        ed.send_text(text)
        ed.wait_for_text(text, row=0)

    def test_signals_restore_the_terminal_and_keep_edits(self):
        # (signal, edited?, what the directory must hold afterwards)
        cases = [
            (signal.SIGTERM, False, {}),
            (signal.SIGHUP, False, {}),
            (signal.SIGTERM, True, {"doc.c.save": b"// edited" + TEXT}),
            (signal.SIGHUP, True, {"doc.c.save": b"// edited" + TEXT}),
        ]
        for sig, edited, expected in cases:
            with self.subTest(signal=sig.name, edited=edited):
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))
                doc = self.make_file("doc.c", TEXT)
                ed, pid = self.start_wrapped(doc)
                if edited:
                    self.edit(ed)
                os.kill(pid, sig)
                self.assert_terminal_restored(ed)
                # Ended by the signal itself, as the shell sees it.
                self.assertEqual(int(read_file(self.path("status"))), 128 + sig)
                ed.close()
                self.assertEqual(read_file(doc), TEXT, "the file itself was written")
                saves = {n: read_file(self.path(n)) for n in os.listdir(self.dir) if ".save" in n}
                self.assertEqual(saves, expected)
                for n in saves:
                    self.assertEqual(stat.S_IMODE(os.stat(self.path(n)).st_mode), 0o600)

    def test_existing_rescue_files_are_never_overwritten(self):
        doc = self.make_file("doc.c", TEXT)
        self.make_file("doc.c.save", b"first")
        self.make_file("doc.c.save.1", b"second")
        ed, pid = self.start_wrapped(doc)
        self.edit(ed, "// third")
        os.kill(pid, signal.SIGHUP)
        self.assert_terminal_restored(ed)
        self.assertEqual(read_file(self.path("doc.c.save")), b"first")
        self.assertEqual(read_file(self.path("doc.c.save.1")), b"second")
        self.assertEqual(read_file(self.path("doc.c.save.2")), b"// third" + TEXT)

    def test_overwrite_typing_is_kept(self):
        # Overwriting marks no block as changed; the copy is still made.
        doc = self.make_file("doc.c", TEXT)
        ed, pid = self.start_wrapped(doc)
        ed.send_keys("IC")  # Insert: overwrite mode
        ed.send_text("void")
        ed.wait_for_text("voidmain() {", row=0)
        os.kill(pid, signal.SIGTERM)
        self.assert_terminal_restored(ed)
        self.assertEqual(read_file(self.path("doc.c.save")), b"voidmain() {\n  return 0;\n}\n")
        self.assertEqual(read_file(doc), TEXT)

    def test_saved_edits_need_no_copy_and_esc_writes_nothing(self):
        doc = self.make_file("doc.c", TEXT)
        ed, pid = self.start_wrapped(doc)
        self.edit(ed, "// one")
        ed.send_keys("F2")
        wait_for(lambda: read_file(doc) == b"// one" + TEXT, what="the save")
        os.kill(pid, signal.SIGHUP)
        self.assert_terminal_restored(ed)
        self.assertFalse(os.path.exists(self.path("doc.c.save")))
        ed.close()
        # Esc discards edits without writing anything.
        os.unlink(self.path("after"))
        os.unlink(self.path("pid"))
        ed, pid = self.start_wrapped(doc)
        self.edit(ed, "// two")
        ed.send_keys("Escape")
        self.assert_terminal_restored(ed)
        self.assertEqual(int(read_file(self.path("status"))), 0)
        self.assertEqual(read_file(doc), b"// one" + TEXT)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith("doc.c")), ["doc.c"])

    def test_hangup_in_the_search_dialog_keeps_edits(self):
        # The program waits in the search line's input, not for a key.
        doc = self.make_file("doc.c", TEXT)
        ed, pid = self.start_wrapped(doc)
        self.edit(ed, "// found")
        ed.send_keys("F7")
        ed.wait_for_text("Search for")
        ed.send_text("ret")
        os.kill(pid, signal.SIGHUP)
        self.assert_terminal_restored(ed)
        self.assertEqual(read_file(self.path("doc.c.save")), b"// found" + TEXT)
        self.assertEqual(read_file(doc), TEXT)

    def test_lost_terminal_keeps_edits(self):
        # The whole terminal goes away (tmux server killed): the program
        # gets a hangup from the kernel and reads end of file.
        doc = self.make_file("doc.c", TEXT)
        ed = self.start_editor(doc)
        ed.wait_for_text(STATUS, row=24)
        pid = int(ed.display("#{pane_pid}"))
        self.edit(ed, "// dropped")
        ed.close()
        wait_for(lambda: os.path.exists(self.path("doc.c.save")), what="the rescue copy")
        wait_for(lambda: not _alive(pid), what="the program's end")
        self.assertEqual(read_file(self.path("doc.c.save")), b"// dropped" + TEXT)
        self.assertEqual(read_file(doc), TEXT)


class EverySignalThatEndsTest(EditorTestCase):
    """In a pseudo-terminal of the test's own: each signal whose default
    action ends the process writes the rescue copy, gives the terminal back
    and then ends the program as that signal."""

    def test_signals_keep_edits_and_restore_the_terminal(self):
        sigs = [signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
                signal.SIGXCPU, signal.SIGINT, signal.SIGQUIT, signal.SIGRTMIN, signal.SIGRTMAX]
        if hasattr(signal, "SIGPWR"):
            sigs.append(signal.SIGPWR)
        for sig in sigs:
            with self.subTest(signal=int(sig)):
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))
                doc = self.make_file("doc.c", TEXT)
                p = PtyProgram([binary(), doc], cwd=self.dir)
                self.addCleanup(p.close)
                cooked = termios.tcgetattr(p.fd)
                at = answer_start_up(p)
                at = p.wait_for(STATUS.encode(), start=at)
                p.send(b"z")
                at = p.wait_for(b"z", start=at)
                os.kill(p.pid, sig)
                status = p.wait_end()
                self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig, status)
                self.assertEqual(read_file(self.path("doc.c.save")), b"z" + TEXT)
                self.assertEqual(read_file(doc), TEXT)
                # The modes go off and the alternate screen is left, last.
                tail = p.output[at:]
                for mode in (b"\x1b[?2004l", b"\x1b[?1036l", b"\x1b[?25h", b"\x1b>"):
                    self.assertIn(mode, tail)
                self.assertTrue(tail.endswith(b"\x1b[?1049l"), tail[-80:])
                self.assertEqual(termios.tcgetattr(p.fd), cooked, "terminal settings differ")
                p.close()


class SignalsAtAnyMomentTest(EditorTestCase):
    """The program waits for keys in a blocking read that a signal ends. A
    signal may come at any moment around that read: while it blocks, just
    before it starts, just after a key ended it. Each must be taken at once,
    never left until the next key."""

    def test_every_resize_is_drawn_without_a_key(self):
        import fcntl
        import random
        import struct
        doc = self.make_file("doc.c", TEXT)
        p = PtyProgram([binary(), doc], cwd=self.dir)
        self.addCleanup(p.close)
        at = answer_start_up(p)
        at = p.wait_for(STATUS.encode(), start=at)
        rng = random.Random(11)
        for i in range(150):
            if i % 3:  # a key just before the signal: Right, then Left back
                p.send(b"\x1b[C" if i % 3 == 1 else b"\x1b[D")
            time.sleep(rng.choice([0, 0, 0.0002, 0.001, 0.003]))
            rows = 20 + i % 2 * 5
            fcntl.ioctl(p.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
            os.kill(p.pid, signal.SIGWINCH)
            # A new size repaints the whole screen, its status row last
            # on the new bottom row.
            at = p.wait_for(b"\x1b[%dH" % rows, timeout=2.0, start=at)
            at = p.wait_for(STATUS.encode(), timeout=2.0, start=at)
        p.send(b"z")
        at = p.wait_for(b"z", start=at)
        time.sleep(0.001)
        os.kill(p.pid, signal.SIGTERM)
        status = p.wait_end(timeout=2.0)
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM, status)
        self.assertEqual(read_file(self.path("doc.c.save")), b"z" + TEXT)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for our purposes.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


if __name__ == "__main__":
    unittest.main()
