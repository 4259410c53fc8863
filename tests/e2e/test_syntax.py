# SPDX-License-Identifier: MIT
"""Syntax colours on the real binary: a C header opened with --syntax=on
shows its keywords, type words, literals, comments and preprocessor lines in
their colours (as tmux reports them), a comment over three lines in the
comment colour throughout; without the setting every character is in the
text colour."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EditorTestCase  # noqa: E402

HEADER = (b"#ifndef LIST_H\n"                          # 0
          b"#define LIST_H 1\n"                        # 1
          b"/* A list of names,\n"                     # 2
          b"   kept in order, \"quoted\" // here\n"    # 3
          b"   and freed by list_free. */\n"           # 4
          b"struct list {\n"                           # 5
          b"  const char *name; /* \"*/ int n;\n"      # 6
          b"};\n"                                      # 7
          b"#if 0\n"                                   # 8
          b"static int unused(void) { return 0; }\n"   # 9
          b"#endif\n"                                  # 10
          b"extern int list_add(struct list *l, const char *s); // \"x\n"  # 11
          b"static const char SEP[] = \"/*\", Q = '\\'';\n"  # 12
          b"#endif\n")                                 # 13

TEXT = 0x8F
KEYWORD = 0x8B
TYPE = 0x8E
LITERAL = 0x8A
COMMENT = 0x8B
PREPROC = 0x8A


class SyntaxColoursTest(EditorTestCase):
    def open(self, *args):
        self.make_file("list.h", HEADER)
        self.ed = self.start_editor(*args, "list.h", env={"XDG_CONFIG_HOME": self.path("none")})
        return self.ed.wait_for_text("#endif", row=13)

    def word(self, scr, row, text, nth=0):
        """The attributes of the cells of the nth text on the row."""
        line = scr.text(row)
        col = -1
        for _ in range(nth + 1):
            col = line.index(text, col + 1)
        return {scr.attr(c, row) for c in range(col, col + len(text))}

    def test_classes_in_their_colours(self):
        scr = self.open("--syntax=on")
        for row, text, attr in (
                (0, "#ifndef LIST_H", PREPROC),
                (1, "#define LIST_H 1", PREPROC),
                (5, "struct", KEYWORD),
                (5, "list", TEXT),
                (6, "const", TYPE),
                (6, "char", TYPE),
                (6, "name", TEXT),
                (6, "/* \"*/", COMMENT),
                (6, "int", TYPE),
                (8, "#if 0", PREPROC),
                (9, "static int unused(void) { return 0; }", COMMENT),
                (10, "#endif", PREPROC),
                (11, "extern", TYPE),
                (11, "list_add", TEXT),
                (11, "// \"x", COMMENT),
                (12, "\"/*\"", LITERAL),
                (12, "'\\''", LITERAL),
                (12, "SEP", TEXT),
                (13, "#endif", PREPROC)):
            with self.subTest(row=row, text=text):
                self.assertEqual(self.word(scr, row, text), {attr}, scr.dump())
        # A comment over three lines: every character inside it, quotes and
        # a // included, in the comment colour.
        for row in (2, 3, 4):
            line = scr.text(row).rstrip()
            with self.subTest(row=row):
                self.assertEqual({scr.attr(c, row) for c in range(len(line))}, {COMMENT}, scr.dump())

    def test_without_the_setting_all_in_the_text_colour(self):
        scr = self.open()
        for row in range(14):
            line = scr.text(row).rstrip()
            with self.subTest(row=row):
                self.assertEqual({scr.attr(c, row) for c in range(len(line))}, {TEXT}, scr.dump())

    def test_typing_a_comment_opener_colours_the_lines_below(self):
        scr = self.open("--syntax=on")
        self.assertEqual(self.word(scr, 5, "struct"), {KEYWORD})
        # "/*" typed at the start of line 5 runs to the "*/" on line 6 (the
        # "/*" before it is inside the comment); the code after it is code.
        self.ed.send_keys(*["Down"] * 5)
        self.ed.wait_for_cursor(0, 5)
        self.ed.send_text("/*")
        scr = self.ed.wait_until(lambda s: s.text(5).startswith("/*struct") and s.attr(2, 5) == COMMENT,
                                 what="the comment typed")
        self.assertEqual(self.word(scr, 5, "/*struct list {"), {COMMENT}, scr.dump())
        self.assertEqual(self.word(scr, 6, "  const char *name; /* \"*/"), {COMMENT}, scr.dump())
        self.assertEqual(self.word(scr, 6, "int"), {TYPE}, scr.dump())
        self.assertEqual(self.word(scr, 11, "extern"), {TYPE}, scr.dump())


if __name__ == "__main__":
    unittest.main()
