// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "editbuf/page_backing.h"
#include "tests/support/buffer_check.h"

namespace {

using Lens = std::vector<int>;

TEST(Chain, ConstructionLayouts) {
  struct Case {
    size_t bytes;
    Lens want;
  } cases[] = {{0, {0}}, {1, {1}}, {256, {256}}, {257, {256, 1}}, {600, {256, 256, 88}},
               {512, {256, 256}}, {513, {256, 256, 1}}};
  for (const Case& c : cases) {
    std::string text(c.bytes, 'x');
    for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>('a' + i % 26);
    CEditBuf buf(text.c_str());
    EXPECT_EQ(block_lengths(buf), c.want) << c.bytes << " bytes";
    EXPECT_EQ(check_buffer(buf), text) << c.bytes << " bytes";
    EXPECT_EQ(buf.length(), static_cast<int32_t>(c.bytes));
    EXPECT_FALSE(buf.is_modified());
    EXPECT_EQ(buf.undo_pos(), -1);
  }
}

TEST(Chain, EmptyAndCharacterBuffers) {
  CEditBuf empty;
  EXPECT_EQ(block_lengths(empty), Lens{0});
  int32_t s = -1;
  EXPECT_EQ(empty.find_gap(0, s), empty.first);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(empty.find_gap(1, s), GAP_NULL);
  EXPECT_EQ(empty.find_gap(-1, s), GAP_NULL);

  CEditBuf nul('\0');
  EXPECT_EQ(block_lengths(nul), Lens{0});
  CEditBuf x('x');
  EXPECT_EQ(check_buffer(x), "x");
}

TEST(Chain, AppendsNeverMakeAnEmptyBlockAfterTheFirst) {
  CEditBuf buf("ab");
  buf.append_text("");
  buf.append_char('\0');
  buf.append_char('c');
  CEditBuf other;
  other.append_text("de");
  buf.append_buf(other);  // other's first block is empty
  EXPECT_EQ(check_buffer(buf), "abcde");
  EXPECT_EQ(block_lengths(buf), (Lens{2, 1, 2}));
}

TEST(Chain, AppendBufCopiesBlockBoundaries) {
  CEditBuf src;
  set_layout(src, {"abc", "d", "efgh"});
  CEditBuf dst;
  dst.clear_gaps();
  dst.append_buf(src);
  EXPECT_EQ(block_lengths(dst), (Lens{3, 1, 4}));
  EXPECT_EQ(check_buffer(dst), "abcdefgh");
}

// Blocks of 256 and 10 bytes: the boundary 256 is held by both.
class BoundaryLookup : public testing::Test {
protected:
  void SetUp() override { set_layout(buf, {std::string(256, 'a'), std::string(10, 'b')}); }
  CEditBuf buf;
};

TEST_F(BoundaryLookup, TiesFollowTheDirectionOfTheSearch) {
  int32_t s = -1;
  EXPECT_EQ(buf.find_gap(256, s), buf.first) << "forward from the start stops at the earlier block";
  EXPECT_EQ(s, 0);
  EXPECT_EQ(buf.cur_gap, nullptr) << "find_gap leaves the cache alone";

  EXPECT_EQ(buf.seek_gap(260), buf.first->next);
  EXPECT_EQ(buf.cur_gap, buf.first->next);
  EXPECT_EQ(buf.cur_start, 256);
  EXPECT_EQ(buf.find_gap(256, s), buf.first->next) << "the cached later block holds it at offset 0";
  EXPECT_EQ(s, 256);

  EXPECT_EQ(buf.find_gap(255, s), buf.first) << "walking back";
  EXPECT_EQ(s, 0);
  EXPECT_EQ(buf.find_gap(266, s), buf.first->next);
  EXPECT_EQ(buf.find_gap(267, s), GAP_NULL);
  check_buffer(buf);
}

TEST_F(BoundaryLookup, CharAtReadsTheByteAfterTheBoundaryEitherWay) {
  *buf.first->next->data = 'X';
  EXPECT_EQ(*buf.char_at(256), 'X');
  buf.seek_gap(260);
  EXPECT_EQ(*buf.char_at(256), 'X');
  EXPECT_EQ(*buf.char_at(255), 'a');
  *buf.char_at(0) = 'Z';
  EXPECT_EQ(buf.first->data[0], 'Z');
  EXPECT_FALSE(buf.is_modified()) << "a write through char_at is not a recorded change";
  EXPECT_EQ(buf.undo_pos(), -1);
}

TEST_F(BoundaryLookup, SeekKeepsTheCacheWhenItAlreadyHoldsThePosition) {
  EXPECT_EQ(buf.seek_gap(256), buf.first);
  EXPECT_EQ(buf.cur_gap, nullptr) << "found in the starting block: nothing stored";
  EXPECT_EQ(buf.seek_gap(257), buf.first->next);
  EXPECT_EQ(buf.cur_gap, buf.first->next);
  EXPECT_EQ(buf.seek_gap(256), buf.first->next) << "the cached block holds the boundary";
  EXPECT_EQ(buf.seek_gap(100), buf.first);
  EXPECT_EQ(buf.cur_gap, buf.first);
  EXPECT_EQ(buf.cur_start, 0);
  EXPECT_EQ(buf.seek_gap(999), GAP_NULL);
  EXPECT_EQ(buf.cur_gap, buf.first) << "a failed seek leaves the cache";
}

TEST(Chain, LookupFromAnyCacheMatchesAWalkFromTheStart) {
  CEditBuf buf;
  set_layout(buf, {"", "abc", "d", "efghij", "k", "lm"});
  const std::string text = check_buffer(buf);
  for (int32_t cache = 0; cache <= buf.length(); cache++) {
    buf.seek_gap(cache);
    for (int32_t pos = 0; pos < buf.length(); pos++)
      EXPECT_EQ(*buf.char_at(pos), text[pos]) << "cache at " << cache << ", pos " << pos;
    int32_t s = 0;
    CGap* g = buf.find_gap(buf.length(), s);
    ASSERT_NE(g, GAP_NULL);
    EXPECT_EQ(s + g->len, buf.length());
    check_buffer(buf);
  }
}

TEST(Chain, BlockLinking) {
  CEditBuf buf("abc");
  CGap* b = buf.append_gap("xyz");
  CGap* mid = buf.insert_gap_after(buf.first, "mm");
  EXPECT_EQ(check_buffer(buf), "abcmmxyz");
  EXPECT_EQ(buf.last, b);
  EXPECT_EQ(buf.remove_gap(mid), b);
  EXPECT_EQ(buf.remove_gap(b), nullptr);
  EXPECT_EQ(check_buffer(buf), "abc");
  EXPECT_EQ(buf.last, buf.first);
  EXPECT_EQ(buf.remove_gap(buf.first), nullptr) << "the first block stays";
  EXPECT_EQ(check_buffer(buf), "abc");
  buf.clear_gaps();
  EXPECT_EQ(buf.first, nullptr);
  EXPECT_EQ(buf.cur_gap, nullptr);
  buf.insert_gap_after(nullptr, "q");
  EXPECT_EQ(check_buffer(buf), "q");
}

// Blocks live in shared arenas. A buffer's blocks go back when they are
// freed, arenas that empty are given back (some are kept), and freed slots
// are used again before new arenas are taken. A large recorded deletion
// frees nothing: its blocks move into the record, and undo moves them back.
TEST(Arenas, FreedBlocksAndEmptiedArenasGoBack) {
  const size_t live0 = gap_pool_live();
  const size_t arenas0 = gap_pool_arenas();
  std::string text(6 << 20, 'a');
  for (size_t i = 0; i < text.size(); i += 61) text[i] = '\n';
  {
    CEditBuf keep("small buffer alive throughout");
    CEditBuf big(text.c_str());
    const size_t blocks = (text.size() + GAP_SIZE - 1) / GAP_SIZE;
    EXPECT_EQ(gap_pool_live(), live0 + 1 + blocks);
    const size_t arenas_full = gap_pool_arenas();
    EXPECT_GE(arenas_full, arenas0 + 3) << "6 MB of blocks take several arenas";

    big.erase(0, -1);
    EXPECT_EQ(check_buffer(big), "");
    EXPECT_EQ(record_text(*big.undo_last), text);
    EXPECT_EQ(gap_pool_live(), live0 + 2 + record_blocks(big)) << "the blocks moved to the record";
    EXPECT_EQ(gap_pool_arenas(), arenas_full) << "nothing freed";
    big.undo();
    EXPECT_EQ(check_buffer(big), text);
    EXPECT_EQ(gap_pool_arenas(), arenas_full);

    big.erase_raw(0, -1);
    EXPECT_EQ(check_buffer(big), "");
    EXPECT_EQ(gap_pool_live(), live0 + 2) << "only the two first blocks stay";
    EXPECT_LE(gap_pool_arenas(), arenas0 + 1) << "emptied arenas are given back";
    big.insert_bytes(0, text.data(), int32_t(text.size()));  // freed slots and new arenas
    EXPECT_EQ(check_buffer(big), text);
    EXPECT_LE(gap_pool_arenas(), arenas_full + 1);

    // Freed slots in the middle are taken again before a new arena is.
    big.erase_raw(1 << 20, 2 << 20);
    const size_t arenas_holes = gap_pool_arenas();
    big.insert_bytes(1 << 20, text.data() + (1 << 20), 2 << 20);
    EXPECT_EQ(check_buffer(big), text);
    EXPECT_LE(gap_pool_arenas(), arenas_holes);
    EXPECT_EQ(check_buffer(keep), "small buffer alive throughout");
  }
  EXPECT_EQ(gap_pool_live(), live0);
  EXPECT_LE(gap_pool_arenas(), arenas0);
}

// A buffer that holds every block there is frees its arenas as a whole; one
// that shares them frees its own blocks and leaves the others' alone.
TEST(Arenas, DestroyingTheLastBufferReleasesItsArenasWhole) {
  ASSERT_EQ(gap_pool_live(), 0u) << "an earlier test left blocks behind";
  std::string text(3 << 20, 'x');
  CEditBuf* doc = new CEditBuf(text.c_str());
  {
    CEditBuf other("other");
    CEditBuf* shared = new CEditBuf(text.c_str());
    delete shared;  // other is alive: freed block by block
    EXPECT_EQ(check_buffer(other), "other");
    EXPECT_EQ(check_buffer(*doc), text);
  }
  EXPECT_EQ(size_t(doc->gap_count), gap_pool_live());
  delete doc;
  EXPECT_EQ(gap_pool_live(), 0u);
  EXPECT_EQ(gap_pool_arenas(), 0u);
  CEditBuf again("again");  // the kept arenas serve a new buffer
  EXPECT_EQ(check_buffer(again), "again");
}

// Copies out of a large document and the records of large deletions fill
// fresh memory that helper threads back ahead of the copy, and heap memory
// reused as it is; either way every byte arrives, at every offset.
TEST(LargeCopies, WholeAndPartCopiesAndDeletionRecords) {
  std::string text(20 << 20, 'a');
  for (size_t i = 0; i < text.size(); i++) text[i] = char('a' + (i * 7 + i / 4099) % 26);
  for (size_t i = 0; i < text.size(); i += 53) text[i] = '\n';
  text[5 << 20] = 0;
  CEditBuf buf(text.c_str());
  ASSERT_EQ(buf.length(), 5 << 20) << "built up to the zero byte";
  buf.insert_bytes(buf.length(), text.data() + (5 << 20), int32_t(text.size() - (5 << 20)));
  buf.clear_undo();
  ASSERT_EQ(check_buffer(buf), text);
  for (int round = 0; round < 2; round++) {  // the second time in reused memory
    SCOPED_TRACE("round " + std::to_string(round));
    CStr whole = buf.range_text(0, buf.length());
    ASSERT_EQ(whole.len, uint32_t(text.size()));
    EXPECT_TRUE(std::memcmp(whole.text, text.data(), text.size()) == 0);
    CStr part = buf.range_text(3333, 9 << 20);
    ASSERT_EQ(part.len, uint32_t(9 << 20));
    EXPECT_TRUE(std::memcmp(part.text, text.data() + 3333, part.len) == 0);
    CStr tail = buf.range_text(7 << 20, INT32_MAX);
    EXPECT_EQ(tail.len, uint32_t(text.size() - (7 << 20)));
    buf.erase(1001, 15 << 20);
    EXPECT_EQ(buf.length(), int32_t(text.size() - (15 << 20)));
    buf.undo();
    EXPECT_EQ(check_buffer(buf), text);
  }
}

// Large insertions take arenas mapped ahead and backed by helpers: into the
// middle of a block (every chunk carries the block's old tail along), at a
// boundary and at the end, from a buffer and from flat bytes, and a buffer
// built whole from a large text; then each is undone.
TEST(LargeCopies, LargeInsertionsAndTheirUndo) {
  std::string small = "head\n" + std::string(300, 'h') + "\ntail\n";
  std::string big(12 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 77) big[i] = '\n';
  const CEditBuf src(big.c_str());
  ASSERT_EQ(check_buffer(src), big);
  for (int32_t pos : {7, 256, int32_t(small.size())}) {
    SCOPED_TRACE("at " + std::to_string(pos));
    CEditBuf buf(small.c_str());
    buf.insert(pos, src);
    std::string want = small;
    want.insert(size_t(pos), big);
    EXPECT_EQ(check_buffer(buf), want);
    buf.insert_bytes(pos + 3, big.data(), int32_t(big.size()));
    want.insert(size_t(pos) + 3, big);
    EXPECT_EQ(check_buffer(buf), want);
    EXPECT_EQ(buf.line_length(0), 4);
    buf.undo();
    buf.undo();
    EXPECT_EQ(check_buffer(buf), small);
  }
}

// The message a failed position check prints: its text, then the file and
// line where the check was made.
std::string position_check_failure(const char* file) {
  std::string text;
  for (const char* c = POSITION_CHECK; *c; c++) {
    if (std::strchr("()[]{}.*+?^$|\\", *c)) text += '\\';
    text += *c;
  }
  return std::string("^Assertion failed: ") + text + ", file " + file + ", line [0-9]+\nABNORMAL TERMINATION\n$";
}

TEST(ChainDeathTest, CharAtBeyondTheEndFailsTheAssertion) {
  EXPECT_EXIT(
      {
        CEditBuf buf("abc");
        buf.char_at(buf.length() + 1);
      },
      testing::ExitedWithCode(255), position_check_failure("chain\\.cpp"));
}

// Every form of insertion checks its position alike.
TEST(ChainDeathTest, InsertBeyondTheEndFailsTheAssertion) {
  EXPECT_EXIT(
      {
        CEditBuf buf("abc");
        buf.insert(4, CEditBuf("x"));
      },
      testing::ExitedWithCode(255), position_check_failure("edit\\.cpp"));
  EXPECT_EXIT(
      {
        CEditBuf buf("abc");
        buf.insert_bytes(4, "x", 1);
      },
      testing::ExitedWithCode(255), position_check_failure("edit\\.cpp"));
}

// No block may be freed while a run backed ahead is under way (its helpers
// back the arenas in the order they are handed out).
TEST(ChainDeathTest, ABlockFreedDuringARunFailsTheCheck) {
  if (PageBacking::helpers_for_run() == 0) GTEST_SKIP() << "no run without helper threads";
  EXPECT_EXIT(
      {
        CGap* g = new CGap("x");
        GapPoolAhead ahead(200000);  // blocks for about 55 MB
        delete g;
      },
      testing::ExitedWithCode(255), "^Assertion failed: .+, file gap_pool\\.cpp, line [0-9]+\n");
}

}  // namespace
