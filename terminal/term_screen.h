// SPDX-License-Identifier: MIT
// Screen memory to terminal output.
//
// A pure encoder: it compares screen memory with what the terminal was last
// sent (TermShown) and appends the bytes that bring the terminal up to date.
// Where a band of rows shows what other rows showed (the text moved up or
// down), the terminal moves them itself (IL/DL, in a scroll region where the
// band does not reach the bottom); a row whose rest moved by a few cells
// (typing, deleting) is shifted with ICH/DCH. Then the changed cells go out
// in runs, each after one cursor move (CUF where shorter); short unchanged
// gaps inside a row are resent where that is cheaper than a move; long blank
// runs are erased with ECH and a row's blank end with EL; an SGR goes out
// only where the attribute changes, naming only what changed; then the
// cursor position, visibility and shape. Every choice between two ways is
// priced in bytes. An unchanged screen gives no bytes. A code page 437 cell
// is sent as its glyph in UTF-8, a Unicode cell as its character, a cluster
// as its bytes; nothing in screen memory reaches the terminal raw (a control
// character goes as U+FFFD, a cell that cannot be shown as a blank). A wide
// character and its tail are sent as one: when either half changes both go
// again, and rows holding wide characters or clusters are never shifted.
// Terminals disagree on the widths of emoji and clusters: after one, the
// next cell goes after a cursor move of its own, so a terminal that draws it
// wider or narrower misplaces that cell alone, never the rest of the row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"

// How colours are named to the terminal. The 16 SGR colours are the
// terminal's own palette, which users and themes change; the 256-colour
// cube and grey ramp (16-255) and 24-bit colours are fixed, so there the
// VGA colours look as designed.
enum TermColours {
  TERM_COLOURS_16,   // 30-37 / 90-97, 40-47 / 100-107, in term_16_attr's readable forms
  TERM_COLOURS_256,  // 38;5;n / 48;5;n, the nearest of the cube and grey ramp
  TERM_COLOURS_RGB,  // 38;2;r;g;b / 48;2;r;g;b, the VGA colours themselves
  // The 16 SGR colours where the palette is the VGA one (the Linux
  // console's own): every attribute as it is.
  TERM_COLOURS_16_VGA,
};

// The attribute a VGA attribute is drawn in with the 16 SGR colours of a
// palette not known (xterm's, VTE's, a theme's): the same where it reads
// on the common palettes, else a form that does. Dark grey, a mid grey in
// xterm and a near-black in VTE, carries no colour readable on both: as a
// background it becomes black. White and yellow on light grey (xterm's is
// near-white) become black and blue.
uint8_t term_16_attr(uint8_t attr);

// What the terminal shows, as far as the encoder has told it.
struct TermShown {
  std::vector<Cell> cells;     // rows x SCREEN_STRIDE, the cells last sent
  std::vector<uint8_t> stale;  // per row: 1 when the terminal's row is not known
  bool full = true;            // nothing is known: the next frame clears and repaints all
  int attr = -1;               // attribute the terminal draws in, -1 unknown
  int col = -1, row = -1;      // the terminal's cursor, -1 unknown
  int shape = -1;              // DECSCUSR value last sent, -1 none
  int visible = -1;            // cursor shown 1, hidden 0, -1 unknown
  // The rows from the top and the columns from the left in which `cells`
  // holds code page 437 cells only (so the encoder need not look there for
  // wide characters).
  int plain_rows = 0, plain_columns = 0;
  // The scroll search's hash of what each of the first rows shows, kept
  // from the frame that hashed them (as screen memory's rows, which those
  // rows then showed); `hashed_width` columns each, 0: none kept.
  std::vector<uint64_t> row_hashes;
  int hashed_width = 0;
};

// One frame to send.
struct TermFrame {
  const Cell* cells = nullptr;  // screen memory, rows x SCREEN_STRIDE
  int rows = 0;
  int width = 0, height = 0;  // the terminal's size in cells; cells outside are not sent
  int cursor_col = 0, cursor_row = 0;
  int cursor_insert = -1;  // 1 block (insert), 0 underline (overwrite), -1 never set
  // The Linux console knows no DECSCUSR (it would show the final 'q'); its
  // own CSI ? n c sets the shape there.
  bool linux_console = false;
  // Whether erasing (EL, ECH, a coloured clear, the cells ICH/DCH bring in)
  // may stand in for sending blanks. Where not, every blank is sent as a
  // space in its colours and a clear is in the default colours: GNU screen
  // without bce erases in its default colours, and tmux, which draws erased
  // cells in the colour, reports them in the default colours in its capture
  // of the screen (term_erases_in_colour).
  bool erase_in_colour = true;
  TermColours colours = TERM_COLOURS_16;  // the same for every frame of a session
  // Per row of screen memory: 1 where it may have been written since the
  // last frame. A row marked 0 holds what that frame sent; nullptr: every
  // row may have been written.
  const uint8_t* touched = nullptr;
};

// Appends to out what the terminal needs to show the frame; updates shown.
void term_encode(const TermFrame& frame, TermShown& shown, std::string& out);

// Appends the SGR sequence that selects the VGA attribute from any state
// (blinking is off: bit 7 is a bright background).
void term_sgr(uint8_t attr, std::string& out, TermColours colours = TERM_COLOURS_16);

// Appends the SGR parameters that name VGA colour 0-15 as the foreground or
// the background: "97", "38;5;231", "38;2;255;255;255".
void term_colour_params(int vga, bool background, TermColours colours, std::string& out);

// The SGR colour number (30-37, 90-97) of a VGA colour 0-15 as foreground;
// add 10 for the background.
int term_sgr_colour(int vga);

// The VGA colours as red, green, blue.
extern const uint8_t TERM_VGA_RGB[16][3];

// The colour 16-255 of the 256-colour cube (16 + 36 r + 6 g + b, levels 0,
// 95, 135, 175, 215, 255) or grey ramp (232-255: 8, 18, ... 238) nearest to
// VGA colour 0-15.
int term_256_colour(int vga);

// The OSC 52 sequence that puts text into the system clipboard through the
// terminal: ESC ] 52 ; c ; base64, then ST (ESC and a backslash). The
// text's bytes become UTF-8 by the screen's glyph table, except that LF and
// TAB stay themselves; with utf8 (the text is UTF-8) a well-formed character
// outside ASCII stays as it is too, and only control bytes and invalid
// bytes become glyphs. False, and nothing appended, when the text is empty
// or the sequence would be longer than TERM_CLIPBOARD_MAX bytes.
bool term_clipboard_sequence(const char* text, size_t length, std::string& out,
                             bool utf8 = false);
// The limit is tmux's: tmux 3.3a drops a sequence longer than 1 MiB (with
// set-clipboard on, 780000 bytes of text reached its buffer, 800000 did
// not). A terminal with a lower limit drops the sequence and nothing else.
constexpr size_t TERM_CLIPBOARD_MAX = 1000000;
