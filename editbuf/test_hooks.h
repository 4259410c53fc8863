// SPDX-License-Identifier: MIT
// Internal to editbuf/ and its tests: settings that tests change to reach
// limits and failures without huge files or a full memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Most bytes a document may hold (CEditBuf::max_length): load refuses a file
// past it and every insertion stops at it; positions are signed 32-bit.
// Lowered by tests to reach the limit without a huge file.
extern int64_t doc_size_limit;

// Bytes load asks of each read; 0 (the default) for its own choice. Set by
// tests to place chunk edges.
extern size_t load_chunk_size;

// How long a write that takes nothing is waited for, in milliseconds:
// SAVE_STALL_SECONDS by default, lowered by tests.
extern int save_stall_ms;

// Called before each block allocation when set; a test makes it throw
// std::bad_alloc to run out of memory on demand. Null in normal use.
extern void (*before_block_alloc)();

// Deletions of at least this many bytes that start a record keep their
// blocks in the record instead of a copy of their bytes. Lowered by tests to
// reach that form with small texts.
extern int32_t record_blocks_min;

// Regular files of at least this many bytes are loaded by several threads
// at once when there are processors for it. Lowered by tests to reach that
// way with small files.
extern int64_t bulk_load_min;
