#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Starts an installed vellomar once in an 80x25 pseudo-terminal, on a small
file, waits for its first screen, quits with Esc and checks that it ended with
status 0, gave the terminal back (left the alternate screen) and left the file
as it was.

    start_in_pty.py BINARY SCRATCH_DIR
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

ROWS, COLS = 25, 80
TIMEOUT = 20.0
DA1_QUERY = b"\x1b[c"
DA1_REPLY = b"\x1b[?62;22c"  # a VT220-class terminal without the kitty protocol
STATUS = b"ZOrUvaz has started"
TEXT = b"int main() { return 0; }\n"


def fail(message, seen):
    sys.stderr.write("start_in_pty: %s\n  output so far: %r\n" % (message, seen[-400:]))
    sys.exit(1)


def main():
    binary, scratch = sys.argv[1], sys.argv[2]
    doc = os.path.join(scratch, "doc.c")
    with open(doc, "wb") as f:
        f.write(TEXT)
    env = {"PATH": "/usr/bin:/bin", "HOME": scratch, "TERM": "xterm-256color",
           "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        os.execve(binary, [binary, doc], env)
    seen = b""
    answered = 0
    quit_sent = False
    status = None
    deadline = time.monotonic() + TIMEOUT
    while status is None:
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            fail("no first screen or no exit within %d s" % TIMEOUT, seen)
        r, _, _ = select.select([fd], [], [], 0.2)
        data = b""
        if r:
            try:
                data = os.read(fd, 1 << 16)
            except OSError:  # the other end closed: the program ended
                data = b""
            seen += data
        while seen.count(DA1_QUERY) > answered:
            os.write(fd, DA1_REPLY)
            answered += 1
        if not quit_sent and STATUS in seen and b"int main" in seen:
            time.sleep(0.2)  # the whole first frame
            os.write(fd, b"\x1b")
            quit_sent = True
        if (r and not data) or quit_sent:
            done, st = os.waitpid(pid, os.WNOHANG)
            if done:
                status = st
    os.close(fd)
    if not quit_sent:
        fail("ended before its first screen", seen)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail("ended with wait status %d after Esc" % status, seen)
    if b"\x1b[?1049l" not in seen:
        fail("did not leave the alternate screen", seen)
    with open(doc, "rb") as f:
        if f.read() != TEXT:
            fail("changed the file it was started on", seen)
    if sorted(os.listdir(scratch)) != ["doc.c"]:
        fail("left files behind: %s" % sorted(os.listdir(scratch)), seen)
    print("start_in_pty: first screen drawn, Esc ended it with status 0, terminal given back")


if __name__ == "__main__":
    main()
