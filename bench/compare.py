#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The project's own benchmarks, two builds side by side in one run.

Runs the benchmark programs of two build directories (bench/bench_*.cpp built
with the project) in turn, on documents of 1, 10 and 100 MB where a program
takes a size (VELLOMAR_BENCH_MB), and prints one table of medians: each figure
of the build under test beside the same figure of the older build, with their
ratio (below 1: the build under test is faster).

Usage: bench/compare.py --before OLD_BUILD --after NEW_BUILD [--sizes 1,10,100] [--runs 3]
Both build directories must hold bench/bench_files, bench_editbuf, bench_blocks
and bench_view (cmake --build DIR --target bench_files bench_editbuf ...).
Python standard library only.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys

SIZED = ["bench_files", "bench_editbuf", "bench_blocks"]
UNSIZED = ["bench_view"]
LINE = re.compile(r"^(\S.*?)\s+([0-9.]+) ms\b")


def run_program(path, mb):
    """{figure name: value} for one run of one benchmark program."""
    env = dict(os.environ)
    if mb is not None:
        env["VELLOMAR_BENCH_MB"] = str(mb)
    name = os.path.basename(path)
    if name in ("bench_blocks", "bench_view"):
        out = subprocess.run([path, "--benchmark_format=json"], env=env, check=True,
                             capture_output=True, text=True).stdout
        figures = {}
        for b in json.loads(out)["benchmarks"]:
            bname = re.sub(r"/iterations:\d+$", "", b["name"])
            if name == "bench_view":
                # CPU time per key in microseconds.
                scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
                figures[bname + " (us)"] = b["cpu_time"] * scale
            else:
                scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
                figures[bname + " (ms)"] = b["real_time"] * scale
        return figures
    out = subprocess.run([path], env=env, check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            figures[m.group(1).strip() + " (ms)"] = float(m.group(2))
    return figures


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--before", required=True, help="build directory of the older code")
    ap.add_argument("--after", required=True, help="build directory of the code under test")
    ap.add_argument("--sizes", default="1,10,100", help="document sizes in MB")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--programs", default=",".join(SIZED + UNSIZED))
    args = ap.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    programs = args.programs.split(",")
    builds = [("before", args.before), ("after", args.after)]

    results = {}  # (program, size, figure) -> {build: [values]}
    order = []
    for r in range(args.runs):
        for prog in programs:
            for mb in (sizes if prog in SIZED else [None]):
                # Alternate which build goes first.
                for label, build in (builds if r % 2 == 0 else builds[::-1]):
                    path = os.path.join(build, "bench", prog)
                    for fig, v in run_program(path, mb).items():
                        key = (prog, mb, fig)
                        if key not in results:
                            results[key] = {}
                            order.append(key)
                        results[key].setdefault(label, []).append(v)
        print("run %d of %d done" % (r + 1, args.runs), file=sys.stderr)

    print("| %-58s | %5s | %10s | %10s | %7s |" % ("median of %d runs" % args.runs, "MB", "before",
                                                     "after", "ratio"))
    print("|" + "-" * 60 + "|" + "-" * 7 + "|" + "-" * 12 + "|" + "-" * 12 + "|" + "-" * 9 + "|")
    for key in order:
        prog, mb, fig = key
        vals = results[key]
        b = statistics.median(vals["before"]) if "before" in vals else float("nan")
        a = statistics.median(vals["after"]) if "after" in vals else float("nan")
        ratio = a / b if b else float("nan")
        print("| %-58s | %5s | %10.3f | %10.3f | %7.2f |" % (prog + ": " + fig, mb if mb else "-",
                                                            b, a, ratio))


if __name__ == "__main__":
    main()
