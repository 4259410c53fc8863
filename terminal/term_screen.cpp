// SPDX-License-Identifier: MIT
// Output sequences (CSI = ESC [):
//   CSI 0 m, CSI 2 J          reset attributes, clear (before a full repaint)
//   CSI 0 ; fg ; bg m, CSI 2 J  the same, clearing in the screen's commonest
//                             blank attribute (the terminal erases with the
//                             current background)
//   CSI row ; col H           cursor position, 1-based
//   CSI n C                   cursor forward n columns in its row (n omitted when 1)
//   CSI 0 ; fg ; bg m         colours from an unknown state: fg and bg are 30-37/90-97 and
//                             40-47/100-107, or 38;5;n and 48;5;n (256 colours), or
//                             38;2;r;g;b and 48;2;r;g;b (24-bit)
//   CSI fg ; bg m, CSI fg m, CSI bg m   colours, naming only what changed
//   CSI K                     erase to the end of the row in the current colours
//   CSI n X                   erase n cells from the cursor in the current colours
//   CSI top ; bottom r, CSI r  scroll region around a moved band / back to the whole screen
//   CSI n L / CSI n M         insert / delete n rows at the cursor's row (n omitted when 1)
//   CSI n @ / CSI n P         insert / delete n cells at the cursor, the rest of the row
//                             shifting (n omitted when 1)
//   CSI ? 25 h / l            show / hide the cursor
//   CSI 1 SP q / CSI 3 SP q   blinking block (insert) / blinking underline
//   CSI ? 6 c / CSI ? 2 c     the same on the Linux console
#include "terminal/term_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "console/clusters.h"
#include "terminal/term_glyphs.h"
#include "terminal/term_keys.h"

namespace {

// Writes the decimal digits of v (at least 0) at p; returns the end. The
// sequences here carry small numbers: rows, columns, counts and colours.
char* put_number(char* p, int v) {
  char digits[12];
  int n = 0;
  unsigned u = v > 0 ? unsigned(v) : 0u;
  do {
    digits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  while (n) *p++ = digits[--n];
  return p;
}

// CSI n op: the sequence of one number and a final byte, at most 16 bytes.
int format_csi(char* buf, int n, char op) {
  char* p = buf;
  *p++ = '\x1b';
  *p++ = '[';
  p = put_number(p, n);
  *p++ = op;
  return int(p - buf);
}

}  // namespace

int term_sgr_colour(int vga) {
  // VGA numbers blue as bit 0 and red as bit 2; SGR the other way round.
  int ansi = ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2);
  return (vga & 8 ? 90 : 30) + ansi;
}

const uint8_t TERM_VGA_RGB[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

namespace {

// The nearest colour by squared distance in RGB; on a tie the cube wins.
int nearest_256(int vga) {
  static const int levels[6] = {0, 95, 135, 175, 215, 255};
  const uint8_t* want = TERM_VGA_RGB[vga & 15];
  int best = 16;
  long best_distance = -1;
  for (int i = 16; i < 256; i++) {
    int rgb[3];
    if (i < 232) {
      int k = i - 16;
      rgb[0] = levels[k / 36], rgb[1] = levels[k / 6 % 6], rgb[2] = levels[k % 6];
    } else {
      rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (i - 232);
    }
    long d = 0;
    for (int j = 0; j < 3; j++) d += long(rgb[j] - want[j]) * (rgb[j] - want[j]);
    if (best_distance < 0 || d < best_distance) best_distance = d, best = i;
  }
  return best;
}

}  // namespace

int term_256_colour(int vga) {
  static const auto table = [] {
    std::array<uint8_t, 16> t{};
    for (int v = 0; v < 16; v++) t[size_t(v)] = uint8_t(nearest_256(v));
    return t;
  }();
  return table[size_t(vga & 15)];
}

void term_colour_params(int vga, bool background, TermColours colours, std::string& out) {
  char buf[24];
  char* p = buf;
  vga &= 15;
  switch (colours) {
    case TERM_COLOURS_256:
      p = put_number(p, background ? 48 : 38);
      *p++ = ';', *p++ = '5', *p++ = ';';
      p = put_number(p, term_256_colour(vga));
      break;
    case TERM_COLOURS_RGB:
      p = put_number(p, background ? 48 : 38);
      *p++ = ';', *p++ = '2';
      for (int i = 0; i < 3; i++) {
        *p++ = ';';
        p = put_number(p, TERM_VGA_RGB[vga][i]);
      }
      break;
    default:
      p = put_number(p, term_sgr_colour(vga) + (background ? 10 : 0));
      break;
  }
  out.append(buf, size_t(p - buf));
}

uint8_t term_16_attr(uint8_t attr) {
  int fg = attr & 0x0F, bg = attr >> 4;
  if (bg == 8 && fg != 0 && fg != 8) return uint8_t(fg);
  if (attr == 0x7F) return 0x70;  // the block
  if (attr == 0x7E) return 0x71;  // hot letters
  return attr;
}

namespace {

// The attribute whose colours are named to the terminal.
uint8_t shown_attr(uint8_t attr, TermColours colours) {
  return colours == TERM_COLOURS_16 ? term_16_attr(attr) : attr;
}

}  // namespace

void term_sgr(uint8_t attr, std::string& out, TermColours colours) {
  attr = shown_attr(attr, colours);
  out += "\x1b[0;";
  term_colour_params(attr & 0x0F, false, colours, out);
  out += ';';
  term_colour_params(attr >> 4, true, colours, out);
  out += 'm';
}

namespace {

// The clipboard's text from position i: how many of its bytes the next
// piece takes, and the UTF-8 it becomes in g (returns its length).
int clipboard_piece(const char* text, size_t length, size_t i, bool utf8, size_t* taken,
                    char* g) {
  uint8_t b = uint8_t(text[i]);
  *taken = 1;
  if (b == '\n' || b == '\t') {
    g[0] = char(b);
    return 1;
  }
  if (utf8 && b >= 0x80) {
    uint32_t cp = 0;
    size_t left = length - i < 4 ? length - i : 4;
    int n = term_utf8_char(reinterpret_cast<const uint8_t*>(text + i), int(left), &cp);
    if (n > 1) {
      std::memcpy(g, text + i, size_t(n));
      *taken = size_t(n);
      return n;
    }
  }
  return term_glyph_utf8(b, g);
}

}  // namespace

bool term_clipboard_sequence(const char* text, size_t length, std::string& out, bool utf8) {
  static const char PREFIX[] = "\x1b]52;c;", SUFFIX[] = "\x1b\\";
  const size_t fixed = sizeof PREFIX - 1 + sizeof SUFFIX - 1;
  if (length == 0) return false;
  // The UTF-8 length first, stopping as soon as the sequence is too long:
  // a clipboard as large as the document costs no more than the limit.
  const size_t most_utf8 = (TERM_CLIPBOARD_MAX - fixed) / 4 * 3;
  size_t total = 0;
  char g[4];
  for (size_t i = 0, taken = 0; i < length; i += taken) {
    total += size_t(clipboard_piece(text, length, i, utf8, &taken, g));
    if (total > most_utf8) return false;
  }
  std::string bytes;
  bytes.reserve(total);
  for (size_t i = 0, taken = 0; i < length; i += taken)
    bytes.append(g, size_t(clipboard_piece(text, length, i, utf8, &taken, g)));
  const size_t utf8_length = total;
  static const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + fixed + (utf8_length + 2) / 3 * 4);
  out += PREFIX;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    out += BASE64[v >> 18];
    out += BASE64[(v >> 12) & 63];
    out += BASE64[(v >> 6) & 63];
    out += BASE64[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += BASE64[v >> 18];
    out += BASE64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? BASE64[(v >> 6) & 63] : '=';
    out += '=';
  }
  out += SUFFIX;
  return true;
}

namespace {

// The terminal's cursor and colours as the encoder last left them; copied
// freely so that two ways of sending the same cells can be priced.
struct Pen {
  int attr, col, row;  // -1 unknown
  TermColours colours;
};

// The frame's geometry and the rules that follow from it.
struct Geometry {
  const Cell* mem;
  int rows;        // rows of screen memory
  int width;       // columns sent: the terminal's, at most SCREEN_STRIDE
  int height;      // rows sent: the terminal's, at most rows
  int term_width;  // the terminal's own width
  int term_height;
  bool own_right;  // the screen's columns reach the terminal's right edge
  // EL and a coloured clear reach the terminal's right edge: only where the
  // screen's columns do, so that cells the program never drew keep the
  // terminal's default colours.
  bool may_erase;
  bool own_bottom;  // the same for the rows below screen memory
  bool plain;       // mem holds code page 437 cells only
  // Per row: 0 where screen memory holds what the terminal's row was last
  // sent (TermFrame::touched), so that nothing there needs comparing;
  // nullptr: every row is compared. Only in a plain frame, and never for a
  // state in which a move has shifted the terminal's rows.
  const uint8_t* touched;
};

bool untouched(const Geometry& g, int r) { return g.touched && !g.touched[r]; }

// A code page 437 blank: 0x00 or a space (screen memory as normalize_row
// leaves it holds no other bits in a code page 437 cell).
bool is_blank(Cell c) {
  Cell x = c & ~Cell(0xFF00);
  return x == ' ' || x == 0;
}

bool is_wide(Cell c) {
  uint32_t k = cell_kind(c);
  return k == CELL_UNICODE_WIDE || k == CELL_CLUSTER_WIDE;
}
bool is_tail(Cell c) { return cell_kind(c) == CELL_WIDE_TAIL; }

// Whether two cells look the same: 0x00 is drawn as a space.
bool same(Cell a, Cell b) {
  return a == b || (cell_attr(a) == cell_attr(b) && is_blank(a) && is_blank(b));
}

// Where the run of cells equal to x that ends before `end` starts: row
// blank ends are long, so two cells a compare.
int run_start(const Cell* row, int end, Cell x) {
  const uint64_t two = uint64_t(x) | uint64_t(x) << 32;
  for (uint64_t v; end >= 2; end -= 2) {
    std::memcpy(&v, row + end - 2, sizeof v);
    if (v != two) break;
  }
  while (end > 0 && row[end - 1] == x) end--;
  return end;
}

int utf8_length_of(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// The bytes of a cell's character on the terminal: a tail sends nothing
// (its head covers it). Cells are normalized (normalize_row): every scalar
// and cluster here may be sent as it is.
void append_glyph(Cell c, std::string& out) {
  // Printable ASCII, most of what is sent, is its own byte.
  if (uint32_t ch = c & 0xFFFF00FFu; ch >= 0x20 && ch < 0x7F) {
    out.push_back(char(ch));
    return;
  }
  switch (cell_kind(c)) {
    case CELL_CP437: {
      char g[4];
      out.append(g, size_t(term_glyph_utf8(cell_char(c), g)));
      break;
    }
    case CELL_UNICODE:
    case CELL_UNICODE_WIDE: {
      char g[4];
      out.append(g, size_t(term_utf8_encode(cell_value(c), g)));
      break;
    }
    case CELL_CLUSTER:
    case CELL_CLUSTER_WIDE:
      out += cluster_bytes(cell_value(c));
      break;
    default:
      break;
  }
}

int glyph_length(Cell c) {
  if (uint32_t ch = c & 0xFFFF00FFu; ch >= 0x20 && ch < 0x7F) return 1;
  switch (cell_kind(c)) {
    case CELL_CP437: {
      char g[4];
      return term_glyph_utf8(cell_char(c), g);
    }
    case CELL_UNICODE:
    case CELL_UNICODE_WIDE:
      return utf8_length_of(cell_value(c));
    case CELL_CLUSTER:
    case CELL_CLUSTER_WIDE:
      return int(cluster_bytes(cell_value(c)).size());
    default:
      return 0;
  }
}

// Writes the cursor move to buf (24 bytes); returns its length.
int format_cup(int col, int row, char* buf) {
  if (col == 0) return format_csi(buf, row + 1, 'H');
  char* p = buf;
  *p++ = '\x1b';
  *p++ = '[';
  p = put_number(p, row + 1);
  *p++ = ';';
  p = put_number(p, col + 1);
  *p++ = 'H';
  return int(p - buf);
}

int digits(int v) {
  int n = 1;
  for (unsigned u = v > 0 ? unsigned(v) : 0u; u >= 10; u /= 10) n++;
  return n;
}

// format_cup's length, counted.
int cup_length(int col, int row) { return 3 + digits(row + 1) + (col == 0 ? 0 : 1 + digits(col + 1)); }

// A move forward in the same row may be CUF, where that is shorter.
void move_to(Pen& p, int col, int row, std::string& out) {
  if (p.col == col && p.row == row) return;
  char buf[24];
  int n = format_cup(col, row, buf);
  if (p.row == row && p.col >= 0 && col > p.col) {
    char fwd[24];
    int m = 3;
    if (col - p.col == 1)
      std::memcpy(fwd, "\x1b[C", 3);
    else
      m = format_csi(fwd, col - p.col, 'C');
    if (m < n) std::memcpy(buf, fwd, size_t(n = m));
  }
  out.append(buf, size_t(n));
  p.col = col;
  p.row = row;
}

// Only colours are ever set (every full SGR starts with 0), so a change may
// name just the colour that differs.
void set_attr(Pen& p, uint8_t a, std::string& out) {
  if (p.attr == a) return;
  if (p.attr < 0) {
    term_sgr(a, out, p.colours);
  } else {
    // Two attributes may be drawn alike: then nothing is sent.
    uint8_t from = shown_attr(uint8_t(p.attr), p.colours), to = shown_attr(a, p.colours);
    bool fg_changed = (from & 0x0F) != (to & 0x0F), bg_changed = (from >> 4) != (to >> 4);
    if (fg_changed || bg_changed) {
      out += "\x1b[";
      if (fg_changed) term_colour_params(to & 0x0F, false, p.colours, out);
      if (fg_changed && bg_changed) out += ';';
      if (bg_changed) term_colour_params(to >> 4, true, p.colours, out);
      out += 'm';
    }
  }
  p.attr = a;
}

// Sends one cell at the cursor, which moves on (or waits to wrap after the
// terminal's last column: a position not to count on).
// Whether terminals may draw the cell in another width than its kind says:
// clusters and emoji, whose widths differ between terminals' own tables
// and fonts. East Asian wide characters and everything narrow they agree on.
bool width_unsure(Cell c) {
  uint32_t k = cell_kind(c), v = cell_value(c);
  return k == CELL_CLUSTER || k == CELL_CLUSTER_WIDE ||
         (k == CELL_UNICODE_WIDE && v >= 0x1F000 && v < 0x20000);
}

// A wide character moves the cursor two columns; its tail sends nothing.
// After a cell whose width is unsure the cursor's column is not counted on:
// what follows goes after a move of its own, so that a terminal that draws
// the cell wider or narrower misplaces nothing but that cell.
void put_cell(const Geometry& g, Pen& p, Cell c, std::string& out) {
  if (is_tail(c)) return;
  set_attr(p, cell_attr(c), out);
  append_glyph(c, out);
  int step = is_wide(c) ? 2 : 1;
  p.col = p.col >= 0 && p.col + step < g.term_width && !width_unsure(c) ? p.col + step : -1;
}

// Sends cell x of column c, row r: after a move where the cursor is not
// known to stand there (put_cell). A tail sends nothing.
void put_at(const Geometry& g, Pen& p, int c, int r, Cell x, std::string& out) {
  if (is_tail(x)) return;
  move_to(p, c, r, out);
  put_cell(g, p, x, out);
}

// Blank runs at least this long inside a row are erased with ECH (and the
// cursor moved on with CUF) rather than sent as spaces.
constexpr int ERASE_RUN_MIN = 11;

// The length of the run of blanks in one attribute from column c, up to
// `to`: spaces two cells a compare, as the runs an erase takes are long.
int blank_run(const Cell* row, int c, int to) {
  if (!is_blank(row[c])) return 0;
  const uint8_t a = cell_attr(row[c]);
  const Cell space = make_cell(' ', a), zero = make_cell(0, a);
  const uint64_t two = uint64_t(space) | uint64_t(space) << 32;
  int e = c;
  for (;;) {
    for (uint64_t v; e + 2 <= to; e += 2) {
      std::memcpy(&v, row + e, sizeof v);
      if (v != two) break;
    }
    if (e < to && (row[e] == space || row[e] == zero)) {
      e++;
      continue;
    }
    return e - c;
  }
}

// From column c on (before end), past the cells of a and b equal to the
// bit, two at a time; where that stops, one cell may still be equal.
int skip_equal_pairs(const Cell* a, const Cell* b, int c, int end) {
  while (c + 2 <= end && std::memcmp(a + c, b + c, 2 * sizeof(Cell)) == 0) c += 2;
  return c;
}

// One row of the diff: what the terminal shows in it and where it differs.
struct RowDiff {
  const Cell* mem;
  Cell* sent;
  bool unknown;  // the terminal's row is stale: every cell differs
  bool wide;     // either row may hold wide characters (holds_wide_or_cluster)
  // A wide character and its tail are one unit: when either half changes,
  // in screen memory or on the terminal, both count as changed, so that
  // the whole character is sent again and no half of one is left behind.
  // Called for every cell of every changed row: kept inline, the rare
  // neighbour test out of line.
  [[gnu::always_inline]] bool differs(int c) const {
    if (unknown || !same(mem[c], sent[c])) return true;
    // Only cells of the kinds from CELL_UNICODE_WIDE up (bit 1 or 2 set)
    // can be half of a wide character.
    return wide && ((mem[c] | sent[c]) & (Cell(6) << 16)) != 0 && neighbour_differs(c);
  }
  // The first cell from c on (before end) that differs, or end; the last
  // one before c (down to end) that does, or end. Cells equal to the bit
  // are skipped two at a time: in a row without wide characters those
  // never differ.
  int next_differing(int c, int end) const {
    if (!unknown && !wide) c = skip_equal_pairs(mem, sent, c, end);
    while (c < end && !differs(c)) c++;
    return c;
  }
  int last_differing(int c, int end) const {
    if (!unknown && !wide)
      while (c - 1 > end && std::memcmp(mem + c - 1, sent + c - 1, 2 * sizeof(Cell)) == 0) c -= 2;
    while (c > end && !differs(c)) c--;
    return c;
  }
  [[gnu::noinline]] bool neighbour_differs(int c) const {
    if (c > 0 && (is_tail(mem[c]) || is_tail(sent[c])) && !same(mem[c - 1], sent[c - 1]))
      return true;
    return c + 1 < SCREEN_STRIDE && (is_wide(mem[c]) || is_wide(sent[c])) &&
           !same(mem[c + 1], sent[c + 1]);
  }
};

// Sends the differing cells of columns [from, to) of row r, in runs. An
// unchanged gap between two runs is resent when its glyphs, all in the
// current attribute, cost fewer bytes than the cursor move over it.
void send_runs(const Geometry& g, const RowDiff& d, int r, int from, int to, Pen& p,
               std::string& out, size_t limit = SIZE_MAX) {
  int c = from;
  while (c < to && out.size() <= limit) {
    c = d.next_differing(c, to);
    if (c >= to) break;
    move_to(p, c, r, out);
    for (;;) {
      while (c < to && d.differs(c)) {
        // A run of printable ASCII in the pen's colours at the cursor, its
        // blanks those no erase would take: what put_at would send cell by
        // cell, without its tests, in one append.
        if (p.col == c && p.row == r) {
          // For a code page 437 cell of ASCII, differs() is whether it looks
          // unlike the terminal's cell: a wide one's half never looks alike.
          const int limit = to < g.term_width - 1 ? to : g.term_width - 1;
          const Cell pen = Cell(p.attr) << 8;
          char glyphs[SCREEN_STRIDE];
          int e = c, blanks_until = c;  // cells before blanks_until are in a short blank run
          for (; e < limit; e++) {
            Cell y = d.mem[e];
            if ((y & 0xFFFFFF00u) != pen) break;
            Cell ch = y & 0xFF;
            if (ch < 0x20 || ch >= 0x7F) break;
            // same(y, sent): equal, or a space where a 0x00 in its colours is shown.
            Cell t = d.sent[e];
            if (!d.unknown && (t == y || (ch == ' ' && t == (y & ~Cell(0xFF))))) break;
            if (ch == ' ' && g.may_erase && e >= blanks_until) {
              int n = blank_run(d.mem, e, to);
              if (n >= ERASE_RUN_MIN) break;
              blanks_until = e + n;
            }
            glyphs[e - c] = char(ch);
          }
          if (e > c) {
            out.append(glyphs, size_t(e - c));
            std::copy(d.mem + c, d.mem + e, d.sent + c);
            p.col = c = e;
            continue;
          }
        }
        int n = 0;
        if (g.may_erase) n = blank_run(d.mem, c, to);
        if (n >= ERASE_RUN_MIN) {
          set_attr(p, cell_attr(d.mem[c]), out);
          char buf[24];
          out.append(buf, size_t(format_csi(buf, n, 'X')));
          for (int e = c; e < c + n; e++) d.sent[e] = d.mem[e];
          c += n;  // the cursor stays where the erase began
          if (c < to && d.differs(c)) move_to(p, c, r, out);
          continue;
        }
        put_at(g, p, c, r, d.mem[c], out);
        d.sent[c] = d.mem[c];
        if (is_wide(d.mem[c])) {  // its tail went with it
          d.sent[c + 1] = d.mem[c + 1];
          c++;
        }
        c++;
      }
      if (c >= to || p.col != c) break;
      int limit = cup_length(c, r), bytes = 0, e = c;
      for (; e < to && !d.differs(e) && cell_attr(d.mem[e]) == p.attr && bytes < limit; e++)
        bytes += glyph_length(d.mem[e]);
      if (e >= to || !d.differs(e) || bytes >= cup_length(e, r)) break;
      for (; c < e; c++) {
        // Printable ASCII in the pen's colours (all of the gap is in them)
        // goes out as its byte, as put_at would send it.
        Cell x = d.mem[c];
        if ((x & 0xFFFF0000u) == 0 && cell_char(x) >= 0x20 && cell_char(x) < 0x7F && p.col == c &&
            c + 1 < g.term_width) {
          out.push_back(char(cell_char(x)));
          p.col = c + 1;
        } else {
          put_at(g, p, c, r, x, out);
        }
      }
    }
  }
}

// Sends the row's differing cells; its blank end goes as one erase where shorter.
// Stops early, with the row half sent, once out holds more than limit bytes.
void send_row(const Geometry& g, const RowDiff& d, int r, Pen& p, std::string& out,
              size_t limit = SIZE_MAX) {
  int w = g.width;
  // The row's blank end, all in one attribute.
  int tail = w;
  if (g.may_erase && w > 0) {
    uint8_t a = cell_attr(d.mem[w - 1]);
    // A blank in attribute a is a space or a 0x00 in it: one of two cells.
    const Cell space = make_cell(' ', a), zero = make_cell(0, a);
    for (;;) {
      tail = run_start(d.mem, tail, space);
      if (tail == 0 || d.mem[tail - 1] != zero) break;
      tail--;
    }
  }
  send_runs(g, d, r, 0, tail, p, out, limit);
  if (out.size() > limit) return;
  if (tail == w) return;
  int first = d.next_differing(tail, w);
  if (first == w) return;
  // Erase from the first changed blank, or send the changed blanks: whichever
  // is shorter. Where all of them changed and they are too many to send as
  // spaces, the blanks would go as the same move and colours and then an
  // ECH, longer than the EL: no need to price that.
  bool all_changed = w - first >= ERASE_RUN_MIN;
  for (int c = first + 1; c < w && all_changed; c++) all_changed = d.differs(c);
  Pen by_cells = p, by_erase = p;
  std::string cells_out, erase_out;
  if (!all_changed) send_runs(g, d, r, first, w, by_cells, cells_out);
  move_to(by_erase, first, r, erase_out);
  set_attr(by_erase, cell_attr(d.mem[first]), erase_out);
  erase_out += "\x1b[K";
  if (all_changed || erase_out.size() < cells_out.size()) {
    out += erase_out;
    p = by_erase;
    for (int c = first; c < w; c++) d.sent[c] = d.mem[c];
  } else {
    out += cells_out;
    p = by_cells;
  }
}

// Characters inserted or deleted at one place in a row: at most this many
// are shifted with ICH / DCH instead of resending the rest of the row.
constexpr int SHIFT_MAX = 8;

// A cell that certainly differs from c: where the terminal's cell is not
// known after a shift, the shadow holds this so that the cell is sent.
Cell unlike(Cell c) { return Cell(c ^ 0x0100); }

// Terminals differ in how ICH and DCH treat a wide character or a cluster
// they cut, and a font may draw either wider or narrower than its cells:
// rows that hold one are never shifted.
bool holds_wide_or_cluster(const Cell* row, int w) {
  // The kinds from CELL_UNICODE_WIDE up are those with bit 1 or 2 set.
  static_assert(CELL_UNICODE == 1 && CELL_UNICODE_WIDE == 2);
  Cell any = 0;
  for (int c = 0; c < w; c++) any |= row[c];
  return (any & (Cell(6) << 16)) != 0;
}

// Whether the terminal's known row holds exactly the cells of screen memory,
// so that nothing in it differs: most rows of most frames. A wide character
// in the last column is left to the cell by cell diff, which looks at its
// neighbour past the width.
bool row_unchanged(const Cell* mem, const Cell* sent, int w) {
  return w > 0 && std::memcmp(mem, sent, size_t(w) * sizeof(Cell)) == 0 &&
         !is_wide(mem[w - 1]);
}

void encode_row(const Geometry& g, TermShown& s, int r, Pen& p, std::string& out) {
  const Cell* mem = g.mem + size_t(r) * SCREEN_STRIDE;
  Cell* sent = s.cells.data() + size_t(r) * SCREEN_STRIDE;
  int w = g.width;
  if (!s.stale[size_t(r)] && (untouched(g, r) || row_unchanged(mem, sent, w))) return;
  bool wide = (!g.plain && holds_wide_or_cluster(mem, w)) ||
              ((r >= s.plain_rows || w > s.plain_columns) && holds_wide_or_cluster(sent, w));
  RowDiff d{mem, sent, s.stale[size_t(r)] != 0, wide};
  s.stale[size_t(r)] = 0;
  // Typing and deleting move the rest of the row by a few cells. The shift
  // must stay inside the screen's columns, and the cells it brings in are
  // sent again whatever the terminal filled them with.
  if (!d.unknown && g.may_erase && !wide) {
    int c0 = d.next_differing(0, w), c1 = d.last_differing(w - 1, c0);
    for (int n = 1; c0 < w && n <= SHIFT_MAX && c1 - c0 > n + 2; n++) {
      for (int insert = 1; insert >= 0; insert--) {
        bool fits = true;
        for (int x = c0; x + n <= c1 && fits; x++)
          fits = insert ? same(d.mem[x + n], d.sent[x]) : same(d.mem[x], d.sent[x + n]);
        if (!fits) continue;
        // Only the row's w columns are read and changed here (a row that
        // may hold wide characters, whose test looks one further, is never
        // shifted): the rest of both copies is left unset.
        Cell shifted[SCREEN_STRIDE];
        std::copy(d.sent, d.sent + w, shifted);
        if (insert) {
          for (int x = w - 1; x >= c0 + n; x--) shifted[x] = d.sent[x - n];
          for (int x = c0; x < c0 + n; x++) shifted[x] = unlike(d.mem[x]);
        } else {
          for (int x = c0; x + n < w; x++) shifted[x] = d.sent[x + n];
          for (int x = w - n; x < w; x++) shifted[x] = unlike(d.mem[x]);
        }
        Pen by_shift = p, by_cells = p;
        std::string shift_out, cells_out;
        move_to(by_shift, c0, r, shift_out);
        char buf[24];
        char op = insert ? '@' : 'P';
        if (n == 1)
          shift_out += {'\x1b', '[', op};
        else
          shift_out.append(buf, size_t(format_csi(buf, n, op)));
        RowDiff ds{d.mem, shifted, false, false};
        send_row(g, ds, r, by_shift, shift_out);
        Cell plain[SCREEN_STRIDE];
        std::copy(d.sent, d.sent + w, plain);
        RowDiff dp{d.mem, plain, false, false};
        // Sent cell by cell, only as far as it takes to cost more than the shift.
        send_row(g, dp, r, by_cells, cells_out, shift_out.size());
        bool shift_wins = shift_out.size() < cells_out.size();
        out += shift_wins ? shift_out : cells_out;
        p = shift_wins ? by_shift : by_cells;
        std::copy(shift_wins ? shifted : plain, (shift_wins ? shifted : plain) + w, d.sent);
        return;
      }
    }
  }
  send_row(g, d, r, p, out);
}

void encode_cells(const Geometry& g, TermShown& s, Pen& p, std::string& out) {
  for (int r = 0; r < g.height; r++) encode_row(g, s, r, p, out);
}

// The same while the bytes stay within limit: false once they pass it, with
// the rest of the rows left unsent.
bool encode_cells_within(const Geometry& g, TermShown& s, Pen& p, std::string& out, size_t limit) {
  for (int r = 0; r < g.height; r++) {
    encode_row(g, s, r, p, out);
    if (out.size() > limit) return false;
  }
  return true;
}

// A band of rows that moves by k: up (the text scrolled forward, DL) or down
// (IL). Rows [top, bottom] are the band; the k rows it exposes are stale.
struct Scroll {
  int top = 0, bottom = -1, k = 0;
  bool up = false;
  long gain = 0;  // bytes it saves, roughly; k == 0: no move worth pricing
};

// Rows that look the same hash alike: every glyph's 0x20 bit is set before
// hashing, so that 0x00 and a space (drawn alike) count as one, and so do a
// few glyphs that do not look alike, which RowKinds tells apart. Two cells a
// word and four words at a time in independent chains, so that the
// multiplies overlap instead of waiting each for the one before; the mix at
// the end brings the high bits down to the low ones the table indexes by.
uint64_t row_hash(const Cell* row, int w) {
  constexpr uint64_t PRIME = 1099511628211ull, SPACE_BITS = 0x0000002000000020ull;
  uint64_t h[4] = {1469598103934665603ull, 1469598103934665603ull ^ 1,
                   1469598103934665603ull ^ 2, 1469598103934665603ull ^ 3};
  int c = 0;
  for (; c + 8 <= w; c += 8)
    for (int k = 0; k < 4; k++) {
      uint64_t v;
      std::memcpy(&v, row + c + 2 * k, sizeof v);
      h[k] = (h[k] ^ (v | SPACE_BITS)) * PRIME;
    }
  for (; c < w; c++) h[0] = (h[0] ^ (row[c] | 0x20u)) * PRIME;
  uint64_t all = h[0];
  for (int k = 1; k < 4; k++) all = (all ^ (h[k] >> 29) ^ h[k]) * PRIME;
  all ^= all >> 33;
  all *= 0xff51afd7ed558ccdull;
  all ^= all >> 33;
  return all;
}

bool same_row(const Cell* a, const Cell* b, int w) {
  // Rows alike are nearly always equal to the bit.
  if (std::memcmp(a, b, size_t(w) * sizeof(Cell)) == 0) return true;
  for (int c = 0; c < w; c++)
    if (!same(a[c], b[c])) return false;
  return true;
}

// Numbers rows by what they show: two rows get the same number exactly when
// they look the same. Each row is compared cell by cell once, with the first
// row of its hash, so that the search below compares numbers only; on a wide
// screen of like rows (blank ones) that search would otherwise compare whole
// rows for every pair of rows and every distance.
class RowKinds {
 public:
  // For up to `rows` rows: a table of hashes at most a quarter full, open
  // addressing, so that numbering a screen allocates a few arrays and no
  // node per row.
  RowKinds(int w, size_t rows) : width(w) {
    size_t cap = 16;
    while (cap < 4 * rows) cap <<= 1;
    mask = cap - 1;
    first.assign(cap, -1);
    hash_at.resize(cap);
    reps.reserve(rows);
    next.reserve(rows);
  }
  // hash: the row's row_hash where known, else nullptr.
  int kind(const Cell* row, const uint64_t* hash = nullptr) {
    uint64_t h = hash ? *hash : row_hash(row, width);
    size_t i = size_t(h) & mask;
    while (first[i] >= 0 && hash_at[i] != h) i = (i + 1) & mask;
    if (first[i] < 0) {
      first[i] = int(reps.size());
      hash_at[i] = h;
      reps.push_back(row);
      next.push_back(-1);
      return first[i];
    }
    int k = first[i];
    for (;;) {
      if (same_row(reps[size_t(k)], row, width)) return k;
      if (next[size_t(k)] < 0) break;
      k = next[size_t(k)];
    }
    // Another row with the same hash: a kind of its own, chained to the others.
    next[size_t(k)] = int(reps.size());
    reps.push_back(row);
    next.push_back(-1);
    return int(reps.size()) - 1;
  }

 private:
  int width;
  size_t mask;
  std::vector<int> first;         // slot: the first kind with the slot's hash, -1 none
  std::vector<uint64_t> hash_at;  // slot: its hash
  std::vector<const Cell*> reps;  // kind: a row of it
  std::vector<int> next;          // kind: the next kind of the same hash, -1 none
};

// How many of the n cells differ as same() sees them, in bit operations
// only, so that the loop runs several cells at once.
int count_differing(const Cell* a, const Cell* b, int n) {
  int count = 0;
  for (int c = 0; c < n; c++) {
    Cell x = a[c], y = b[c], gx = x & 0xFFFF00FFu, gy = y & 0xFFFF00FFu;
    int blanks = (int(gx == ' ') | int(gx == 0)) & (int(gy == ' ') | int(gy == 0));
    count += !(int(x == y) | (int(((x ^ y) & 0xFF00u) == 0) & blanks));
  }
  return count;
}

// Where the row's blank end starts.
int blank_end(const Cell* row, int w) {
  // Mostly spaces in the attribute of the last one: those first.
  if (w > 0 && is_blank(row[w - 1])) w = run_start(row, w, make_cell(' ', cell_attr(row[w - 1])));
  while (w > 0 && is_blank(row[w - 1])) w--;
  return w;
}

// The hashes of screen memory's rows the last find_scroll took (when
// mem_hashed): what those rows show once the frame is sent. The encoder
// runs on the main thread only.
std::vector<uint64_t> mem_hashes;
bool mem_hashed = false;

// The band move that looks cheapest, if any could save anything.
Scroll find_scroll(const Geometry& g, const TermShown& s) {
  int h = g.height, w = g.width;
  size_t n = size_t(h);
  // Kept from frame to frame: the encoder runs on the main thread only.
  static std::vector<int> mem_kind, sent_kind, in_place, fresh;
  mem_kind.assign(n, 0);
  sent_kind.assign(n, 0);
  in_place.assign(n, 0);
  fresh.assign(n, 0);
  long changed = 0;
  for (int r = 0; r < h; r++) {
    const Cell* m = g.mem + size_t(r) * SCREEN_STRIDE;
    const Cell* t = s.cells.data() + size_t(r) * SCREEN_STRIDE;
    // Roughly the bytes the row costs: a blank end is one erase.
    int diff = 0;
    bool stale = s.stale[size_t(r)] != 0;
    if (stale || (!untouched(g, r) && std::memcmp(m, t, size_t(w) * sizeof(Cell)) != 0)) {
      int end = blank_end(m, w);
      fresh[size_t(r)] = end + 4;  // what the row costs in an exposed row
      diff = stale ? end : count_differing(m, t, end);
      for (int c = stale ? end : skip_equal_pairs(m, t, end, w); c < w; c++)
        if (stale || !same(m[c], t[c])) {
          diff += 4;
          break;
        }
    }
    in_place[size_t(r)] = diff;  // if the row stays where it is
    changed += diff;
  }
  // A move saves at most what the moved rows cost in place, and is worth
  // pricing only past 16 bytes: a frame that changes less (a cursor move)
  // needs no search, and neither does one where no changed row shows what
  // another row showed (a typed character), or where the rows that do
  // (blank ones, a lone brace a page further on) save too little together:
  // comparing those rows with the others, most of them unlike from the
  // first cells on, costs far less than numbering every row.
  Scroll best;
  if (changed <= 16) return best;
  long could_save = 0;
  for (int r = 0; r < h && could_save <= 16; r++) {
    if (in_place[size_t(r)] == 0) continue;
    const Cell* m = g.mem + size_t(r) * SCREEN_STRIDE;
    for (int j = 0; j < h; j++)
      if (j != r && !s.stale[size_t(j)] &&
          same_row(m, s.cells.data() + size_t(j) * SCREEN_STRIDE, w)) {
        could_save += in_place[size_t(r)];
        break;
      }
  }
  if (could_save <= 16) return best;
  for (int r = 0; r < h; r++)  // what the row costs in an exposed row
    if (in_place[size_t(r)] == 0) fresh[size_t(r)] = blank_end(g.mem + size_t(r) * SCREEN_STRIDE, w) + 4;
  RowKinds kinds(w, 2 * n);
  // The terminal's rows show what the last frame's memory rows held: their
  // hashes, where that frame took them, need no hashing again.
  const bool kept = s.hashed_width == w && s.row_hashes.size() >= n;
  mem_hashes.resize(n);
  for (int r = 0; r < h; r++) {
    mem_hashes[size_t(r)] = row_hash(g.mem + size_t(r) * SCREEN_STRIDE, w);
    mem_kind[size_t(r)] = kinds.kind(g.mem + size_t(r) * SCREEN_STRIDE, &mem_hashes[size_t(r)]);
    // A stale row shows nothing known: it matches no row.
    sent_kind[size_t(r)] = s.stale[size_t(r)] ? -1
                                               : kinds.kind(s.cells.data() + size_t(r) * SCREEN_STRIDE,
                                                            kept ? &s.row_hashes[size_t(r)] : nullptr);
  }
  mem_hashed = true;
  // No move saves more than the changed rows that show what some row of
  // the terminal shows: where those are under an eighth of the frame, the
  // search below would find nothing worth pricing (see its end; only where
  // blank ends are erased).
  {
    static std::vector<uint8_t> shown_kind;
    shown_kind.assign(2 * n + 1, 0);
    for (int r = 0; r < h; r++)
      if (sent_kind[size_t(r)] >= 0) shown_kind[size_t(sent_kind[size_t(r)])] = 1;
    long bound = 0;
    for (int r = 0; r < h; r++)
      if (in_place[size_t(r)] > 0 && shown_kind[size_t(mem_kind[size_t(r)])]) bound += in_place[size_t(r)];
    if (g.may_erase && bound * 8 < changed) return best;
  }
  auto moved = [&](int r, int from) { return mem_kind[size_t(r)] == sent_kind[size_t(from)]; };
  // The distances at which some row shows what another showed, each way
  // (bit 0 up, bit 1 down): the only ones a band can move by.
  static std::vector<uint8_t> distances;
  distances.assign(n, 0);
  {
    static std::vector<int> first_sent, next_sent;  // the terminal's rows of each kind, chained
    first_sent.assign(2 * n + 1, -1);
    next_sent.assign(n, -1);
    for (int j = h - 1; j >= 0; j--)
      if (sent_kind[size_t(j)] >= 0) {
        next_sent[size_t(j)] = first_sent[size_t(sent_kind[size_t(j)])];
        first_sent[size_t(sent_kind[size_t(j)])] = j;
      }
    for (int r = 0; r < h; r++)
      for (int j = first_sent[size_t(mem_kind[size_t(r)])]; j >= 0; j = next_sent[size_t(j)])
        if (j != r) distances[size_t(j > r ? j - r : r - j)] |= j > r ? 1 : 2;
  }
  long best_saved = 0;
  for (int k = 1; k < h; k++) {
    if (!distances[size_t(k)]) continue;
    for (int dir = 0; dir < 2; dir++) {
      bool up = dir == 0;  // up: row r now shows what row r + k showed
      if (!(distances[size_t(k)] & (up ? 1 : 2))) continue;
      int first = up ? 0 : k, last = up ? h - 1 - k : h - 1;
      for (int a = first; a <= last;) {
        if (!moved(a, up ? a + k : a - k)) {
          a++;
          continue;
        }
        int e = a;
        while (e + 1 <= last && moved(e + 1, up ? e + 1 + k : e + 1 - k)) e++;
        long saved = 0, gain;
        for (int r = a; r <= e; r++) saved += in_place[size_t(r)];
        gain = saved;
        int x0 = up ? e + 1 : a - k;
        for (int r = x0; r < x0 + k; r++) gain -= fresh[size_t(r)] - in_place[size_t(r)];
        // Worth pricing once the moved rows save more than the sequences cost.
        if (saved > 16 && (best.k == 0 || gain > best.gain)) {
          best.gain = gain;
          best.k = k;
          best.up = up;
          best.top = up ? a : a - k;
          best.bottom = up ? e + k : e;
          best_saved = saved;
        }
        a = e + 1;
      }
    }
  }
  // Pricing a move encodes the frame twice: one whose moved rows can save
  // at most an eighth of the frame (the line a page down keeps) is not
  // worth it. Only where blank ends are erased: where they are sent blank
  // by blank, the byte counts above (a blank end as one erase) say too
  // little of what a row costs to tell.
  if (g.may_erase && best.k > 0 && best_saved * 8 < changed) return Scroll();
  return best;
}

// Moves the band in the terminal and in the shadow.
void apply_scroll(const Geometry& g, const Scroll& sc, TermShown& s, Pen& p, std::string& out) {
  char buf[32];
  // The rows a move exposes are erased in the current colours, right to the
  // terminal's edge; beyond the screen's columns those must stay default.
  if (!g.own_right) {
    out += "\x1b[0m";
    p.attr = -1;
  }
  // IL and DL act from the cursor's row to the bottom margin: a band that
  // reaches the terminal's last row needs no region.
  bool region = sc.bottom < g.term_height - 1;
  if (region) {
    char* e = buf;
    *e++ = '\x1b';
    *e++ = '[';
    e = put_number(e, sc.top + 1);
    *e++ = ';';
    e = put_number(e, sc.bottom + 1);
    *e++ = 'r';
    out.append(buf, size_t(e - buf));
    p.col = p.row = -1;  // setting the region homes the cursor
  }
  move_to(p, 0, sc.top, out);
  if (sc.k == 1)
    out += sc.up ? "\x1b[M" : "\x1b[L";
  else
    out.append(buf, size_t(format_csi(buf, sc.k, sc.up ? 'M' : 'L')));
  if (region) out += "\x1b[r";
  p.col = p.row = -1;
  Cell* cells = s.cells.data();
  auto row_at = [&](int r) { return cells + size_t(r) * SCREEN_STRIDE; };
  // The screen's columns and the one after (read by the wide character
  // test) move; the terminal's cells further right are never looked at.
  const int columns = g.width < SCREEN_STRIDE ? g.width + 1 : SCREEN_STRIDE;
  if (sc.up) {
    for (int r = sc.top; r + sc.k <= sc.bottom; r++) {
      std::copy(row_at(r + sc.k), row_at(r + sc.k) + columns, row_at(r));
      s.stale[size_t(r)] = s.stale[size_t(r + sc.k)];
    }
    for (int r = sc.bottom - sc.k + 1; r <= sc.bottom; r++) s.stale[size_t(r)] = 1;
  } else {
    for (int r = sc.bottom; r - sc.k >= sc.top; r--) {
      std::copy(row_at(r - sc.k), row_at(r - sc.k) + columns, row_at(r));
      s.stale[size_t(r)] = s.stale[size_t(r - sc.k)];
    }
    for (int r = sc.top; r < sc.top + sc.k; r++) s.stale[size_t(r)] = 1;
  }
}

// The first frame after a clear: the terminal is cleared in the commonest
// blank attribute of the screen, where the clear may colour the whole
// terminal, so those blanks need not be sent.
void clear_all(const Geometry& g, TermShown& s, Pen& p, std::string& out) {
  s.stale.assign(size_t(g.rows), 1);
  p.col = p.row = -1;
  int count[256] = {};
  int best = -1;
  if (g.may_erase && g.own_bottom) {
    for (int r = 0; r < g.height; r++)
      for (int c = 0; c < g.width; c++) {
        Cell x = g.mem[size_t(r) * SCREEN_STRIDE + c];
        if (is_blank(x) && ++count[cell_attr(x)] > (best < 0 ? 0 : count[best]))
          best = cell_attr(x);
      }
  }
  if (best < 0) {
    out += "\x1b[0m\x1b[2J";
    p.attr = -1;
    return;
  }
  term_sgr(uint8_t(best), out, p.colours);
  out += "\x1b[2J";
  p.attr = best;
  for (int r = 0; r < g.height; r++) {
    Cell* row = s.cells.data() + size_t(r) * SCREEN_STRIDE;
    for (int c = 0; c < SCREEN_STRIDE; c++) row[c] = make_cell(' ', uint8_t(best));
    s.stale[size_t(r)] = 0;
  }
}

// Code points that must not reach the terminal as they are: the C0 and C1
// controls and DEL, and the formatting characters that reorder or break
// the text around them (the line and paragraph separators, the
// bidirectional marks, embeddings and isolates), surrogates and anything
// past U+10FFFF.
bool unsendable(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
         (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF;
}

// Whether a cluster's bytes are well-formed UTF-8 holding only sendable
// code points.
bool sendable_cluster(std::string_view b) {
  if (b.empty()) return false;
  for (size_t i = 0; i < b.size();) {
    uint32_t cp = 0;
    int n = term_utf8_char(reinterpret_cast<const uint8_t*>(b.data() + i), int(b.size() - i), &cp);
    if (n == 0 || unsendable(cp)) return false;
    i += size_t(n);
  }
  return true;
}

constexpr uint32_t REPLACEMENT = 0xFFFD;

// Screen memory as the terminal is to show it, so that everything after
// this may send every cell as it is: a code page 437 cell keeps only its
// glyph and attribute; a scalar that must not be sent, or a cluster whose
// bytes hold one, becomes U+FFFD (a wide one U+FFFD and a blank); a
// printable ASCII scalar becomes its code page 437 cell (the same bytes);
// an unknown cluster, a wide character in the last column or without its
// tail, a tail without its head and a kind that does not exist become
// blanks. A tail keeps its own attribute, so that a change to it alone is
// seen; it is drawn in its head's.
void normalize_row(const Cell* in, Cell* out, int w) {
  for (int c = 0; c < w; c++) {
    Cell x = in[c];
    uint8_t a = cell_attr(x);
    Cell blank = make_cell(' ', a);
    uint32_t v = cell_value(x);
    switch (cell_kind(x)) {
      case CELL_CP437:
        out[c] = x & 0xFFFF;
        break;
      case CELL_UNICODE:
        out[c] = unsendable(v)            ? make_kind_cell(CELL_UNICODE, REPLACEMENT, a)
                 : v >= 0x20 && v < 0x7F ? make_cell(uint8_t(v), a)
                                          : x;
        break;
      case CELL_CLUSTER: {
        std::string_view b = cluster_bytes(v);
        out[c] = b.empty()               ? blank
                 : sendable_cluster(b) ? x
                                       : make_kind_cell(CELL_UNICODE, REPLACEMENT, a);
        break;
      }
      case CELL_UNICODE_WIDE:
      case CELL_CLUSTER_WIDE: {
        if (c + 1 >= w || !is_tail(in[c + 1])) {
          out[c] = blank;
          break;
        }
        bool cluster = cell_kind(x) == CELL_CLUSTER_WIDE;
        std::string_view b = cluster ? cluster_bytes(v) : std::string_view();
        Cell tail = make_kind_cell(CELL_WIDE_TAIL, 0, cell_attr(in[c + 1]));
        if (cluster && b.empty()) {
          out[c] = blank;
          out[c + 1] = make_cell(' ', cell_attr(in[c + 1]));
        } else if (cluster ? !sendable_cluster(b) : unsendable(v)) {
          out[c] = make_kind_cell(CELL_UNICODE, REPLACEMENT, a);
          out[c + 1] = make_cell(' ', cell_attr(in[c + 1]));
        } else {
          out[c] = x;
          out[c + 1] = tail;
        }
        c++;
        break;
      }
      default:  // a tail without its head, or no kind at all
        out[c] = blank;
        break;
    }
  }
}

// Screen memory that holds only plain code page 437 cells needs no
// normalizing; any other frame is normalized into a copy.
const Cell* normalized_screen(const Cell* cells, int rows, int width, int height, bool* all_plain,
                              const uint8_t* touched) {
  bool& plain = *all_plain;
  plain = true;
  for (int r = 0; r < height && plain; r++) {
    if (touched && !touched[r]) continue;
    const Cell* row = cells + size_t(r) * SCREEN_STRIDE;
    Cell any = 0;
    for (int c = 0; c < width; c++) any |= row[c];
    plain = (any & 0xFFFF0000u) == 0;
  }
  if (plain) return cells;
  static std::vector<Cell> copy;  // the encoder runs on the main thread only
  if (copy.size() < size_t(rows) * SCREEN_STRIDE) copy.resize(size_t(rows) * SCREEN_STRIDE);
  for (int r = 0; r < height; r++)
    normalize_row(cells + size_t(r) * SCREEN_STRIDE, copy.data() + size_t(r) * SCREEN_STRIDE,
                  width);
  return copy.data();
}

// Copies to `to` what encoding a frame of `height` rows may read or change:
// everything but the cells, and of the cells the first `columns` of each of
// those rows (the column after the frame's width is read by the wide
// character test). The rest of to's cells keeps whatever it held.
void copy_shown(TermShown& from, TermShown& to, int height, int columns) {
  std::vector<Cell> cells = std::move(to.cells), keep = std::move(from.cells);
  to = from;  // the cells are out of both: the rest is copied
  from.cells = std::move(keep);
  cells.resize(from.cells.size());
  for (int r = 0; r < height; r++) {
    const Cell* row = from.cells.data() + size_t(r) * SCREEN_STRIDE;
    std::copy(row, row + columns, cells.data() + size_t(r) * SCREEN_STRIDE);
  }
  to.cells = std::move(cells);
}

}  // namespace

void term_encode(const TermFrame& f, TermShown& s, std::string& out) {
  size_t cells = size_t(f.rows) * SCREEN_STRIDE;
  if (s.cells.size() != cells || s.stale.size() != size_t(f.rows)) {
    s.cells.assign(cells, 0);
    s.stale.assign(size_t(f.rows), 1);
    s.full = true;
  }
  Geometry g;
  g.mem = f.cells;
  g.rows = f.rows;
  g.width = f.width < SCREEN_STRIDE ? f.width : SCREEN_STRIDE;
  g.height = f.height < f.rows ? f.height : f.rows;
  g.term_width = f.width;
  g.term_height = f.height;
  g.own_right = f.width <= SCREEN_STRIDE;
  g.own_bottom = f.height <= f.rows;
  g.may_erase = g.own_right && f.erase_in_colour;
  if (g.width < 0) g.width = 0;
  if (g.height < 0) g.height = 0;
  // Rows not written since a frame that was plain throughout (and sent
  // whole) are plain still.
  bool known = f.touched && !s.full && s.plain_rows >= g.height && s.plain_columns >= g.width;
  g.mem = normalized_screen(f.cells, f.rows, g.width, g.height, &g.plain, known ? f.touched : nullptr);
  g.touched = known && g.plain ? f.touched : nullptr;
  Pen p{s.attr, s.col, s.row, f.colours};
  if (s.full) {
    clear_all(g, s, p, out);
    s.full = false;
    encode_cells(g, s, p, out);
  } else {
    Scroll sc = find_scroll(g, s);
    if (sc.k > 0) {
      // Price the move against a plain diff; keep the shorter (the diff on
      // a tie). The move is made in the shown state itself, the diff in a
      // copy of it taken first, kept from frame to frame (the encoder runs
      // on the main thread only) and covering the part of the rows the
      // frame covers. The diff stops as soon as it costs more than the
      // move: after a scroll, within a row or two.
      static TermShown before;
      static std::string by_move, by_diff;
      int columns = g.width < SCREEN_STRIDE ? g.width + 1 : SCREEN_STRIDE;
      copy_shown(s, before, g.height, columns);
      Pen mp = p;
      by_move.clear();
      Geometry shifted = g;  // the terminal's rows no longer stand where memory's do
      shifted.touched = nullptr;
      apply_scroll(shifted, sc, s, mp, by_move);
      encode_cells(shifted, s, mp, by_move);
      Pen pp = p;
      by_diff.clear();
      if (encode_cells_within(g, before, pp, by_diff, by_move.size())) {
        copy_shown(before, s, g.height, columns);
        p = pp;
        out += by_diff;
      } else {
        p = mp;
        out += by_move;
      }
    } else {
      encode_cells(g, s, p, out);
    }
  }
  s.attr = p.attr;
  s.col = p.col;
  s.row = p.row;
  // Every row sent now shows what screen memory holds.
  if (mem_hashed) {
    s.row_hashes = mem_hashes;
    s.hashed_width = g.width;
  } else {
    s.hashed_width = 0;
  }
  mem_hashed = false;
  s.plain_rows = g.plain ? g.height : 0;
  s.plain_columns = g.plain ? g.width : 0;
  bool inside =
      f.cursor_col < g.width && f.cursor_row < g.height && f.cursor_col >= 0 && f.cursor_row >= 0;
  if (inside) {
    move_to(p, f.cursor_col, f.cursor_row, out);
    s.col = p.col;
    s.row = p.row;
    if (s.visible != 1) out += "\x1b[?25h";
    s.visible = 1;
  } else if (s.visible != 0) {
    out += "\x1b[?25l";
    s.visible = 0;
  }
  if (f.cursor_insert >= 0) {
    int shape = f.cursor_insert ? 1 : 3;
    if (shape != s.shape) {
      if (f.linux_console)
        out += shape == 1 ? "\x1b[?6c" : "\x1b[?2c";
      else
        out += shape == 1 ? "\x1b[1 q" : "\x1b[3 q";
      s.shape = shape;
    }
  }
}
