// SPDX-License-Identifier: MIT
// A block of the chain remembered between operations of the view, kept
// valid through the buffer's change notes.
#pragma once

#include "editbuf/editbuf.h"

// A block of the chain with its true start, and its len when noted: enough
// to tell, from the buffer's change notes alone, whether a later change may
// have moved or freed it.
struct BlockHint {
  const CGap* gap;  // null: none
  int start;
  int len;
};

// Keeps a block hint through one change, or drops it where the change may
// have moved or freed the block. An insertion frees no block and leaves
// those that end before it as they were; an erasure leaves those before it
// and moves those after it.
inline void follow(BlockHint& h, const CEditChange& c) {
  if (!h.gap || h.start + h.len < c.pos) return;
  if (c.kind == CHANGE_ERASE && h.start >= c.pos + c.count)
    h.start -= c.count;
  else if (c.kind == CHANGE_INSERT || c.kind == CHANGE_ERASE || c.kind == CHANGE_ANY)
    h.gap = nullptr;
}
