// SPDX-License-Identifier: MIT
// The table of clusters and the cell kinds that name them.
#include <gtest/gtest.h>

#include <string>

#include "console/clusters.h"
#include "console/console.h"

namespace {

// Byte strings go through cluster_id to a number and back through cluster_bytes; such numbers, or
// code points, are then packed with a kind and an attribute into a Cell and read back. Ids are
// compared only with each other and with the limits, so no test relies on a particular number.
TEST(Clusters, SameBytesSameIdAndTheBytesBack) {
  // The string with a zero byte needs its explicit length 3, or it would end after the x.
  const std::string texts[] = {"e\xCC\x81", "a\xCC\x88\xCC\x81",
                               "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
                               "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", std::string("x\0y", 3),
                               std::string(CLUSTER_MAX_BYTES, 'z')};
  uint32_t ids[6];
  for (int i = 0; i < 6; i++) {
    ids[i] = cluster_id(texts[i].data(), int(texts[i].size()));
    ASSERT_NE(ids[i], CLUSTER_NONE) << i;
    ASSERT_LT(ids[i], CLUSTER_IDS);
    for (int j = 0; j < i; j++) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
  }
  // With all six stored, asking again must find the earlier entry, not add one.
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(cluster_id(texts[i].data(), int(texts[i].size())), ids[i]) << i;
    EXPECT_EQ(cluster_bytes(ids[i]), texts[i]) << i;
  }
  // A prefix is a cluster of its own.
  EXPECT_NE(cluster_id(texts[1].data(), 3), ids[1]);
}

TEST(Clusters, LengthsOutsideTheLimitsAndUnknownIds) {
  std::string big(CLUSTER_MAX_BYTES + 1, 'z');
  EXPECT_EQ(cluster_id(big.data(), int(big.size())), CLUSTER_NONE);
  EXPECT_EQ(cluster_id("a", 0), CLUSTER_NONE);
  EXPECT_EQ(cluster_id("a", -1), CLUSTER_NONE);
  EXPECT_TRUE(cluster_bytes(CLUSTER_IDS - 1).empty());
  EXPECT_TRUE(cluster_bytes(CLUSTER_NONE).empty());
}

// Every kind keeps its value (up to 21 bits) and attribute apart; a code
// page 437 cell is the old 16-bit cell.
TEST(Clusters, CellKindsHoldTheirValues) {
  const uint32_t kinds[] = {CELL_UNICODE, CELL_UNICODE_WIDE, CELL_CLUSTER, CELL_CLUSTER_WIDE,
                            CELL_WIDE_TAIL};
  // The last value, 0x1FFFFF, sets all 21 bits, so a spill into kind or attribute would show.
  const uint32_t values[] = {0, 0xE9, 0x4E2D, 0x1F600, 0x10FFFF, (1u << 21) - 1};
  for (uint32_t k : kinds)
    for (uint32_t v : values)
      for (int a : {0x00, 0x8F, 0xFF}) {
        Cell c = make_kind_cell(k, v, uint8_t(a));
        EXPECT_EQ(cell_kind(c), k);
        EXPECT_EQ(cell_value(c), v);
        EXPECT_EQ(cell_attr(c), a);
        Cell b = cell_with_attr(c, 0x1F);
        EXPECT_EQ(cell_kind(b), k);
        EXPECT_EQ(cell_value(b), v);
        EXPECT_EQ(cell_attr(b), 0x1F);
      }
  // Attribute 0x8F is the high byte, 'A' (0x41) the low one.
  EXPECT_EQ(make_cell('A', 0x8F), Cell(0x8F41));
  EXPECT_EQ(cell_kind(make_cell(0xFF, 0xFF)), CELL_CP437);
  EXPECT_EQ(make_kind_cell(CELL_CP437, 'A', 0x8F), make_cell('A', 0x8F));
}

}  // namespace
