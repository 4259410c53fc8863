# SPDX-License-Identifier: MIT
"""A load that runs out of memory ends with a message, never with an abort.

The editor runs under a lowered address-space limit (prlimit --as) on a
sparse file larger than that limit: it says `vellomar: PATH: Cannot allocate
memory` on standard error and exits with status 1, the terminal as it was.
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, binary  # noqa: E402
from reliability import Wrapped  # noqa: E402

LIMIT = 200 * 1000 * 1000  # bytes of address space
FILE_SIZE = 300 << 20


class OutOfMemoryLoadTest(EditorTestCase):
    def test_load_larger_than_memory_says_so(self):
        if not shutil.which("prlimit"):
            self.skipTest("needs prlimit")
        limit = ["prlimit", "--as=%d" % LIMIT]
        # A sanitizer build reserves far more address space than the limit
        # at its start: it cannot run under it at all.
        probe = subprocess.run(limit + [binary(), "--version"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("this build does not start under a %d-byte address space" % LIMIT)
        doc = self.path("big.c")
        with open(doc, "wb") as f:
            f.truncate(FILE_SIZE)
        run = Wrapped(self, *limit, binary(), doc)
        status, err = run.wait_end()
        self.assertEqual(status, 1, err)
        self.assertEqual(err, "vellomar: %s: Cannot allocate memory\n" % doc)
        self.assertEqual(os.path.getsize(doc), FILE_SIZE)


if __name__ == "__main__":
    unittest.main()
