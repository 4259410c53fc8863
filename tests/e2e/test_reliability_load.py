# SPDX-License-Identifier: MIT
"""Files that cannot be loaded whole end the program before anything is
drawn, and a load that cannot end by itself gives way to a stop signal.

Each run goes under a small shell script (reliability.Wrapped) that records
the terminal's settings before and after, the exit status and standard error.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, asleep, binary, read_file  # noqa: E402
from pty_run import PtyProgram  # noqa: E402
from reliability import NOBODY, Wrapped, bytes_read  # noqa: E402

TEXT = b"int main() {\n  return 0;\n}\n"


def setpriv_nobody():
    """The command prefix that runs a program as nobody, or None."""
    setpriv = shutil.which("setpriv")
    if not setpriv or os.geteuid() != 0:
        return None
    drop = [setpriv, "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    if subprocess.run(drop + ["test", "-x", binary()]).returncode != 0:
        return None
    return drop


class LoadFailureTest(EditorTestCase):
    def mount(self, *args):
        """Mounts for this test; skips the test where that is not allowed."""
        mnt = self.path("mnt")
        os.mkdir(mnt)
        r = subprocess.run(["mount", *args, mnt], capture_output=True)
        if r.returncode != 0:
            os.rmdir(mnt)
            self.skipTest("cannot mount here: %s" % r.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", mnt])
        return mnt

    def assert_refused(self, path, reason, command=None):
        """Runs the editor on path and checks that it ended at once with
        'vellomar: PATH: reason', a non-zero status, nothing drawn and the
        terminal as it was."""
        run = Wrapped(self, *(command or [binary()]), path)
        status, err = run.wait_end()
        self.assertEqual(err, "vellomar: %s: %s\n" % (path, reason))
        self.assertNotEqual(status, 0)
        lines = run.ed.text_lines(history=True)
        self.assertFalse(any("ZOrUvaz" in line for line in lines), "something was drawn")

    def test_files_that_cannot_be_read_whole(self):
        os.mkdir(self.path("dir"))
        self.make_file("plain.c", TEXT)
        # (name, path, reason)
        cases = [
            ("a directory", self.path("dir"), "Is a directory"),
            ("below a file", self.path("plain.c/x"), "Not a directory"),
        ]
        for name, path, reason in cases:
            with self.subTest(name):
                self.assert_refused(path, reason)
        self.assertEqual(read_file(self.path("plain.c")), TEXT)

    def test_file_this_user_may_not_read(self):
        drop = setpriv_nobody()
        if not drop:
            self.skipTest("needs root and setpriv to drop privileges")
        os.chmod(self.dir, 0o755)
        path = self.make_file("secret.c", b"secret text\n")
        os.chmod(path, 0o000)
        self.assert_refused(path, "Permission denied", command=drop + [binary()])
        os.chmod(path, 0o600)
        self.assertEqual(read_file(path), b"secret text\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["after", "before", "err", "pid", "run.sh",
                                                        "secret.c", "status"])

    def test_read_error_part_way(self):
        # A small ext2 image whose file's indirect block is garbage: the
        # first twelve 1 KB blocks read, then the filesystem answers EIO.
        for tool in ("mkfs.ext2", "debugfs"):
            if not shutil.which(tool):
                self.skipTest(tool + " is not installed")
        img, data = self.path("fs.img"), self.path("data")
        with open(img, "wb") as f:
            f.truncate(1024 * 1024)
        with open(data, "wb") as f:
            f.write(b"".join(b"line %05d of the file\n" % i for i in range(2000)))
        subprocess.run(["mkfs.ext2", "-q", "-b", "1024", "-F", img], check=True, capture_output=True)
        subprocess.run(["debugfs", "-w", "-R", "write %s doc.c" % data, img], check=True, capture_output=True)
        stat = subprocess.run(["debugfs", "-R", "stat doc.c", img], check=True, capture_output=True,
                              text=True).stdout
        ind = int(stat.split("(IND):")[1].split(",")[0].split()[0])
        with open(img, "r+b") as f:
            f.seek(ind * 1024)
            f.write(b"\xff" * 1024)
        mnt = self.mount("-o", "loop,ro,errors=continue", "-t", "ext2", img)
        path = os.path.join(mnt, "doc.c")
        with open(path, "rb") as f:  # the fault is there, part way
            self.assertEqual(len(f.read(12288)), 12288)
            self.assertRaises(OSError, f.read)
        self.assert_refused(path, "Input/output error")

    def test_file_beyond_the_position_limit(self):
        path = self.make_file("huge.c", b"")
        os.truncate(path, 3 << 30)  # sparse: no space taken
        self.assert_refused(path, "file too large")


class StopDuringLoadTest(EditorTestCase):
    def stop_during_load(self, command, loading, sig, source):
        """Starts command, waits until loading(open files) says the program
        holds its source open, sends sig; checks that the program ends with
        the terminal as it was and says the load of source (a pattern) was
        interrupted."""
        run = Wrapped(self, *command)
        deadline = time.monotonic() + 30
        # Inside the load: the source open, and the program either blocked
        # (every thread asleep, waiting for the source) or reading it.
        while not (loading(run.open_files()) and (asleep(run.pid) or bytes_read(run.pid) > 1 << 20)):
            if time.monotonic() > deadline:
                raise AssertionError("the program never waited for " + source)
            time.sleep(0.02)
        sent = time.monotonic()
        os.kill(run.pid, sig)
        status, err = run.wait_end(timeout=20)
        print("%s, %s: ended %.3f s after the signal" % (source, sig.name, time.monotonic() - sent))
        # Ended by the signal itself after the one line (the shell that ran
        # it may name the signal after it).
        self.assertEqual(status, 128 + sig)
        self.assertRegex(err, "^vellomar: %s: interrupted\n" % source)
        self.assertEqual(err.count("vellomar:"), 1, err)

    def test_fifo_whose_writer_stays_open(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        # This process is the writer that never writes nor closes.
        writer = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, writer)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(sig.name):
                self.stop_during_load([binary(), fifo], lambda files: fifo in files, sig,
                                      re.escape(fifo))

    def test_endless_device(self):
        for sig in (signal.SIGTERM, signal.SIGQUIT):
            with self.subTest(sig.name):
                self.stop_during_load([binary(), "/dev/zero"], lambda files: "/dev/zero" in files, sig,
                                      "/dev/zero")

    def test_slow_process_substitution(self):
        bash = shutil.which("bash")
        if not bash:
            self.skipTest("bash is not installed")
        command = [bash, "-c", 'exec "$0" <(exec sleep 30 </dev/null 2>/dev/null)', binary()]

        def loading(files):
            # bash's descriptor on the substitution's pipe, and the load's own.
            pipes = [f for f in files if f.startswith("pipe:")]
            return any(pipes.count(p) >= 2 for p in pipes)

        self.stop_during_load(command, loading, signal.SIGINT, r"/dev/fd/[0-9]+")


class LoadInATerminalTest(EditorTestCase):
    """In a pseudo-terminal of the test's own, where every byte the program
    sends is seen: a load runs before the terminal is touched."""

    def run_in_pty(self, *args):
        p = PtyProgram([binary(), *args], cwd=self.dir)
        self.addCleanup(p.close)
        return p

    def test_a_load_error_sends_nothing_but_its_line(self):
        # The name's ESC comes out escaped, never as a sequence.
        bad = self.path("dir\x1b[31m")
        os.mkdir(bad)
        dev_tty = "is the terminal the editor runs in"
        # (argument, the line on the terminal after "vellomar: ")
        cases = [
            (bad, self.dir + "/dir\\x1b[31m: Is a directory"),
            ("/dev/tty", "/dev/tty: " + dev_tty),
            ("/dev/stdin", "/dev/stdin: " + dev_tty),
            ("/dev/fd/1", "/dev/fd/1: " + dev_tty),
        ]
        for arg, line in cases:
            with self.subTest(arg):
                p = self.run_in_pty(arg)
                status = p.wait_end()
                self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1, status)
                # Cooked output: the line break comes as CR LF.
                self.assertEqual(p.output.decode("utf-8", "replace"), "vellomar: %s\r\n" % line)

    def test_the_terminal_s_own_device_is_refused(self):
        p = PtyProgram(["/bin/sh", "-c", 'exec "$0" "$(tty)"', binary()], cwd=self.dir)
        self.addCleanup(p.close)
        status = p.wait_end()
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1, status)
        self.assertRegex(p.output.decode(), r"^vellomar: /dev/pts/[0-9]+: is the terminal the editor runs in\r\n$")

    def test_ctrl_c_and_ctrl_backslash_end_a_load_that_waits(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        writer = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, writer)
        for key, sig in ((b"\x03", signal.SIGINT), (b"\x1c", signal.SIGQUIT)):
            with self.subTest(sig.name):
                p = self.run_in_pty(fifo)
                p.wait_open(fifo)
                p.send(key)
                status = p.wait_end(timeout=20)
                self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig, status)
                self.assertEqual(p.output.decode(), "%svellomar: %s: interrupted\r\n"
                                 % ("^C" if sig == signal.SIGINT else "^\\", fifo))


if __name__ == "__main__":
    unittest.main()
