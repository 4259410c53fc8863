// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"

namespace {

const std::string NINE = "ab\ncd\n\nef";  // LFs at 2, 5 and 6

// One query and its expected answer: pos is a byte offset into NINE, which is 9 bytes long, so 9
// is the end of the text and still valid, while 10 and -1 lie outside it. A want of -1 means there
// is no such line.
struct PosCase {
  int32_t pos, want;
};
// The last line starts at 7 and has no LF after it, so 7 and 9 have no next line.
const PosCase NEXT_LINE[] = {{0, 3}, {2, 3}, {3, 6}, {6, 7}, {7, -1}, {9, -1}, {10, -1}, {-1, -1}};
// An LF belongs to the line it ends: 2 gives 0 and 5 gives 3, while 6, itself an LF, is the start
// of an empty line.
const PosCase LINE_START[] = {{0, 0}, {2, 0}, {4, 3}, {5, 3}, {6, 6}, {7, 7}, {9, 7}, {10, -1}};
const PosCase PREV_LINE[] = {{1, -1}, {3, 0}, {4, 0}, {6, 3}, {7, 6}, {9, 6}, {10, -1}};
// The length runs from pos to the next LF or the end of the text, not from the line's start: 4 is
// the 'd' of "cd" and gives 1.
const PosCase LINE_LENGTH[] = {{0, 2}, {3, 2}, {4, 1}, {6, 0}, {7, 2}, {9, 0}};

// Every way to cut NINE into blocks (each cut point on or off), with and
// without an empty first block as loading leaves.
std::vector<std::vector<std::string>> all_layouts() {
  std::vector<std::vector<std::string>> out;
  // Bit i of cuts ends a block after byte i. With cuts = 5 (bits 0 and 2) the blocks are "a",
  // "b\n" and "cd\n\nef". The 8 possible cuts, each with and without the empty block, make 512
  // layouts.
  for (unsigned cuts = 0; cuts < (1u << (NINE.size() - 1)); cuts++) {
    for (bool empty_first : {false, true}) {
      std::vector<std::string> blocks;
      if (empty_first) blocks.push_back("");
      std::string cur;
      for (size_t i = 0; i < NINE.size(); i++) {
        cur += NINE[i];
        if (i + 1 < NINE.size() && (cuts & (1u << i))) {
          blocks.push_back(cur);
          cur.clear();
        }
      }
      blocks.push_back(cur);
      out.push_back(blocks);
    }
  }
  return out;
}

std::string describe(const std::vector<std::string>& layout, int cache) {
  std::string d = "layout";
  for (const std::string& b : layout) d += " [" + b + "]";
  return d + " cache block " + std::to_string(cache);
}

TEST(Lines, NineByteTableForEveryLayoutAndCache) {
  for (const auto& layout : all_layouts()) {
    CEditBuf buf;
    set_layout(buf, layout);
    int blocks = static_cast<int>(layout.size());
    // -1 runs the queries before any cache is set here. The other values put the cache on each
    // block in turn, so queries fall before, in and after it.
    for (int cache = -1; cache < blocks; cache++) {
      if (cache >= 0) {
        int32_t start = 0;
        CGap* g = buf.first;
        // cur_start has to be the total length of the blocks before cur_gap; for "ab",
        // "\ncd\n\nef" with the cache on block 1 that is 2.
        for (int i = 0; i < cache; i++) start += g->len, g = g->next;
        buf.cur_gap = g;
        buf.cur_start = start;
      }
      const std::string where = describe(layout, cache);
      for (const PosCase& c : NEXT_LINE) EXPECT_EQ(buf.next_line(c.pos), c.want) << "next_line(" << c.pos << ") " << where;
      for (const PosCase& c : LINE_START) EXPECT_EQ(buf.line_start(c.pos), c.want) << "line_start(" << c.pos << ") " << where;
      for (const PosCase& c : PREV_LINE) EXPECT_EQ(buf.prev_line(c.pos), c.want) << "prev_line(" << c.pos << ") " << where;
      for (const PosCase& c : LINE_LENGTH) EXPECT_EQ(buf.line_length(c.pos), c.want) << "line_length(" << c.pos << ") " << where;
      EXPECT_EQ(buf.last_line(), 7) << where;
      EXPECT_STREQ(buf.line_text(3).text, "cd") << where;
      EXPECT_EQ(buf.line_text(6).len, 0u) << where;
      // Like line_length, line_text begins at the position given, so 8 yields only the rest of
      // "ef".
      EXPECT_STREQ(buf.line_text(8).text, "f") << where;
      EXPECT_STREQ(buf.range_text(1, 4).text, "b\ncd") << where;
      EXPECT_EQ(buf.range_text(1, 4).len, 4u) << where;
      // A count that runs past the end is cut to what is there, here 2 bytes.
      EXPECT_STREQ(buf.range_text(7, 100).text, "ef") << where;
      EXPECT_EQ(buf.range_text(7, 100).len, 2u) << where;
      EXPECT_STREQ(buf.range_text(0, 9).text, NINE.c_str()) << where;
      if (::testing::Test::HasFailure()) return;  // one broken layout is enough to read
    }
  }
}

TEST(Lines, ExtractionBeyondTheEndIsEmpty) {
  CEditBuf buf(NINE.c_str());
  EXPECT_EQ(buf.line_text(10).len, 0u);
  EXPECT_EQ(buf.range_text(10, 3).len, 0u);
  EXPECT_EQ(buf.range_text(9, 3).len, 0u);
  EXPECT_EQ(buf.range_text(2, 0).len, 0u);
  EXPECT_EQ(buf.range_text(2, -5).len, 0u);
  EXPECT_EQ(buf.cur_gap, nullptr) << "line operations leave the cache alone";
}

// The last line starts just after the final LF, or at 0 without one. A trailing LF therefore opens
// an empty last line at the end of the text: "ab\n" gives 3.
TEST(Lines, LastLine) {
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {{"", 0}, {"abc", 0}, {"ab\n", 3}, {"\n", 1}, {"\n\n", 2}, {"a\nb", 2}, {"ab\ncd\n\nef", 7}};
  for (const Case& c : cases) {
    CEditBuf buf(c.text);
    EXPECT_EQ(buf.last_line(), c.want) << "'" << c.text << "'";
  }
}

TEST(Lines, LongLinesAcrossManyBlocksAndNulBytes) {
  std::string text(1000, 'x');
  // The zero byte falls in the second non-empty block, so finding the line's end at 1000 means
  // going past it and across every later block.
  text[300] = '\0';
  text += "\nend";
  CEditBuf buf;
  set_layout(buf, {"", text.substr(0, 256), text.substr(256, 256), text.substr(512, 256),
                   text.substr(768, 200), text.substr(968)});
  EXPECT_EQ(buf.line_length(0), 1000);
  EXPECT_EQ(buf.next_line(5), 1001);
  EXPECT_EQ(buf.line_start(1003), 1001);
  EXPECT_EQ(buf.prev_line(1003), 0);
  CStr line = buf.line_text(0);
  EXPECT_EQ(line.len, 1000u);
  EXPECT_EQ(std::string(line.text, line.len), text.substr(0, 1000)) << "NUL bytes are copied by length";
  // 250 + 760 is beyond the 1004 bytes of text, so both range_text and substr stop at the end,
  // with 754 bytes.
  CStr range = buf.range_text(250, 760);
  EXPECT_EQ(std::string(range.text, range.len), text.substr(250, 760));
}

// The texts handed out keep their zero bytes wherever they are passed on:
// returned, copied, moved, assigned and kept in a growing vector.
TEST(Lines, TextsWithNulBytesSurviveBeingPassedOn) {
  const std::string text("ab\0cd\nx\0\0y\n", 12);
  CEditBuf buf;
  // The zero bytes sit at a block's start and end, and the pair at 7 and 8 is split between two
  // blocks. Lengths are spelled out because a plain literal would stop at its first zero byte.
  set_layout(buf, {"ab", std::string("\0cd\nx\0", 6), std::string("\0y\n", 3)});
  struct Case {
    const char* name;
    CStr got;
    std::string want;
  } cases[] = {
      {"line_text(0)", buf.line_text(0), text.substr(0, 5)},
      {"line_text(6)", buf.line_text(6), text.substr(6, 4)},
      {"range_text(1, 10)", buf.range_text(1, 10), text.substr(1, 10)},
  };
  for (Case& c : cases) {
    EXPECT_EQ(std::string(c.got.text, c.got.len), c.want) << c.name;
    CStr copied(c.got);
    CStr assigned;
    assigned = c.got;
    std::vector<CStr> kept;
    for (int i = 0; i < 9; i++) kept.push_back(c.got);  // copies and moves as it grows
    // The move comes last because c.got may be left empty by it, and the copies above need its
    // text.
    CStr moved(std::move(c.got));
    for (const CStr* s : {&copied, &assigned, &kept.front(), &kept.back(), &moved})
      EXPECT_EQ(std::string(s->text, s->len), c.want) << c.name;
  }
}

}  // namespace
