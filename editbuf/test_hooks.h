// SPDX-License-Identifier: MIT
// Internal to editbuf/ and its tests: settings that tests change to reach
// limits and failures without huge files or a full memory.
#pragma once

// Called before each block allocation when set; a test makes it throw
// std::bad_alloc to run out of memory on demand. Null in normal use.
extern void (*before_block_alloc)();
