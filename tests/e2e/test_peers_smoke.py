# SPDX-License-Identifier: MIT
"""The peer benchmark's smoke run: vellomar alone, once, on a 1 MB file.

It checks that the benchmark still drives the editor (first screen found,
the edit saved); the figures it prints are not looked at."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import binary  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class PeersSmokeTest(unittest.TestCase):
    def test_smoke_run(self):
        with tempfile.TemporaryDirectory(prefix="vellomar-peers-") as work:
            r = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "peers.py"), "--smoke",
                                "--vellomar", binary(), "--workdir", work],
                               capture_output=True, text=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        self.assertIn("| open 1 MB: wall ms", r.stdout)
        self.assertIn("| edit+save 1 MB: wall ms", r.stdout)


if __name__ == "__main__":
    unittest.main()
