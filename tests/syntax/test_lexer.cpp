// SPDX-License-Identifier: MIT
#include "syntax/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/support/seed.h"

namespace {

// One letter per byte: '.' plain, k keyword, t type word, n number,
// s literal, c comment, p preprocessor line; a LF stays a LF, so that the
// expected classes line up under a text of several lines.
std::string letters(const std::string& text, const std::vector<uint8_t>& cls) {
  static const char LETTER[SYN_CLASSES + 1] = ".ktnscp";
  std::string out;
  for (size_t i = 0; i < text.size(); i++) out += text[i] == '\n' ? '\n' : LETTER[cls[i]];
  return out;
}

std::string classify(const std::string& text, LexState* end = nullptr) {
  std::vector<uint8_t> cls(text.size(), 0xFF);
  Lexer lexer(LEX_START);
  lexer.feed(text.data(), text.size(), cls.data());
  lexer.finish();
  if (end) *end = lexer.state;
  return letters(text, cls);
}

// The same text fed one byte at a time: the state carries all there is.
std::string classify_bytewise(const std::string& text, LexState* end) {
  std::vector<uint8_t> cls(text.size(), 0xFF);
  Lexer lexer(LEX_START);
  for (size_t i = 0; i < text.size(); i++) lexer.feed(text.data() + i, 1, cls.data() + i);
  lexer.finish();
  *end = lexer.state;
  return letters(text, cls);
}

struct Case {
  const char* name;
  const char* text;
  const char* classes;
};

const Case CASES[] = {
    {"words and numbers", "if (n) return 0x1Fu + 1e-5;", "kk.....kkkkkk.nnnnn...nnnn."},
    {"type words", "static const unsigned char c;", "tttttt.ttttt.tttttttt.tttt..."},
    {"no keyword inside a longer word", "int8 maintain xif", "................."},
    {"main is a name", "int main(void)", "ttt......tttt."},
    {"more keywords", "switch (x) { case 1: bool b = nullptr; }", "kkkkkk.......kkkk.n..tttt.....kkkkkkk..."},
    {"digit separators and exponents", "1'000'000 0x1p+3 .5", "nnnnnnnnn.nnnnnn..n"},
    {"comment openers inside a string", "s = \"a // b /* c\"; x", "....sssssssssssss..."},
    {"quotes inside a character literal", "c = '\\''; d = '\"'; // e", "....ssss......sss..cccc"},
    {"a block comment over lines", "a /* one\ntwo\n three */ b", "..cccccc\nccc\nccccccccc.."},
    {"a line comment continued by a backslash", "// one \\\ntwo\nint", "cccccccc\nccc\nttt"},
    {"a line comment is not continued by a backslash before other bytes", "// a \\ b\nint", "cccccccc\nttt"},
    {"a preprocessor line continued", "#define X 1 \\\n  + 2\nint", "ppppppppppppp\nppppp\nttt"},
    {"a comment on a preprocessor line", "#include <a.h> // note", "pppppppppppppppccccccc"},
    {"# only at the start of a line", "a # b\n  #  define Y", ".....\n..ppppppppppp"},
    {"a slash alone", "x/y /", "....."},
    {"an unclosed string ends with its line", "\"abc\nint", "ssss\nttt"},
    {"a string continued by a backslash", "\"ab\\\ncd\" int", "ssss\nsss.ttt"},
    {"literal prefixes", "u8\"a\" L'x' U\"y\" Lx", "sssss.ssss.ssss..."},
    {"a raw string over lines", "R\"x(a)\" )\"\n)y\" )x\" int", "ssssssssss\nsssssss.ttt"},
    {"a raw string with an empty delimiter", "R\"(a\"b)\" int", "ssssssss.ttt"},
    {"a raw string delimiter longer than 16 is an ordinary string", "R\"12345678901234567(x\" int", "ssssssssssssssssssssss.ttt"},
    {"not a raw prefix", "xR\"a\" int", "..sss.ttt"},
    {"an #if 0 region", "#if 0\nint a;\n#endif\nint b;", "ppppp\ncccccc\npppppp\nttt..."},
    {"nested #if counted in an #if 0 region", "#if 0\n#ifdef X\n#endif\nx\n#endif\nint",
     "ppppp\ncccccccc\ncccccc\nc\npppppp\nttt"},
    {"#else of the 0 ends the region", "#if 0\na\n#if 1\n#else\n#endif\n#else\nint\n#endif",
     "ppppp\nc\nccccc\nccccc\ncccccc\nppppp\nttt\npppppp"},
    {"#elif of the 0 ends the region", "#if 0\na\n  # elif X\nint", "ppppp\nc\nccpppppppp\nttt"},
    {"a comment in an #if 0 region hides an #endif", "#if 0\n/*\n#endif */\n#endif\nint",
     "ppppp\ncc\nccccccccc\npppppp\nttt"},
    {"#if 0 with a comment after it", "#if 0 // off\nint", "ppppppcccccc\nccc"},
    {"#if 00 and #if 0x0 are no #if 0", "#if 00\nint\n#if 0x0\nint", "pppppp\nttt\nppppppp\nttt"},
    {"#if 0 || X is no #if 0", "#if 0 || X\nint", "pppppppppp\nttt"},
    {"#if 0 continued to a second line is no #if 0", "#if 0 \\\n || X\nint", "ppppppp\nppppp\nttt"},
    {"bytes above 0x7F: plain in code, part of literals and comments",
     "x\xc3\xa9y = \"h\xc3\xa9\"; // \xc3\xbc", ".......sssss..ccccc"},
};

TEST(Lexer, ClassesOfEachByte) {
  for (const Case& c : CASES) {
    LexState whole, bytewise;
    EXPECT_EQ(classify(c.text, &whole), c.classes) << c.name << "\n" << c.text;
    // Fed a byte at a time the classes and the state after them are the same.
    EXPECT_EQ(classify_bytewise(c.text, &bytewise), c.classes) << c.name << " (byte by byte)";
    EXPECT_EQ(whole, bytewise) << c.name;
  }
}

// The states at line starts that the colours of the next lines depend on.
TEST(Lexer, StateAfterALineCarriesWhatGoesOn) {
  const LexState code = lex_state_after(LEX_START, "int x;\n", 7);
  EXPECT_EQ(code, lex_state_after(LEX_START, "", 0));
  EXPECT_NE(lex_state_after(LEX_START, "/* open\n", 8), code);
  EXPECT_EQ(lex_state_after(LEX_START, "/* shut */\n", 11), code);
  EXPECT_NE(lex_state_after(LEX_START, "#if 0\n", 6), code);
  EXPECT_EQ(lex_state_after(LEX_START, "#if 0\n#endif\n", 13), code);
  EXPECT_NE(lex_state_after(LEX_START, "R\"ab(\n", 6), lex_state_after(LEX_START, "R\"ac(\n", 6));
  // Only a whole word is kept: a state mid-word resumes with its start.
  std::vector<uint8_t> cls(4);
  Lexer lexer(lex_state_after(LEX_START, "unsig", 5));
  lexer.feed("ned ", 4, cls.data());
  EXPECT_EQ(letters("ned ", cls), "ttt.");
}

// Random C-like texts fed in random pieces: the classes and the state after
// every byte are those of a feed one byte at a time.
TEST(Lexer, PiecesSplitAnywhereLexAlike) {
  static const char* const FRAGMENTS[] = {
      "/*", "*/", "*", "/", "\"", "'", "\\", "\\\n", "\n", "\r", " ", "\t", "#", "#if 0", "#endif",
      "#else", "#if", " 0", "0", "0x1e+5", "R\"x(", ")x\"", "R\"(", ")\"", "u8", "L", "int", "static_cast",
      "abcdefghijklmnopqrstuvwxyz", "//", "\xc3\xa9", "(", ")", ";", "1'2"};
  std::mt19937 rng(test_seed());
  for (int run = 0; run < 300; run++) {
    std::string text;
    const int n = 1 + int(rng() % 60);
    for (int i = 0; i < n; i++) text += FRAGMENTS[rng() % std::size(FRAGMENTS)];
    std::vector<uint8_t> one(text.size()), pieces(text.size());
    std::vector<LexState> states(text.size() + 1);
    Lexer a(LEX_START);
    for (size_t i = 0; i < text.size(); i++) {
      states[i] = a.state;
      a.feed(text.data() + i, 1, one.data() + i);
    }
    a.finish();
    states[text.size()] = a.state;
    Lexer b(LEX_START);
    for (size_t i = 0; i < text.size();) {
      const size_t k = std::min(text.size() - i, size_t(1 + rng() % 12));
      b.feed(text.data() + i, k, pieces.data() + i);
      i += k;
      ASSERT_EQ(b.state, states[i]) << "after " << i << " bytes of\n" << text;
      // Without an output the state is the same.
      ASSERT_EQ(lex_state_after(LEX_START, text.data(), i), states[i]) << i << " bytes of\n" << text;
    }
    b.finish();
    ASSERT_EQ(letters(text, pieces), letters(text, one)) << text;
  }
}

TEST(Lexer, DeepNestingInAnIfZeroRegion) {
  std::string text = "#if 0\n";
  for (int i = 0; i < 300; i++) text += "#if A\n";
  for (int i = 0; i < 300; i++) text += "#endif\n";
  const std::string rest = "int\n#endif\nint";
  std::string all = text + rest;
  const std::string cls = classify(all);
  EXPECT_EQ(cls.substr(text.size()), "ccc\npppppp\nttt");
}

// The class colours over the text's dark grey as 24-bit colour draws them
// (the VGA colours themselves), where the dim colours do not read: each
// at least 4.5:1. The 16-colour forms are checked with the terminal's.
TEST(Lexer, ClassColoursReadOnTheTextBackground) {
  static const uint32_t VGA[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  auto luminance = [](uint32_t rgb) {
    auto linear = [](uint32_t c) {
      double v = c / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
  };
  EXPECT_EQ(SYNTAX_ATTR[SYN_PLAIN], 0x8F);  // the text's own colour
  for (int c = 0; c < SYN_CLASSES; c++) {
    const uint8_t a = SYNTAX_ATTR[c];
    EXPECT_EQ(a >> 4, 8) << c;  // the text's background
    const double fg = luminance(VGA[a & 15]), bg = luminance(VGA[a >> 4]);
    EXPECT_GE((fg + 0.05) / (bg + 0.05), 4.5) << "class " << c;
  }
  // Code and comments look different.
  EXPECT_NE(SYNTAX_ATTR[SYN_COMMENT], SYNTAX_ATTR[SYN_PLAIN]);
  EXPECT_NE(SYNTAX_ATTR[SYN_PREPROC], SYNTAX_ATTR[SYN_PLAIN]);
}

}  // namespace
