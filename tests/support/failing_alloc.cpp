// SPDX-License-Identifier: MIT
// An AllocationLimit counts through the test programs' operator new
// (tests/support/failing_new.h) and the block pool's hook.
#include "tests/support/failing_alloc.h"

#include <new>

#include "editbuf/test_hooks.h"
#include "tests/support/failing_new.h"

namespace {

thread_local bool limited = false;
thread_local int64_t left = 0;
thread_local bool refused = false;

void count_one() {
  if (!limited) return;
  if (left == 0) {
    refused = true;
    throw std::bad_alloc();
  }
  left--;
}

}  // namespace

AllocationLimit::AllocationLimit(int64_t n) {
  left = n;
  refused = false;
  limited = true;
  before_block_alloc = count_one;
  before_allocation = count_one;
}

AllocationLimit::~AllocationLimit() {
  limited = false;
  before_block_alloc = nullptr;
  before_allocation = nullptr;
}

bool AllocationLimit::failed() const { return refused; }
