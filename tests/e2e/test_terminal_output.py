# SPDX-License-Identifier: MIT
"""What the real binary writes to the terminal: the colour form chosen from
COLORTERM, TERM and terminfo, each frame as one synchronized update, and the
clipboard handed to the terminal (OSC 52).

The program waits under a small shell script until the test has attached
tmux's pipe-pane to the pane, so the log holds every byte it wrote from its
first one."""

import base64
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import EditorTestCase, binary, read_file  # noqa: E402

STATUS = "ZOrUvaz has started"
ATTR_TEXT, ATTR_BLOCK = 0x8F, 0x7F

WRAPPER = """\
until [ -e "$4" ]; do sleep 0.02; done
export TERM="$1" COLORTERM="$2"
[ -n "$2" ] || unset COLORTERM
exec "$VELLOMAR" "$3"
"""

SGR = re.compile(rb"\x1b\[([0-9;]*)m")
BEGIN_FRAME, END_FRAME = b"\x1b[?2026h", b"\x1b[?2026l"


def sgr_forms(data):
    """The colour forms the SGR sequences in data use: '16', '256', 'rgb'."""
    forms = set()
    for m in SGR.finditer(data):
        codes = [int(c) if c else 0 for c in m.group(1).split(b";")]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c in (38, 48):
                if codes[i + 1] == 5:
                    forms.add("256")
                    i += 2
                else:
                    forms.add("rgb")
                    i += 4
            elif 30 <= c <= 37 or 40 <= c <= 47 or 90 <= c <= 97 or 100 <= c <= 107:
                forms.add("16")
            i += 1
    return forms


def wait_for(predicate, timeout=harness.DEFAULT_TIMEOUT, what="a condition"):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class OutputTestCase(EditorTestCase):
    def start_logged(self, data, term="xterm-256color", colorterm="", tmux_options=(), tag="run"):
        """Starts the binary on a file holding data with TERM and COLORTERM
        as given; returns the editor and the path of the log of its output."""
        doc = self.make_file("doc.c", data)
        script = self.make_file("run.sh", WRAPPER)
        go = self.path("go-" + tag)
        ed = self.start_editor(script, term, colorterm, doc, go, program="/bin/sh",
                               env={"VELLOMAR": binary()})
        for option in tmux_options:
            ed._tmux("set", "-g", *option)
        log = self.path("out-%s.log" % tag)
        ed._tmux("pipe-pane", "-o", "-t", ed.target, "cat >> '%s'" % log)
        wait_for(lambda: os.path.exists(log), what="the pipe's log")
        open(go, "w").close()
        ed.wait_for_text(STATUS, row=24)
        return ed, log

    def log_after(self, log, marker, what):
        """Waits until the log holds marker; returns the log."""
        wait_for(lambda: marker in read_file(log), what=what)
        return read_file(log)

    def frame_end(self, log, text, start=0):
        """Waits until the log holds, after offset start, a whole frame with
        text in it; returns the log and the offset just past that frame."""
        def found():
            out = read_file(log)
            at = out.find(text, start)
            return at != -1 and out.find(END_FRAME, at) != -1
        wait_for(found, what="a frame with %r" % text)
        out = read_file(log)
        return out, out.index(END_FRAME, out.index(text, start)) + len(END_FRAME)


class ColourTest(OutputTestCase):
    # TERM, COLORTERM, the one colour form every SGR uses, the first SGR
    # (window text, ATTR_TEXT, from the unknown state), the status row's
    # change from it (only the background), and the colours tmux keeps for
    # a text cell (foreground, background). The 16 colours of a palette not
    # known draw the text on black, the block black on light grey.
    CASES = [
        ("xterm", "", "16", b"\x1b[0;97;40m", b"\x1b[44m", (15, 0)),
        ("vt100", "", "16", b"\x1b[0;97;40m", b"\x1b[44m", (15, 0)),
        ("xterm-256color", "", "256", b"\x1b[0;38;5;231;48;5;240m", b"\x1b[48;5;19m", (231, 240)),
        # Not named ...256color, but its terminfo entry has 256 colours.
        ("screen-256color-bce", "", "256", b"\x1b[0;38;5;231;48;5;240m", b"\x1b[48;5;19m",
         (231, 240)),
        ("xterm-256color", "truecolor", "rgb", b"\x1b[0;38;2;255;255;255;48;2;85;85;85m",
         b"\x1b[48;2;0;0;170m", (("rgb", 255, 255, 255), ("rgb", 85, 85, 85))),
        ("xterm", "24bit", "rgb", b"\x1b[0;38;2;255;255;255;48;2;85;85;85m",
         b"\x1b[48;2;0;0;170m", (("rgb", 255, 255, 255), ("rgb", 85, 85, 85))),
    ]

    DRAWN_16 = {ATTR_TEXT: 0x0F, ATTR_BLOCK: 0x70}

    def test_colour_forms(self):
        for n, (term, colorterm, form, text_sgr, status_sgr, cell) in enumerate(self.CASES):
            drawn = (lambda a: self.DRAWN_16.get(a, a)) if form == "16" else (lambda a: a)
            with self.subTest(term=term, colorterm=colorterm):
                ed, log = self.start_logged(b"int x;\nint y;\n", term, colorterm, tag=str(n))
                ed.wait_for_text("int y;", row=1)
                out = read_file(log)
                self.assertIn(text_sgr + b"int x;", out)
                self.assertIn(status_sgr, out)
                self.assertEqual(sgr_forms(out), {form})
                scr = ed.screen()
                c = scr.cell(3, 0)
                self.assertEqual((c.fg, c.bg), cell)
                self.assertEqual(scr.attr(3, 0), drawn(ATTR_TEXT))
                self.assertEqual(scr.attr(40, 24), 0x1F)
                # A colour goes out only when it changes: the second of two
                # typed characters needs none.
                ed.send_text("a")
                before = self.frame_end(log, b"aint x;")[1]
                ed.send_text("b")
                out, end = self.frame_end(log, b"bint x;", before)
                self.assertIsNone(SGR.search(out[before:end]))
                # Marking: the block's colours in the same form.
                ed.send_keys("S-Right")
                ed.wait_until(lambda s: s.attr(2, 0) == drawn(ATTR_BLOCK), what="the block")
                self.assertEqual(sgr_forms(read_file(log)), {form})
                ed.send_keys("Escape")
                ed.wait_exited()
                ed.close()


class FrameTest(OutputTestCase):
    def test_every_frame_is_one_synchronized_update(self):
        lines = b"".join(b"line %d of the file\n" % i for i in range(200))
        ed, log = self.start_logged(lines)
        ed.wait_for_text("line 0 of", row=0)
        for keys in (["PgDn"], ["Down", "Down"], ["C-Down"], ["F7"]):
            ed.send_keys(*keys)
            ed.wait_stable(quiet=0.1)
        ed.send_text("line 150")
        ed.send_keys("Enter")
        ed.wait_for_text("line 150 of", row=0)
        ed.send_text("typed")
        ed.wait_for_text("typedline 150 of", row=0)
        ed.send_keys("Escape")
        ed.wait_exited()
        out = read_file(log)
        start, _, rest = out.partition(BEGIN_FRAME)
        self.assertNotIn(b"\x1b[2J", start)  # nothing drawn before the first frame
        frames = rest.split(BEGIN_FRAME)
        self.assertGreaterEqual(len(frames), 8)
        for i, frame in enumerate(frames):
            body, end, after = frame.partition(END_FRAME)
            self.assertEqual(end, END_FRAME, "frame %d never ended" % i)
            self.assertTrue(body, "frame %d is empty" % i)
            if i < len(frames) - 1:
                self.assertEqual(after, b"", "bytes between frames %d and %d" % (i, i + 1))
        # The restore after the last frame ends the mode again, and leaves.
        restore = frames[-1].partition(END_FRAME)[2]
        self.assertIn(END_FRAME, restore)
        self.assertIn(b"\x1b[?1049l", restore)


class ClipboardTest(OutputTestCase):
    # Tabs, line breaks and bytes that the screen shows as glyphs: ESC as
    # U+2190, 0x82 as U+00E9, 0xC9 as U+2554, 0x7F as U+2302.
    DOC = b"\tint e = 0x1b; // \x1b \x82 \xc9\x7f\nnext\tline\n"
    SCREEN_TEXT = "\tint e = 0x1b; // \u2190 \u00e9 \u2554\u2302\nnext\tline\n"

    def osc52(self, text):
        return b"\x1b]52;c;" + base64.b64encode(text.encode("utf-8")) + b"\x1b\\"

    def test_copy_and_append_reach_the_terminal_clipboard(self):
        ed, log = self.start_logged(self.DOC, tmux_options=[("set-clipboard", "on")])
        ed.wait_for_text("next", row=1)
        ed.send_keys("C-a", "C-IC")
        out = self.log_after(log, b"\x1b]52;", "the clipboard sequence")
        self.assertIn(self.osc52(self.SCREEN_TEXT), out)
        # The sequence goes out on its own, not inside a frame.
        seq = self.osc52(self.SCREEN_TEXT)
        at = out.index(seq)
        self.assertGreater(at, out.rindex(END_FRAME, 0, at))
        self.assertLess(out.rfind(BEGIN_FRAME, 0, at), out.rindex(END_FRAME, 0, at))
        # tmux (set-clipboard on) takes it into its paste buffer.
        wait_for(lambda: ed._tmux("show-buffer", check=False) == self.SCREEN_TEXT,
                 what="tmux's buffer")
        # Append: Ctrl+keypad plus (xterm's application keypad form) with
        # the first line's first four characters marked.
        ed.send_keys("C-PPage", "S-Right", "S-Right", "S-Right", "S-Right")
        ed.wait_until(lambda s: s.attr(3, 0) == ATTR_BLOCK, what="the block")
        ed._tmux("send-keys", "-t", ed.target, "-H", "1b", "4f", "35", "6b")
        appended = self.SCREEN_TEXT + "\tint"
        self.log_after(log, self.osc52(appended), "the appended clipboard")
        wait_for(lambda: ed._tmux("show-buffer", check=False) == appended, what="tmux's buffer")
        # Copying nothing empties the editor's clipboard but sends nothing:
        # the system clipboard keeps what it had.
        ed.send_keys("C-u", "C-IC")
        # The search box comes after all the copy wrote: the log up to it
        # holds whatever the copy sent.
        start = len(read_file(log))
        ed.send_keys("F7")
        out, end = self.frame_end(log, b"earch for", start)
        self.assertEqual(out[:end].count(b"\x1b]52;"), 2)
        ed.send_keys("Enter")  # an empty search: the box closes
        ed.wait_until(lambda s: "Search for" not in "".join(s.lines()), what="the search box closed")
        ed.send_keys("Escape")
        ed.wait_exited()
        self.assertEqual(read_file(self.path("doc.c")), self.DOC)

    def test_too_large_a_clipboard_is_not_sent(self):
        # 900000 bytes of text: more than a sequence of 1000000 bytes holds.
        big = (b"x" * 99 + b"\n") * 9000
        ed, log = self.start_logged(big)
        ed.wait_for_text("xxxx", row=0)
        ed.send_keys("C-a", "C-IC", "C-u", "C-End")
        ed.send_text("z")
        ed.wait_until(lambda s: s.text(23).startswith("zx"), what="the key after the copy")
        self.assertNotIn(b"\x1b]52;", read_file(log))
        ed.send_keys("Escape")
        ed.wait_exited()


if __name__ == "__main__":
    unittest.main()
