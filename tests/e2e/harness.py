# SPDX-License-Identifier: MIT
"""Drives the real vellomar binary in a private tmux server.

Every Editor starts its own tmux server (a unique -L socket name, no
configuration file, an 80x25 window, no escape delay), runs the binary in its
one pane and kills only that server when it is closed, also when a test fails.
The pane stays after the program ends (remain-on-exit), so a test can check
that the program exited and that the alternate screen was left.

Typical use, in a unittest.TestCase:

    ed = self.start_editor(path)        # from EditorTestCase; closed at cleanup
    ed.wait_for_text("ZOrUvaz has started")
    ed.send_keys("Down", "End")         # tmux key names
    ed.send_text("int x;")              # literal text
    scr = ed.screen()                   # rows of Cell(char, fg, bg, bold)
    scr.attr(0, 24)                     # the cell's colours as a PC attribute byte
    ed.send_keys("Escape")
    ed.wait_exited()

Colours: capture-pane reports terminal colours; Cell.fg and Cell.bg are
those (ANSI 0-15, a 256-colour index, ("rgb", r, g, b), or None for the
terminal's default). Screen.attr() turns them back into the PC attribute byte
(VGA colour order, background in the high nibble) that the editor drew,
whichever colour form it used (tmux's TERM is tmux-256color), so tests can
compare with 0x8F, 0x7F, 0x1F as the editor's own code does.
"""

import fcntl
import os
import re
import shutil
import subprocess
import tempfile
import termios
import time
import unittest
import uuid

WIDTH = 80
HEIGHT = 25
# Generous: a wait ends as soon as its condition holds, and a busy two-core
# machine running the sanitizer build is much slower than a developer's.
DEFAULT_TIMEOUT = 30.0
POLL_INTERVAL = 0.02

# ANSI colour n is VGA colour ANSI_TO_VGA[n]: the two orders swap red and blue.
ANSI_TO_VGA = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
# The VGA colours as the editor names them where the terminal has 256
# colours (the nearest of the cube and grey ramp) and where it has 24-bit
# colour (the VGA colours themselves), in VGA order.
VGA_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
VGA_RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
# Any other escape sequence capture-pane might put out (none expected).
_OTHER_ESC = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-ln-z@`]|[()][0-9A-Za-z]|[=>])")


def binary():
    """The binary under test: VELLOMAR_BIN, as ctest sets it."""
    path = os.environ.get("VELLOMAR_BIN")
    if not path:
        raise unittest.SkipTest("VELLOMAR_BIN is not set")
    return os.path.abspath(path)


class Cell:
    __slots__ = ("char", "fg", "bg", "bold")

    def __init__(self, char=" ", fg=None, bg=None, bold=False):
        self.char, self.fg, self.bg, self.bold = char, fg, bg, bold

    def __eq__(self, other):
        return (self.char, self.fg, self.bg, self.bold) == (other.char, other.fg, other.bg, other.bold)

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r%s)" % (self.char, self.fg, self.bg, ", bold" if self.bold else "")


class _Sgr:
    """Running SGR state while a capture is parsed."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.reverse = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = c - 30
            elif c == 39:
                self.fg = None
            elif 40 <= c <= 47:
                self.bg = c - 40
            elif c == 49:
                self.bg = None
            elif 90 <= c <= 97:
                self.fg = c - 90 + 8
            elif 100 <= c <= 107:
                self.bg = c - 100 + 8
            elif c in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    value = codes[i + 2]
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    value = ("rgb", codes[i + 2], codes[i + 3], codes[i + 4])
                    i += 4
                else:
                    value = None
                if c == 38:
                    self.fg = value
                else:
                    self.bg = value
            i += 1

    def cell(self, ch):
        fg, bg = (self.bg, self.fg) if self.reverse else (self.fg, self.bg)
        return Cell(ch, fg, bg, self.bold)


def parse_capture(text, width=WIDTH, height=HEIGHT):
    """Turns `capture-pane -p -e -N` output into height rows of width Cells.

    capture-pane writes an SGR only where the attributes change from the cell
    it wrote before, also across line ends, so the state carries from row to
    row. Cells it leaves out at a row's end were never written: blanks in
    the default colours."""
    state = _Sgr()
    rows = []
    for line in text.split("\n")[:height]:
        row = []
        pos = 0
        while pos < len(line):
            m = _SGR.match(line, pos)
            if m:
                state.apply(m.group(1))
                pos = m.end()
                continue
            m = _OTHER_ESC.match(line, pos)
            if m:
                pos = m.end()
                continue
            row.append(state.cell(line[pos]))
            pos += 1
        row = row[:width]
        row += [Cell() for _ in range(width - len(row))]
        rows.append(row)
    while len(rows) < height:
        rows.append([Cell() for _ in range(width)])
    return rows


class Screen:
    """One captured screen: rows of Cells, and the cursor."""

    def __init__(self, rows, cursor=(0, 0)):
        self.rows = rows
        self.cursor = cursor  # (column, row)

    def cell(self, col, row):
        return self.rows[row][col]

    def text(self, row):
        """The row's characters, trailing blanks removed."""
        return "".join(c.char for c in self.rows[row]).rstrip()

    def lines(self):
        return [self.text(r) for r in range(len(self.rows))]

    def attr(self, col, row):
        """The cell's colours as a PC attribute byte (VGA colour numbers,
        background in the high nibble), or None when a colour is the
        terminal's default or not one of the 16."""
        c = self.rows[row][col]
        fg, bg = _vga(c.fg, c.bold), _vga(c.bg, False)
        if fg is None or bg is None:
            return None
        return (bg << 4) | fg

    def attrs(self, row, start=0, end=None):
        end = WIDTH if end is None else end
        return [self.attr(c, row) for c in range(start, end)]

    def dump(self):
        """Text rows, each followed by a row of attribute letters (. text,
        # block, s status, ? other), for failure messages."""
        out = []
        names = {0x8F: ".", 0x7F: "#", 0x1F: "s"}
        for r, row in enumerate(self.rows):
            out.append("".join(c.char for c in row) + "|")
            letters = [names.get(self.attr(c, r), "?") for c in range(len(row))]
            if self.cursor[1] == r and 0 <= self.cursor[0] < len(letters):
                letters[self.cursor[0]] = "@"
            out.append("".join(letters) + "|")
        return "\n".join(out)


class Editor:
    """One run of the binary in a private tmux server."""

    def __init__(self, args=(), cwd=None, env=None, width=WIDTH, height=HEIGHT, before=None,
                 program=None):
        """args: the binary's arguments; cwd: its working directory; env:
        extra environment variables; before: a text the pane prints on the
        normal screen before the binary starts (to check that it comes
        back); program: a binary other than VELLOMAR_BIN."""
        self.width, self.height = width, height
        self.socket = "vellomar-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:10])
        self.target = "e2e:0.0"
        self.closed = False
        prog = program or binary()
        cmd = "exec " + " ".join(_quote(a) for a in [prog, *args])
        if before is not None:
            cmd = "printf '%%s\\n' %s; %s" % (_quote(before), cmd)
        new_session = ["new-session", "-d", "-s", "e2e", "-x", str(width), "-y", str(height)]
        if cwd:
            new_session += ["-c", str(cwd)]
        for k, v in (env or {}).items():
            new_session += ["-e", "%s=%s" % (k, v)]
        # The options are set before the session exists, in the same
        # command: the pane is 80x25 from its start (no status line to
        # resize it later) and stays when the program ends.
        try:
            self._tmux("start-server", ";",
                       "set", "-g", "status", "off", ";",
                       "set", "-g", "remain-on-exit", "on", ";",
                       "set", "-g", "escape-time", "0", ";",
                       *new_session, "sh", "-c", cmd)
            self.socket_path = self.display("#{socket_path}")
        except BaseException:
            self.close()
            raise

    # tmux plumbing

    def _tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                           capture_output=True, text=True, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def display(self, fmt):
        return self._tmux("display-message", "-p", "-t", self.target, fmt).strip()

    def close(self):
        """Kills this editor's tmux server (and nothing else)."""
        if not self.closed:
            self.closed = True
            self._tmux("kill-server", check=False)
            # The server leaves its socket file behind.
            path = getattr(self, "socket_path", "")
            if path and os.path.basename(path) == self.socket:
                try:
                    os.unlink(path)
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Input

    def send_keys(self, *keys):
        """tmux key names: "Up", "C-Up", "S-Right", "F7", "Enter", "Escape",
        "BSpace", "C-k", ... Each is one key press."""
        if keys:
            self._tmux("send-keys", "-t", self.target, *keys)

    def send_text(self, text):
        """Literal text, byte by byte as typed."""
        if text:
            self._tmux("send-keys", "-t", self.target, "-l", text)

    # Output

    def capture(self):
        return self._tmux("capture-pane", "-p", "-e", "-N", "-t", self.target)

    def screen(self):
        rows = parse_capture(self.capture(), self.width, self.height)
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return Screen(rows, (int(x), int(y)))

    def text_lines(self, history=False):
        """The pane's rows as plain text. With history, the lines scrolled off
        the top come first: when the program ends, tmux writes its "Pane is
        dead" line at the bottom, which can push the top row into history."""
        if history:
            return self._tmux("capture-pane", "-p", "-S", "-", "-t", self.target).split("\n")
        return self._tmux("capture-pane", "-p", "-t", self.target).split("\n")[: self.height]

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="the screen"):
        """Polls the screen until predicate(screen) is true; returns the
        screen. Fails with the last screen shown when time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            scr = self.screen()
            if predicate(scr):
                return scr
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, scr.dump()))
            time.sleep(POLL_INTERVAL)

    def wait_for_text(self, text, row=None, timeout=DEFAULT_TIMEOUT):
        """Waits until text shows (in a given row, or anywhere)."""
        def found(scr):
            rows = [row] if row is not None else range(len(scr.rows))
            return any(text in scr.text(r) for r in rows)
        return self.wait_until(found, timeout, "%r on the screen" % text)

    def wait_for_cursor(self, col, row, timeout=DEFAULT_TIMEOUT):
        return self.wait_until(lambda s: s.cursor == (col, row), timeout,
                               "the cursor at column %d, row %d" % (col, row))

    def wait_stable(self, quiet=0.15, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has taken every key sent and tmux has
        drawn all it wrote (see idle()), and the screen and cursor then stay
        the same for `quiet` seconds; for checking that a key changed
        nothing. A descheduled program is not idle, so a busy machine only
        makes the wait longer."""
        deadline = time.monotonic() + timeout
        last = None
        since = time.monotonic()
        while time.monotonic() < deadline:
            idle = self.idle()
            now = (self.capture(), self.display("#{cursor_x} #{cursor_y}"))
            if not idle or now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                break
            time.sleep(POLL_INTERVAL)
        return self.screen()

    # The program's processes

    def pane_pid(self):
        if not hasattr(self, "_pane_pid"):
            self._pane_pid = int(self.display("#{pane_pid}"))
        return self._pane_pid

    def processes(self):
        """The pane's process and all its descendants (a wrapper's program
        too), by pid."""
        children = {}
        for name in os.listdir("/proc"):
            if name.isdigit():
                fields = proc_stat(int(name))
                if fields:
                    children.setdefault(int(fields[1]), []).append(int(name))
        out, todo = [], [self.pane_pid()]
        while todo:
            pid = todo.pop()
            out.append(pid)
            todo += children.get(pid, [])
        return out

    def idle(self):
        """True when tmux and every thread of the pane's processes sleep (none
        is running, waiting to run or waiting on the disk) and the terminal
        holds no input the program has not read. tmux wakes as soon as the
        program writes, so a sleeping tmux has drawn all it was sent."""
        # The server first: the last tmux command of the caller was a poll
        # interval ago, so a server still awake has work of its own.
        if not hasattr(self, "_server_pid"):
            self._server_pid = int(self.display("#{pid}"))
        if not asleep(self._server_pid):
            return False
        if self.exited():
            return True  # its terminal's name may already be another pane's
        if not all(asleep(pid) for pid in self.processes()):
            return False
        tty = self.display("#{pane_tty}")
        try:
            fd = os.open(tty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return True  # the terminal is gone with the program
        try:
            return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4), "little") == 0
        finally:
            os.close(fd)

    # The program's end

    def exited(self):
        return self.display("#{pane_dead}") == "1"

    def _end(self):
        """None while the program runs; else ("status", n) or ("signal", s).

        tmux marks the pane dead when the terminal closes, and learns the
        status only when it reaps the process; a SIGCHLD it misses (it does
        under load) leaves the program a zombie that tmux never reaps. The
        zombie's own exit code answers then."""
        if not self.exited():
            return None
        s = self.display("#{pane_dead_status}")
        if s:
            return ("status", int(s))
        sig = self.display("#{pane_dead_signal}")
        if sig:
            return ("signal", sig)
        fields = proc_stat(self.pane_pid())
        if fields and fields[0] == "Z":
            code = int(fields[-1])
            if os.WIFEXITED(code):
                return ("status", os.WEXITSTATUS(code))
            return ("signal", os.WTERMSIG(code))
        return None  # still running with its terminal closed, or being reaped

    def exit_status(self):
        """The program's exit status once it has ended, else None (also when
        it was ended by a signal)."""
        if not self.exited():
            return None
        return self.wait_exited()

    def wait_exited(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program's end; returns its exit status, or None when
        a signal ended it."""
        deadline = time.monotonic() + timeout
        while True:
            end = self._end()
            if end is not None:
                return end[1] if end[0] == "status" else None
            if time.monotonic() > deadline:
                raise AssertionError("the program did not exit; screen:\n%s" % self.screen().dump())
            time.sleep(POLL_INTERVAL)

    def alternate_on(self):
        """True while the pane shows the alternate screen."""
        return self.display("#{alternate_on}") == "1"


def _vga(colour, bold):
    """The VGA colour a captured colour stands for, or None."""
    if isinstance(colour, tuple):
        rgb = tuple(colour[1:])
        return VGA_RGB.index(rgb) if rgb in VGA_RGB else None
    if not isinstance(colour, int):
        return None
    if colour < 16:
        if bold and colour < 8:
            colour += 8  # bold used as the bright foreground
        return ANSI_TO_VGA[colour]
    return VGA_256.index(colour) if colour in VGA_256 else None


def proc_stat(pid, tid=None):
    """The fields of /proc/PID[/task/TID]/stat after the command name (state
    first, exit code last), or None when the process is gone."""
    path = "/proc/%d/stat" % pid if tid is None else "/proc/%d/task/%d/stat" % (pid, tid)
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return None
    return text[text.rindex(")") + 2:].split()


def asleep(pid):
    """True unless a thread of the process is running, waiting to run or
    waiting on the disk (a process that is gone sleeps)."""
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return True
    for tid in tids:
        fields = proc_stat(pid, int(tid))
        if fields and fields[0] in "RD":
            return False
    return True


def open_files(pid):
    """What process pid's descriptors are open on: paths, or link texts such
    as pipe:[123]; empty once it is gone."""
    fd_dir = "/proc/%d/fd" % pid
    links = []
    try:
        names = os.listdir(fd_dir)
    except OSError:
        return links
    for fd in names:
        try:
            links.append(os.readlink(os.path.join(fd_dir, fd)))
        except OSError:
            pass
    return links


def _quote(s):
    return "'" + str(s).replace("'", "'\\''") + "'"


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(path, "wb") as f:
        f.write(data)


class EditorTestCase(unittest.TestCase):
    """A TestCase with a private temporary directory (self.dir) and
    start_editor(), whose editors are closed when the test ends, also when
    it fails."""

    def setUp(self):
        if not shutil.which("tmux"):
            self.skipTest("tmux is not installed")
        self.dir = tempfile.mkdtemp(prefix="vellomar-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def make_file(self, name, data):
        p = self.path(name)
        write_file(p, data)
        return p

    def start_editor(self, *args, **kw):
        """Starts the binary with args (cwd defaults to self.dir)."""
        kw.setdefault("cwd", self.dir)
        ed = Editor(args, **kw)
        self.addCleanup(ed.close)
        return ed
