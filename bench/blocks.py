#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-document operations as a user makes them: vellomar beside an older build.

Drives the real binary in an 80x25 pseudo-terminal (with the pty code of
bench/peers.py) through one sequence of steps on a C source file, with a gap
of 0.1-0.3 s (seeded, the same for every run) after each step ends:

  open        start to the first screen
  select all  Ctrl+A
  copy        Ctrl+Ins
  paste       Shift+Ins (the document doubles)
  undo paste  Alt+Backspace
  search      F7, a text that is not in the file (the whole document is
              searched), Enter; timed from the Enter
  select all  Ctrl+A
  delete      Ctrl+Del (the whole document)
  undo delete Alt+Backspace
  save        F2 (the document is the file again; its bytes are checked after)
  quit        Esc to the end of the process (Esc alone waits 100 ms for a
              following byte, as every lone Esc from a terminal must)

A step's time runs from its key's last byte sent to the moment the editor was
last seen busy: output arriving on the pty or the CPU time of its threads
(summed over /proc/PID/task/*/schedstat, read before the key and then every
half ms) changing, so to within about a millisecond. The step has ended once
both have stood still for 40 ms. Peak resident memory is read
after the open and at the end.

Each figure is printed beside its floor, measured in the same run:
  cat         cat FILE >/dev/null, wall time (for the first screen)
  LF count    a process that reads the file and counts its LFs in a loop the
              compiler vectorises (a small C helper compiled at run time with
              the system's cc -O3 -march=native)
  memcpy      a warm memcpy of the file's size in the same helper (for the
              block operations)
  true        true's start to its end in the same kind of pseudo-terminal (for
              an empty file's first screen)

Before the runs each binary is checked once on a small file: the keys' effects
on what F2 saves (a key the editor no longer understands would otherwise only
make its step look fast).

Medians of N runs, the builds alternated (the older one first in odd runs).

Usage: bench/blocks.py [--vellomar PATH] [--baseline PATH] [--runs N] [--sizes 1,10,100]
                       [--gb] [--smoke] [--workdir DIR]
Without --vellomar the editor is built in build/bench-peers (Release). --gb adds
the 1 GB file (1000 MB, so that the paste still fits in a document; about
4 GB of memory per editor and 2 GB of disk). Python
standard library and a C compiler only.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

MB = peers.MB
IDLE = 0.04         # s without output or CPU time that ends a step
SAMPLE = 0.0005     # s between looks at the editor's CPU time
GAP = (0.1, 0.3)    # s between steps
ABSENT = b"vellomar_not_in_this_file"
# The "1 GB" file: 1000 MB, so that the document doubled by the paste stays
# below INT32_MAX bytes, the most a document holds (a paste beyond it is refused
# and its steps would time nothing).
GB_MB = 1000

ESC = b"\x1b"
KEYS = {
    "select all": b"\x01",             # Ctrl+A
    "copy": b"\x1b[2;5~",              # Ctrl+Ins
    "paste": b"\x1b[2;2~",             # Shift+Ins
    "undo": b"\x1b\x7f",               # Alt+Backspace (the pty's erase byte is DEL)
    "find": b"\x1b[18~",               # F7
    "delete": b"\x1b[3;5~",            # Ctrl+Del
    "save": b"\x1bOQ",                 # F2
}

# (label, keys sent untimed before the step, the timed key)
STEPS = [
    ("select all", b"", KEYS["select all"]),
    ("copy", b"", KEYS["copy"]),
    ("paste", b"", KEYS["paste"]),
    ("undo paste", b"", KEYS["undo"]),
    ("search", KEYS["find"] + ABSENT, b"\r"),
    ("select all 2", b"", KEYS["select all"]),
    ("delete block", b"", KEYS["delete"]),
    ("undo delete", b"", KEYS["undo"]),
    ("save", b"", KEYS["save"]),
]

HELPER_C = r"""
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "lf") == 0) {
    /* Reads the file and counts its LFs, as a loader must at least. */
    int fd = open(argv[2], O_RDONLY);
    if (fd < 0) return 1;
    static char buf[1 << 20];
    long lines = 0;
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
      /* Counts of up to 255 in byte lanes, which the compiler turns into
         vector compares and adds, summed into lines after each block. */
      for (ssize_t i = 0; i < n;) {
        ssize_t end = i + 255 * 16 < n ? i + 255 * 16 : n;
        unsigned char lane[16] = {0};
        for (; i + 16 <= end; i += 16)
          for (int k = 0; k < 16; ++k) lane[k] += buf[i + k] == '\n';
        for (int k = 0; k < 16; ++k) lines += lane[k];
        for (; i < end; ++i) lines += buf[i] == '\n';
      }
    }
    printf("%ld\n", lines);
    return n < 0;
  }
  if (argc == 3 && strcmp(argv[1], "memcpy") == 0) {
    /* A warm copy: both buffers faulted in and copied once before the timed copies. */
    size_t size = strtoull(argv[2], NULL, 10);
    char* a = malloc(size);
    char* b = malloc(size);
    if (!a || !b) return 1;
    memset(a, 'x', size);
    memcpy(b, a, size);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      double t0 = now();
      memcpy(b, a, size);
      double t = now() - t0;
      if (t < best) best = t;
      a[i] = b[size - 1 - i];
    }
    printf("%.9f %d\n", best, b[size / 2]);
    return 0;
  }
  return 2;
}
"""


def build_helper(workdir):
    src = os.path.join(workdir, "floors.c")
    exe = os.path.join(workdir, "floors")
    with open(src, "w") as f:
        f.write(HELPER_C)
    cc = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc") or "cc"
    subprocess.run([cc, "-O3", "-march=native", "-o", exe, src], check=True)
    return exe


def wall(argv, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    subprocess.run(argv, stdout=stdout, check=True)
    return time.perf_counter() - start


def floors(helper, path):
    size = os.path.getsize(path)
    out = subprocess.run([helper, "memcpy", str(max(size, 1))], capture_output=True,
                         text=True, check=True).stdout
    with open(os.devnull, "wb") as null:
        return {"cat": wall(["cat", path], null), "lf": wall([helper, "lf", path]),
                "memcpy": float(out.split()[0])}


def cpu_ns(pid):
    """CPU time of all the process's threads now alive, and their number."""
    total, n = 0, 0
    base = "/proc/%d/task" % pid
    try:
        tids = os.listdir(base)
    except OSError:
        return None
    for t in tids:
        try:
            with open("%s/%s/schedstat" % (base, t)) as f:
                total += int(f.read().split()[0])
                n += 1
        except (OSError, ValueError, IndexError):
            pass
    return total, n


def wait_idle(run, since, cpu=None):
    """Waits until the editor has been idle for IDLE s; returns the time it was
    last seen busy (output or CPU time), at least `since`. cpu: the editor's
    CPU time read before the key was sent (a key handled before the first
    look here still counts as busy at that look)."""
    busy = since
    if cpu is None:
        cpu = cpu_ns(run.pid)
    deadline = since + peers.TIMEOUT
    while run.status is None:
        now = time.perf_counter()
        if now > deadline:
            run.kill()
            raise RuntimeError("step did not end")
        if run.pump(SAMPLE):
            busy = run.last
        c = cpu_ns(run.pid)
        if c is not None and c != cpu:
            cpu = c
            busy = time.perf_counter()
        if time.perf_counter() - busy >= IDLE:
            break
    return busy


def open_first_screen(run, path):
    """The first screen: for a file with text, a word of its first line has
    been drawn; for an empty file, the first output. Then the editor goes idle."""
    if os.path.getsize(path):
        run.first_screen(peers.first_word(path), settle=False)
    else:
        while run.out == 0:
            if run.status is not None or time.perf_counter() - run.start > peers.TIMEOUT:
                raise RuntimeError("no first screen")
            run.pump(0.5)
    return wait_idle(run, run.last) - run.start


def measure_sequence(argv, path, home, gaps):
    """The timed steps on one file; path is a copy the run may save over."""
    before = os.path.getsize(path)
    run = peers.Run(argv + [path], home)
    got = {"open": open_first_screen(run, path), "open peak MB": run.peak_mb()}
    for (label, pre, key), gap in zip(STEPS, gaps):
        time.sleep(gap)
        if pre:
            run.send(pre)
            wait_idle(run, time.perf_counter())
        cpu = cpu_ns(run.pid)
        sent = time.perf_counter()
        run.send(key)
        got[label] = wait_idle(run, sent, cpu) - sent
    got["peak MB"] = run.peak_mb()
    time.sleep(gaps[-1])
    sent = time.perf_counter()
    run.send(ESC)
    got["quit"] = run.wait_exit() - sent
    if os.path.getsize(path) != before:
        raise RuntimeError("%s: %d bytes after the save, %d before" %
                           (path, os.path.getsize(path), before))
    return got


def check_keys(argv, workdir, home):
    """The step keys do what the figures claim: each session of steps ends
    with F2, and the saved file must have the size the steps give (a key the
    editor no longer understands would otherwise only make its step look
    fast). One session for each, since a save empties the undo history."""
    path = os.path.join(workdir, "keys.c")
    text = b"int main(void) { return 0; }\n"
    sa, cp, pa, un, de = (KEYS[k] for k in ("select all", "copy", "paste", "undo", "delete"))
    sessions = [("paste", [sa, cp, pa], 2 * len(text)),
                ("undo paste", [sa, cp, pa, un], len(text)),
                ("delete block", [sa, de], 0),
                ("undo delete", [sa, de, un], len(text))]
    for label, keys, size in sessions:
        with open(path, "wb") as f:
            f.write(text)
        run = peers.Run(argv + [path], home)
        open_first_screen(run, path)
        for key in keys + [KEYS["save"]]:
            run.send(key)
            wait_idle(run, time.perf_counter())
        run.send(ESC)
        run.wait_exit()
        if os.path.getsize(path) != size:
            raise RuntimeError("%s: %s then F2 saved %d bytes, not %d" %
                               (argv[0], label, os.path.getsize(path), size))
    os.unlink(path)


def measure_true(home):
    """true's start and end, through the same pseudo-terminal as the editor."""
    run = peers.Run(["true"], home)
    return run.wait_exit() - run.start


def measure_empty(argv, path, home):
    run = peers.Run(argv + [path], home)
    screen = open_first_screen(run, path)
    run.send(ESC)
    run.wait_exit()
    return screen


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def make_files(workdir, sizes):
    """The C source files, written by a child process: the headers' text (some
    100 MB) is never in this process, whose size each pty.fork copies the page
    tables of (with it held here, true's start in a pty took 5x as long)."""
    files = {mb: os.path.join(workdir, "src%dmb.c" % mb) for mb in sorted(set(sizes))}
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            src = peers.header_bytes()
            if ABSENT in src:
                print("the search text occurs in the headers", file=sys.stderr)
            else:
                for mb, path in files.items():
                    peers.write_sized(path, src, mb * MB)
                code = 0
        finally:
            os._exit(code)
    if os.waitpid(pid, 0)[1] != 0:
        sys.exit("the C source files were not written")
    return files


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--vellomar", help="the binary (default: build one in build/bench-peers)")
    ap.add_argument("--baseline", help="an older vellomar binary, run alternately with it")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="1,10,100", help="file sizes in MB")
    ap.add_argument("--gb", action="store_true", help="add the 1 GB file")
    ap.add_argument("--workdir", default=os.path.join(tempfile.gettempdir(), "vellomar-blocks"))
    ap.add_argument("--smoke", action="store_true", help="one run on 1 MB, no baseline")
    args = ap.parse_args()

    vellomar = os.path.abspath(args.vellomar) if args.vellomar else peers.build_vellomar(root)
    builds = [("vellomar", vellomar)]
    if args.baseline and not args.smoke:
        builds.append(("base", os.path.abspath(args.baseline)))
    sizes = [1] if args.smoke else [int(s) for s in args.sizes.split(",")]
    if args.gb and not args.smoke:
        sizes.append(GB_MB)
    runs = 1 if args.smoke else args.runs
    os.makedirs(args.workdir, exist_ok=True)
    helper = build_helper(args.workdir)
    files = make_files(args.workdir, sizes)
    empty = os.path.join(args.workdir, "empty.c")
    open(empty, "wb").close()
    home = tempfile.mkdtemp(prefix="home-", dir=args.workdir)
    rng = random.Random(27)
    gaps = [rng.uniform(*GAP) for _ in range(len(STEPS) + 1)]

    results = {}  # (row, who) -> figures

    def add(row, who, value):
        results.setdefault((row, who), []).append(value)

    for _, exe in builds:  # also a warm start for each binary
        check_keys([exe], args.workdir, home)
        measure_empty([exe], empty, home)
    measure_true(home)
    for r in range(runs):
        order = builds[r % len(builds):] + builds[:r % len(builds)]
        add("empty: first screen ms", "true", measure_true(home) * 1000)
        for name, exe in order:
            add("empty: first screen ms", name, measure_empty([exe], empty, home) * 1000)
        for mb in sorted(files):
            fl = floors(helper, files[mb])
            for k, v in fl.items():
                add("%d MB: %s" % (mb, k), "floor", v * 1000)
            for name, exe in order:
                copy = os.path.join(args.workdir, "edit-%s.c" % name)
                shutil.copyfile(files[mb], copy)
                got = measure_sequence([exe], copy, home, gaps)
                os.unlink(copy)
                for k, v in got.items():
                    add("%d MB: %s" % (mb, k), name, v if k.endswith("MB") else v * 1000)
        print("run %d of %d done" % (r + 1, runs), file=sys.stderr)
    shutil.rmtree(home, ignore_errors=True)
    print_tables(results, builds, sorted(files), runs)


# Each row's floor: which floor figure, and the target ratio to it.
FLOOR_OF = {
    "open": ("cat", "<= 2.50"),
    "paste": ("memcpy", "report"),
    "undo paste": ("memcpy", "<= 3.00"),
    "search": ("lf", "report"),
    "delete block": ("memcpy", "<= 3.00"),
    "undo delete": ("memcpy", "<= 3.00"),
    "save": ("cat", "report"),
}


def print_tables(results, builds, sizes, runs):
    names = [n for n, _ in builds]

    def med(row, who):
        return median(results.get((row, who), []))

    rows = ["open", "open peak MB"] + [s[0] for s in STEPS] + ["peak MB", "quit"]
    head = "| %-28s |" % ("median of %d runs" % runs)
    head += "".join(" %10s |" % n for n in names)
    if len(names) > 1:
        head += " %9s |" % "new/base"
    head += " %-8s | %10s |" % ("floor", "floor ms") + " %10s |" % "new/floor"
    if len(names) > 1:
        head += " %10s |" % "base/floor"
    head += " %8s |" % "target"
    print(head)
    print("|" + "|".join("-" * (len(c) - 1) for c in head.split("|")[1:-1]) + "|")

    def line(row, vals, floor_name, floor, target):
        text = "| %-28s |" % row + "".join(" %10.1f |" % v for v in vals)
        if len(vals) > 1:
            text += " %9.2f |" % (vals[0] / vals[1] if vals[1] else float("nan"))
        if floor_name:
            text += " %-8s | %10.2f |" % (floor_name, floor)
            text += "".join(" %10.2f |" % (v / floor if floor else float("nan")) for v in vals)
        else:
            text += " %-8s | %10s |" % ("", "") + "".join(" %10s |" % "" for _ in vals)
        print(text + " %8s |" % target)

    vals = [med("empty: first screen ms", n) for n in names]
    line("empty: first screen ms", vals, "true", med("empty: first screen ms", "true"), "<= 1.15")
    for mb in sizes:
        label = "%d MB" % mb if mb != GB_MB else "1 GB"
        for row in rows:
            key = "%d MB: %s" % (mb, row)
            vals = [med(key, n) for n in names]
            unit = "" if row.endswith("MB") else " ms"
            if row in FLOOR_OF:
                fname, target = FLOOR_OF[row]
                floor = med("%d MB: %s" % (mb, fname), "floor")
                if row in ("delete block", "undo paste", "undo delete") and len(names) > 1:
                    target += ", <= base"
                line("%s: %s%s" % (label, row, unit), vals, fname, floor, target)
            elif row.endswith("MB"):
                line("%s: %s" % (label, row), vals, "file MB", float(mb),
                     "<= 1.17" if row == "open peak MB" else "report")
            else:
                line("%s: %s%s" % (label, row, unit), vals, None, None, "report")
        print("| %-28s | LF count %.2f ms, cat %.2f ms, memcpy %.2f ms" % (
            "%s: floors" % label, med("%d MB: lf" % mb, "floor"), med("%d MB: cat" % mb, "floor"),
            med("%d MB: memcpy" % mb, "floor")))


if __name__ == "__main__":
    main()
