// SPDX-License-Identifier: MIT
// Internal consistency checks.
//
// A failed check runs the installed restore hook (the console puts the
// terminal back first), then writes
//   Assertion failed: EXPR, file FILE, line LINE
// to standard error, then "ABNORMAL TERMINATION" and a line end, and ends the
// program with exit status 255.
#pragma once

using AssertHook = void (*)();

// The hook runs once, before anything is printed; returns the old hook.
AssertHook set_assert_hook(AssertHook hook);

[[noreturn]] void assert_failed(const char* expr, const char* file, int line);

#define VASSERT(expr) ((expr) ? (void)0 : assert_failed(#expr, __FILE__, __LINE__))
