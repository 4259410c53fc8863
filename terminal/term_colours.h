// SPDX-License-Identifier: MIT
// The colour form a terminal takes, from the environment and its terminfo
// entry.
#pragma once

#include <cstddef>

#include "terminal/term_screen.h"

// COLORTERM "truecolor" or "24bit": 24-bit colour. Otherwise a TERM ending
// in "256color", or a terminfo entry with 256 colours or more: the
// 256-colour cube and grey ramp. Otherwise (the Linux console, xterm, vt100,
// nothing known): the 16 SGR colours. Either name may be null;
// terminfo_colours is the entry's `colors` number, -1 when unknown.
TermColours term_colours_for(const char* colorterm, const char* term, int terminfo_colours);

// The `colors` number of the compiled terminfo entry named term, -1 when
// there is no such entry or it has no number. Looks where the terminfo
// library looks: $TERMINFO, ~/.terminfo, each of $TERMINFO_DIRS, then
// /etc/terminfo, /lib/terminfo, /usr/share/terminfo, /usr/lib/terminfo.
int term_terminfo_colours(const char* term);

// The same for an entry already read: -1 when it is malformed or has no number.
int term_terminfo_colours_in(const unsigned char* data, size_t size);
