// SPDX-License-Identifier: MIT
// The colour form a terminal takes, and whether it erases in colour, from
// the environment and its terminfo entry.
#pragma once

#include <cstddef>

#include "terminal/term_screen.h"

// COLORTERM "truecolor" or "24bit": 24-bit colour. Otherwise a TERM ending
// in "256color", or a terminfo entry with 256 colours or more: the
// 256-colour cube and grey ramp. Otherwise the 16 SGR colours: as they are
// on the Linux console (TERM starting with "linux"), in readable forms
// elsewhere (xterm, vt100, nothing known). Either name may be null;
// terminfo_colours is the entry's `colors` number, -1 when unknown.
TermColours term_colours_for(const char* colorterm, const char* term, int terminfo_colours);

// The `colors` number of the compiled terminfo entry named term, -1 when
// there is no such entry or it has no number. Looks where the terminfo
// library looks: $TERMINFO, ~/.terminfo, each of $TERMINFO_DIRS, then
// /etc/terminfo, /lib/terminfo, /usr/share/terminfo, /usr/lib/terminfo.
int term_terminfo_colours(const char* term);

// The same for an entry already read: -1 when it is malformed or has no number.
int term_terminfo_colours_in(const unsigned char* data, size_t size);

// Whether the terminal draws erased cells in the current background
// (back-colour erase), so that EL, ECH and a clear may stand in for
// coloured blanks. Not inside tmux (TMUX set), whose captures of the screen
// report erased cells in the default colours; not under GNU screen (TERM
// starting with "screen") unless its terminfo entry has `bce`. Every other
// terminal is taken to have it. term names the terminal, or is null.
bool term_erases_in_colour(const char* term, bool inside_tmux);

// The same, given the entry's `bce`: 1 set, 0 not, -1 no entry.
bool term_erases_in_colour_for(const char* term, int terminfo_bce, bool inside_tmux);

// The `bce` flag of the compiled terminfo entry named term (looked up as for
// term_terminfo_colours): 1 set, 0 not, -1 no such entry.
int term_terminfo_bce(const char* term);

// The same for an entry already read: -1 when it is malformed.
int term_terminfo_bce_in(const unsigned char* data, size_t size);
