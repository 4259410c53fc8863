#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-program benchmark: vellomar beside nano, vim and dte in an 80x25 pseudo-terminal.

Runs each editor on the same C source files, built from the machine's own headers
under /usr/include, and prints one table of medians over alternated runs with the
ratio of each peer's figure to vellomar's (above 1: vellomar is ahead).

Rows:
  open      start, first screen drawn, quit: wall time and peak memory, on files
            of 1, 10 and 100 MB and on a 10 MB file of one line; "screen" is
            the part up to the first screen, "quit" the part from the quit key
            to the end of the process (vellomar's quit key, Esc, waits 100 ms
            for a following byte, as every lone Esc from a terminal must)
  cat       cat FILE >/dev/null: wall time, the floor for reading the file
  keys      CPU time per key for a typed character, Right, Down and PgDn, each
            pressed 16 times right after opening the 1 MB file and the 10 MB
            file of one line
  session   a scripted session (typing, Enter, Down, PgDn, a search and a
            find-next) on the 10 MB file: bytes written to the terminal and CPU
            time, both per keystroke
  edit      open, type one character, save, quit: wall time (the saved file is
            checked)

With --colours, vellomar alone in each colour form it chooses from the
environment (TERM=xterm: the 16 SGR colours; TERM=xterm-256color: the
256-colour cube; COLORTERM=truecolor: 24-bit), on the 10 MB file (1 MB with
--smoke): the bytes up to the first screen (start-up sequences included) and
the session's bytes per key. The other editors run with TERM=xterm-256color.

After the table come the figures vellomar is held to, each beside what it is
measured against in the same run; with --baseline (an older vellomar binary,
run as the editor "base" alongside the others) each also shows the older
binary's figure.

Usage: bench/peers.py [--vellomar PATH] [--baseline PATH] [--runs N] [--sizes 1,10,100] [--smoke]
                      [--colours]
Without --vellomar the editor is built in build/bench-peers (Release).
nano, vim and dte are installed with apt-get where missing. Python standard library only.
"""

import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
MB = 1 << 20
QUIET = 0.05          # s of silence that ends a screen update
KEY_QUIET = 0.03      # the same between session keys
TIMEOUT = 120.0       # s any one step may take before the run is given up
DA1_QUERY = b"\x1b[c"
DA1_REPLY = b"\x1b[?62;22c"   # a VT220-class terminal without the kitty protocol
SEARCH_WORD = "return"


def ensure_peers(names):
    missing = [p for p in ("nano", "vim", "dte") if p in names and shutil.which(p) is None]
    if not missing:
        return
    print("installing", " ".join(missing), file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    cmd = ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing
    if subprocess.run(cmd, env=env).returncode != 0:
        subprocess.run(["apt-get", "update", "-qq"], env=env, check=True)
        subprocess.run(cmd, env=env, check=True)


def build_vellomar(root):
    build = os.path.join(root, "build", "bench-peers")
    subprocess.run(["cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVELLOMAR_TESTS=OFF", "-DVELLOMAR_BENCH=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "vellomar", "-j6"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "vellomar")


def header_bytes():
    """The machine's C headers, in a stable order, as one text."""
    parts = []
    for top, dirs, files in os.walk("/usr/include"):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(".h"):
                try:
                    with open(os.path.join(top, f), "rb") as fh:
                        parts.append(fh.read())
                except OSError:
                    pass
    text = b"".join(parts).replace(b"\r", b"").replace(b"\x1a", b"")
    if not text:
        sys.exit("no C headers under /usr/include")
    return text


def make_files(workdir, sizes_mb, full=True):
    src = header_bytes()
    files = {}
    for mb in sorted(set(sizes_mb + ([10] if full else []))):
        path = os.path.join(workdir, "src%dmb.c" % mb)
        write_sized(path, src, mb * MB)
        files["%d MB" % mb] = path
    if full:
        line = os.path.join(workdir, "line10mb.c")
        write_sized(line, src.replace(b"\n", b" "), 10 * MB)
        files["10 MB line"] = line
    return files


def write_sized(path, src, size):
    """size bytes of src, repeated as needed, the last one an LF (so that no
    editor adds one on save)."""
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open(path, "wb") as f:
        left = size - 1
        while left > 0:
            piece = src[:left]
            f.write(piece)
            left -= len(piece)
        f.write(b"\n")


class Editor:
    """How one editor is started and driven; keys are terminal bytes."""

    def __init__(self, name, argv, quit_keys, keys):
        self.name, self.argv, self.quit_keys, self.keys = name, argv, quit_keys, keys

    def key(self, name, app_cursor):
        k = self.keys(name)
        if app_cursor and k.startswith(b"\x1b[") and k[-1:] in b"ABCD" and len(k) == 3:
            k = b"\x1bO" + k[-1:]
        return k


CSI_KEYS = {"Down": b"\x1b[B", "PgDn": b"\x1b[6~", "Enter": b"\r"}


def key_bytes(own, name):
    """The bytes for a named key: the editor's own binding, a common key, or
    the character itself. "begin" and "end" frame the session (an empty
    binding sends nothing)."""
    if name in own:
        return own[name]
    if name in CSI_KEYS:
        return CSI_KEYS[name]
    if name in ("begin", "end"):
        return b""
    return name.encode()


def vellomar_keys(name):
    return key_bytes({"F7": b"\x1b[18~", "S-F7": b"\x1b[18;2~", "F2": b"\x1bOQ"}, name)


def vim_keys(name):
    # Typing happens in insert mode; arrows and PgDn work there too, and
    # Ctrl-O runs one normal-mode command (the search, the next match).
    return key_bytes({"begin": b"i", "F7": b"\x0f/", "S-F7": b"\x0fn"}, name)


def nano_keys(name):
    return key_bytes({"F7": b"\x17", "S-F7": b"\x1bw"}, name)


def dte_keys(name):
    return key_bytes({"F7": b"\x06", "S-F7": b"\x1bOR"}, name)


def editors(vellomar, baseline=None):
    eds = [Editor("vellomar", [vellomar], b"\x1b", vellomar_keys)]
    if baseline:
        eds.append(Editor("base", [baseline], b"\x1b", vellomar_keys))
    return eds + [
        Editor("nano", ["nano", "-I"], b"\x18", nano_keys),
        # Esc leaves insert mode at once when a byte that starts no key code
        # follows it in the same write; Ctrl-C would flush what follows.
        Editor("vim", ["vim", "-u", "NONE", "-N"], b"\x1b:qa!\r", vim_keys),
        # -H: no history files, -R: no rc file.
        Editor("dte", ["dte", "-HR"], b"\x11", dte_keys),
    ]


# vellomar's colour forms, as the environment names them.
COLOUR_FORMS = [
    ("16 colours", {"TERM": "xterm"}),
    ("256 colours", {"TERM": "xterm-256color"}),
    ("24-bit", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}),
]


def is_vellomar(ed):
    return ed.name in ("vellomar", "base")


def discard_and_quit(ed, run):
    """Quits an editor whose document has changed, throwing the change away."""
    run.send(ed.quit_keys)
    if ed.name == "nano":
        run.settle(KEY_QUIET)
        run.send(b"n")
    elif ed.name == "dte":
        run.settle(KEY_QUIET)
        run.send(b"y")
    run.wait_exit()


class Run:
    """One editor in a pseudo-terminal of its own."""

    def __init__(self, argv, home, env_extra=None):
        self.out = 0
        self.app_cursor = False
        self.tail = b""
        self.seen = b""     # output kept while waiting for the first screen
        self.keep = False
        self.last = time.perf_counter()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        env.update(env_extra or {})
        self.start = time.perf_counter()
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
            os.execvpe(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        self.argv = argv
        self.status = None
        self.rusage = None

    def pump(self, timeout):
        """Reads what arrives within timeout; False when nothing came."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            self.reap()
            return False
        self.out += len(data)
        seen = self.tail + data
        for q in (DA1_QUERY, b"\x1b[0c"):
            i = seen.rfind(q)
            if i >= 0 and i + len(q) > len(self.tail):  # not answered before
                os.write(self.fd, DA1_REPLY)
        if b"\x1b[?1h" in seen:
            self.app_cursor = True
        if b"\x1b[?1l" in seen:
            self.app_cursor = seen.rfind(b"\x1b[?1h") > seen.rfind(b"\x1b[?1l")
        self.tail = seen[-16:]
        if self.keep:
            self.seen += data
        self.last = time.perf_counter()
        return True

    def settle(self, quiet):
        """Waits until output has been quiet for `quiet` s; returns the time of
        the last byte (or of now when none came)."""
        self.last = time.perf_counter()
        deadline = self.last + TIMEOUT
        while self.status is None and time.perf_counter() < deadline and self.pump(quiet):
            pass
        return self.last

    def first_screen(self, marker, settle=True):
        """Waits for the first screen: the marker (a word of the file's first
        line) has been drawn, and the output then stays quiet."""
        deadline = self.start + TIMEOUT
        self.keep = True
        while marker not in self.seen:
            if self.status is not None or time.perf_counter() > deadline:
                self.kill()
                raise RuntimeError("first screen never showed %r" % marker)
            self.pump(0.5)
        self.keep = False
        self.seen = b""
        return self.settle(QUIET) if settle else self.last

    def send(self, data):
        os.write(self.fd, data)

    def peak_mb(self):
        """The program's peak resident memory so far (exec starts it anew)."""
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
        return float("nan")

    def cpu_ns(self):
        with open("/proc/%d/schedstat" % self.pid) as f:
            return int(f.read().split()[0])

    def reap(self):
        if self.status is None:
            _, self.status, self.rusage = os.wait4(self.pid, 0)

    def wait_exit(self, again=b""):
        """Waits for the editor to end; when it has not after a few seconds,
        sends `again` once more (a key can be lost while a program is still
        setting up its terminal) and says so."""
        start = time.perf_counter()
        deadline = start + TIMEOUT
        resent = False
        while self.status is None:
            now = time.perf_counter()
            if now > deadline:
                self.kill()
                raise RuntimeError("%s did not quit" % self.argv[0])
            if again and not resent and now - start > 5:
                print("note: %s: quit keys sent again" % self.argv[0], file=sys.stderr)
                self.send(again)
                resent = True
            self.pump(0.2)
            if self.status is not None:
                break
            pid, status, ru = os.wait4(self.pid, os.WNOHANG)
            if pid:
                self.status, self.rusage = status, ru
        end = time.perf_counter()
        os.close(self.fd)
        return end

    def kill(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            self.reap()


def first_word(path):
    """A word of the file's first line, to know when the first screen is drawn."""
    with open(path, "rb") as f:
        head = f.read(80).split(b"\n")[0]
    words = [w for w in re.findall(rb"[A-Za-z0-9_]+", head) if len(w) >= 5]
    if not words:
        raise RuntimeError("%s: no word in the first line" % path)
    return words[0]


def measure_open(ed, path, home):
    run = Run(ed.argv + [path], home)
    shown = run.first_screen(first_word(path))
    peak = run.peak_mb()
    sent = time.perf_counter()
    run.send(ed.quit_keys)
    end = run.wait_exit(ed.quit_keys)
    return {"wall": (shown - run.start) + (end - sent), "screen": shown - run.start,
            "quit": end - sent, "rss": peak}


def measure_cat(path):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        subprocess.run(["cat", path], stdout=null, check=True)
    return time.perf_counter() - start


KEY_KINDS = [("x", "typed char"), ("Right", "Right"), ("Down", "Down"), ("PgDn", "PgDn")]
KEY_PRESSES = 16
CSI_KEYS["Right"] = b"\x1b[C"


def measure_keys(ed, path, home):
    """CPU time per key for each kind of KEY_KINDS, pressed KEY_PRESSES times
    in a row from where the editor opened the file."""
    run = Run(ed.argv + [path], home)
    run.first_screen(first_word(path))
    begin = ed.key("begin", run.app_cursor)
    if begin:
        run.send(begin)
        run.settle(KEY_QUIET)
    result = {}
    for key, _ in KEY_KINDS:
        cpu0 = run.cpu_ns()
        for _ in range(KEY_PRESSES):
            run.send(ed.key(key, run.app_cursor))
            run.settle(KEY_QUIET)
        result[key] = (run.cpu_ns() - cpu0) / KEY_PRESSES / 1000.0
    discard_and_quit(ed, run)
    return result


def session_script():
    """The session in vellomar's keystrokes; each item is one key."""
    keys = ["begin"] + list("int x = 0;") + ["Enter"] + ["Down"] * 20 + ["PgDn"] * 5
    keys += ["F7"] + list(SEARCH_WORD) + ["Enter", "S-F7", "S-F7", "end"]
    counted = len([k for k in keys if k not in ("begin", "end")])
    return keys, counted


def measure_session(ed, path, home, env_extra=None):
    keys, counted = session_script()
    run = Run(ed.argv + [path], home, env_extra)
    run.first_screen(first_word(path))
    screen_bytes = run.out
    out0, cpu0 = run.out, run.cpu_ns()
    for k in keys:
        data = ed.key(k, run.app_cursor)
        if data:
            run.send(data)
            run.settle(KEY_QUIET)
    out1, cpu1 = run.out, run.cpu_ns()
    discard_and_quit(ed, run)
    return {"bytes": (out1 - out0) / counted, "cpu": (cpu1 - cpu0) / counted / 1000.0,
            "screen_bytes": screen_bytes}


def edit_keys(ed):
    if is_vellomar(ed):
        return [b"x", b"\x1bOQ", b"\x1b"]
    if ed.name == "nano":
        return [b"x", b"\x0f", b"\r", b"\x18"]
    if ed.name == "dte":
        return [b"x", b"\x13", b"\x11"]
    return [b"ix", b"\x1b:wq\r"]


def measure_edit(ed, path, home, workdir):
    target = os.path.join(workdir, "edit-" + ed.name + ".c")
    shutil.copyfile(path, target)
    run = Run(ed.argv + [target], home)
    run.first_screen(first_word(target), settle=False)
    for k in edit_keys(ed):
        run.send(k)
        run.settle(0.005)
    end = run.wait_exit()
    wall = end - run.start
    with open(target, "rb") as f:
        head = f.read(1)
    size = os.path.getsize(target)
    os.unlink(target)
    if head != b"x" or size != os.path.getsize(path) + 1:
        raise RuntimeError("%s did not save the edit (first byte %r, %d bytes)" % (ed.name, head, size))
    return {"wall": wall}


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def colour_table(vellomar, path, home, runs):
    """vellomar's bytes in each colour form: the first screen and the session."""
    ed = editors(vellomar)[0]
    figures = {}
    for r in range(runs):
        for name, env in COLOUR_FORMS:
            m = measure_session(ed, path, home, env)
            figures.setdefault(name, []).append((m["screen_bytes"], m["bytes"]))
        print("run %d of %d done" % (r + 1, runs), file=sys.stderr)
    print("| %-12s | %-42s | %18s | %17s |" % ("colour form", "environment", "first-screen bytes",
                                              "session bytes/key"))
    print("|" + "-" * 14 + "|" + "-" * 44 + "|" + "-" * 20 + "|" + "-" * 19 + "|")
    for name, env in COLOUR_FORMS:
        got = figures[name]
        env_text = " ".join("%s=%s" % kv for kv in sorted(env.items()))
        print("| %-12s | %-42s | %18.0f | %17.1f |" % (name, env_text, median([g[0] for g in got]),
                                                      median([g[1] for g in got])))


def figure_lines(results, names, sizes, runs_label):
    """The figures vellomar is held to, each beside what it is measured
    against in the same run (and beside the older binary's, with --baseline)."""

    def med(row, name):
        return median(results.get((row, name), []))

    mine = [n for n in ("vellomar", "base") if n in names]
    figures = []  # (what, {editor: (value, against, ratio)}, target)

    def add(what, row, against, target, scale=1.0):
        """against(name) gives the figure to compare with (or nan)."""
        vals = {}
        for n in mine:
            v = med(row, n) * scale
            a = against(n)
            vals[n] = (v, a, v / a if a else float("nan"))
        figures.append((what, vals, target))

    if 100 in sizes:
        if "dte" in names:
            add("100 MB first screen ms vs dte's", "open 100 MB: screen ms",
                lambda n: med("open 100 MB: screen ms", "dte"), "<= 0.50")
        add("100 MB first screen ms vs cat's", "open 100 MB: screen ms",
            lambda n: med("cat 100 MB: wall ms", "cat"), "report")
        if "vim" in names:
            add("100 MB peak MB vs vim's", "open 100 MB: peak MB",
                lambda n: med("open 100 MB: peak MB", "vim"), "< 1.00")
        add("100 MB peak MB vs the file's size", "open 100 MB: peak MB", lambda n: 100.0, "<= 1.20")
        if 1 in sizes:
            add("100 MB Esc to exit ms vs 1 MB's", "open 100 MB: quit ms",
                lambda n: med("open 1 MB: quit ms", n), "<= 1.50")
    if 1 in sizes and "dte" in names:
        for key, label in KEY_KINDS:
            add("1 MB CPU us/%s vs dte's" % label, "keys 1 MB: CPU us/%s" % label,
                lambda n, label=label: med("keys 1 MB: CPU us/%s" % label, "dte"), "<= 0.80")
    if 1 in sizes and ("keys 10 MB line: CPU us/Down", mine[0]) in results:
        for key, label in KEY_KINDS:
            add("10 MB line CPU us/%s vs 1 MB's" % label, "keys 10 MB line: CPU us/%s" % label,
                lambda n, label=label: med("keys 1 MB: CPU us/%s" % label, n), "<= 2.00")
    lines = ["", "figures (medians of %s, same run)" % runs_label]
    head = "| %-40s |" % "figure"
    for n in mine:
        head += " %10s | %10s | %7s |" % (n, "against", "ratio")
    head += " %8s |" % "target"
    lines.append(head)
    lines.append("|" + "-" * 42 + "|" + ("-" * 12 + "|" + "-" * 12 + "|" + "-" * 9 + "|") * len(mine)
                 + "-" * 10 + "|")
    for what, vals, target in figures:
        line = "| %-40s |" % what
        for n in mine:
            v, a, r = vals[n]
            line += " %10.1f | %10.1f | %7.2f |" % (v, a, r)
        line += " %8s |" % target
        lines.append(line)
    return lines


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--vellomar", help="the binary (default: build one in build/bench-peers)")
    ap.add_argument("--baseline", help="an older vellomar binary, run beside the others as \"base\"")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="1,10,100", help="file sizes in MB")
    ap.add_argument("--workdir", default=os.path.join(tempfile.gettempdir(), "vellomar-peers"))
    ap.add_argument("--editors", default="vellomar,nano,vim,dte",
                    help="which to run (vellomar first: the ratios are against it)")
    ap.add_argument("--smoke", action="store_true", help="one run on 1 MB only, vellomar alone")
    ap.add_argument("--colours", action="store_true",
                    help="vellomar alone, its bytes in each colour form")
    args = ap.parse_args()

    vellomar = os.path.abspath(args.vellomar) if args.vellomar else build_vellomar(root)
    baseline = os.path.abspath(args.baseline) if args.baseline and not args.smoke else None
    sizes = [1] if args.smoke else [int(s) for s in args.sizes.split(",")]
    runs = 1 if args.smoke else args.runs
    wanted = ["vellomar"] if args.smoke else args.editors.split(",")
    if baseline:
        wanted.append("base")
    if not args.smoke:
        ensure_peers(wanted)
    os.makedirs(args.workdir, exist_ok=True)
    files = make_files(args.workdir, sizes, full=not args.smoke)
    eds = [e for e in editors(vellomar, baseline) if e.name in wanted]
    home = tempfile.mkdtemp(prefix="home-", dir=args.workdir)  # no user configuration
    open_files = ["%d MB" % s for s in sizes] + ([] if args.smoke else ["10 MB line"])
    session_file = files["10 MB"] if not args.smoke else files["1 MB"]
    edit_files = ["%d MB" % s for s in sizes]
    key_files = [label for label in ("1 MB", "10 MB line") if label in files]

    if args.colours:
        colour_table(vellomar, session_file, home, runs)
        shutil.rmtree(home, ignore_errors=True)
        return

    results = {}  # (row, editor) -> list of figures

    def add(row, name, value):
        results.setdefault((row, name), []).append(value)

    for r in range(runs):
        order = eds[r % len(eds):] + eds[:r % len(eds)]  # alternate who goes first
        for label in open_files:
            add("cat %s: wall ms" % label, "cat", measure_cat(files[label]) * 1000)
        for ed in order:
            for label in open_files:
                m = measure_open(ed, files[label], home)
                add("open %s: wall ms" % label, ed.name, m["wall"] * 1000)
                add("open %s: screen ms" % label, ed.name, m["screen"] * 1000)
                add("open %s: quit ms" % label, ed.name, m["quit"] * 1000)
                add("open %s: peak MB" % label, ed.name, m["rss"])
            for label in key_files:
                m = measure_keys(ed, files[label], home)
                for key, kind in KEY_KINDS:
                    add("keys %s: CPU us/%s" % (label, kind), ed.name, m[key])
            m = measure_session(ed, session_file, home)
            add("session: bytes/key", ed.name, m["bytes"])
            add("session: CPU us/key", ed.name, m["cpu"])
            for label in edit_files:
                m = measure_edit(ed, files[label], home, args.workdir)
                add("edit+save %s: wall ms" % label, ed.name, m["wall"] * 1000)
        print("run %d of %d done" % (r + 1, runs), file=sys.stderr)

    rows = []
    for label in open_files:
        rows += ["open %s: %s" % (label, what) for what in ("wall ms", "screen ms", "quit ms", "peak MB")]
    for label in key_files:
        rows += ["keys %s: CPU us/%s" % (label, kind) for _, kind in KEY_KINDS]
    rows += ["session: bytes/key", "session: CPU us/key"]
    rows += ["edit+save %s: wall ms" % label for label in edit_files]
    names = [e.name for e in eds]
    head = "| %-36s |" % ("median of %d runs" % runs) + "".join(" %10s |" % n for n in names)
    head += "".join(" %12s |" % (n + "/vellomar") for n in names[1:])
    print(head)
    print("|" + "-" * 38 + "|" + ("-" * 12 + "|") * len(names) + ("-" * 14 + "|") * (len(names) - 1))
    for row in rows:
        vals = [median(results.get((row, n), [])) for n in names]
        line = "| %-36s |" % row + "".join(" %10.1f |" % v for v in vals)
        line += "".join(" %12.2f |" % (v / vals[0] if vals[0] else float("inf")) for v in vals[1:])
        print(line)
    for label in open_files:
        print("| %-36s | %10.1f |" % ("cat %s: wall ms" % label,
                                       median(results.get(("cat %s: wall ms" % label, "cat"), []))))
    for line in figure_lines(results, names, sizes, "%d runs" % runs):
        print(line)
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
