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

// Runs of blocks moved between a chain and an undo record (count blocks,
// bytes text bytes, linked both ways from head to tail). unlink_run takes
// the run out of buf's chain (head is not buf's first block, and the cache
// is not in the run) and marks the block before it changed; link_run_after
// links it into the chain after `after`. Neither notes a change.
void unlink_run(CEditBuf& buf, CGap* head, CGap* tail, int32_t count, int64_t bytes);
void link_run_after(CEditBuf& buf, CGap* after, CGap* head, CGap* tail, int32_t count, int64_t bytes);

// A deleted text kept as blocks (editbuf/record_blocks.cpp). The spares are
// two blocks allocated beforehand: take_into_record then allocates nothing
// and cannot fail, and those it does not use are left in spares.
struct RecordSpares {
  CGap* block[2] = {};
  void reserve();  // may throw std::bad_alloc
  CGap* take();
  ~RecordSpares();
};
// Moves the take bytes from offset off of b onward (all there) into r's
// blocks, after those it holds or, backward, before them: whole blocks are
// unlinked from the chain, the partly deleted ones at the ends copied. The
// block before the deletion, or b, holds the cache. Returns whether the
// bytes may hold a LF.
bool take_into_record(CEditBuf& buf, CGap* b, int32_t off, int32_t take, CUndoRec& r, bool backward,
                      RecordSpares& spares);
// Links r's blocks back at r->pos as undo puts the bytes back: all of it,
// or, past the size limit (DocTooLarge) or out of memory, nothing. The
// record no longer holds them after.
void put_back_from_record(CEditBuf& buf, CUndoRec& r);
// Frees a record's blocks.
void free_record_blocks(CUndoRec& r);

// Slots laid out ahead for a large load that fills them on several threads
// at once: count slots in whole arenas of their own (kept ones first, then
// fresh ones), slot i at slot(i), each arena's slots in order. Any thread
// may construct a block in a slot (placement new); adopt() then makes them
// live blocks of the pool, all of them constructed. Slots never adopted go
// back with the object. The constructor throws std::bad_alloc when there is
// no memory for the arenas.
class GapPoolBulk {
public:
  explicit GapPoolBulk(size_t count);
  ~GapPoolBulk();
  GapPoolBulk(const GapPoolBulk&) = delete;
  GapPoolBulk& operator=(const GapPoolBulk&) = delete;

  static size_t slots_per_arena();
  size_t arenas() const { return count_arenas; }
  // Slot i (i < count); slots [k * slots_per_arena(), ...) are arena k's.
  void* slot(size_t i) const;
  // Whether arena k is newly mapped: its pages are not backed yet.
  bool fresh(size_t k) const;
  // Backs the pages of arena k's slots [from, to) (records and data bytes)
  // in one call each: only a hint.
  void back(size_t k, size_t from, size_t to) const;
  void adopt();

private:
  void release();

  void** arena = nullptr;  // the arenas, in order
  bool* is_fresh = nullptr;
  size_t count_arenas = 0;
  size_t count;
  bool adopted = false;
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
