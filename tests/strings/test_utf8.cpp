// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "strings/utf8.h"
#include "tests/support/seed.h"

namespace {

// Encodes with utf8proc, so the inputs do not depend on the decoder under test. The buffer has
// four bytes because that is the longest UTF-8 sequence.
std::string u8(int32_t code) {
  utf8proc_uint8_t b[4];
  auto n = utf8proc_encode_char(code, b);
  return std::string(reinterpret_cast<const char*>(b), size_t(n));
}

std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  // Iterating as unsigned char keeps a byte such as 0xC3 from being sign-extended and printed as
  // ffffffc3. Each byte takes two digits, a space and the terminator, which fills b exactly.
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x ", c);
    out += b;
  }
  return out;
}

// Every byte of s valid, found by decoding it character by character.
bool decodes_cleanly(const std::string& s) {
  // Empty text skips the loop and counts as valid. For the rest, progress relies on utf8_decode
  // returning a length of at least 1 while bytes remain.
  for (size_t at = 0; at < s.size();) {
    Utf8Char c = utf8_decode(s.data() + at, s.size() - at);
    if (c.code < 0) return false;
    at += size_t(c.len);
  }
  return true;
}

}  // namespace

// A well-formed character gives its code point and byte length. Anything else gives -1 with length
// 1, whatever length the lead byte announced, so a caller can step over one byte and resume
// decoding at the next.
TEST(Utf8Decode, WellFormedCharactersAndInvalidBytes) {
  struct Case {
    std::string bytes;
    int32_t code;
    int len;
  } cases[] = {
      {"A", 'A', 1},
      {std::string(1, '\0'), 0, 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xc3\xa9", 0xE9, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xe2\x82\xac", 0x20AC, 3},
      {"\xed\x9f\xbf", 0xD7FF, 3},    // just below the surrogates
      {"\xee\x80\x80", 0xE000, 3},    // just above them
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      // Overlong encodings.
      {"\xc0\x80", -1, 1},
      {"\xc1\xbf", -1, 1},
      {"\xe0\x80\x80", -1, 1},
      {"\xe0\x9f\xbf", -1, 1},
      {"\xf0\x80\x80\x80", -1, 1},
      {"\xf0\x8f\xbf\xbf", -1, 1},
      // Surrogates.
      {"\xed\xa0\x80", -1, 1},
      {"\xed\xbf\xbf", -1, 1},
      // Past U+10FFFF.
      {"\xf4\x90\x80\x80", -1, 1},
      {"\xf5\x80\x80\x80", -1, 1},
      {"\xff", -1, 1},
      // Cut short by the end of the range.
      {"\xc3", -1, 1},
      {"\xe2\x82", -1, 1},
      {"\xf0\x9f\x98", -1, 1},
      // Stray continuation bytes, and leads followed by something else.
      {"\x80", -1, 1},
      {"\xbf\xbf", -1, 1},
      {"\xc3" "A", -1, 1},
      {"\xe2\x28\xa1", -1, 1},
      {"\xe2\x82\x28", -1, 1},
      {"\xf0\x9f\x98" "A", -1, 1},
  };
  for (const Case& c : cases) {
    Utf8Char got = utf8_decode(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(got.code, c.code) << hex(c.bytes);
    EXPECT_EQ(got.len, c.len) << hex(c.bytes);
    // utf8_valid judges the whole input, so it must hold exactly when the first character is good
    // and spans all the bytes. For "\xc3" "A" the decoder reports -1, and the text is invalid
    // although the "A" alone would pass.
    EXPECT_EQ(utf8_valid(c.bytes.data(), c.bytes.size()), c.code >= 0 && c.len == int(c.bytes.size()))
        << hex(c.bytes);
  }
  // An empty range is the one case with length 0, so a decoding loop has to test for the end
  // itself or it would stand still.
  EXPECT_EQ(utf8_decode("", 0).len, 0);
  // The range ends inside a character that the bytes beyond it would complete.
  EXPECT_EQ(utf8_decode("\xc3\xa9", 1).code, -1);
  // Three of the four bytes are in range. The decoder must not read the fourth, and it reports one
  // invalid byte, not three.
  EXPECT_EQ(utf8_decode("\xf0\x9f\x98\x80", 3).len, 1);
}

// Against libutf8proc's own decoder: every lead and second byte, with the
// bytes after them continuation bytes or not.
TEST(Utf8Decode, AgreesWithTheLibraryOnEveryTwoBytePrefix) {
  // The four tails cover both ends of the continuation range, 0x80 and 0xBF, then a wrong third
  // byte and a wrong fourth byte. With 256 * 256 prefixes that makes 262144 inputs.
  const unsigned char tails[][2] = {{0x80, 0x80}, {0xBF, 0xBF}, {0x41, 0x80}, {0x80, 0x41}};
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      for (const auto& t : tails) {
        const unsigned char s[4] = {uint8_t(b0), uint8_t(b1), t[0], t[1]};
        utf8proc_int32_t want;
        auto n = utf8proc_iterate(s, 4, &want);
        Utf8Char got = utf8_decode(reinterpret_cast<const char*>(s), 4);
        // utf8proc_iterate returns a negative error code for a malformed sequence. The error kind
        // is ignored, since utf8_decode has a single answer for all of them: -1 and length 1.
        if (n < 0) {
          ASSERT_EQ(got.code, -1) << std::hex << b0 << " " << b1 << " " << int(t[0]) << " " << int(t[1]);
          ASSERT_EQ(got.len, 1);
        } else {
          ASSERT_EQ(got.code, want) << std::hex << b0 << " " << b1 << " " << int(t[0]) << " " << int(t[1]);
          ASSERT_EQ(got.len, n);
        }
      }
    }
  }
}

TEST(Utf8Decode, EveryScalarValueRoundTrips) {
  for (int32_t code = 0; code <= 0x10FFFF; ++code) {
    // Jumps over the surrogates 0xD800 to 0xDFFF, which have no valid UTF-8 form and so could not
    // round-trip.
    if (code == 0xD800) code = 0xE000;
    std::string s = u8(code);
    Utf8Char got = utf8_decode(s.data(), s.size());
    // ASSERT stops at the first mismatch; with over a million values, EXPECT could flood the log.
    ASSERT_EQ(got.code, code);
    ASSERT_EQ(got.len, int(s.size()));
  }
}

// Controls and invalid values still have width 1, so they take up a cell. The control kind reaches
// beyond the C0 and C1 ranges to line separators and bidi overrides. A combining mark is text of
// width 0 here; the zero_width kind appears when a unit begins with such a character, as the
// utf8_unit cases show.
TEST(Utf8Width, CodePoints) {
  struct Case {
    int32_t code;
    int width;
    Utf8Kind kind;
    const char* what;
  } cases[] = {
      {'A', 1, Utf8Kind::text, "ASCII"},
      {0xE9, 1, Utf8Kind::text, "e acute"},
      {0x301, 0, Utf8Kind::text, "combining acute"},
      {0x4E2D, 2, Utf8Kind::text, "CJK"},
      {0xAC00, 2, Utf8Kind::text, "Hangul syllable"},
      {0xFF21, 2, Utf8Kind::text, "fullwidth A"},
      {0x1F600, 2, Utf8Kind::text, "emoji"},
      {0x263A, 1, Utf8Kind::text, "text-style emoji"},
      {0x200D, 0, Utf8Kind::text, "zero width joiner"},
      {0x200B, 0, Utf8Kind::text, "zero width space"},
      {0xFE0F, 0, Utf8Kind::text, "variation selector 16"},
      {0xE000, 1, Utf8Kind::text, "private use"},
      {'\t', 1, Utf8Kind::control, "TAB"},
      {0, 1, Utf8Kind::control, "NUL"},
      {0x1B, 1, Utf8Kind::control, "ESC"},
      {0x7F, 1, Utf8Kind::control, "DEL"},
      {0x9B, 1, Utf8Kind::control, "C1 CSI"},
      {0x2028, 1, Utf8Kind::control, "line separator"},
      {0x202E, 1, Utf8Kind::control, "right-to-left override"},
      {0x2066, 1, Utf8Kind::control, "left-to-right isolate"},
      {-1, 1, Utf8Kind::invalid, "invalid byte"},
      {0xD800, 1, Utf8Kind::invalid, "surrogate"},
      {0x110000, 1, Utf8Kind::invalid, "past the code space"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_width(c.code), c.width) << c.what;
    EXPECT_EQ(utf8_kind(c.code), c.kind) << c.what;
  }
}

// A unit is what takes up cells together: a base with its marks, a flag pair, a joined emoji
// sequence or a Hangul syllable. len counts bytes and cells counts columns, so the ZWJ family is 4
// + 3 + 4 + 3 + 4 = 18 bytes in 2 cells. Controls and invalid bytes stand alone, and CR LF is
// split, unlike in Unicode's standard grapheme clusters. A mark with no base gets a cell of its
// own.
TEST(Utf8Unit, FirstUnitOfAText) {
  struct Case {
    std::string text;
    uint32_t len;
    int cells;
    Utf8Kind kind;
    const char* what;
  } cases[] = {
      {"ab", 1, 1, Utf8Kind::text, "ASCII"},
      {"e" + u8(0x301) + "x", 3, 1, Utf8Kind::text, "e with combining acute"},
      {"e" + u8(0x301) + u8(0x323), 5, 1, Utf8Kind::text, "two marks"},
      {u8(0xE9) + "x", 2, 1, Utf8Kind::text, "precomposed e acute"},
      {u8(0x4E2D) + "x", 3, 2, Utf8Kind::text, "CJK"},
      {u8(0x1F600), 4, 2, Utf8Kind::text, "emoji"},
      {u8(0x1F44D) + u8(0x1F3FD), 8, 2, Utf8Kind::text, "emoji with skin tone"},
      {u8(0x263A) + u8(0xFE0F), 6, 2, Utf8Kind::text, "variation selector 16 makes it wide"},
      {u8(0x1F1EB) + u8(0x1F1F7) + u8(0x1F1E9) + u8(0x1F1EA), 8, 2, Utf8Kind::text, "flag pair"},
      {u8(0x1F1EB), 4, 1, Utf8Kind::text, "lone regional indicator"},
      {u8(0x1F468) + u8(0x200D) + u8(0x1F469) + u8(0x200D) + u8(0x1F467) + "x", 18, 2, Utf8Kind::text,
       "ZWJ family"},
      {"e" + u8(0x200D) + "x", 4, 1, Utf8Kind::text, "joiner joins the character before"},
      {u8(0x1100) + u8(0x1161) + u8(0x11A8) + "x", 9, 2, Utf8Kind::text, "Hangul jamo L V T"},
      {u8(0xAC00) + u8(0x11A8) + u8(0x1100), 6, 2, Utf8Kind::text, "Hangul LV syllable with T"},
      {"\r\n", 1, 1, Utf8Kind::control, "CR of CR LF"},
      {"\t" + u8(0x301), 1, 1, Utf8Kind::control, "a control takes no mark"},
      {u8(0x301) + "x", 2, 1, Utf8Kind::zero_width, "mark with no base"},
      {u8(0xFEFF) + "x", 3, 1, Utf8Kind::zero_width, "byte order mark"},
      {u8(0x202E) + "x", 3, 1, Utf8Kind::control, "bidi override"},
      {u8(0x85) + u8(0x301), 2, 1, Utf8Kind::control, "C1 control"},
      {"\xff" + u8(0x301), 1, 1, Utf8Kind::invalid, "invalid byte takes no mark"},
      {"e\x80", 1, 1, Utf8Kind::text, "stray continuation after a letter"},
      {"\xe2\x82", 1, 1, Utf8Kind::invalid, "character cut short"},
  };
  for (const Case& c : cases) {
    Utf8Unit u = utf8_unit(c.text.data(), c.text.size());
    EXPECT_EQ(u.len, c.len) << c.what;
    EXPECT_EQ(u.cells, c.cells) << c.what;
    EXPECT_EQ(u.kind, c.kind) << c.what;
  }
  // The range bounds the unit.
  EXPECT_EQ(utf8_unit("e\xcc\x81", 1).len, 1u);
  // Length 0 means there was nothing to read; forward_units checks for it so that its walk cannot
  // loop forever.
  Utf8Unit none = utf8_unit("", 0);
  EXPECT_EQ(none.len, 0u);
  EXPECT_EQ(none.cells, 0);
}

// The run counts leading bytes that are each a whole one-cell unit. The last ASCII character
// before a non-ASCII byte is held back, because what follows may be a mark that joins it: sixteen
// letters before e acute give 15. A control byte or the end of the text cannot join, so nine
// letters before a TAB give 9.
TEST(Utf8Unit, PlainRuns) {
  struct Case {
    std::string text;
    size_t run;
  } cases[] = {
      {"", 0},
      {"int x;", 6},
      {"int main(void) { return 0; } // long enough for words", 53},
      {std::string(20, 'a') + "\n" + std::string(20, 'b'), 20},
      {std::string(13, 'a') + "\x7f", 13},
      {std::string(9, 'a') + "\t", 9},
      {std::string(17, 'a') + "e" + u8(0x301), 17},  // the e is left to take its mark
      {std::string(16, 'a') + u8(0xE9), 15},
      {u8(0xE9) + "abc", 0},
      {"\nabc", 0},
      {"a" + u8(0x301), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_plain_run(c.text.data(), c.text.size()), c.run) << c.text;
}

// The unit boundaries of a text: from utf8_unit walking forwards.
static std::vector<size_t> forward_units(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < s.size();) {
    // The start is recorded before the unit is measured, so the list holds where units begin and
    // leaves out the end of the text.
    starts.push_back(at);
    Utf8Unit u = utf8_unit(s.data() + at, s.size() - at);
    if (u.len == 0) break;
    at += u.len;
  }
  return starts;
}

// Going backwards is the harder direction, because a boundary can depend on text far before it. In
// a letter followed by three regional indicators, the pairs count from the start of the run: units
// begin at 1 and 9. Coming from the end, utf8_unit_start must find that the last indicator is
// alone and not pair it with its neighbour.
TEST(Utf8Unit, WalkingForwardsAndBackwardsMeetsTheSameBoundaries) {
  const std::string family = u8(0x1F468) + u8(0x200D) + u8(0x1F469) + u8(0x200D) + u8(0x1F467);
  const std::string fr = u8(0x1F1EB) + u8(0x1F1F7);
  struct Case {
    std::string text;
    std::vector<size_t> starts;
    const char* what;
  } cases[] = {
      {"caf" + u8(0xE9), {0, 1, 2, 3}, "precomposed"},
      {"cafe" + u8(0x301) + "!", {0, 1, 2, 3, 6}, "combining"},
      {fr + fr + u8(0x1F1E9), {0, 8, 16}, "two flags and a lone indicator"},
      {"a" + u8(0x1F1E9) + u8(0x1F1EA) + u8(0x1F1EB), {0, 1, 9}, "indicators after a letter"},
      {family + family, {0, 18}, "two ZWJ families"},
      {"x" + u8(0x200D) + u8(0x1F469), {0, 4}, "ZWJ after a letter: no emoji sequence"},
      {u8(0x1F600) + u8(0x200D) + u8(0x1F600), {0}, "emoji ZWJ emoji"},
      {"a\r\nb", {0, 1, 2, 3}, "CR LF are two units"},
      {"\xe2\x82" "a\x80\x80" + u8(0x301), {0, 1, 2, 3, 4, 5}, "invalid bytes each alone, the mark after them too"},
      {u8(0x1100) + u8(0x1161) + u8(0x1100) + u8(0xAC00), {0, 6}, "Hangul L V, then L LV"},
      {u8(0x1100) + u8(0x1161) + u8(0xAC00) + u8(0xAC00), {0, 6, 9}, "Hangul L V, LV, LV"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forward_units(c.text), c.starts) << c.what;
    std::vector<size_t> back;
    for (size_t pos = c.text.size(); pos > 0;) {
      // The result is the start of the unit that ends at pos. It must be smaller than pos, or this
      // loop would not finish.
      pos = utf8_unit_start(c.text.data(), pos);
      // Starts arrive last to first; inserting at the front puts them in ascending order for the
      // comparison.
      back.insert(back.begin(), pos);
    }
    EXPECT_EQ(back, c.starts) << c.what;
  }
  // Position 0 has no unit before it and gives 0, with no read in front of the text.
  EXPECT_EQ(utf8_unit_start("abc", 0), 0u);
}

// Random texts from characters that the cluster rules treat specially:
// utf8_unit going forwards, Utf8Breaks fed the whole text, the plain runs
// and utf8_unit_start from every character boundary agree, and where there are
// no controls or invalid bytes the boundaries are the library's own.
TEST(Utf8Unit, RandomTextsAgreeEveryWay) {
  // Broken pieces are included on purpose and may combine with their neighbours: "\xe2\x82"
  // followed by "\x80" becomes the valid character U+2080. Expected results are therefore worked
  // out from the finished text, not from the pieces chosen.
  const std::vector<std::string> alphabet = {
      "a", " ", "int main(void) {", "\n", "\r", "\t", "\x80", "\xe2\x82", "\xff", u8(0xE9), u8(0x301), u8(0x323),
      u8(0x200D), u8(0xFE0F), u8(0x200B), u8(0x4E2D), u8(0x1F600), u8(0x1F468), u8(0x1F3FD), u8(0x2764),
      u8(0x1F1EB), u8(0x1F1F7), u8(0x1100), u8(0x1161), u8(0x11A8), u8(0xAC00), u8(0x0915), u8(0x094D),
      u8(0x0600), u8(0x0E33), u8(0xFEFF), u8(0x202E), u8(0x85),
  };
  std::mt19937 rng(test_seed());
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    int n = std::uniform_int_distribution<int>(0, 14)(rng);
    for (int i = 0; i < n; ++i)
      s += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    std::vector<size_t> units = forward_units(s);

    // (Pieces may join: a cut-short character completed by the next.)
    std::vector<size_t> chars, fed;
    bool clean = true;
    // Carries its state from one character to the next, so each text needs a fresh one and must be
    // fed from its beginning in order.
    Utf8Breaks breaks;
    for (size_t at = 0; at < s.size();) {
      Utf8Char c = utf8_decode(s.data() + at, s.size() - at);
      chars.push_back(at);
      // One control or invalid byte clears the flag for the whole text. Marks and joiners keep it
      // set, since their kind is text.
      clean &= utf8_kind(c.code) == Utf8Kind::text;
      if (breaks.starts(c.code)) fed.push_back(at);
      at += size_t(c.len);
    }
    ASSERT_EQ(fed, units) << hex(s);
    // From each unit start, the bytes of the plain run must be successive unit starts of one cell
    // each. This is what lets a caller advance through a run byte by byte without calling
    // utf8_unit.
    for (size_t i = 0; i < units.size(); ++i) {
      size_t run = utf8_plain_run(s.data() + units[i], s.size() - units[i]);
      for (size_t k = 0; k < run; ++k) {
        ASSERT_LT(i + k, units.size()) << hex(s);
        ASSERT_EQ(units[i + k], units[i] + k) << hex(s) << "plain run at " << units[i];
        ASSERT_EQ(utf8_unit(s.data() + units[i + k], s.size() - units[i + k]).cells, 1);
      }
    }

    // The extra round, i == chars.size(), tests the end of the text, which chars does not hold.
    for (size_t i = 0; i <= chars.size(); ++i) {
      size_t pos = i < chars.size() ? chars[i] : s.size();
      if (pos == 0) continue;
      // The expected answer is the last unit start strictly before pos. Positions inside a unit
      // count too: between the two marks of an e with two accents, at byte 3, it is 0.
      size_t want = 0;
      for (size_t u : units)
        if (u < pos) want = u;
      ASSERT_EQ(utf8_unit_start(s.data(), pos), want) << hex(s) << "at " << pos;
    }

    // Texts with controls or invalid bytes are left out, as the library keeps CR LF together and
    // rejects malformed input.
    if (clean && !s.empty()) {
      utf8proc_uint8_t* marked = nullptr;
      // With UTF8PROC_CHARBOUND the library allocates a copy of the text with a 0xFF byte before
      // each grapheme cluster. 0xFF does not occur in UTF-8, so it cannot be mistaken for text.
      auto len = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), utf8proc_ssize_t(s.size()),
                              &marked, UTF8PROC_CHARBOUND);
      ASSERT_GE(len, 0);
      std::vector<size_t> lib;
      size_t at = 0;
      for (utf8proc_ssize_t i = 0; i < len; ++i) {
        // Markers are not part of the original text, so at advances on real bytes alone: FF a FF b
        // gives the starts 0 and 1.
        if (marked[i] == 0xFF)
          lib.push_back(at);
        else
          ++at;
      }
      // The buffer is ours to release, and this comes before the assertion, which would leave the
      // function on a mismatch.
      std::free(marked);
      ASSERT_EQ(lib, units) << hex(s);
    }
  }
}

// The texts put characters and damage before, across and after a 32-byte word, so that both a fast
// path for ASCII words and the bytewise path would meet them.
TEST(Utf8Check, BlockByBlockAgreesWithOneShotAtEverySplit) {
  const std::string texts[] = {
      "",
      "plain ASCII text that runs past one word of thirty-two bytes, and then some more",
      "caf" + u8(0xE9) + " " + u8(0x20AC) + u8(0x1F600) + u8(0x10FFFF) + std::string(40, 'x') + u8(0x4E2D),
      std::string(31, 'a') + u8(0x1F600) + std::string(33, 'b'),  // straddles the word boundary
      std::string(40, 'a') + "\xed\xa0\x80" + "b",                // a surrogate after a word
      std::string(64, 'a') + "\xe2\x82",                          // cut short at the end
      "\xc0\x80",
      "\x80" + std::string(50, 'a'),
      u8(0x20AC) + "\xf4\x90\x80\x80",
  };
  for (const std::string& t : texts) {
    bool whole = utf8_valid(t.data(), t.size());
    EXPECT_EQ(whole, decodes_cleanly(t)) << hex(t);
    // Two cuts make three blocks, and i == j or a cut at either end makes some of them empty. With
    // cuts at 1 and 2 a leading euro sign arrives in three separate blocks, so the state must
    // carry an unfinished character over more than one call.
    for (size_t i = 0; i <= t.size(); ++i) {
      for (size_t j = i; j <= t.size(); ++j) {
        Utf8Check st;
        utf8_check(st, t.data(), i);
        utf8_check(st, t.data() + i, j - i);
        utf8_check(st, t.data() + j, t.size() - j);
        ASSERT_EQ(utf8_check_end(st), whole) << hex(t) << "split at " << i << " and " << j;
      }
    }
  }
  // A character left open is not valid until its end arrives.
  Utf8Check st;
  utf8_check(st, "\xf0\x9f", 2);
  // Asking for the verdict in mid-character does not spoil the state: the same st goes on to
  // accept the remaining two bytes, with an empty block between them.
  EXPECT_FALSE(utf8_check_end(st));
  utf8_check(st, "\x98", 1);
  utf8_check(st, "", 0);
  utf8_check(st, "\x80", 1);
  EXPECT_TRUE(utf8_check_end(st));
}

// Random texts, mostly long ASCII runs with characters and damage among
// them, fed in random blocks.
TEST(Utf8Check, RandomBlocksAgreeWithDecoding) {
  std::mt19937 rng(test_seed());
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Mostly values on either side of a change in encoded length, such as 0x7FF with two bytes and
  // 0x800 with three. The pick(0, 7) below must match the number of entries.
  const int32_t codes[] = {0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (int round = 0; round < 4000; ++round) {
    std::string t;
    int pieces = pick(0, 12);
    for (int i = 0; i < pieces; ++i) {
      t += std::string(size_t(pick(0, 70)), char(pick(0x20, 0x7E)));
      t += u8(codes[pick(0, 7)]);
    }
    // About half of the non-empty texts get one byte overwritten with a non-ASCII value or erased.
    if (pick(0, 1) && !t.empty()) {
      size_t at = size_t(pick(0, int(t.size()) - 1));
      if (pick(0, 1))
        t[at] = char(pick(0x80, 0xFF));
      else
        t.erase(at, 1);
    }
    // Damage does not have to make a text invalid: erasing an ASCII letter leaves it well formed.
    // The expected result therefore comes from decoding the final bytes.
    bool want = decodes_cleanly(t);
    ASSERT_EQ(utf8_valid(t.data(), t.size()), want) << hex(t);
    Utf8Check st;
    for (size_t at = 0; at < t.size();) {
      // A block may be empty, in which case at stays put and the next round draws again. The
      // minimum keeps the last block inside the text.
      size_t n = std::min(t.size() - at, size_t(pick(0, 40)));
      utf8_check(st, t.data() + at, n);
      at += n;
    }
    ASSERT_EQ(utf8_check_end(st), want) << hex(t);
  }
}
