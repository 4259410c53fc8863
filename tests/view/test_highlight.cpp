// SPDX-License-Identifier: MIT
// The syntax colours' checkpoints kept through the buffer's change notes,
// against a lexing of the whole text from its start.
#include "view/highlight.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "editbuf/editbuf.h"
#include "syntax/lexer.h"
#include "tests/support/editor.h"
#include "tests/support/seed.h"

namespace {

std::string whole_text(const CEditBuf& buf) {
  CStr t = buf.range_text(0, buf.length());
  return std::string(t.text, size_t(t.len));
}

// The state before every byte, and the class of every byte, lexed from the top.
struct FromTop {
  std::vector<LexState> states;  // states[i]: before byte i; states[size]: at the end
  std::vector<uint8_t> classes;
  explicit FromTop(const std::string& text) : states(text.size() + 1), classes(text.size()) {
    Lexer lexer(LEX_START);
    for (size_t i = 0; i < text.size(); i++) {
      states[i] = lexer.state;
      lexer.feed(text.data() + i, 1, classes.data() + i);
    }
    lexer.finish();
    states[text.size()] = lexer.state;
  }
};

const char* const FRAGMENTS[] = {
    "/*", "*/", "\"", "'", "\\\n", "\\", "#if 0\n", "#endif\n", "#else\n", "#if A\n", "#elif B\n",
    "R\"x(", ")x\"", "R\"(", ")\"", "\n", "\n\n", "int ", "return x;", "//", " ", "u8", "0", "a\n",
    "static_assert", "\xc3\xa9", "#define M(a) \\\n  a\n",
};

TEST(Highlight, KeptStatesEqualALexingFromTheTop) {
  const uint32_t seed = test_seed();
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int run = 0; run < 6; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    CEditBuf buf;
    std::string start;
    for (int i = 0; i < 400; i++) start += FRAGMENTS[pick(int(std::size(FRAGMENTS)))];
    buf.insert_bytes(0, start.data(), int(start.size()));
    Highlight h;
    h.states = SyntaxStates(16 + 16 * run);  // small spacings: many checkpoints, edits among them
    for (int step = 0; step < 400; step++) {
      const int len = buf.length();
      const int kind = pick(10);
      if (kind < 5 || len == 0) {
        const std::string f = FRAGMENTS[pick(int(std::size(FRAGMENTS)))];
        buf.insert_bytes(pick(len + 1), f.data(), int(f.size()));
      } else if (kind < 9) {
        buf.erase(pick(len), 1 + pick(kind == 8 ? 200 : 6));
      } else {
        *buf.char_at(pick(len)) = "*/\"\n#x"[pick(6)];
      }
      // Some of the text looked at, as windows do, leaving the rest in doubt.
      if (pick(3) == 0) {
        const std::string text = whole_text(buf);
        const FromTop top(text);
        for (int k = 0; k < 3; k++) {
          const int pos = pick(int(text.size()) + 1);
          ASSERT_EQ(h.state_at(buf, pos), top.states[size_t(pos)]) << "step " << step << " pos " << pos;
          const int count = std::min(80, int(text.size()) - pos);
          uint8_t attr[ROW_CELLS];
          h.row_attrs(buf, pos, count, attr);
          for (int i = 0; i < count; i++)
            ASSERT_EQ(attr[i], SYNTAX_ATTR[top.classes[size_t(pos + i)]]) << "step " << step << " byte " << pos + i;
        }
      }
      // A window of rows from a line near the top, as a refresh colours
      // them (the same rows again and again: their colours are kept).
      {
        const std::string text = whole_text(buf);
        const FromTop top(text);
        size_t line = 0;
        for (int skip = step % 7; skip > 0 && line < text.size(); skip--) line = text.find('\n', line) + 1;
        for (int row = 0; row < 8 && line < text.size(); row++) {
          const size_t lf = text.find('\n', line);
          const int len = int((lf == std::string::npos ? text.size() : lf) - line);
          const int count = std::min(len, 40);
          uint8_t attr[ROW_CELLS];
          h.row_attrs(buf, int(line), count, attr);
          for (int i = 0; i < count; i++)
            ASSERT_EQ(attr[i], SYNTAX_ATTR[top.classes[line + size_t(i)]]) << "step " << step << " row " << row;
          if (lf == std::string::npos) break;
          line = lf + 1;
        }
      }
      // Now and then every checkpoint, and every line start.
      if (step % 50 == 49) {
        const std::string text = whole_text(buf);
        const FromTop top(text);
        for (size_t i = 0; i <= text.size(); i++) {
          if (i > 0 && text[i - 1] != '\n') continue;
          ASSERT_EQ(h.state_at(buf, int(i)), top.states[i]) << "line start " << i;
        }
        const auto& marks = h.states.marks();
        for (size_t m = 0; m < h.states.right_count(); m++)
          ASSERT_EQ(marks[m].state, top.states[size_t(marks[m].pos)]) << "checkpoint at " << marks[m].pos;
      }
    }
  }
}

// An edit that changes the state after it (a comment opened) is lexed on only
// as far as it is asked about; one that does not is put right within about
// one spacing (the stored states converge).
TEST(Highlight, AnEditCostsTheStretchItChanges) {
  std::string text;
  for (int i = 0; i < 20000; i++) text += "int x" + std::to_string(i) + " = 1; /* c */\n";
  CEditBuf buf;
  buf.insert_bytes(0, text.data(), int(text.size()));
  Highlight h;
  const int end = buf.length();
  h.state_at(buf, end);
  const int64_t first = h.states.lexed();
  EXPECT_GE(first, end);

  buf.insert_bytes(10, "y", 1);  // changes no state after the word it joins
  h.state_at(buf, buf.length());
  EXPECT_LT(h.states.lexed() - first, 3 * SyntaxStates::SPACING);

  const int64_t before = h.states.lexed();
  buf.insert_bytes(0, "/*", 2);  // ends at the first "*/": the states after it are as they were
  EXPECT_EQ(h.state_at(buf, buf.length()), lex_state_after(LEX_START, whole_text(buf).data(), size_t(buf.length())));
  EXPECT_LT(h.states.lexed() - before, 3 * SyntaxStates::SPACING);
}

// One letter per cell of a screen row: '.' text, 'k' keyword or comment,
// 't' type word, 'l' literal or preprocessor line, '#' block.
std::string colours(const Editor& e, int row, int n) {
  std::string s;
  for (int c = 0; c < n; c++) {
    const uint8_t a = e.console->attr_at(c, row);
    s += a == ATTR_TEXT ? '.' : a == 0x8B ? 'k' : a == 0x8E ? 't' : a == 0x8A ? 'l' : a == ATTR_BLOCK ? '#' : '?';
  }
  return s;
}

using HighlightView = ViewTest;

const char SOURCE[] =
    "#include <x.h>\n"
    "/* one\n"
    "   two */ int n = 10;\n"
    "\tchar *s = \"/*\";\n";

TEST_F(HighlightView, RowsInTheirClassesColours) {
  open(SOURCE);
  view->syntax = 1;
  run();
  EXPECT_EQ(colours(*this, 0, 16), "llllllllllllll..");
  EXPECT_EQ(colours(*this, 1, 8), "kkkkkk..");
  EXPECT_EQ(colours(*this, 2, 22), "kkkkkkkkk.ttt.....ll..");
  // With TABs at tab stops the characters keep their classes over their cells.
  view->tab_width = 4;
  run();
  EXPECT_EQ(colours(*this, 3, 18), "....tttt......llll");
  // An edit on the first line opens a comment that runs down to "two */".
  keys("Home");
  type("/*");
  EXPECT_EQ(colours(*this, 0, 18), "kkkkkkkkkkkkkkkk..");
  EXPECT_EQ(colours(*this, 2, 22), "kkkkkkkkk.ttt.....ll..");
}

TEST_F(HighlightView, TheBlockKeepsItsOwnColours) {
  open(SOURCE);
  view->syntax = 1;
  view->set_block(line_at(2), line_at(2) + 14, BLOCK_STREAM);
  run();
  EXPECT_EQ(colours(*this, 2, 22), "##############....ll..");
}

TEST_F(HighlightView, OffEveryCellInTheTextColour) {
  open(SOURCE);
  run();
  for (int r = 0; r < 5; r++) EXPECT_EQ(colours(*this, r, 80), std::string(80, '.')) << r;
  EXPECT_EQ(view->highlight, nullptr);
}

}  // namespace
