// SPDX-License-Identifier: MIT
// The C and C++ lexer behind the syntax colours: from the state at some
// position of the text it gives each following byte a class (SYN_*) and the
// state after it.
//
// The lexer is a byte-at-a-time machine whose whole memory is a LexState, so
// the text may be fed in pieces split anywhere, and the state at any byte
// position can be kept and lexing resumed from it later with the same
// result. It knows comments over lines, comment openers inside literals,
// backslash-newline continuing a preprocessor line or a // comment, C++ raw
// strings, and #if 0 regions (nested #if counted, ended by the #else, #elif
// or #endif of the 0) shown as comments. Bytes >= 0x80 have no meaning to
// it: they are plain text, or part of the literal or comment around them.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte classes.
enum : uint8_t {
  SYN_PLAIN,    // identifiers, operators, punctuation, blanks
  SYN_KEYWORD,  // a keyword
  SYN_TYPE,     // a type word or storage class
  SYN_NUMBER,   // a number (a preprocessing number: 0x1Fu, 1e-5, 1'000)
  SYN_STRING,   // a string or character literal, its prefix and quotes included
  SYN_COMMENT,  // a comment, and the text of an #if 0 region
  SYN_PREPROC,  // a preprocessor line (but a comment on it is SYN_COMMENT)
  SYN_CLASSES
};

// The attribute each class is drawn in: all on the text's dark grey, and
// each readable there (4.5:1) in 24-bit, 256 and 16 colours alike. Only
// four foregrounds are (bright white, yellow, light cyan, light green), so
// comments share light cyan with keywords and preprocessor lines light green
// with literals.
extern const uint8_t SYNTAX_ATTR[SYN_CLASSES];

// Raw string delimiters are at most this long (C++); so are the prefixes of
// words kept to look them up, since no keyword is longer.
constexpr int LEX_TEXT_MAX = 16;

// The lexer's state between two bytes. Plain data, compared field by field;
// text[] beyond what the kind uses is always zero, so equal states compare
// equal with memcmp too.
struct LexState {
  uint8_t kind = 0;    // where the lexer is (lexer.cpp: K_*)
  uint8_t flags = 1;   // lexer.cpp: F_* (at the start: a line's start)
  uint16_t skip = 0;   // #if depth inside an #if 0 region; 0: the code is live
  uint8_t len = 0;     // word: its length so far (saturating); raw string: the delimiter's length
  uint8_t aux = 0;     // number: its last byte; raw string: delimiter bytes matched; directive: bytes since '#'
  char text[LEX_TEXT_MAX] = {};  // word: its first bytes; raw string: the delimiter

  bool operator==(const LexState& o) const;
  bool operator!=(const LexState& o) const { return !(*this == o); }
};
static_assert(sizeof(LexState) <= 24, "a state is kept for every checkpoint");

// The state at the start of a text.
inline constexpr LexState LEX_START{};

// The class a word of the text gets: SYN_KEYWORD, SYN_TYPE or SYN_PLAIN.
// The words are those of the keyword colour tree, but "main" (a name, not a
// keyword), and the rest of C's and C++'s keywords and type words.
uint8_t word_class(const char* word, size_t n);

// Lexes text from a state. With an output, each byte fed gets its class in
// turn; a word's class, and whether '/' opens a comment, are known only at
// the byte after them, so the lexer writes those bytes back then, also
// across feeds: the output of one Lexer must be one array filled in order.
class Lexer {
public:
  explicit Lexer(const LexState& from) : state(from) {}

  // Lexes n bytes; out (null: the state alone) gets n classes.
  void feed(const char* text, size_t n, uint8_t* out);
  // The text ends here: a word in progress is classified as ended.
  void finish();

  LexState state;

private:
  // The last bytes written get class c (no further back than the output's
  // start).
  void patch(size_t count, uint8_t c);
  uint8_t* out_ = nullptr;  // where the next class goes
  size_t written_ = 0;      // classes written so far
};

// The state after the n bytes of text, lexed from `from`.
LexState lex_state_after(const LexState& from, const char* text, size_t n);
