"""Helpers shared by the reliability tests."""

import os
import shutil
import subprocess

from harness import binary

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
