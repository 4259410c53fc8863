# SPDX-License-Identifier: MIT
"""The real binary in a pseudo-terminal of our own, for the tests that must
see every byte it sends (tmux would answer its queries and hide the rest)
and must answer, or not answer, the start-up queries themselves.

    p = PtyProgram([binary(), path])
    p.wait_for(b"\\x1b[c")          # every byte sent so far is in p.output
    p.send(b"\\x1b[?62;c")
    status = p.wait_end()          # the raw waitpid status
    p.close()
"""

import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

from harness import open_files

ROWS, COLS = 25, 80
TIMEOUT = 30.0


class PtyProgram:
    def __init__(self, argv, env=None, cwd=None):
        self.output = b""
        self.status = None
        self.argv = [os.path.realpath(argv[0])] + list(argv[1:])
        env = dict(env or {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color",
                           "LANG": "C.UTF-8", "HOME": cwd or "/tmp"})
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
                if cwd:
                    os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)

    def _read(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:  # the other end closed: the program ended
            data = b""
        self.output += data
        return bool(data)

    def _reap(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
        return self.status is not None

    def wait_for(self, pattern, timeout=TIMEOUT, start=0):
        """Reads until pattern is in the output after offset start; returns
        the offset just past it."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.output.find(pattern, start)
            if at >= 0:
                return at + len(pattern)
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %r; output so far: %r"
                                     % (pattern, self.output[-400:]))
            if not self._read(0.05) and self._reap():
                self._read(0)
                if self.output.find(pattern, start) < 0:
                    raise AssertionError("the program ended (status %r) before %r; output: %r"
                                         % (self.status, pattern, self.output[-400:]))

    def wait_open(self, path, timeout=TIMEOUT):
        """Waits until the program (after its exec) holds path open."""
        deadline = time.monotonic() + timeout
        while True:
            if os.path.exists("/proc/%d/exe" % self.pid) and self._exe() == self.argv[0] and path in open_files(self.pid):
                return
            if time.monotonic() > deadline or not self.running():
                raise AssertionError("the program never opened %s; output: %r" % (path, self.output[-400:]))
            time.sleep(0.02)

    def _exe(self):
        try:
            return os.readlink("/proc/%d/exe" % self.pid)
        except OSError:
            return None

    def send(self, data):
        os.write(self.fd, data)

    def running(self):
        self._read(0)
        return not self._reap()

    def wait_end(self, timeout=TIMEOUT):
        """Waits for the program's end, reading all it wrote; returns the
        waitpid status."""
        deadline = time.monotonic() + timeout
        while not self._reap():
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; output so far: %r" % self.output[-400:])
            self._read(0.05)
        while self._read(0.05):
            pass
        return self.status

    def close(self):
        """Ends the program if it still runs; later calls do nothing."""
        if self.fd < 0:
            return
        if not self._reap():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.fd = -1


def answer_start_up(p):
    """Answers the start-up queries as a terminal without the kitty keyboard
    protocol; returns the offset past the query."""
    at = p.wait_for(b"\x1b[?u\x1b[c")
    p.send(b"\x1b[?62;22c")
    return at
