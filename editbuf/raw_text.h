// Internal to editbuf/: sizing a CStr that is about to be written in full.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "strings/strings.h"

// As s.resize(n), keeping min(len, n) bytes, but the bytes beyond are left
// unset (byte n is zero): the caller writes every one of them. Zeroing a
// buffer the size of the document before copying it in would double the
// cost of a block copy or deletion.
//
// A large buffer asks for huge pages over its aligned interior: filling
// fresh memory costs mostly its page faults, and 2 MB pages take a few
// hundred times fewer of them. Only a hint; where the system declines it,
// nothing changes.
inline void resize_for_copy(CStr& s, uint32_t n) {
  char* t = new char[size_t(n) + 1];
  constexpr uintptr_t HUGE_PAGE = uintptr_t(1) << 21;
  if (n >= 8 * HUGE_PAGE) {
    uintptr_t from = (reinterpret_cast<uintptr_t>(t) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(t) + n) & ~(HUGE_PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  if (s.text) std::memcpy(t, s.text, s.len < n ? s.len : n);
  t[n] = 0;
  delete[] s.text;
  s.text = t;
  s.len = n;
}
