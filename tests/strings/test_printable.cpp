// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "strings/printable.h"

TEST(Printable, ControlBytesBackslashesAndBytesOutsideUtf8AreEscaped) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"notes.c", "notes.c"},
      {"a\x1b[31mb", "a\\x1b[31mb"},
      {"tab\there\nline\r", "tab\\x09here\\x0aline\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},  // UTF-8 stays
      {"\x9b" "1m", "\\x9b1m"},              // CSI to a terminal taking 8-bit controls
      {"\xe9t\xe9", "\\xe9t\\xe9"},          // Latin-1 bytes outside UTF-8
      {"\xc2\x9b", "\\xc2\\x9b"},              // CSI as a UTF-8 C1 control
      {"\xc3", "\\xc3"},                      // a sequence cut short
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},    // a surrogate
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
  EXPECT_EQ(printable(nullptr), "");
}
