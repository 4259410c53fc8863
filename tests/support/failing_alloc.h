// SPDX-License-Identifier: MIT
// Running out of memory on demand: while an AllocationLimit is alive, the
// first `n` allocations succeed and every later one throws std::bad_alloc,
// through operator new and the block pool alike (on the thread that made the
// limit; others allocate as always).
#pragma once

#include <cstdint>

class AllocationLimit {
public:
  explicit AllocationLimit(int64_t n);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

  bool failed() const;  // an allocation was refused
};
