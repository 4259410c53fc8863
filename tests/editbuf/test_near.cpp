// SPDX-License-Identifier: MIT
// Lookups and insertions that start from a block the caller already holds:
// they must answer exactly what the cache-based forms answer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"

namespace {

// Layouts with boundary ties everywhere, an empty first block, full blocks.
const std::vector<std::vector<std::string>> LAYOUTS = {
    {"", "abc", "de", "fghi"},
    {"ab", "c", "def", "g"},
    {std::string(256, 'x'), std::string(256, 'y'), "z"},
    {"only"},
    {""},
};

// A block with the text position of its first byte. The pointer is borrowed from the buffer, and
// both values hold only until an edit moves, splits or frees blocks.
struct Block {
  CGap* gap;
  int32_t start;
};

// Works out the starts by summing lengths from the first block, independently of the buffer's
// cache. The layout {"ab", "c", "def", "g"} gives 0, 2, 3 and 6; an empty first block shares start
// 0 with its follower.
std::vector<Block> blocks_of(const CEditBuf& buf) {
  std::vector<Block> out;
  int32_t s = 0;
  for (CGap* g = buf.first; g; s += g->len, g = g->next) out.push_back({g, s});
  return out;
}

// Every cache setting: none, and each block with its true start.
std::vector<Block> caches_of(const CEditBuf& buf) {
  // The null entry stays at index 0, because the insertion test falls back to index 0 when a cache
  // number no longer exists. Block k is therefore entry k + 1.
  std::vector<Block> out = {{nullptr, 0}};
  for (const Block& b : blocks_of(buf)) out.push_back(b);
  return out;
}

// Equivalent blocks of two buffers have different addresses, so they are matched by their place in
// the list. A null pointer gives -1, which makes two unset caches compare equal.
int index_of(const CEditBuf& buf, const CGap* g) {
  int i = 0;
  for (CGap* b = buf.first; b; b = b->next, i++)
    if (b == g) return i;
  return -1;
}

// A by-value copy of an undo record, so that the histories of two buffers can be compared without
// comparing pointers.
struct Record {
  int32_t pos, len;
  uint8_t kind;
  std::string text;
  bool operator==(const Record&) const = default;
};

// A record without text is copied as an empty string, so null text and zero-length text compare
// equal. Text is copied by its stored length, which keeps NUL bytes.
std::vector<Record> records_of(const CEditBuf& buf) {
  std::vector<Record> out;
  for (CUndoRec* r = buf.undo_first; r; r = r->next)
    out.push_back({r->pos, r->len, r->kind, r->text ? std::string(r->text->text, r->text->len) : ""});
  return out;
}

// Everything an edit can change: blocks, bytes, cache and records.
void expect_same(const CEditBuf& a, const CEditBuf& b, const std::string& what) {
  // These are EXPECTs, so one failing comparison still lets the others report what else differs.
  EXPECT_EQ(block_lengths(a), block_lengths(b)) << what;
  EXPECT_EQ(check_buffer(a), check_buffer(b)) << what;
  EXPECT_EQ(index_of(a, a.cur_gap), index_of(b, b.cur_gap)) << what;
  EXPECT_EQ(a.cur_start, b.cur_start) << what;
  EXPECT_TRUE(records_of(a) == records_of(b)) << what;
}

// The plain lookup is the oracle: for each cache setting, starting block and position, the hinted
// lookup must return the same block and the same start.
TEST(FindGapNear, AnswersAsFindGapFromEveryBlockAndCache) {
  for (const auto& layout : LAYOUTS) {
    CEditBuf buf;
    set_layout(buf, layout);
    int32_t len = buf.length();
    for (const Block& cache : caches_of(buf)) {
      buf.cur_gap = cache.gap;
      buf.cur_start = cache.start;
      for (const Block& near : blocks_of(buf)) {
        // Runs one position past either end, so the out-of-range answers are compared too.
        for (int32_t pos = -1; pos <= len + 1; pos++) {
          // No real start is negative, so a start left unwritten for a found block shows up. The
          // starts are compared only when a block was found.
          int32_t want_s = -7, got_s = -7;
          CGap* want = buf.find_gap(pos, want_s);
          CGap* got = buf.find_gap_near(near.gap, near.start, pos, got_s);
          std::string what = "layout of " + std::to_string(layout.size()) + " blocks, cache " +
                             std::to_string(index_of(buf, cache.gap)) + ", near " +
                             std::to_string(index_of(buf, near.gap)) + ", pos " + std::to_string(pos);
          ASSERT_EQ(got, want) << what;
          if (want) {
            EXPECT_EQ(got_s, want_s) << what;
          }
          // Both lookups must leave the cache alone; if one moved it, later positions would be
          // tested from another setting than the one the message names.
          EXPECT_EQ(buf.cur_gap, cache.gap) << what << ": the cache stays";
        }
      }
    }
  }
}

// The text is "abc", a newline, "d", 256 times "e", "f", a newline and "g", 264 bytes in all. From
// position 4 the length is 258, so the line ends at 262, inside the "f\n" block that starts at
// 261.
TEST(LineLength, EndBlockHoldsTheLineEnd) {
  CEditBuf buf;
  set_layout(buf, {"", "ab", "c\nd", std::string(256, 'e'), "f\n", "g"});
  const std::string text = check_buffer(buf);
  for (int32_t pos = 0; pos <= int32_t(text.size()) + 1; pos++) {
    CGap* g = nullptr;
    int32_t s = -1;
    int32_t n = buf.line_length(pos, g, s);
    EXPECT_EQ(n, buf.line_length(pos)) << pos;
    // Beyond the text there is no block to report, and the checks below would dereference a null
    // g.
    if (pos > int32_t(text.size())) {
      EXPECT_EQ(g, nullptr) << pos;
      continue;
    }
    ASSERT_NE(g, nullptr) << pos;
    EXPECT_EQ(s, blocks_of(buf)[size_t(index_of(buf, g))].start) << pos << ": its true start";
    EXPECT_LE(s, pos + n) << pos;
    // The upper bound is inclusive, since a line may end right at its block's end: at position 264
    // the length is 0 and the last block spans 263 to 264.
    EXPECT_LE(pos + n, s + g->len) << pos;
  }
}

// The same edit through the hinted or flat form and through the plain one,
// from every cache setting, lands the same way.
TEST(InsertNear, SameAsInsertFromEveryCache) {
  for (const auto& layout : LAYOUTS) {
    CEditBuf probe;
    set_layout(probe, layout);
    const int32_t len = probe.length();
    // Counted before the "#" goes in, which may change the number of blocks; hence the range check
    // where the cache is picked.
    const size_t ncaches = caches_of(probe).size();
    for (size_t c = 0; c < ncaches; c++) {
      for (int32_t pos = 0; pos <= len; pos++) {
        // 256 is as long as the full blocks in LAYOUTS, and 600 exceeds two of them.
        for (int32_t n : {1, 5, 256, 600}) {
          const std::string text(size_t(n), 'Q');
          CEditBuf want, near_form, flat_form;
          CEditBuf* all[] = {&want, &near_form, &flat_form};
          for (CEditBuf* b : all) {
            set_layout(*b, layout);
            // An older insertion the new one may merge with.
            b->insert(pos, CEditBuf("#"));
            // Copied by value, because the vector it comes from is a temporary.
            Block cache = caches_of(*b)[c < caches_of(*b).size() ? c : 0];
            b->cur_gap = cache.gap;
            b->cur_start = cache.start;
          }
          std::string what = "layout of " + std::to_string(layout.size()) + " blocks, cache " +
                             std::to_string(c) + ", pos " + std::to_string(pos) + ", n " + std::to_string(n);
          want.insert(pos, CEditBuf(text.c_str()));
          flat_form.insert_bytes(pos, text.data(), n);
          expect_same(flat_form, want, what + " (insert_bytes)");
          // near_form gets no edit beyond the "#", so it serves as the pattern for the starting
          // blocks. Each one needs a fresh buffer, since the insertion changes it.
          for (const Block& near : blocks_of(near_form)) {
            CEditBuf other;
            set_layout(other, layout);
            other.insert(pos, CEditBuf("#"));
            Block cache = caches_of(other)[c < caches_of(other).size() ? c : 0];
            other.cur_gap = cache.gap;
            other.cur_start = cache.start;
            // The block in near_form belongs to another buffer, so its index is looked up in
            // other. Its start carries over because both buffers were built the same way.
            CGap* near_gap = blocks_of(other)[size_t(index_of(near_form, near.gap))].gap;
            other.insert(pos, CEditBuf(text.c_str()), near_gap, near.start);
            expect_same(other, want, what + " (near block " + std::to_string(index_of(near_form, near.gap)) + ")");
          }
        }
      }
    }
  }
}

// Asks only for agreement: whatever the plain insert does to blocks, cache and records when given
// no text, insert_bytes must do too.
TEST(InsertBytes, EmptyTextRecordsNothingNewAndKeepsTheBlocks) {
  CEditBuf a("abc"), b("abc");
  a.insert_bytes(1, "", 0);
  b.insert(1, CEditBuf(""));
  expect_same(a, b, "empty");
}

// Random edit sequences on two buffers: one inserts only through the plain
// insert, the other through insert_bytes or the near form from a random
// block; after every step both must hold the same blocks, cache and records.
TEST(InsertNear, RandomSequencesMatchThePlainInsert) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    CEditBuf plain, other;
    for (int step = 0; step < 400; step++) {
      // One length serves both buffers, as the previous step proved them equal.
      int32_t len = plain.length();
      int op = pick(0, 9);
      std::string what = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
      if (op < 5) {
        int32_t pos = pick(0, len);
        // One insertion in four is 200 to 700 bytes long, enough to overfill a block; the rest are
        // like typing.
        int n = pick(0, 3) == 0 ? pick(200, 700) : pick(1, 20);
        std::string text(size_t(n), char('a' + step % 26));
        plain.insert(pos, CEditBuf(text.c_str()));
        if (op < 2) {
          other.insert_bytes(pos, text.data(), n);
          what += ": insert_bytes";
        } else {
          // Listed anew at each step, because earlier edits may have freed or moved the blocks.
          std::vector<Block> blocks = blocks_of(other);
          const Block& near = blocks[size_t(pick(0, int(blocks.size()) - 1))];
          other.insert(pos, CEditBuf(text.c_str()), near.gap, near.start);
          what += ": near insert";
        }
      } else if (op < 7) {
        // The count may run past the end of the text, which both buffers must treat alike.
        int32_t pos = pick(0, len), count = pick(1, 300);
        plain.erase(pos, count);
        other.erase(pos, count);
      } else if (op < 8) {
        plain.undo();
        other.undo();
      } else {
        // Moves the cache, so that later insertions do not all start where the last edit left it.
        int32_t pos = pick(0, len);
        plain.seek_gap(pos);
        other.seek_gap(pos);
      }
      expect_same(other, plain, what);
      // Once the buffers differ, each later step would fail as well and bury the first cause.
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
