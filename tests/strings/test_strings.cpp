// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "strings/strings.h"

namespace {

// The whole buffer, len + 1 bytes, as a string (zeros included).
std::string raw(const CStr& s) { return std::string(s.text, s.len + 1); }

// Both routes to an empty string must leave a real buffer holding one zero byte, so readers can
// use text without a null check.
TEST(CStr, EmptyStringsHaveAZeroByteBuffer) {
  CStr a;
  EXPECT_EQ(a.len, 0u);
  ASSERT_NE(a.text, nullptr);
  EXPECT_EQ(a.text[0], 0);
  CStr b("x");
  b = "";
  EXPECT_EQ(b.len, 0u);
  ASSERT_NE(b.text, nullptr);
  EXPECT_EQ(b.text[0], 0);
}

// len records the count asked for, even when the source runs out first. A count of -1 takes the
// rest: from 1 in "abc" that is 3 - 1 = 2.
TEST(CStr, SubstringRecordsTheRequestedCount) {
  CStr all("abc", 1, -1);
  EXPECT_STREQ(all.text, "bc");
  EXPECT_EQ(all.len, 2u);

  CStr longer("abc", 1, 5);
  EXPECT_STREQ(longer.text, "bc");
  EXPECT_EQ(longer.len, 5u);
  // raw reads len + 1 = 6 bytes: the two letters, three zeros of padding and the terminator.
  EXPECT_EQ(raw(longer), std::string("bc\0\0\0\0", 6));

  CStr copy(longer);
  EXPECT_EQ(copy.len, 5u);
  EXPECT_STREQ(copy.text, "bc");
  CStr assigned;
  assigned = longer;
  EXPECT_EQ(assigned.len, 5u);

  // append adds the recorded length, but only visible content is copied.
  CStr grown("x");
  // The recorded lengths add up to 1 + 5 = 6 while three characters are visible, so strlen(text)
  // and len may differ and can't stand in for one another.
  grown.append(longer);
  EXPECT_STREQ(grown.text, "xbc");
  EXPECT_EQ(grown.len, 6u);

  CStr from_str(CStr("hello"), 1, 3);
  EXPECT_STREQ(from_str.text, "ell");
  EXPECT_EQ(from_str.len, 3u);
  CStr rest(CStr("hello"), 2, -1);
  EXPECT_STREQ(rest.text, "llo");
  EXPECT_EQ(rest.len, 3u);
}

// The start is checked against the source's length before copying. The requested count still
// becomes len, here 2 with no visible text.
TEST(CStr, SubstringStartBeyondTheSourceCopiesNothing) {
  CStr s("abc", 7, 2);
  EXPECT_STREQ(s.text, "");
  EXPECT_EQ(s.len, 2u);
  CStr t(CStr("abc"), 9, 1);
  EXPECT_STREQ(t.text, "");
}

TEST(CStr, CharacterRunsAndRepeat) {
  CStr spaces(' ', 3);
  EXPECT_STREQ(spaces.text, "   ");
  EXPECT_EQ(spaces.len, 3u);
  CStr none('x', 0);
  EXPECT_STREQ(none.text, "");
  EXPECT_EQ(none.len, 0u);

  CStr ab("ab");
  // The argument is the total number of copies, not the number to add: 2 * 3 = 6 characters, and
  // repeat(1) leaves the string as it was.
  ab.repeat(3);
  EXPECT_STREQ(ab.text, "ababab");
  EXPECT_EQ(ab.len, 6u);
  CStr once("ab");
  once.repeat(1);
  EXPECT_STREQ(once.text, "ab");
  EXPECT_EQ(once.len, 2u);
}

TEST(CStr, Insert) {
  struct Case {
    unsigned pos;
    const char* want;
  } cases[] = {{0, "XYabc"}, {1, "aXYbc"}, {3, "abcXY"}, {7, "abcXY"}};
  // A position past the end counts as the end, so 7 in "abc" gives the same result as 3.
  for (const Case& c : cases) {
    CStr s("abc");
    s.insert(c.pos, CStr("XY"));
    EXPECT_STREQ(s.text, c.want) << "pos " << c.pos;
    EXPECT_EQ(s.len, 5u) << "pos " << c.pos;
    EXPECT_EQ(s.text[s.len], 0);
  }
  CStr self("ab");
  // The argument is the string being changed, so its old text must be read intact: "a", then "ab",
  // then "b".
  self.insert(1, self);
  EXPECT_STREQ(self.text, "aabb");
}

// A num of 0 or unsigned(-1) removes everything from pos on. A range that runs past the end is cut
// there, as with {3, 2}, and a pos past the end changes nothing.
TEST(CStr, Remove) {
  struct Case {
    unsigned pos, num;
    const char* want;
  } cases[] = {{1, 1, "acd"}, {1, 0, "a"}, {1, 3, "a"}, {2, unsigned(-1), "ab"}, {0, 4, ""},
               {3, 2, "abc"}, {6, unsigned(-1), "abcd"}};
  for (const Case& c : cases) {
    CStr s("abcd");
    s.remove(c.pos, c.num);
    EXPECT_STREQ(s.text, c.want) << "pos " << c.pos << " num " << c.num;
    EXPECT_EQ(s.len, std::string(c.want).size()) << "pos " << c.pos << " num " << c.num;
  }
}

TEST(CStr, Replace) {
  CStr a("abcd");
  // The last two arguments choose a part of the new text, by start and count; unsigned(-1) takes
  // all of it. The length becomes 4 - 2 + 3 = 5.
  a.replace(1, 2, CStr("XYZ"), 0, unsigned(-1));
  EXPECT_STREQ(a.text, "aXYZd");
  EXPECT_EQ(a.len, 5u);

  CStr b("abcd");
  // One character from index 2 of "XYZ" is "Z", so the string shrinks to 4 - 2 + 1 = 3.
  b.replace(1, 2, CStr("XYZ"), 2, 1);
  EXPECT_STREQ(b.text, "aZd");
  EXPECT_EQ(b.len, 3u);
  EXPECT_EQ(raw(b), std::string("aZd\0", 4));

  CStr c("abcd");
  c.replace(1, 2, CStr("XY"), 0, 2);
  EXPECT_STREQ(c.text, "aXYd");
  EXPECT_EQ(c.len, 4u);
}

TEST(CStr, Resize) {
  CStr a("abcd");
  a.resize(2);
  EXPECT_STREQ(a.text, "ab");
  EXPECT_EQ(a.len, 2u);
  CStr b("ab");
  // Growing pads with zeros and sets len to the new size, though the visible text stays "ab".
  b.resize(6);
  EXPECT_STREQ(b.text, "ab");
  EXPECT_EQ(b.len, 6u);
  EXPECT_EQ(raw(b), std::string("ab\0\0\0\0\0", 7));
  // zero_fill clears the bytes but keeps len at 6, so raw still reads seven bytes.
  b.zero_fill();
  EXPECT_EQ(raw(b), std::string(7, '\0'));
}

TEST(CStr, AppendAssignAndConcatenate) {
  EXPECT_STREQ(("a" + CStr("b")).text, "ab");
  EXPECT_STREQ((CStr("a") + "b").text, "ab");
  CStr sum = CStr("a") + CStr("bc");
  EXPECT_STREQ(sum.text, "abc");
  EXPECT_EQ(sum.len, 3u);

  CStr s("abc");
  s += "";
  EXPECT_STREQ(s.text, "abc");
  // The string appended to itself, whole or from inside its buffer.
  CStr twice("ab");
  twice += twice;
  EXPECT_STREQ(twice.text, "abab");
  // text + 3 points at the last "b" of "abab". That source lies in the buffer being extended, so
  // it must be read before the buffer is given up.
  twice += twice.text + 3;
  EXPECT_STREQ(twice.text, "ababb");
  EXPECT_EQ(twice.len, 5u);
  s += CStr("d");
  s += 'e';
  EXPECT_STREQ(s.text, "abcde");
  EXPECT_EQ(s.len, 5u);

  s = 'z';
  EXPECT_STREQ(s.text, "z");
  EXPECT_EQ(s.len, 1u);
  s = CStr("copy");
  EXPECT_STREQ(s.text, "copy");
  CStr& same = s;  // self-assignment, through a name the compiler does not flag
  s = same;
  EXPECT_STREQ(s.text, "copy");
  s += s;
  EXPECT_STREQ(s.text, "copycopy");
  // Index 4 of "copycopy" starts the second "copy"; the new text must be copied out before the old
  // buffer goes.
  s = s.text + 4;  // a text inside the string's own buffer
  EXPECT_STREQ(s.text, "copy");
}

// swap exchanges buffers as they are, a substring's recorded len included.
TEST(CStr, SwapExchangesBuffersAndLengths) {
  CStr a("abc");
  CStr b("xy", 0, 5);
  const char* at = a.text;
  const char* bt = b.text;
  a.swap(b);
  // Comparing addresses, not contents, shows that the buffers changed hands without being copied.
  EXPECT_EQ(a.text, bt);
  EXPECT_EQ(b.text, at);
  EXPECT_EQ(a.len, 5u);
  EXPECT_STREQ(a.text, "xy");
  EXPECT_EQ(b.len, 3u);
  EXPECT_STREQ(b.text, "abc");
}

// append_bytes goes by len on both sides: zero bytes travel, also into and
// out of the string's own buffer.
TEST(CStr, AppendBytesCarriesZeroBytes) {
  CStr a;
  // Copying stops at the leading zero, so the 'x' does not arrive: the piece is two zero bytes
  // with len 2.
  a.append_bytes(CStr(std::string("\0x", 2).c_str(), 0, 2));  // a substring: "" and a zero byte
  EXPECT_EQ(a.len, 2u);
  CStr b;
  b.resize(3);
  b.text[1] = 'y';
  a.append_bytes(b);
  // The bytes are compared by len, since a C string comparison would stop at the first zero. Two
  // zeros plus "\0y\0" make five.
  EXPECT_EQ(std::string(a.text, a.len), std::string("\0\0\0y\0", 5));
  a.append_bytes(a);
  EXPECT_EQ(std::string(a.text, a.len), std::string("\0\0\0y\0\0\0\0y\0", 10));
  EXPECT_EQ(a.text[a.len], 0);
}

// A text with zero bytes keeps every byte through each way a string is
// passed on; a moved-from string is left empty and valid.
TEST(CStr, CopiesAndMovesKeepZeroBytes) {
  // The explicit 6 keeps the zeros of the literal, and the zero at the end would expose a copy
  // that drops trailing bytes.
  const std::string bytes("ab\0cd\0", 6);
  auto made = [&] {
    CStr t;
    // resize comes first because it sets len and the terminator; memcpy then fills exactly len
    // bytes and leaves the terminator alone.
    t.resize(uint32_t(bytes.size()));
    std::memcpy(t.text, bytes.data(), bytes.size());
    return t;
  };
  struct Case {
    const char* name;
    CStr (*pass)(CStr& from);
    bool moves;
  } cases[] = {
      {"copy constructor", [](CStr& f) { return CStr(static_cast<const CStr&>(f)); }, false},
      {"move constructor", [](CStr& f) { return CStr(std::move(f)); }, true},
      {"copy assignment",
       [](CStr& f) {
         CStr t("old text");
         t = static_cast<const CStr&>(f);
         return t;
       },
       false},
      {"move assignment",
       [](CStr& f) {
         CStr t("old text");
         t = std::move(f);
         return t;
       },
       true},
  };
  for (const Case& c : cases) {
    CStr from = made();
    const char* buffer = from.text;
    CStr to = c.pass(from);
    // raw includes the terminator, hence the extra zero on the expected side.
    EXPECT_EQ(raw(to), bytes + '\0') << c.name;
    if (c.moves) {
      EXPECT_EQ(to.text, buffer) << c.name << ": the buffer itself is taken";
      EXPECT_EQ(from.len, 0u) << c.name;
      ASSERT_NE(from.text, nullptr) << c.name;
      EXPECT_EQ(from.text[0], 0) << c.name;
      from = "reused";  // the moved-from string takes new text as any other
      EXPECT_STREQ(from.text, "reused") << c.name;
    } else {
      EXPECT_EQ(raw(from), bytes + '\0') << c.name << ": the source stays";
    }
  }
  CStr self = made();
  CStr& same = self;  // through a name the compiler does not flag
  // A move empties its source, so moving a string onto itself must be recognised or the text would
  // be lost.
  self = std::move(same);
  EXPECT_EQ(raw(self), bytes + '\0');
}

TEST(CStrDeathTest, RemovingMoreThanTheLengthFailsTheAssertion) {
  // EXPECT_EXIT runs the statement in a child process, so the exit with code 255 does not end the
  // test program. Here num is 5 and len is 4.
  EXPECT_EXIT(
      {
        CStr s("abcd");
        s.remove(1, 5);
      },
      testing::ExitedWithCode(255),
      "^Assertion failed: num <= len, file strings\\.cpp, line [0-9]+\nABNORMAL TERMINATION\n$");
}

}  // namespace
