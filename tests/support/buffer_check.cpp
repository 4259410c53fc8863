// SPDX-License-Identifier: MIT
#include "tests/support/buffer_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Walks an edit buffer's block chain and its undo and redo lists, reporting each broken rule as a
// non-fatal test failure, so one call can report several. check_buffer's forward pass gathers the
// text, the real tail and a running offset, and the later checks of last, length() and the
// backward walk compare against these. The undo list is then followed from undo_first and the redo
// list from redo_last, both through next. The remaining functions read the same chains for tests
// that compare block layouts or record contents.
std::string check_buffer(const CEditBuf& buf) {
  std::string forward;
  if (!buf.first) {
    ADD_FAILURE() << "chain has no blocks";
    return forward;
  }
  EXPECT_EQ(buf.first->prev, nullptr) << "first block has a predecessor";
  const CGap* tail = nullptr;
  // An empty cache counts as found from the start, so the check after the loop fails only when
  // cur_gap is set and no block matched it.
  bool cache_found = buf.cur_gap == nullptr;
  int index = 0;
  int64_t start = 0;
  // tail trails g by one step: in the body it is the block before g, after the loop the last block
  // reached.
  for (const CGap* g = buf.first; g; tail = g, g = g->next, index++) {
    EXPECT_EQ(g->prev, tail) << "block " << index << ": prev does not point back";
    EXPECT_GE(g->len, 0) << "block " << index;
    EXPECT_LE(g->len, GAP_SIZE) << "block " << index;
    // The EXPECT checks carry on after a failure, so a length out of range must leave here, before
    // it indexes data or serves as a byte count.
    if (g->len < 0 || g->len > GAP_SIZE) return forward;
    EXPECT_EQ(g->data[g->len], 0) << "block " << index << ": data[len] not zero";
    if (g != buf.first) {
      EXPECT_GT(g->len, 0) << "block " << index << " is empty";
    }
    EXPECT_EQ(g->flags & ~GAP_MODIFIED, 0) << "block " << index << ": unknown flag";
    if (g->lf_count != GAP_LF_UNKNOWN) {
      EXPECT_EQ(g->lf_count, std::count(g->data, g->data + g->len, '\n'))
          << "block " << index << ": wrong LF count";
    }
    if (g == buf.cur_gap) {
      cache_found = true;
      // start has not yet moved past g: with blocks of 3 and 5 bytes, a cache on the second needs
      // cur_start 3.
      EXPECT_EQ(buf.cur_start, start) << "cached block " << index << " has a wrong start";
    }
    forward.append(g->data, static_cast<size_t>(g->len));
    start += g->len;
  }
  EXPECT_EQ(buf.last, tail) << "last does not point at the tail";
  EXPECT_EQ(buf.length(), start) << "length() is not the sum of the blocks' len";
  EXPECT_TRUE(cache_found) << "cached block is not in the chain";
  if (!buf.cur_gap) {
    EXPECT_EQ(buf.cur_start, 0) << "empty cache with a start";
  }

  // The blocks from the last one back, then their bytes in text order.
  std::vector<const CGap*> from_tail;
  const CGap* head = nullptr;
  for (const CGap* g = tail; g; head = g, g = g->prev) from_tail.push_back(g);
  std::string backward;
  backward.reserve(forward.size());
  // The index is tested before it is decremented, so the body sees size - 1 down to 0 and an empty
  // vector runs no step.
  for (size_t i = from_tail.size(); i-- > 0;) backward.append(from_tail[i]->data, size_t(from_tail[i]->len));
  EXPECT_EQ(head, buf.first) << "walking back does not reach first";
  EXPECT_EQ(backward, forward) << "text read backwards differs";

  const CUndoRec* prev = nullptr;
  for (const CUndoRec* r = buf.undo_first; r; prev = r, r = r->next) {
    EXPECT_EQ(r->prev, prev) << "undo record prev does not point back";
    EXPECT_TRUE(r->kind == UNDO_DELETE || r->kind == UNDO_INSERT || r->kind == UNDO_REPLACE);
    EXPECT_EQ(r->spans != nullptr, r->kind == UNDO_REPLACE);
    if (r->kind == UNDO_REPLACE) {
      EXPECT_EQ(r->text, nullptr);
      if (r->spans) {
        EXPECT_EQ(r->len, int32_t(r->spans->at.size()));
        // Each entry of at stands for from old bytes: three entries with a from of 2 need six
        // bytes.
        EXPECT_EQ(r->spans->old_bytes.size(), r->spans->at.size() * size_t(r->spans->from));
      }
    } else if (r->kind == UNDO_DELETE) {
      EXPECT_NE(r->text, nullptr);
      if (r->blocks) {
        // Kept as blocks: linked both ways, none empty, their bytes the
        // record's length, the text empty.
        int64_t bytes = 0;
        int32_t count = 0;
        const CGap* before = nullptr;
        // The bound on count ends the walk even if the links form a loop. With a block_count of 2
        // it stops after at most three blocks, and the count of 3 then fails the comparison below.
        for (const CGap* g = r->blocks; g && count <= r->block_count; before = g, g = g->next, count++) {
          EXPECT_EQ(g->prev, before) << "record block prev does not point back";
          EXPECT_TRUE(g->len > 0 && g->len <= GAP_SIZE) << "record block of " << g->len << " bytes";
          EXPECT_TRUE(g->lf_count == GAP_LF_UNKNOWN ||
                      g->lf_count == std::count(g->data, g->data + g->len, '\n'))
              << "record block LF count";
          bytes += g->len;
        }
        EXPECT_EQ(before, r->last_block) << "record blocks end elsewhere";
        EXPECT_EQ(count, r->block_count);
        EXPECT_EQ(bytes, r->len);
        if (r->text) {
          EXPECT_EQ(r->text->len, 0u);
        }
      } else if (r->text) {
        EXPECT_EQ(static_cast<int32_t>(r->text->len), r->len);
      }
    } else {
      EXPECT_EQ(r->text, nullptr);
    }
  }
  EXPECT_EQ(buf.undo_last, prev) << "undo_last is not the newest record";
  // What is left to redo: the records undo turned round.
  for (const CUndoRec* r = buf.redo_last; r; r = r->next) {
    EXPECT_TRUE(r->kind == UNDO_DELETE || r->kind == UNDO_INSERT || r->kind == UNDO_UNREPLACE);
    // Redo records are linked one way only, so the list can be walked from redo_last but not back.
    EXPECT_EQ(r->prev, nullptr);
    EXPECT_EQ(r->spans != nullptr, r->kind == UNDO_UNREPLACE);
    EXPECT_EQ(r->text != nullptr, r->kind == UNDO_DELETE);
  }
  return forward;
}

std::vector<int> block_lengths(const CEditBuf& buf) {
  std::vector<int> lens;
  for (const CGap* g = buf.first; g; g = g->next) lens.push_back(g->len);
  return lens;
}

// The blocks' bytes follow the text's. A record with neither gives an empty string.
std::string record_text(const CUndoRec& r) {
  std::string s = r.text ? std::string(r.text->text ? r.text->text : "", r.text->len) : "";
  for (const CGap* g = r.blocks; g; g = g->next) s.append(g->data, size_t(g->len));
  return s;
}

// Adds up the block_count fields without walking the blocks, and takes in the redo list, so undone
// records count too.
size_t record_blocks(const CEditBuf& buf) {
  size_t n = 0;
  for (const CUndoRec* r = buf.undo_first; r; r = r->next) n += size_t(r->block_count);
  for (const CUndoRec* r = buf.redo_last; r; r = r->next) n += size_t(r->block_count);
  return n;
}
