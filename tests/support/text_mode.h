// SPDX-License-Identifier: MIT
// The reference for a text-mode load: the file read one byte at a time.
// Header-only, so the fuzzers take it without the rest of the support code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"

// The blocks of a text-mode read, one byte at a time: CR dropped, a Ctrl-Z
// dropped and ending its block, GAP_SIZE kept bytes to a block. Empty when
// the kept bytes would take a document of `length` bytes past `limit`
// (too_large is then set).
inline std::vector<std::string> text_mode_blocks(const std::string& file, int64_t length,
                                                 int64_t limit, bool& too_large) {
  std::vector<std::string> blocks;
  std::string cur;
  too_large = false;
  for (char c : file) {
    if (c == 13) continue;  // CR
    if (c == 26) {          // Ctrl-Z
      if (!cur.empty()) blocks.push_back(cur);
      cur.clear();
      continue;
    }
    if (++length > limit) {
      too_large = true;
      return {};
    }
    cur += c;
    if (cur.size() == size_t(GAP_SIZE)) {
      blocks.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) blocks.push_back(cur);
  return blocks;
}
