// SPDX-License-Identifier: MIT
// Test helpers for CEditBuf: a whole-chain checker and a way to lay a
// document out over blocks of chosen sizes.
#pragma once

#include <string>
#include <vector>

#include "editbuf/editbuf.h"

// Reads the document forwards through `next` and backwards through `prev`,
// checks every chain invariant (at least one block; first->prev and
// last->next null; `last` the real tail; links agree both ways; size
// GAP_SIZE; 0 <= len <= GAP_SIZE; data[len] zero; only the first block empty;
// length() the sum of the blocks' len; a known LF count right;
// no flag but GAP_MODIFIED; a set cache is a block of the chain with its true
// start, an empty cache has start 0; the undo list linked both ways) and
// reports each breach as a test failure. Returns the text read forwards.
// Reads fields only, so it links into any test program.
std::string check_buffer(const CEditBuf& buf);

// Replaces buf's blocks by one block per string, in order, flags clear and
// no cache. Strings may be empty (to build layouts no edit would make) and
// may hold NUL bytes; each must be at most GAP_SIZE bytes.
// Inline: the support library is linked into tests that have no text buffer.
inline void set_layout(CEditBuf& buf, const std::vector<std::string>& blocks) {
  buf.clear_gaps();
  for (const std::string& b : blocks)
    buf.link_gap_after(buf.last, new CGap(b.data(), static_cast<int32_t>(b.size())));
  if (!buf.first) buf.link_gap_after(nullptr, new CGap("", 0));
}

// The block lengths, first to last.
std::vector<int> block_lengths(const CEditBuf& buf);

// A deletion record's bytes, from its text or its blocks.
std::string record_text(const CUndoRec& r);

// The blocks the buffer's undo records keep.
size_t record_blocks(const CEditBuf& buf);
