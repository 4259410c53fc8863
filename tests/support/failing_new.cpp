// SPDX-License-Identifier: MIT
// Every allocation of the test programs goes through here, to malloc and
// free, so that a test can make allocations fail. The aligned forms are left
// to the library.
#include "tests/support/failing_new.h"

#include <cstdlib>
#include <new>

size_t fail_allocations_from = 0;
void (*before_allocation)() = nullptr;

void* operator new(size_t n) {
  if (before_allocation) before_allocation();
  if (fail_allocations_from && n >= fail_allocations_from) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
