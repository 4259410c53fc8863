// SPDX-License-Identifier: MIT
// Row building: the operations that assemble one screen row in a CCellRow.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"

namespace {

// Cells [from, from + n) as text, '.' for a zero character.
std::string chars(const CCellRow& row, int from, int n) {
  std::string s;
  for (int i = from; i < from + n; i++) s += cell_char(row[i]) ? char(cell_char(row[i])) : '.';
  return s;
}

bool all_zero(const CCellRow& row) {
  for (int i = 0; i < ROW_CELLS; i++)
    if (row[i] != 0) return false;
  return true;
}

TEST(Rows, NewRowIsAllZero) {
  CCellRow row;
  EXPECT_TRUE(all_zero(row));
}

TEST(Rows, ZeroCountsWriteNothing) {
  CCellRow row;
  fill_cells(row, 5, 'x', 0x70, 0);
  fill_attr(row, 5, 0x70, 0);
  put_text_n(row, 5, "abc", 0x70, 0);
  put_text(row, 5, "", 0x70);
  put_hotkey_text(row, 5, "", 0x7E70);
  put_hotkey_text(row, 5, "~", 0x7E70);
  EXPECT_TRUE(all_zero(row));
  // n = 0: the text is not read at all.
  put_text_n(row, 0, nullptr, 0x70, 0);
  EXPECT_TRUE(all_zero(row));
}

TEST(Rows, FillCellsAndAttributes) {
  CCellRow row;
  fill_cells(row, 2, 'x', ATTR_TEXT, 3);
  EXPECT_EQ(row[1], 0);
  for (int i = 2; i < 5; i++) EXPECT_EQ(row[i], make_cell('x', ATTR_TEXT));
  EXPECT_EQ(row[5], 0);
  // fill_attr keeps the characters, zero ones included.
  fill_attr(row, 1, ATTR_BLOCK, 3);
  EXPECT_EQ(row[1], make_cell(0, ATTR_BLOCK));
  EXPECT_EQ(row[2], make_cell('x', ATTR_BLOCK));
  EXPECT_EQ(row[3], make_cell('x', ATTR_BLOCK));
  EXPECT_EQ(row[4], make_cell('x', ATTR_TEXT));
  // A character above 0x7F is a byte, not a negative number.
  fill_cells(row, 80, char(0xCD), 0x70, 1);
  EXPECT_EQ(row[80], make_cell(0xCD, 0x70));
}

TEST(Rows, PutTextAndPutTextN) {
  CCellRow row;
  fill_cells(row, 0, '-', 0x07, 10);
  put_text(row, 1, "abc", 0x70);
  EXPECT_EQ(chars(row, 0, 6), "-abc--");  // the terminator is not written
  EXPECT_EQ(cell_attr(row[3]), 0x70);
  EXPECT_EQ(cell_attr(row[4]), 0x07);
  put_text_n(row, 0, "xyz", 0x1F, 2);
  EXPECT_EQ(chars(row, 0, 6), "xybc--");
  // n beyond the text: stops at the terminator, the next cells stay.
  put_text_n(row, 5, "pq", 0x1F, 50);
  EXPECT_EQ(chars(row, 4, 6), "-pq---");
  EXPECT_EQ(cell_attr(row[7]), 0x07);
}

TEST(Rows, HotkeyText) {
  struct Case {
    const char* text;
    const char* shown;
    const char* attrs;  // 'n' normal 0x70, 'h' hot-key 0x7E
  } cases[] = {
      {"~S~earch for", "Search for", "hnnnnnnnnn"},
      {"[ ] ~C~ase sensitive", "[ ] Case sensitive", "nnnnhnnnnnnnnnnnnn"},
      {"ab~", "ab", "nn"},     // a single '~' at the end writes nothing
      {"a~bc", "abc", "nhh"},  // one '~': the rest in the hot-key attribute
      {"~~x", "x", "n"},       // two swaps: back to normal
      {"x~~~y", "xy", "nh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CCellRow row;
    put_hotkey_text(row, 3, c.text, 0x7E70);
    int n = int(std::string(c.shown).size());
    EXPECT_EQ(chars(row, 3, n), c.shown);
    for (int i = 0; i < n; i++)
      EXPECT_EQ(cell_attr(row[3 + i]), c.attrs[i] == 'h' ? 0x7E : 0x70) << i;
    EXPECT_EQ(row[3 + n], 0);
    EXPECT_EQ(row[2], 0);
  }
}

}  // namespace
