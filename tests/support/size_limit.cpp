// SPDX-License-Identifier: MIT
// SizeLimitGuard (declared in files.h) lives apart from the file helpers: it
// is the one piece of them that needs the buffer, so tests below the buffer
// can take the file helpers alone.
#include "editbuf/editbuf.h"
#include "editbuf/test_hooks.h"
#include "tests/support/files.h"

SizeLimitGuard::SizeLimitGuard(int64_t limit) : saved(doc_size_limit) { doc_size_limit = limit; }
SizeLimitGuard::~SizeLimitGuard() { doc_size_limit = saved; }
