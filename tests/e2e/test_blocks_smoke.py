# SPDX-License-Identifier: MIT
"""The whole-document benchmark's smoke run: once, on a 1 MB file.

It checks that the benchmark still drives the editor: the keys of its steps
still have their effects (the benchmark checks that on what F2 saves before it
measures) and every step ends; the figures it prints are not looked at."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import binary  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class BlocksSmokeTest(unittest.TestCase):
    def test_smoke_run(self):
        with tempfile.TemporaryDirectory(prefix="vellomar-blocks-") as work:
            r = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "blocks.py"), "--smoke",
                                "--vellomar", binary(), "--workdir", work],
                               capture_output=True, text=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        for row in ("empty: first screen ms", "1 MB: open ms", "1 MB: delete block ms",
                    "1 MB: undo delete ms", "1 MB: quit ms"):
            self.assertIn("| " + row, r.stdout)


if __name__ == "__main__":
    unittest.main()
