// SPDX-License-Identifier: MIT
// Outside text (a path, a name from the command line) made safe to show in a
// message on the terminal or on the status row.
#pragma once

#include <string>

// The bytes of s with every control byte (0x00-0x1F, 0x7F and the C1
// controls), every byte outside a well-formed UTF-8 sequence and the
// backslash written as escapes: \x1b for ESC, \\ for a backslash. Printable
// ASCII and UTF-8 text are kept as they are. Null gives "".
std::string printable(const char* s);
