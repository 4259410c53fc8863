# SPDX-License-Identifier: MIT
"""Helpers shared by the reliability tests."""

import os
import shutil
import subprocess
import time

from harness import binary, open_files, read_file

STATUS = "ZOrUvaz has started"
NOBODY = 65534


def start_as_nobody(case, *args):
    """Starts the editor under case (an EditorTestCase) as the unprivileged
    user nobody, for the cases root's permissions would hide; skips the test
    where that cannot be done (not root, no setpriv, or nobody cannot reach
    the binary, e.g. a build below a private home directory)."""
    setpriv = shutil.which("setpriv")
    if not setpriv or os.geteuid() != 0:
        case.skipTest("needs root and setpriv to drop privileges")
    drop = [setpriv, "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    if subprocess.run(drop + ["test", "-x", binary()]).returncode != 0:
        case.skipTest("the user nobody cannot run %s" % binary())
    ed = case.start_editor(*drop[1:], binary(), *args, program=setpriv)
    ed.wait_for_text(STATUS, row=24)
    return ed


def bytes_read(pid):
    """Bytes the process has read so far (0 once it is gone)."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


WRAPPER = """\
stty -g > "$W/before"
sh -c 'echo $$ > "$W/pid"; exec "$0" "$@"' "$@" %s
echo $? > "$W/status"
stty -g > "$W/after"
"""


class Wrapped:
    """The editor (or any command) under a small shell script in case.dir
    that records the terminal's settings (stty -g) before the start and after
    the end, the program's pid and exit status, and, with stderr_file, its
    standard error in the file "err" (otherwise it goes to the pane). The
    files stay in case.dir whatever the working directory (cwd)."""

    def __init__(self, case, *command, stderr_file=True, env=None, cwd=None):
        self.case = case
        for name in ("before", "after", "pid", "status", "err"):
            if os.path.exists(case.path(name)):
                os.unlink(case.path(name))
        script = case.make_file("run.sh", WRAPPER % ('2> "$W/err"' if stderr_file else ""))
        env = dict(env or {}, W=case.dir)
        self.ed = case.start_editor(script, *command, program="/bin/sh", env=env, cwd=cwd or case.dir)
        self.pid = int(self._wait_file("pid"))

    def _wait_file(self, name, timeout=30.0):
        deadline = time.monotonic() + timeout
        while True:
            p = self.case.path(name)
            if os.path.exists(p):
                data = read_file(p)
                if data.strip():
                    return data
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (name, self.ed.screen().dump()))
            time.sleep(0.02)

    def wait_end(self, timeout=30.0):
        """Waits for the program's end; returns (exit status, stderr text).
        Checks that the terminal settings and the normal screen came back."""
        self._wait_file("after", timeout)  # written after the status
        status = int(self._wait_file("status"))
        self.case.assertEqual(read_file(self.case.path("after")), read_file(self.case.path("before")),
                              "terminal settings differ after the end")
        self.case.assertFalse(self.ed.alternate_on(), "the alternate screen was not left")
        err = self.case.path("err")
        return status, (read_file(err).decode("utf-8", "replace") if os.path.exists(err) else "")

    def open_files(self):
        """What the program's descriptors are open on: paths, or link texts
        such as pipe:[123]."""
        return open_files(self.pid)
        for fd in names:
            try:
                links.append(os.readlink(os.path.join(fd_dir, fd)))
            except OSError:
                pass
        return links
