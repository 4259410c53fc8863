// SPDX-License-Identifier: MIT
// The test programs' global operator new and delete: malloc and free, with
// two ways to make memory run out on demand.
#pragma once

#include <cstddef>

// While non-zero, every allocation of that many bytes or more throws
// std::bad_alloc.
extern size_t fail_allocations_from;

// Called before each allocation when set; it throws std::bad_alloc to refuse
// it (AllocationLimit counts allocations with it).
extern void (*before_allocation)();
