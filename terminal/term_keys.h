// Terminal input bytes to PC key codes.
//
// A pure decoder: given the bytes read so far it answers with the first
// event they hold and how many bytes that event took, or that it needs more
// bytes. Every event is taken whole: an unknown, malformed or unrequested
// sequence is swallowed as one TERM_EV_NOTHING and never becomes typed text.
//
// Keys come out as the KeyCode the same key gives on a US PC keyboard through
// the BIOS extended keyboard service (scan << 8 | char), with the Shift state
// the terminal reported for it.
#pragma once

#include <cstdint>

#include "console/console.h"

// Which family of terminal sends the bytes; it decides between readings that
// collide (rxvt's Shift+F1 is xterm's F11) and how the keypad's SS3 forms read.
enum TermKind {
  TERM_KIND_XTERM,  // xterm, kitty, tmux, screen and everything else
  TERM_KIND_RXVT,   // rxvt and urxvt (TERM=rxvt*)
  TERM_KIND_LINUX,  // the Linux console (TERM=linux)
};

// TERM's value to the family (null: xterm-like).
TermKind term_kind_from_name(const char* term);

struct TermDecodeOptions {
  TermKind kind = TERM_KIND_XTERM;
  // The byte the terminal sends for Backspace (termios VERASE); the other of
  // 0x08 / 0x7F is then Ctrl+Backspace.
  uint8_t erase_byte = 0x7F;
};

enum TermEventKind {
  TERM_EV_NEED_MORE,    // the bytes so far start a longer sequence; length 0
  TERM_EV_NOTHING,      // swallowed: no key (unknown, malformed, release, unmapped)
  TERM_EV_KEY,          // key, shift
  TERM_EV_SHIFT_KEY,    // a Shift key itself went down or up: shift_side, pressed
  TERM_EV_KITTY_FLAGS,  // answer to the keyboard protocol query: flags
  TERM_EV_DEVICE_ATTRS  // answer to the primary device attributes query (DA1)
};

struct TermEvent {
  TermEventKind kind = TERM_EV_NOTHING;
  int length = 0;  // bytes the event took (0 only with TERM_EV_NEED_MORE)
  KeyCode key = 0;
  bool shift = false;    // Shift was held with this key
  int shift_side = 0;    // TERM_EV_SHIFT_KEY: 1 left, 2 right
  bool pressed = false;  // TERM_EV_SHIFT_KEY: press (or repeat) rather than release
  int flags = 0;         // TERM_EV_KITTY_FLAGS: the flags the terminal has on
};

// Decodes the first event of bytes[0 .. len). `at_end` says that no further
// byte is coming soon (the short wait after an incomplete sequence ran out):
// then a lone ESC is the Esc key, ESC + one byte is Alt+that key, and any
// other incomplete sequence is swallowed instead of asking for more.
// len must be at least 1.
TermEvent term_decode(const uint8_t* bytes, int len, bool at_end, const TermDecodeOptions& options);

// The code page 437 byte that shows the Unicode code point, or -1.
int term_cp437_from_unicode(uint32_t code_point);
