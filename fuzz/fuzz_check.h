// SPDX-License-Identifier: MIT
// A check that holds in every build: a failure is a crash the fuzzer keeps.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) {                                                         \
      fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__);   \
      abort();                                                             \
    }                                                                      \
  } while (0)
