// SPDX-License-Identifier: MIT
// A check that holds in every build: a failure is a crash the fuzzer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) {                                                         \
      fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__);   \
      abort();                                                             \
    }                                                                      \
  } while (0)

// Reads a fuzz input as a stream of small numbers and texts; runs out as
// zeros.
struct FuzzInput {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint32_t number() { return uint32_t(byte()) | uint32_t(byte()) << 8; }
  // A text of at most max bytes without zero bytes (each zero becomes a
  // line break).
  std::string text(size_t max) {
    size_t len = byte();
    if (len >= 250) len = size_t(number()) % (max + 1);
    std::string s;
    for (size_t i = 0; i < len && n; i++) {
      char c = char(byte());
      s += c ? c : '\n';
    }
    return s;
  }
};
