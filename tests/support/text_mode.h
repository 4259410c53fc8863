// SPDX-License-Identifier: MIT
// The references for a load: the file read one byte at a time, in text mode,
// and what a keep-mode load holds.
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

// Whether a keep-mode load holds the file with LF: at least one LF, every LF
// right after a CR, and every CR right before an LF.
inline bool is_crlf_text(const std::string& file) {
  bool any = false;
  for (size_t i = 0; i < file.size(); i++) {
    if (file[i] == 10) {
      if (i == 0 || file[i - 1] != 13) return false;
      any = true;
    } else if (file[i] == 13 && (i + 1 == file.size() || file[i + 1] != 10)) {
      return false;
    }
  }
  return any;
}

// What a keep-mode load holds: CR LF text without its CRs, any other file
// byte for byte.
inline std::string keep_mode_text(const std::string& file) {
  if (!is_crlf_text(file)) return file;
  std::string kept;
  for (char c : file)
    if (c != 13) kept += c;
  return kept;
}

// The blocks of a keep-mode load: keep_mode_text cut into GAP_SIZE bytes.
// Empty, with too_large set, when they would take a document of `length`
// bytes past `limit`.
inline std::vector<std::string> keep_mode_blocks(const std::string& file, int64_t length,
                                                 int64_t limit, bool& too_large) {
  const std::string kept = keep_mode_text(file);
  too_large = length + int64_t(kept.size()) > limit;
  std::vector<std::string> blocks;
  if (too_large) return blocks;
  for (size_t at = 0; at < kept.size(); at += size_t(GAP_SIZE)) blocks.push_back(kept.substr(at, size_t(GAP_SIZE)));
  return blocks;
}
