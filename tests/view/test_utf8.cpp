// SPDX-License-Identifier: MIT
// UTF-8 text in the window: the mapping between byte offsets and display
// columns by characters (clusters, wide characters, invalid bytes and
// controls), whatever blocks the text is split into, and the cells painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/clusters.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"
#include "view/columns.h"

#if VELLOMAR_HAVE_UTF8PROC

namespace {

// One character of a line: its bytes and the cells it takes (a TAB: 0, to
// its stop).
struct Unit {
  std::string bytes;
  int cells;
};

const std::string E_ACUTE = "e\xCC\x81";  // e and a combining acute: one character
const std::string CJK = "\xE4\xB8\xAD";     // U+4E2D, wide
const std::string GRIN = "\xF0\x9F\x98\x80";  // U+1F600, wide
const std::string FAMILY =                   // man ZWJ woman ZWJ girl: one wide character
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string FLAG = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators
const std::string MARK = "\xCC\x81";                         // a combining acute on its own

// The block layouts a line is checked in: one block, a cut at every byte,
// and a block for each byte.
std::vector<std::vector<std::string>> layouts(const std::string& text) {
  std::vector<std::vector<std::string>> out{{text}};
  for (size_t i = 1; i < text.size(); i++) out.push_back({text.substr(0, i), text.substr(i)});
  std::vector<std::string> bytes;
  for (char c : text) bytes.push_back(std::string(1, c));
  out.push_back(bytes);
  return out;
}

// Every byte's column and every column's character, against the units.
void check_line(const std::vector<Unit>& units, int tw) {
  std::string text;
  std::vector<int> byte_col, col_byte, col_start;  // per byte; per column
  int col = 0;
  for (const Unit& u : units) {
    const int cells = u.cells ? u.cells : tw - col % tw;
    for (size_t k = 0; k < u.bytes.size(); k++) byte_col.push_back(col);
    for (int k = 0; k < cells; k++) {
      col_byte.push_back(int(text.size()));
      col_start.push_back(col);
    }
    text += u.bytes;
    col += cells;
  }
  const int layout = make_layout(tw, 1);
  for (const auto& blocks : layouts(text)) {
    CEditBuf buf;
    set_layout(buf, blocks);
    SCOPED_TRACE("blocks: " + std::to_string(blocks.size()) + ", first " + std::to_string(blocks[0].size()));
    for (size_t b = 0; b < byte_col.size(); b++) ASSERT_EQ(display_column(buf, 0, int(b), layout), byte_col[b]) << b;
    ASSERT_EQ(display_column(buf, 0, int(text.size()) + 2, layout), col + 2);
    for (size_t c = 0; c < col_byte.size(); c++) {
      int start = -1;
      ASSERT_EQ(byte_column(buf, 0, int(c), layout, &start), col_byte[c]) << c;
      ASSERT_EQ(start, col_start[c]) << c;
    }
    int start = -1;
    ASSERT_EQ(byte_column(buf, 0, col + 3, layout, &start), int(text.size()) + 3);
    ASSERT_EQ(start, col + 3);
    for (size_t b = 0, i = 0; i < units.size(); b += units[i++].bytes.size())
      ASSERT_EQ(char_length(buf, 0, int(b), layout), int(units[i].bytes.size())) << b;
  }
}

TEST(Utf8Columns, CharactersOverEveryBlockLayout) {
  struct Case {
    const char* name;
    int tw;
    std::vector<Unit> units;
  } cases[] = {
      {"letters and marks", 8, {{"a", 1}, {E_ACUTE, 1}, {"\xC3\xA9", 1}, {"b", 1}}},
      {"wide", 8, {{CJK, 2}, {"x", 1}, {GRIN, 2}, {CJK, 2}}},
      {"joined emoji and a flag", 8, {{FAMILY, 2}, {FLAG, 2}, {"z", 1}}},
      {"invalid bytes", 8, {{"\x80", 1}, {"\xE4", 1}, {"\xB8", 1}, {"x", 1}, {"\xFF", 1}, {"\xC3", 1}}},
      {"controls", 8, {{"\x01", 1}, {"\x7F", 1}, {"\xC2\x85", 1}, {"\r", 1}, {"q", 1}}},
      {"a mark with no base", 8, {{MARK, 1}, {"x", 1}, {"\xFF", 1}, {MARK, 1}}},
      {"TAB after a wide character", 8, {{CJK, 2}, {"\t", 0}, {GRIN, 2}, {"\t", 0}, {"a", 1}}},
      {"TAB as a control", 0, {{CJK, 2}, {"\t", 1}, {"a", 1}}},
      {"TABs of 3", 3, {{"a", 1}, {CJK, 2}, {"\t", 0}, {"\t", 0}, {E_ACUTE, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check_line(c.units, c.tw);
  }
}

TEST(Utf8Columns, LineEndsAndPcLayoutUnchanged) {
  // The next line is never read into, and layout 0 reads nothing.
  CEditBuf buf((CJK + "\n" + CJK).c_str());
  const int u = make_layout(0, 1);
  EXPECT_EQ(display_column(buf, 0, 3, u), 2);
  EXPECT_EQ(display_column(buf, 0, 5, u), 4);  // beyond the end: a column per byte
  EXPECT_EQ(byte_column(buf, 0, 4, u), 5);
  EXPECT_EQ(char_length(buf, 0, 3, u), 1);  // the LF
  EXPECT_EQ(char_length(buf, 0, 9, u), 1);  // beyond the text
  EXPECT_EQ(display_column(buf, 0, 2, 0), 2);
  EXPECT_EQ(byte_column(buf, 0, 1, 0), 1);
  EXPECT_EQ(char_length(buf, 0, 0, 0), 1);
  EXPECT_EQ(char_length(buf, 0, 0, make_layout(8, 0)), 1);
}

}  // namespace

#endif
