// Output sequences (CSI = ESC [):
//   CSI 0 m, CSI 2 J          reset attributes, clear (before a full repaint)
//   CSI row ; col H           cursor position, 1-based
//   CSI 0 ; fg ; bg m         colours (30-37/90-97, 40-47/100-107)
//   CSI ? 25 h / l            show / hide the cursor
//   CSI 1 SP q / CSI 3 SP q   blinking block (insert) / blinking underline
//   CSI ? 6 c / CSI ? 2 c     the same on the Linux console
#include "terminal/term_screen.h"

#include <cstdio>

#include "terminal/term_glyphs.h"

int term_sgr_colour(int vga) {
  // VGA numbers blue as bit 0 and red as bit 2; SGR the other way round.
  int ansi = ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2);
  return (vga & 8 ? 90 : 30) + ansi;
}

void term_sgr(uint8_t attr, std::string& out) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "\x1b[0;%d;%dm", term_sgr_colour(attr & 0x0F),
                        term_sgr_colour(attr >> 4) + 10);
  out.append(buf, size_t(n));
}

static void move_to(TermShown& s, int col, int row, std::string& out) {
  if (s.col == col && s.row == row) return;
  char buf[24];
  int n = col == 0 ? std::snprintf(buf, sizeof buf, "\x1b[%dH", row + 1)
                   : std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out.append(buf, size_t(n));
  s.col = col;
  s.row = row;
}

void term_encode(const TermFrame& f, TermShown& s, std::string& out) {
  size_t cells = size_t(f.rows) * SCREEN_STRIDE;
  if (s.cells.size() != cells) {
    s.cells.assign(cells, 0);
    s.full = true;
  }
  int width = f.width < SCREEN_STRIDE ? f.width : SCREEN_STRIDE;
  int height = f.height < f.rows ? f.height : f.rows;
  bool full = s.full;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    s.attr = -1;
    s.col = s.row = -1;
    s.full = false;
  }
  char glyph[4];
  for (int r = 0; r < height; r++) {
    const Cell* mem = f.cells + size_t(r) * SCREEN_STRIDE;
    Cell* sent = s.cells.data() + size_t(r) * SCREEN_STRIDE;
    int c = 0;
    while (c < width) {
      if (!full && mem[c] == sent[c]) {
        c++;
        continue;
      }
      move_to(s, c, r, out);
      for (; c < width && (full || mem[c] != sent[c]); c++) {
        uint8_t a = cell_attr(mem[c]);
        if (a != s.attr) {
          term_sgr(a, out);
          s.attr = a;
        }
        out.append(glyph, size_t(term_glyph_utf8(cell_char(mem[c]), glyph)));
        sent[c] = mem[c];
      }
      // After the last column the terminal waits to wrap: its position is
      // not one to count on.
      s.col = c < f.width ? c : -1;
    }
  }
  bool inside =
      f.cursor_col < width && f.cursor_row < height && f.cursor_col >= 0 && f.cursor_row >= 0;
  if (inside) {
    move_to(s, f.cursor_col, f.cursor_row, out);
    if (s.visible != 1) out += "\x1b[?25h";
    s.visible = 1;
  } else if (s.visible != 0) {
    out += "\x1b[?25l";
    s.visible = 0;
  }
  if (f.cursor_insert >= 0) {
    int shape = f.cursor_insert ? 1 : 3;
    if (shape != s.shape) {
      if (f.linux_console) out += shape == 1 ? "\x1b[?6c" : "\x1b[?2c";
      else out += shape == 1 ? "\x1b[1 q" : "\x1b[3 q";
      s.shape = shape;
    }
  }
}
