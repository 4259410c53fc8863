// SPDX-License-Identifier: MIT
// Memory running out, on demand: while fail_allocations_from is non-zero,
// every allocation of that many bytes or more throws std::bad_alloc.
#pragma once

#include <cstddef>

extern size_t fail_allocations_from;
