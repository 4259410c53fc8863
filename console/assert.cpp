// SPDX-License-Identifier: MIT
#include "console/assert.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

static AssertHook restore_hook = nullptr;

AssertHook set_assert_hook(AssertHook hook) {
  AssertHook old = restore_hook;
  restore_hook = hook;
  return old;
}

static void run_restore_hook() {
  AssertHook hook = restore_hook;
  restore_hook = nullptr;  // a failure inside the hook must not recurse
  if (hook) hook();
}

// The file is named without its folders, as the build placed them.
static const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void assert_failed(const char* expr, const char* file, int line) {
  run_restore_hook();
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, base_name(file), line);
  std::fputs("ABNORMAL TERMINATION\n", stderr);
  std::fflush(stderr);
  _exit(255);
}
