// SPDX-License-Identifier: MIT
// Code page 437, the character set of the PC text screen, as Unicode.
#pragma once

#include <cstdint>

// The code point each cell byte is drawn as. 0x00 is a blank (a space) and
// the control bytes 0x01-0x1F and 0x7F have glyphs of their own, so no byte
// maps to a control character.
extern const uint16_t TERM_CP437_UNICODE[256];

// Writes the UTF-8 form of the cell byte's glyph to out (room for 3 bytes);
// returns the number of bytes written.
int term_glyph_utf8(uint8_t byte, char* out);

// Writes the UTF-8 form of a code point (at most U+10FFFF) to out (room for
// 4 bytes); returns its length.
int term_utf8_encode(uint32_t cp, char* out);
