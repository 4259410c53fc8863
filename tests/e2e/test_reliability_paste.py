# SPDX-License-Identifier: MIT
"""A paste burst: 1 MB of text arriving at once is typed key by key.

The pasted text reaches the editor as typed keys, each LF as Enter (tmux
turns it into CR). Enter copies the spaces that begin the line it splits, so
the document holds what typing the text key by key gives: each line's own
indentation comes after the one Enter copied.
"""

import os
import random
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase, read_file  # noqa: E402
from reliability import STATUS, bytes_read  # noqa: E402
WORDS = ["int", "return", "if", "(x)", "{", "}", "y", "=", "0;", "//", "note", "f(a,", "b);", "*p", "[i]",
         "\"str\"", "'c'", "#define", "+=", "<<", "~z", "a-b", "!q", "@", "$", "%", "^", "&&", "||", "`"]


def paste_text(size, seed=9):
    """About size bytes of C-like lines, printable ASCII only (no tabs).

    Typing never takes indentation away (each line starts with the copied
    spaces, then its own), so only every 2000th line brings spaces of its own:
    otherwise the document would grow without bound."""
    rng = random.Random(seed)
    lines, total = [], 0
    while total < size:
        own = rng.choice([1, 2, 3]) if len(lines) % 2000 == 7 else 0
        line = " " * own + " ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 12)))
        lines.append(line)
        total += len(line) + 1
    return "\n".join(lines) + "\n"


def typed(text):
    """The document that typing text key by key into an empty one gives: Enter
    copies the spaces that begin the line as it stands when Enter is pressed."""
    doc = []
    current = ""  # the document's current (last) line
    for ch in text:
        if ch == "\n":
            n = len(current) - len(current.lstrip(" "))
            doc.append(current + "\n")
            current = " " * n
        else:
            current += ch
    doc.append(current)
    return "".join(doc)


class PasteTest(EditorTestCase):
    def test_one_megabyte_burst(self):
        text = paste_text(1 << 20)
        expected = typed(text).encode()
        path = self.path("pasted.c")
        src = self.make_file("paste.txt", text)
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24)
        ed._tmux("load-buffer", "-b", "burst", src)
        ed._tmux("paste-buffer", "-b", "burst", "-d", "-t", ed.target)
        # Responsive again after the burst: one more key shows at once.
        last = expected.rsplit(b"\n", 1)[-1].decode()
        ed.send_text("DONE")
        ed.wait_until(lambda s: s.text(s.cursor[1]).endswith((last + "DONE")[-60:].rstrip()),
                      timeout=120, what="the end of the pasted text")
        ed.send_keys("F2")
        ed.wait_until(lambda s: os.path.exists(path) and os.path.getsize(path) == len(expected) + 4,
                      timeout=60, what="the saved file")
        ed.send_keys("Escape")
        self.assertEqual(ed.wait_exited(), 0)
        got = read_file(path)
        if got != expected + b"DONE":
            i = next((k for k in range(min(len(got), len(expected))) if got[k] != expected[k]), None)
            self.fail("document differs from typing key by key at byte %r: %r vs %r"
                      % (i, got[i - 40:i + 40] if i else got[:80], expected[i - 40:i + 40] if i else b""))

    def test_hangup_during_a_burst_keeps_what_was_typed(self):
        text = paste_text(1 << 20, seed=4)
        expected = typed(text).encode()
        path = self.path("pasted.c")
        src = self.make_file("paste.txt", text)
        ed = self.start_editor(path)
        ed.wait_for_text(STATUS, row=24)
        pid = int(ed.display("#{pane_pid}"))
        ed._tmux("load-buffer", "-b", "burst", src)
        read_before = bytes_read(pid)
        ed._tmux("paste-buffer", "-b", "burst", "-d", "-t", ed.target)
        # The screen is not drawn while keys are waiting, so watch the
        # program's reads to hang up while the burst is being typed.
        deadline = time.monotonic() + 30
        while bytes_read(pid) < read_before + 20000 and time.monotonic() < deadline:
            time.sleep(0.005)
        os.kill(pid, signal.SIGHUP)
        ed.wait_exited(timeout=60)
        self.assertFalse(ed.alternate_on())
        # Keys are typed in order, so the copy holds a beginning of the
        # document the whole burst would have made.
        saved = read_file(path + ".save")
        self.assertGreater(len(saved), 0)
        self.assertEqual(saved, expected[:len(saved)])
        self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    unittest.main()
