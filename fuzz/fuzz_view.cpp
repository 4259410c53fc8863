// SPDX-License-Identifier: MIT
// The whole editor under random keys: a view on the in-memory console,
// driven exactly as the main loop drives it (refresh, read a key, stop at
// Esc, handle it), with the search dialog's lines and F2 into a scratch file.
//
// The input is a window size (its top two bits: how the document's file
// ends its lines, how it is loaded and the tab width; wider windows come
// with the resize operations), a document, then a key program: each
// operation is one byte (bit 7: Shift held) naming a key, a typed
// character, a raw KeyCode, a text pasted through the terminal or a new
// window size, some followed by their arguments. After every
// key the block chain is checked with the test checker, the cursor and
// block fields with the view's invariants, the window against the document; a column Delete block must remove
// only characters the window highlighted and never a line break, a stream
// one exactly the marked text; F2 must leave the file equal to the
// document (with CR LF line ends where it was loaded from CR LF text in
// keep mode). At the end every recorded change is undone with Undo, which must
// give back the text of the last save (or of the start) unless an overwrite,
// which is not recorded, came after it. A failed check of the program
// itself (its assertion hook) is a crash.
//
// The settings: an input ending in 0xFE takes them from the two bytes
// before it, each from bits of its own (decode_settings). Without it, the
// first byte's top bits give the line ends and the tab width, the last
// byte's bit 0 the full status row, and a last byte 0xFF binds the more
// keys, as below.
//
// A last byte 0xFF is no operation: it binds the more keys (more_keys),
// and in that state the key program's letter operations from MORE_OPS on
// name the more keys instead (MORE_KEYS), Ctrl+G reads a line as F7 does,
// Ctrl+R two lines (the text and what replaces it; the keys after it answer
// its questions, and an Esc is added at the end), Ctrl+S must save as F2
// and Ctrl+Q ends the run as Esc.
//
// With the history kept across saves (history keep), undoing everything at
// the end must give back the text at the start, and redoing it all again
// the text undo began from.
//
// With quit = confirm (a settings trailer's bit 11) the quit keys go
// through the main loop's quit_asks_first: with unsaved changes the first
// one only puts its question
// on the status row and changes nothing else; the run ends at a quit key
// right after it, and any other key in between is handled as usual and
// asks again at the next quit key.
//
// FUZZ_TRACE set in the environment prints each key to stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/assert.h"
#include "editbuf/editbuf.h"
#include "editbuf/test_hooks.h"
#include "fuzz/alarm_held.h"
#include "fuzz/fuzz_check.h"
#include "syntax/lexer.h"
#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"
#include "tests/support/files.h"
#include "tests/support/memory_console.h"
#include "view/view.h"
#if VELLOMAR_HAVE_UTF8PROC
#include "strings/utf8.h"
#endif

namespace {

using Input = FuzzInput;

// Document and search bytes: mostly printable, with line breaks, zero
// bytes, tabs and high characters among them.
char text_byte(uint8_t v) {
  uint8_t k = v & 0x7F;
  if (k < 10) return '\n';
  if (k < 12) return '\0';
  if (k == 12) return '\t';
  if (k < 32) return ' ';
  if (k == 127) return char(v | 0x80);
  return char(k);
}

// Every key of the key table, then keys the table does not bind (they go to
// the typing rule or do nothing), and the second keys of the prefixes.
const KeyCode NAMED_KEYS[] = {
    0xE00D, 0x93E0, 0x92E0, 0x9200, 0x91E0, 0x9000, 0x8DE0, 0x84E0, 0x77E0, 0x76E0,
    0x75E0, 0x74E0, 0x73E0, 0x5A00, 0x53E0, 0x52E0, 0x5230, 0x5200, 0x51E0, 0x50E0,
    0x4FE0, 0x4DE0, 0x4BE0, 0x49E0, 0x48E0, 0x47E0, 0x4100, 0x3C00, 0x3002, 0x2E03,
    0x250B, 0x1E01, 0x1C0D, 0x1615, 0x1519, 0x0E08, 0x0E00,
    // Unbound: keypad arrows and Del, Tab, Ctrl+Backspace, Ctrl+V, the bare V.
    0x4800, 0x5000, 0x4B00, 0x4D00, 0x5300, 0x0F09, 0x0E7F, 0x2F16, 0x0056, 0x0076,
    // The keys whose handling the fuzzer watches, once more to make them common.
    0x50E0, 0x4DE0, 0x4BE0, 0x48E0, 0x93E0, 0x52E0, 0x0E00, 0x1E01, 0x3002, 0x250B,
};
constexpr int NAMED = int(sizeof(NAMED_KEYS) / sizeof(NAMED_KEYS[0]));
constexpr KeyCode KEY_F7 = 0x4100, KEY_F2 = 0x3C00;
// The keys only the more keys bind: F1, Ctrl+G, Ctrl+S, Ctrl+Q, then the
// Ctrl+letter second keys (O N P E X T L), then undo, redo and replace (Z
// D R).
const KeyCode MORE_KEYS[] = {0x3B00, 0x2207, 0x1F13, 0x1011, 0x180F, 0x310E, 0x1910,
                             0x1205, 0x2D18, 0x1414, 0x260C, 0x2C1A, 0x2004, 0x1312};
constexpr int MORE_N = int(sizeof(MORE_KEYS) / sizeof(MORE_KEYS[0]));
constexpr KeyCode KEY_F1 = 0x3B00, KEY_CTRL_G = 0x2207, KEY_CTRL_S = 0x1F13, KEY_CTRL_Q = 0x1011;
constexpr KeyCode KEY_CTRL_R = 0x1312;
constexpr uint8_t MORE_TRAILER = 0xFF;
constexpr KeyCode KEY_CTRL_K = 0x250B, KEY_CTRL_B = 0x3002, KEY_CTRL_Y = 0x1519;
constexpr KeyCode KEY_DEL = 0x53E0, KEY_CTRL_DEL = 0x93E0, KEY_UNDO = 0x0E00;
constexpr char TYPED[] = "abcxyz ABC019{};\n";  // '\n' is typed as Enter
constexpr int TYPED_N = int(sizeof(TYPED) - 1);
constexpr int OP_PASTE = 110;   // a text pasted through the terminal follows
constexpr int OP_RESIZE = 111;  // a new window size (two bytes) while a key is awaited
constexpr int OP_CHAR = 112;    // 112..126: the next byte typed as a character
constexpr int OP_RAW = 127;     // the next two bytes as a KeyCode
constexpr int MORE_OPS = 90;    // with the more keys: MORE_OPS.. name MORE_KEYS

// Window sizes the fuzzer tries: narrow and short ones among them, and
// windows wider than the PC screen (WIDE_WIDTHS, by the size byte's top bits).
const int WIDTHS[] = {80, 8, 1, 2, 5, 13, 40, 80};
const int WIDE_WIDTHS[] = {81, 200, MAX_COLUMNS};
const int HEIGHTS[] = {24, 5, 1, 2, 3, 7, 12, 24};

struct Resize {
  size_t before_read;  // applied when the console has given this many keys
  int columns, rows;
};

// The settings a run uses. An input ending in SETTINGS_TRAILER gives them
// from the two bytes before it, each setting from bits of its own, so that
// every combination of values is reached; other inputs take them as the
// first seeds did (see parse).
struct FuzzSettings {
  bool crlf_file = false;  // the document's file has CR LF line ends
  LineEndMode mode = LineEndMode::lf;  // how it is loaded
  int tab_width = 0;
  bool more_keys = false;
  bool status_full = false;
  bool quit_confirm = false;  // quit = confirm
  bool syntax = false;  // the syntax colours
  bool utf8 = false;  // the text is UTF-8
  bool rich = false;  // the document and texts hold UTF-8 characters and invalid bytes often
  bool history_keep = false;   // F2 keeps the undo history
  bool search_cursor = false;  // F7 from the cursor, round the ends, the box offering the last text
};
constexpr uint8_t SETTINGS_TRAILER = 0xFE;

// The settings from the 16 bits of a settings trailer. Each new setting
// takes bits of its own here.
FuzzSettings decode_settings(uint16_t bits) {
  static constexpr int TAB_WIDTHS[] = {0, 1, 4, 8};
  FuzzSettings f;
  f.status_full = bits & 1;
  f.more_keys = bits & 2;
  f.tab_width = TAB_WIDTHS[(bits >> 2) & 3];
  f.crlf_file = bits & 0x10;
  f.mode = bits & 0x20 ? LineEndMode::keep : LineEndMode::lf;
  f.quit_confirm = bits & 0x800;
  f.syntax = bits & 0x100;
  f.utf8 = (bits >> 6) & 3;
  f.rich = (bits >> 6) & 2;
  f.history_keep = bits & 0x200;
  f.search_cursor = bits & 0x400;
  return f;
}

// What the byte values that text_byte makes spaces of stand for in a rich
// document: UTF-8 characters and pieces of them, joiners, marks, invalid
// bytes and controls.
const char* const RICH[] = {
    "\xC3\xA9", "\xCC\x81", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xE2\x80\x8D", "\xF0\x9F\x87\xAB",
    "\xEF\xB8\x8F", "\xC3", "\x80", "\xC2\x85", "\x01", "\x7F", "\xE2\x80\xA8", "\xEF\xBC\xA1",
    "\xF0\x9F\x91\xA8", "\xE2\x9D\xA4", "\xF0", "\xED\xA0\x80", "\xCC\x81\xCC\x81"};
constexpr int RICH_N = int(sizeof(RICH) / sizeof(RICH[0]));

// A document byte as text_byte makes it or, rich, one of RICH for the
// values it makes spaces of.
void add_text(std::string& out, uint8_t v, bool rich) {
  const int k = v & 0x7F;
  if (rich && k >= 13 && k < 13 + RICH_N && k < 32)
    out += RICH[k - 13];
  else
    out += text_byte(v);
}

struct Program : FuzzSettings {
  int width, height;
  std::string doc;
  std::vector<std::string> texts;           // one per KEY_TEXT, in order
  std::vector<ScriptedKey> keys;
  std::vector<std::vector<KeyCode>> lines;  // the search dialog's keys, a line per F7
  std::vector<std::pair<int, int>> line_resizes;  // new sizes met inside those lines
  std::vector<std::string> pastes;          // one per KEY_PASTE, in order
  std::vector<Resize> resizes;
  bool replaces = false;  // a replace is among the keys
};

// A window size from one byte, as screen memory columns and rows (the
// window's rows and the status row).
std::pair<int, int> window_size(uint8_t b) {
  int width = b >> 6 ? WIDE_WIDTHS[(b >> 6) - 1] : WIDTHS[b & 7];
  return {width, HEIGHTS[(b >> 3) & 7] + 1};
}

Program parse(Input in) {
  Program prog;
  const bool trailer = in.n >= 3 && in.p[in.n - 1] == SETTINGS_TRAILER;
  if (trailer) {
    static_cast<FuzzSettings&>(prog) = decode_settings(uint16_t(in.p[in.n - 3] | in.p[in.n - 2] << 8));
    in.n -= 3;
  } else {
    prog.status_full = in.n > 0 && (in.p[in.n - 1] & 1);
    prog.more_keys = in.n > 0 && in.p[in.n - 1] == MORE_TRAILER;
    if (prog.more_keys) in.n--;
  }
  const uint8_t size_byte = in.byte();
  // Without a settings trailer the top two bits are the settings, the line
  // ends and the tab width together. The first window is one of the narrow
  // sizes (wider ones come with the resizes).
  std::pair<int, int> size = window_size(size_byte & 0x3F);
  prog.width = size.first;
  prog.height = size.second - 1;
  if (!trailer) {
    static constexpr int TAB_WIDTHS[] = {0, 4, 8, 16};
    prog.tab_width = TAB_WIDTHS[size_byte >> 6];
    prog.crlf_file = size_byte & 0x80;
    prog.mode = size_byte & 0x40 ? LineEndMode::keep : LineEndMode::lf;
  }
  size_t len = in.byte();
  if (len == 255) len = in.number() % 3000;
  for (size_t i = 0; i < len && !in.empty(); i++) add_text(prog.doc, in.byte(), prog.rich);
  while (!in.empty()) {
    uint8_t op = in.byte();
    bool shift = op & 0x80;
    int k = op & 0x7F;
    KeyCode key;
    if (k == OP_RESIZE) {
      std::pair<int, int> to = window_size(in.byte());
      prog.resizes.push_back({prog.keys.size(), to.first, to.second});
      continue;
    }
    if (k == OP_PASTE) {
      std::string text;
      size_t n = in.byte() % 40;
      for (size_t i = 0; i < n && !in.empty(); i++) add_text(text, in.byte(), prog.rich);
      prog.keys.push_back({KEY_PASTE, false});
      prog.pastes.push_back(text);
      continue;
    }
    if (prog.more_keys && k >= MORE_OPS && k < MORE_OPS + MORE_N) {
      key = MORE_KEYS[k - MORE_OPS];
    } else if (k < NAMED) {
      key = NAMED_KEYS[k];
    } else if (k < NAMED + TYPED_N && k < OP_CHAR) {
      key = char_key(uint8_t(TYPED[k - NAMED]));
    } else if (k < OP_CHAR) {
      key = char_key(uint8_t('a' + (k % 26)));
    } else if (k < OP_RAW) {
      const uint8_t c = in.byte();
      key = char_key(c);
      if (prog.utf8 && (c & 0x7F) >= 13 && (c & 0x7F) < 13 + RICH_N && (c & 0x7F) < 32) {
        // A typed character outside ASCII, as the terminal sends it.
        key = KEY_TEXT;
        prog.texts.push_back(RICH[(c & 0x7F) - 13]);
      }
    } else {
      key = KeyCode(in.number());
    }
    prog.keys.push_back({key, shift});
    // Replace reads two lines, the text and what replaces it.
    const int lines = prog.more_keys && key == KEY_CTRL_R ? 2 : key == KEY_F7 || (prog.more_keys && key == KEY_CTRL_G) ? 1 : 0;
    if (lines == 2) prog.replaces = true;
    for (int l = 0; l < lines; l++) {
      // Characters mostly; now and then an option key, Backspace, Esc
      // (clears the field) or an early Enter.
      static const KeyCode LINE_KEYS[] = {0x2E00, 0x3000, 0x0E08, 0x011B, 0x1C0D};
      std::vector<KeyCode> line;
      size_t n = in.byte() % 10;
      for (size_t i = 0; i < n && !in.empty(); i++) {
        uint8_t b = in.byte();
        // A zero byte is no character: in a scripted line it stands for a
        // new window size while the line is read.
        // Go to line's lines hold digits mostly.
        KeyCode lk = b < 5 ? LINE_KEYS[b]
                     : key == KEY_CTRL_G && b % 4 ? KeyCode('0' + b % 10)
                                                  : KeyCode(uint8_t(text_byte(b)));
        if (lk == CMemoryConsole::LINE_KEY_RESIZE) prog.line_resizes.push_back(window_size(in.byte()));
        line.push_back(lk);
      }
      prog.lines.push_back(line);
    }
  }
  // A prefix key (and the help screen) reads its second key from the
  // queue: it must find one.
  if (!prog.keys.empty() && (prog.keys.back().key == KEY_CTRL_K || prog.keys.back().key == KEY_CTRL_B ||
                             (prog.more_keys && prog.keys.back().key == KEY_F1)))
    prog.keys.push_back({0, false});
  // A replace asks about every occurrence: an Esc at the end stops one
  // that the keys after it did not end (or, read by the main loop, ends the
  // run).
  if (prog.replaces) prog.keys.push_back({0x011B, false});
  return prog;
}

bool trace = false;
std::string scratch_file;

[[noreturn]] void failed_check_hook() {
  fprintf(stderr, "a failed check of the program (its message follows no more)\n");
  abort();
}

// The test checker reports through GoogleTest; outside a test its failures
// land in the ad hoc result, where they are read back here.
void require_no_test_failure(const char* where) {
  const testing::TestResult& r = testing::UnitTest::GetInstance()->ad_hoc_test_result();
  if (!r.Failed()) return;
  for (int i = 0; i < r.total_part_count(); i++)
    fprintf(stderr, "%s: %s\n", where, r.GetTestPartResult(i).message());
  abort();
}

std::string document(const ZOrUvaz& v) {
  CStr s = v.buf->range_text(0, v.buf->length());
  return std::string(s.text, s.len);
}

std::vector<std::string> split_lines(const std::string& t) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = t.find('\n', from)) != std::string::npos; from = at + 1)
    out.push_back(t.substr(from, at - from));
  out.push_back(t.substr(from));
  return out;
}

bool is_line_start(const CEditBuf& b, int p) { return p >= 0 && b.line_start(p) == p; }

void check_view(const ZOrUvaz& v) {
  check_buffer(*v.buf);
  require_no_test_failure("block chain");
  const CEditBuf& b = *v.buf;
  CHECK(v.cur_x >= 0 && v.cur_x < v.width);
  CHECK(v.cur_y >= 0 && v.cur_y < v.height);
  CHECK(v.scroll_col >= 0);
  CHECK(is_line_start(b, v.cur_line));
  CHECK(is_line_start(b, v.top_line));
  int p = v.top_line;
  for (int i = 0; i < v.cur_y && p != -1; i++) p = b.next_line(p);
  CHECK(p == v.cur_line);
  CHECK(v.block_begin >= 0 && v.block_begin <= v.block_end);
  CHECK(v.block_begin_line >= 0 && v.block_begin_line <= v.block_begin);
  CHECK(v.block_end_line >= 0 && v.block_end_line <= v.block_end);
  CHECK(v.col_block_left >= 0 && v.col_block_width >= 0);
  CHECK(int64_t(v.col_block_left) + v.col_block_width <= INT32_MAX);
  CHECK(v.block_mode == BLOCK_STREAM || v.block_mode == BLOCK_COLUMN);
  CHECK(v.insert_mode == 0 || v.insert_mode == 1);
  CHECK(v.shift_marking == 0 || v.shift_marking == 1);
  // The cursor never stands inside a TAB's or a wide character's span.
  int start = -1;
  byte_column(b, v.cur_line, v.scroll_col + v.cur_x, v.layout(), &start);
  CHECK(start == v.scroll_col + v.cur_x);
}

// A line's characters as the model of the window takes them: each one's
// first byte, its cells and, with UTF-8, the cells it is painted in.
struct ModelChar {
  size_t at, len;
  int64_t col;
  int span;
  bool special;  // an invalid byte, a control or a lone zero-width character
};

std::vector<ModelChar> model_chars(const std::string& line, int tab_width, bool utf8) {
  std::vector<ModelChar> out;
  int64_t col = 0;
  for (size_t i = 0; i < line.size();) {
    ModelChar c{i, 1, col, 1, false};
    if (line[i] == '\t' && tab_width > 0) {
      c.span = int(tab_width - col % tab_width);
    } else if (utf8) {
#if VELLOMAR_HAVE_UTF8PROC
      // From a copy of at most UNIT_LOOK bytes, as the window reads them.
      const size_t n = line.size() - i < size_t(UNIT_LOOK) ? line.size() - i : size_t(UNIT_LOOK);
      const Utf8Unit u = utf8_unit(line.data() + i, n);
      c.len = u.len;
      c.span = u.cells;
      c.special = u.kind != Utf8Kind::text;
#endif
    }
    out.push_back(c);
    col += c.span;
    i += c.len;
  }
  return out;
}

// The display column where each byte of line starts, and where the line
// ends (a byte inside a character: where the character starts).
std::vector<int64_t> start_columns(const std::string& line, int tab_width, bool utf8) {
  std::vector<int64_t> cols;
  cols.reserve(line.size() + 1);
  int64_t end = 0;
  for (const ModelChar& c : model_chars(line, tab_width, utf8)) {
    cols.insert(cols.end(), c.len, c.col);
    end = c.col + c.span;
  }
  cols.push_back(end);
  return cols;
}

// The display column where byte i of line starts (one per byte past its end).
int64_t start_column(const std::string& line, size_t i, int tab_width) {
  int64_t col = 0;
  for (size_t k = 0; k < i; k++)
    col += k < line.size() && line[k] == '\t' && tab_width > 0 ? tab_width - col % tab_width : 1;
  return col;
}

// The attribute of each byte of the document outside the block: ATTR_TEXT,
// or with the syntax colours its class's, from a lexing of the whole text
// from its start (the view keeps states at checkpoints instead).
std::vector<uint8_t> text_attributes(const ZOrUvaz& v) {
  const std::string text = document(v);
  std::vector<uint8_t> attr(text.size(), ATTR_TEXT);
  if (!v.syntax) return attr;
  Lexer lexer(LEX_START);
  lexer.feed(text.data(), text.size(), attr.data());
  lexer.finish();
  for (uint8_t& a : attr) a = SYNTAX_ATTR[a];
  return attr;
}

// With UTF-8 text: the cells of each character add up to the row (a wide
// one over its cell and a tail, or a marker where the window's edge cuts
// it; a TAB over blanks), plain ASCII as itself, special characters in the
// control attributes, and the block as with TABs.
void check_utf8_row(const ZOrUvaz& v, const CMemoryConsole& con, int row, int pos, const std::string& line,
                    const std::vector<uint8_t>& text_attr) {
  const std::vector<ModelChar> chars = model_chars(line, v.tab_width, true);
  const int64_t width_cols = chars.empty() ? 0 : chars.back().col + chars.back().span;
  const bool in_lines = pos != -1 && pos >= v.block_begin_line && pos <= v.block_end_line;
  const int64_t left = v.col_block_left, right = left + v.col_block_width;
  const int64_t first = v.scroll_col, last = int64_t(v.scroll_col) + v.width;
  size_t k = 0;
  for (int x = 0; x < v.width; x++) {
    const int64_t c = first + x;
    const Cell cell = con.cell(v.org_x + x, v.org_y + row);
    const uint8_t attr = cell_attr(cell);
    if (pos == -1 || c >= width_cols) {
      bool lit = false;
      if (pos != -1) {
        const int64_t lf = pos + int64_t(line.size());
        lit = v.block_mode == BLOCK_STREAM ? v.block_begin <= lf && lf < v.block_end : in_lines && c >= left && c < right;
      }
      CHECK(cell == make_cell(' ', lit ? ATTR_BLOCK : ATTR_TEXT));
      continue;
    }
    while (chars[k].col + chars[k].span <= c) k++;
    const ModelChar& m = chars[k];
    const bool lit = v.block_mode == BLOCK_STREAM ? pos + int64_t(m.at) >= v.block_begin && pos + int64_t(m.at) < v.block_end
                                                  : in_lines && m.col >= left && m.col < right;
    const uint8_t text = lit ? ATTR_BLOCK : text_attr[size_t(pos) + m.at],
                  special = lit ? ATTR_CONTROL_BLOCK : ATTR_CONTROL;
    if (line[m.at] == '\t' && v.tab_width > 0) {
      CHECK(cell == make_cell(' ', text));
    } else if (m.special) {
      CHECK(attr == special);
    } else if (m.span == 2 && (m.col < first || m.col + 2 > last)) {
      CHECK(cell == make_cell(m.col < first ? '<' : '>', special));
    } else if (m.span == 2) {
      const Cell head = con.cell(v.org_x + int(m.col - first), v.org_y + row);
      const Cell tail = con.cell(v.org_x + int(m.col - first) + 1, v.org_y + row);
      CHECK(cell_attr(head) == text && cell_attr(tail) == text);
      const uint32_t hk = cell_kind(head), tk = cell_kind(tail);
      CHECK(((hk == CELL_UNICODE_WIDE || hk == CELL_CLUSTER_WIDE) && tk == CELL_WIDE_TAIL) ||
            (hk == CELL_UNICODE && tail == make_cell(' ', text)));
    } else if (m.len == 1) {
      CHECK(cell == make_cell(uint8_t(line[m.at]), text));
    } else {
      CHECK(attr == text && (cell_kind(cell) == CELL_UNICODE || cell_kind(cell) == CELL_CLUSTER));
    }
  }
}

// With TABs at tab stops: each byte over the cells of its span (a TAB as
// blanks); a stream block marks its bytes' cells and, holding the line's LF,
// the blanks after it; a column block the cells of the bytes that start in
// its columns and its columns beyond the line's end.
void check_tab_row(const ZOrUvaz& v, const CMemoryConsole& con, int row, int pos, const std::string& line,
                   const std::vector<uint8_t>& text_attr) {
  const int tw = v.tab_width;
  std::vector<char> cells;
  std::vector<int64_t> owner;  // the byte of each cell
  int64_t col = 0;
  for (size_t i = 0; i < line.size(); i++) {
    int span = line[i] == '\t' ? tw - int(col % tw) : 1;
    for (int k = 0; k < span; k++) {
      cells.push_back(line[i] == '\t' ? ' ' : line[i]);
      owner.push_back(int64_t(i));
    }
    col += span;
  }
  const int64_t width_cols = col;
  const bool in_lines = pos != -1 && pos >= v.block_begin_line && pos <= v.block_end_line;
  const int64_t left = v.col_block_left, right = left + v.col_block_width;
  for (int x = 0; x < v.width; x++) {
    const int64_t c = int64_t(v.scroll_col) + x;
    uint8_t want = ' ', attr = ATTR_TEXT;
    bool lit = false;
    if (pos != -1 && c < width_cols) {
      want = uint8_t(cells[size_t(c)]);
      const int64_t b = owner[size_t(c)];
      attr = text_attr[size_t(pos + b)];
      if (v.block_mode == BLOCK_STREAM)
        lit = pos + b >= v.block_begin && pos + b < v.block_end;
      else {
        const int64_t s = start_column(line, size_t(b), tw);
        lit = in_lines && s >= left && s < right;
      }
    } else if (pos != -1) {
      const int64_t lf = pos + int64_t(line.size());
      lit = v.block_mode == BLOCK_STREAM ? v.block_begin <= lf && lf < v.block_end : in_lines && c >= left && c < right;
    }
    CHECK(con.char_at(v.org_x + x, v.org_y + row) == want);
    CHECK(con.attr_at(v.org_x + x, v.org_y + row) == (lit ? ATTR_BLOCK : attr));
  }
}

// The window as a refresh must have drawn it: row i shows the document line
// i lines below top_line from column scroll_col on, every byte by its glyph
// (a zero byte included), blanks after it; the block's cells as line
// painting marks them. Rows below the last line are blank.
void check_screen(const ZOrUvaz& v, const CMemoryConsole& con) {
  const CEditBuf& b = *v.buf;
  const std::vector<uint8_t> text_attr = text_attributes(v);
  int pos = v.top_line;
  for (int row = 0; row < v.height; row++) {
    std::string line;
    if (pos != -1) {
      CStr t = b.line_text(pos);
      line.assign(t.text, t.len);
    }
    if (v.utf8) {
      check_utf8_row(v, con, row, pos, line, text_attr);
      if (pos != -1) pos = b.next_line(pos);
      continue;
    }
    if (v.tab_width > 0) {
      check_tab_row(v, con, row, pos, line, text_attr);
      if (pos != -1) pos = b.next_line(pos);
      continue;
    }
    int len = int(line.size());
    int avail = len - v.scroll_col;
    int count = avail > v.width ? v.width : avail > 0 ? avail : 0;
    std::string lit(size_t(v.width), '.');
    if (pos != -1 && v.block_mode == BLOCK_STREAM) {
      int first_col = avail > 0 ? v.scroll_col : len;
      int64_t begin = int64_t(v.block_begin) - pos - first_col, end = int64_t(v.block_end) - pos - first_col;
      if (!(count < begin || end < 0)) {
        if (count < end)
          for (int x = count; x < v.width; x++) lit[size_t(x)] = '#';
        for (int64_t x = begin > 0 ? begin : 0; x < (end < count ? end : count); x++) lit[size_t(x)] = '#';
      }
    } else if (pos != -1 && pos >= v.block_begin_line && pos <= v.block_end_line) {
      int start = v.col_block_left - v.scroll_col;
      if (start < 0) start = 0;
      if (start <= v.width) {
        int hidden = v.scroll_col - v.col_block_left;
        if (hidden < 0) hidden = 0;
        if (hidden > v.col_block_width) hidden = v.col_block_width;
        int n = v.col_block_width - hidden;
        if (start + n > v.width) n = v.width - start;
        for (int x = start; x < start + n; x++) lit[size_t(x)] = '#';
      }
    }
    for (int x = 0; x < v.width; x++) {
      uint8_t want = x < count ? uint8_t(line[size_t(v.scroll_col + x)]) : uint8_t(' ');
      CHECK(con.char_at(v.org_x + x, v.org_y + row) == want);
      const uint8_t attr = x < count ? text_attr[size_t(pos + v.scroll_col + x)] : ATTR_TEXT;
      CHECK(con.attr_at(v.org_x + x, v.org_y + row) == (lit[size_t(x)] == '#' ? ATTR_BLOCK : attr));
    }
    if (pos != -1) pos = b.next_line(pos);
  }
  CHECK(con.cursor_col == v.org_x + v.cur_x && con.cursor_row == uint8_t(v.org_y + v.cur_y));
}

// What a Delete block may do, from the state before it.
struct BlockDeleteCheck {
  std::string before;
  int begin, end;  // the marks clipped to the text
  bool column;
  int tab_width;
  bool utf8;
  int begin_line, end_line, left, width;
  int top, scroll, rows, cols;
  std::vector<std::string> attrs;  // the window's attribute rows before the key ('#': block)
};

BlockDeleteCheck before_block_delete(const ZOrUvaz& v, const CMemoryConsole& con) {
  BlockDeleteCheck c;
  c.before = document(v);
  int len = int(c.before.size());
  c.begin = v.block_begin < 0 ? 0 : v.block_begin > len ? len : v.block_begin;
  c.end = v.block_end > len ? len : v.block_end;
  if (c.end < c.begin) c.end = c.begin;
  c.column = v.block_mode == BLOCK_COLUMN;
  c.tab_width = v.tab_width;
  c.utf8 = v.utf8;
  c.begin_line = v.block_begin_line;
  c.end_line = v.block_end_line;
  c.left = v.col_block_left;
  c.width = v.col_block_width;
  c.top = v.top_line;
  c.scroll = v.scroll_col;
  c.rows = v.height;
  c.cols = v.width;
  for (int r = 0; r < v.height; r++) {
    std::string a;
    for (int x = 0; x < v.width; x++) a += con.attr_at(v.org_x + x, v.org_y + r) == ATTR_BLOCK ? '#' : '.';
    c.attrs.push_back(a);
  }
  return c;
}

void after_block_delete(const BlockDeleteCheck& c, const ZOrUvaz& v) {
  std::string after = document(v);
  if (!c.column) {
    CHECK(after == c.before.substr(0, size_t(c.begin)) + c.before.substr(size_t(c.end)));
    return;
  }
  std::vector<std::string> old_lines = split_lines(c.before), new_lines = split_lines(after);
  CHECK(old_lines.size() == new_lines.size());  // no line break goes
  int line_pos = 0, row = -1;
  for (size_t i = 0; i < old_lines.size(); i++) {
    const std::string& a = old_lines[i];
    const std::vector<int64_t> columns = start_columns(a, c.tab_width, c.utf8);
    const std::string& b = new_lines[i];
    if (line_pos == c.top) row = 0;
    CHECK(b.size() <= a.size());
    size_t cut = a.size() - b.size();
    // One run removed; where a run of equal characters was cut, any of
    // the places it could have come from will do.
    size_t prefix = 0, suffix = 0;
    while (prefix < b.size() && a[prefix] == b[prefix]) prefix++;
    while (suffix < b.size() && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) suffix++;
    CHECK(prefix + suffix >= b.size());
    bool lit = cut == 0;
    for (size_t at = b.size() - suffix; at <= prefix && !lit; at++) {
      lit = true;
      for (size_t col = at; col < at + cut && lit; col++) {
        // Highlighted as line painting highlights a column block...
        const int64_t dcol = columns[col < a.size() ? col : a.size()] + int64_t(col < a.size() ? 0 : col - a.size());
        lit = line_pos >= c.begin_line && line_pos <= c.end_line && dcol >= c.left &&
              dcol < int64_t(c.left) + c.width;
        // ...and as the window showed it, where it showed the cell.
        int64_t x = dcol - c.scroll;
        if (lit && row >= 0 && row < c.rows && x >= 0 && x < c.cols) lit = c.attrs[size_t(row)][size_t(x)] == '#';
      }
    }
    CHECK(lit);
    line_pos += int(a.size()) + 1;
    if (row >= 0) row++;
  }
}

// The full status row as refresh left it: the cursor's line (counted from
// the top here) and column, and the unsaved mark exactly where the rescue
// copy would be written, always when the text differs from the last save;
// where the row is wide enough to show them whole.
void check_status(const ZOrUvaz& v, const CMemoryConsole& con, const std::string& saved);

bool deletes_block(KeyCode key, bool shift, const CMemoryConsole& con) {
  if (key == KEY_CTRL_DEL) return true;
  if (key == KEY_DEL) return shift;
  return key == KEY_CTRL_K && !con.keys.empty() && con.keys.front().key == KEY_CTRL_Y;
}

class FuzzView final : public ZOrUvaz {
public:
  using ZOrUvaz::ZOrUvaz;
};

// The main loop's resize hook: the view takes the new size and draws its
// rows at once.
FuzzView* resized_view = nullptr;
void take_new_size() {
  resized_view->resize(Rect{0, 0, screen_columns(), screen_last_row()});
  resized_view->refresh();
}

// What the quit keys have seen (quit = confirm).
struct QuitModel {
  bool confirm = false;
  bool asked = false;  // the last key was a quit key that asked
};

// One key as the main loop handles it, and the checks after it; false when
// it was a quit key that ends the run.
bool run_key(FuzzView& v, CMemoryConsole& con, std::string& saved, const std::vector<Resize>& resizes,
             size_t& next_resize, QuitModel& quit, const std::vector<std::string>& texts, size_t& next_text) {
  v.refresh();
  check_screen(v, con);
  check_status(v, con, saved);
  // A new window size arrives while the key is awaited.
  while (next_resize < resizes.size() && resizes[next_resize].before_read <= size_t(con.reads)) {
    con.resize(resizes[next_resize].columns, resizes[next_resize].rows);
    next_resize++;
    check_view(v);
    check_screen(v, con);
  }
  KeyCode key = read_key();
  bool shift = con.shift;
  if (trace) fprintf(stderr, "key %04X%s\n", unsigned(key), shift ? " shift" : "");
  if (key_scan(key) == KEY_SCAN_ESC || (v.more_keys && key == KEY_CTRL_Q)) {
    if (!quit.confirm) return false;
    // The question, and nothing else: the document and the cursor stay.
    const std::string text = document(v);
    const int line = v.cur_line, col = v.scroll_col + v.cur_x, y = v.cur_y;
    if (!quit_asks_first(v, quit.asked)) return false;
    CHECK(con.attr_at(v.org_x, v.org_y + v.height) == ATTR_NOTE || v.width <= 0);
    CHECK(document(v) == text && v.cur_line == line && v.scroll_col + v.cur_x == col && v.cur_y == y);
    return true;
  }
  quit.asked = false;
  bool del = deletes_block(key, shift, con);
  BlockDeleteCheck c;
  if (del) c = before_block_delete(v, con);
  // As the main loop: a text pasted through the terminal is no key.
  if (key == KEY_TEXT) con.paste = next_text < texts.size() ? texts[next_text++] : std::string();
  if (key == KEY_PASTE)
    cmd_insert_pasted_text(v);
  else
    v.handle_key(key);
  if (trace)
    fprintf(stderr, "  cursor %d+%d+%d row %d top %d; block %d..%d lines %d..%d columns %d+%d mode %d; length %d\n",
            v.cur_line, v.scroll_col, v.cur_x, v.cur_y, v.top_line, v.block_begin, v.block_end,
            v.block_begin_line, v.block_end_line, v.col_block_left, v.col_block_width, v.block_mode,
            v.buf->length());
  check_view(v);
  // Every insertion, of any key, stops at the size limit.
  CHECK(v.buf->length() <= doc_size_limit);
  if (del) after_block_delete(c, v);
  if (key == KEY_F2 || (v.more_keys && key == KEY_CTRL_S)) {
    std::string text = document(v);
    std::string written;
    for (char c : text) {
      if (c == '\n' && v.buf->save_crlf) written += '\r';
      written += c;
    }
    CHECK(read_file(scratch_file) == written);
    if (!v.buf->keep_history) CHECK(v.buf->undo_pos() == -1);
    CHECK(!v.buf->differs_from_saved());
    saved = text;
  }
  return true;
}

// A text as a row of n cells shows it: cut, or with blanks after it.
std::string row_of(const char* text, size_t n) {
  std::string s(text);
  s.resize(n, ' ');
  return s;
}

void check_status(const ZOrUvaz& v, const CMemoryConsole& con, const std::string& saved) {
  if (v.width <= 0) return;
  const std::string row = con.row_text(v.org_y + v.height, v.org_x, v.width);
  const uint8_t attr = con.attr_at(v.org_x, v.org_y + v.height);
  // A note while it is up, else the row of the setting, never a stale one.
  if (v.status_note[0]) {
    CHECK(attr == ATTR_NOTE);
    CHECK(row == row_of(v.status_note, row.size()));
    return;
  }
  CHECK(attr == ATTR_STATUS);
  if (!v.status_full) {
    CHECK(row == row_of(STATUS_TEXT, row.size()));
    return;
  }
  if (v.width < 60) return;
  const std::string text = document(v);
  int line = 1;
  for (int i = 0; i < v.cur_line; i++) line += text[size_t(i)] == '\n';
  const std::string place = "Ln " + std::to_string(line) + ", Col " + std::to_string(v.scroll_col + v.cur_x + 1);
  CHECK(row.find(place) != std::string::npos);
  if (!v.status_info[0]) {
    const bool unsaved = v.buf->differs_from_saved() || v.overwrite_unsaved;
    CHECK(row.compare(0, 8, "doc.cpp ") == 0);
    CHECK((row[8] == '*') == unsaved);
    if (text != saved) CHECK(unsaved);
    if (!unsaved) CHECK(text == saved);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  trace = getenv("FUZZ_TRACE") != nullptr;
  static char tmpl[] = "/tmp/vellomar-fuzz-view-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) abort();
  scratch_file = std::string(dir) + "/doc.cpp";
  // The scratch directory goes at a normal exit (a crash leaves it).
  atexit([] {
    unlink(scratch_file.c_str());
    rmdir(tmpl);
  });
  set_assert_hook(failed_check_hook);
  // Pastes that double the document, and Enter on an indentation that
  // doubles with each line, would outgrow any run: the size limit refuses
  // them, as it refuses any insertion past 2 GiB in real use.
  doc_size_limit = 20000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AlarmHeld alarm_held;
  Program prog = parse(Input{data, size});
  reset_editor_globals();
  // The document's bytes hold no CR and no Ctrl-Z: both modes load it as
  // it is, the CRs of CR LF line ends dropped.
  std::string file_bytes;
  for (char c : prog.doc) {
    if (c == '\n' && prog.crlf_file) file_bytes += '\r';
    file_bytes += c;
  }
  write_file(scratch_file, file_bytes);
  CMemoryConsole con(prog.width > 80 ? prog.width : 80, prog.height + 1);
  install_console(&con);
  {
    FuzzView v(Rect{0, 0, prog.width, prog.height}, nullptr);
    v.tab_width = prog.tab_width;
    v.utf8 = prog.utf8;
    v.more_keys = prog.more_keys;
    v.status_full = prog.status_full;
    v.syntax = prog.syntax;
    v.search_cursor = prog.search_cursor;
    v.buf->keep_history = prog.history_keep;
    v.buf->redo_enabled = prog.more_keys;
    *v.file_name = scratch_file.c_str();
    CHECK(v.buf->load(scratch_file.c_str(), prog.mode) == 1);
    CHECK(document(v) == prog.doc);
    CHECK(v.buf->save_crlf ==
          (prog.mode == LineEndMode::keep && prog.crlf_file && prog.doc.find('\n') != std::string::npos));
    check_view(v);
    for (const ScriptedKey& k : prog.keys) con.push_key(k.key, k.shift);
    for (const std::vector<KeyCode>& l : prog.lines) con.push_line_keys(l);
    for (const std::pair<int, int>& r : prog.line_resizes) con.line_resizes.push_back(r);
    for (const std::string& t : prog.pastes) con.pastes.push_back(t);
    resized_view = &v;
    set_resize_hook(take_new_size);
    size_t next_resize = 0;
    size_t next_text = 0;

    std::string saved = prog.doc;
    QuitModel quit_model;
    quit_model.confirm = prog.quit_confirm;
    bool quit = false;
    // An overwrite is not recorded: undo and redo cannot give back the text
    // it changed, also once a save has cleared the view's flag.
    bool overwrote = false;
    while (!quit && con.keys_left() > 0) {
      quit = !run_key(v, con, saved, prog.resizes, next_resize, quit_model, prog.texts, next_text);
      overwrote = overwrote || v.overwrite_unsaved;
    }
    v.refresh();

    // Every recorded change undone, each with at most two Undo keys (the
    // first may only take the cursor to the change); keys an Esc left
    // unread are dropped first. With the history kept across saves that
    // goes back to the text at the start. Then redo makes every change
    // again, back to the text undo started from.
    con.keys.clear();
    if (!v.overwrite_unsaved && !(v.buf->keep_history && overwrote)) {
      const std::string before_undo = document(v);
      int records = 0;
      for (CUndoRec* r = v.buf->undo_first; r; r = r->next) records++;
      for (int i = 0; i < 2 * records && v.buf->undo_pos() != -1; i++) {
        con.push_key(KEY_UNDO, false);
        run_key(v, con, saved, prog.resizes, next_resize, quit_model, prog.texts, next_text);
      }
      CHECK(v.buf->undo_pos() == -1);
      CHECK(document(v) == (v.buf->keep_history ? prog.doc : saved));
      CHECK(v.buf->redo_enabled || v.buf->redo_pos() == -1);
      if (!overwrote && v.buf->redo_enabled) {
        for (int i = 0; i < records; i++) v.buf->redo();
        CHECK(document(v) == before_undo);
      }
    }
  }
  set_resize_hook(nullptr);
  resized_view = nullptr;
  install_console(nullptr);
  reset_editor_globals();
  require_no_test_failure("test support");
  return 0;
}
