// SPDX-License-Identifier: MIT
// Internal to editbuf/: the block arenas behind CGap's operator new
// (editbuf/gap_pool.cpp), and the settings the rest of editbuf/ reads.
#pragma once

#include <cstddef>

#include "console/assert.h"
#include "editbuf/editbuf.h"
#include "editbuf/test_hooks.h"

// The check an insertion and char_at make on their position: the block
// holding it was found. Its message is the one this check has always
// printed, whatever the code around it looks like now.
constexpr char POSITION_CHECK[] = "(bg = find_gap( pos, bgstart )) != GAP_NULL";
#define CHECK_POSITION(bg) ((bg) != GAP_NULL ? (void)0 : assert_failed(POSITION_CHECK, __FILE__, __LINE__))

// The block arenas. gap_pool_data gives a slot's data bytes;
// gap_pool_release_all frees every slot at once (the caller knows that no
// block is still in use); live and arenas count blocks and arenas in use.
void* gap_pool_alloc();
void gap_pool_free(void* p);
char* gap_pool_data(const CGap* g);
void gap_pool_release_all();
size_t gap_pool_live();
size_t gap_pool_arenas();

// Backing ahead for a run of about `blocks` new blocks, such as a large
// load: their arenas are mapped at once and helper threads fault their pages
// in while the caller fills them, until the object goes (which waits for the
// helpers). No block may be freed during the run, and there is one run at a
// time. Only a hint: where there are no threads or memory to spare, or the
// run is small, blocks come as they always do.
class GapPoolAhead {
public:
  explicit GapPoolAhead(size_t blocks);
  ~GapPoolAhead();
  GapPoolAhead(const GapPoolAhead&) = delete;
  GapPoolAhead& operator=(const GapPoolAhead&) = delete;

private:
  bool active = false;
};

// The undo history's steps shared by the files of editbuf/ (edit.cpp): a
// record added as the newest; whether the newest record ends at the saved
// text (it is then not grown); a recorded change about to be made, which
// drops what is left to redo.
void push_record(CEditBuf& buf, CUndoRec* r);
bool at_saved_point(const CEditBuf& buf);
void recorded_change(CEditBuf& buf);
// Undo or redo of a replace record (replace.cpp): its replacements taken
// back or made again in one pass, and the record turned to say which.
// Refused or out of memory, nothing changes.
void take_back_replace(CEditBuf& buf, CUndoRec* r);
