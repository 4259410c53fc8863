// SPDX-License-Identifier: MIT
// Internal to editbuf/: sizing a CStr that is about to be written in full.
#pragma once

#include <cstdint>
#include <cstring>

#include "strings/strings.h"

// As s.resize(n), keeping min(len, n) bytes, but the bytes beyond are left
// unset (byte n is zero): the caller writes every one of them. Zeroing a
// buffer the size of the document before copying it in would double the
// cost of a block copy or deletion.
//
// A large buffer does not ask for huge pages. Measured on the machines this
// was written on, a 100 MB copy into them took 20 ms when it came right
// after another one and 250 to 390 ms when it came seconds later, as a copy
// in an editing session does (the system had handed the freed pages back by
// then); into small pages it took 60 to 80 ms either way. The caller backs
// the pages it is about to fill with CopyBacking (editbuf/page_backing.h).
inline void resize_for_copy(CStr& s, uint32_t n) {
  char* t = new char[size_t(n) + 1];
  if (s.text) std::memcpy(t, s.text, s.len < n ? s.len : n);
  t[n] = 0;
  delete[] s.text;
  s.text = t;
  s.len = n;
}
