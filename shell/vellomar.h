// SPDX-License-Identifier: MIT
// The program's entry logic, independent of the console backend.
#pragma once

// The document opened without an argument: one directory up.
extern const char DEFAULT_DOCUMENT[];  // "../vellomar.cpp"

// Builds the view, runs the refresh/read/dispatch loop until Esc, sets text
// mode 3 and destroys the view. The console backend must be installed.
int vellomar_main(int argc, char** argv);
