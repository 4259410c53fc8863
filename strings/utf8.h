// SPDX-License-Identifier: MIT
// UTF-8 text as the window sees it: characters decoded from bytes, the cells
// each takes on the terminal, the user-perceived characters (a base with the
// marks and joined characters that belong to it) that the cursor moves over
// and deletes as one, and a fast validity check for whole documents.
//
// Decoding is strict: a well-formed character is the shortest encoding of a
// code point up to U+10FFFF that is not a surrogate. A byte that does not
// start one (a stray continuation byte, an overlong or surrogate lead, a
// sequence cut short) is one invalid byte, and decoding resumes at the next
// byte, so every byte belongs to exactly one character or invalid byte.
//
// The character data (widths, categories, grapheme cluster rules) come from
// libutf8proc; the rules that are the editor's own are written at each
// function below.
#pragma once

#include <cstddef>
#include <cstdint>

// One character decoded at a byte position.
struct Utf8Char {
  int32_t code;  // the code point, or -1 for an invalid byte
  int len;       // bytes taken: 1 to 4 (1 for an invalid byte), 0 for an empty range
};

// The character at s, reading at most n bytes. A character that needs more
// than n bytes is an invalid byte (so a caller reading a chain of blocks
// passes at least 4 bytes when there are that many). n 0 gives {-1, 0}.
Utf8Char utf8_decode(const char* s, size_t n);

// How a code point or a unit is drawn.
enum class Utf8Kind : uint8_t {
  text,        // shown as itself
  invalid,     // a byte that is not part of a well-formed character
  control,     // a control character: the C0 and C1 controls and DEL, the
               // line and paragraph separators and the bidirectional
               // formatting characters (never sent to the terminal raw)
  zero_width,  // a unit made of zero-width characters alone (a combining
               // mark with no base, a joiner, a byte order mark)
};

// The kind of a code point: invalid for -1 (or anything outside the code
// space), control as listed above, text otherwise (zero-width ones included:
// zero_width is a unit's kind only).
Utf8Kind utf8_kind(int32_t code);

// Terminal cells of a code point on its own: 0 for combining marks,
// joiners and other zero-width characters; 2 for East Asian wide and
// fullwidth characters and emoji shown as emoji; 1 otherwise. Controls and
// invalid bytes are 1: the one cell they are shown in.
int utf8_width(int32_t code);

// One user-perceived character: the unit Left, Right, Backspace and Del move
// over and delete, and the window draws in one place.
struct Utf8Unit {
  uint32_t len;   // bytes, at least 1 (0 only for an empty range)
  uint8_t cells;  // 1 or 2 (0 only for an empty range)
  Utf8Kind kind;  // text, or how the one cell of a special unit is shown
};

// The unit starting at s, reading at most n bytes. Units are extended
// grapheme clusters, except that an invalid byte and a control character
// are always units of their own (a CR LF pair is two). Cells: a text unit
// takes the width of its first character, and 2 when that is 1 and either
// U+FE0F (emoji presentation) follows in the unit or the unit is a pair of
// regional indicators (a flag). A unit whose first character has width 0
// is zero_width, one cell. Special units take one cell.
inline Utf8Unit utf8_unit(const char* s, size_t n);
// utf8_unit without its shortcut for ASCII (which it takes inline).
Utf8Unit utf8_unit_general(const char* s, size_t n);

// The number of bytes at the start of s[0, n) that are each a one-cell text
// unit on their own: printable ASCII, up to the first other byte, but
// without the last printable byte before a non-ASCII one (a combining mark
// may join it; utf8_unit decides). Lets a caller count the columns of long
// ASCII stretches a word at a time. 0 when s starts with anything else.
size_t utf8_plain_run(const char* s, size_t n);

// The start of the unit that ends at pos (or holds the byte before it),
// looking back no further than s: the position of Left and Backspace. pos 0
// gives 0. The look-back stops at the nearest point that is a unit boundary
// whatever precedes it; pass s as far back as the caller knows the text (a
// line start is always such a point).
size_t utf8_unit_start(const char* s, size_t pos);

// Finds unit boundaries in a stream of characters fed one at a time in
// order, for callers that walk text not held in one range (a chain of
// blocks). Invalid bytes are fed as -1.
class Utf8Breaks {
public:
  // True when a unit starts at this character: always for the first one
  // fed, and for every invalid byte and control and the character after it.
  bool starts(int32_t code);

private:
  int32_t prev = -2;  // the character fed before, -2 before the first
  int32_t state = 0;  // libutf8proc's grapheme break state
};

// Whole-text validity, fed block by block: carries a character cut by the
// end of one block into the next. Start from a default Utf8Check, feed the
// blocks in order, then ask utf8_check_end.
struct Utf8Check {
  uint8_t state = 0;  // where the check stands: between characters, inside
                      // one (and what its next byte may be), or past an
                      // invalid byte (utf8.cpp has the states)
};

// Feeds n bytes at p. Once an invalid byte is seen, further bytes are not
// read.
void utf8_check(Utf8Check& st, const char* p, size_t n);
// True when every byte fed is valid UTF-8 and no character is left open.
bool utf8_check_end(const Utf8Check& st);
// The one-shot check of a whole range.
bool utf8_valid(const char* p, size_t n);

inline Utf8Unit utf8_unit(const char* s, size_t n) {
  // A printable ASCII byte followed by another ASCII byte (or by nothing)
  // is a unit of one cell: nothing ASCII joins the character before it.
  if (n > 0) {
    auto b = static_cast<unsigned char>(s[0]);
    if (b >= 0x20 && b < 0x7F && (n == 1 || static_cast<unsigned char>(s[1]) < 0x80)) return {1, 1, Utf8Kind::text};
  }
  return utf8_unit_general(s, n);
}
