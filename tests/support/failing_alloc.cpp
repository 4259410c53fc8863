// SPDX-License-Identifier: MIT
// The global operator new and delete, replaced for the test programs so that
// an AllocationLimit can make them fail; without one they are malloc and
// free. The aligned forms are left to the library.
#include "tests/support/failing_alloc.h"

#include <cstdlib>
#include <new>

#include "editbuf/test_hooks.h"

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

void* allocate(size_t n) {
  count_one();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* allocate_nothrow(size_t n) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

AllocationLimit::AllocationLimit(int64_t n) {
  left = n;
  refused = false;
  limited = true;
  before_block_alloc = count_one;
}

AllocationLimit::~AllocationLimit() {
  limited = false;
  before_block_alloc = nullptr;
}

bool AllocationLimit::failed() const { return refused; }

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
