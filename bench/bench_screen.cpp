// SPDX-License-Identifier: MIT
// Cost of the terminal encoder per frame on screens from the PC's 80x25 to
// the widest window: a frame that scrolls the text by one row (the scroll
// search and the diff) and one that changes a single cell of a blank
// screen (every row alike, the scroll search's worst case). Each also on a
// screen of UTF-8 text: the same lines with accented letters, CJK
// characters, emoji and clusters among them, beside the all-CP437 screen.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/clusters.h"
#include "terminal/term_screen.h"

namespace {

struct Screen {
  int width, height;
  std::vector<Cell> cells;
  TermShown shown;
  std::string out;
  Screen(int w, int h) : width(w), height(h), cells(size_t(h) * SCREEN_STRIDE, make_cell(' ', ATTR_TEXT)) {}
  void line(int row, int n) {
    std::string text = std::to_string(n) + ": static int value_" + std::to_string(n) + " = compute(" +
                       std::to_string(n * 7) + ");";
    while (int(text.size()) < width / 2) text += " value += next(" + std::to_string(n) + ");";
    for (int c = 0; c < width; c++)
      cells[size_t(row) * SCREEN_STRIDE + size_t(c)] =
          make_cell(uint8_t(c < int(text.size()) ? text[size_t(c)] : ' '), ATTR_TEXT);
  }
  // The line as a window showing UTF-8 text draws it: every fifth word
  // starts with é, every seventh is a CJK character (wide), every eleventh
  // an emoji (wide) and every thirteenth e with a combining acute (a cluster).
  void line_utf8(int row, int n) {
    line(row, n);
    Cell* r = &cells[size_t(row) * SCREEN_STRIDE];
    static const uint32_t acute = cluster_id("e\xCC\x81", 3);
    int word = 0;
    for (int c = 0; c + 1 < width; c++) {
      if (cell_char(r[c]) != ' ' || cell_char(r[c + 1]) == ' ') continue;
      word++;
      Cell& at = r[c + 1];
      if (word % 7 == 0 && c + 2 < width) {
        at = make_kind_cell(CELL_UNICODE_WIDE, 0x4E00 + uint32_t(n % 512), ATTR_TEXT);
        r[c + 2] = make_kind_cell(CELL_WIDE_TAIL, 0, ATTR_TEXT);
      } else if (word % 11 == 0 && c + 2 < width) {
        at = make_kind_cell(CELL_UNICODE_WIDE, 0x1F600 + uint32_t(n % 64), ATTR_TEXT);
        r[c + 2] = make_kind_cell(CELL_WIDE_TAIL, 0, ATTR_TEXT);
      } else if (word % 13 == 0) {
        at = make_kind_cell(CELL_CLUSTER, acute, ATTR_TEXT);
      } else if (word % 5 == 0) {
        at = make_kind_cell(CELL_UNICODE, 0xE9, ATTR_TEXT);
      }
    }
  }
  void fill(int row, int n, bool utf8) { utf8 ? line_utf8(row, n) : line(row, n); }
  void send() {
    TermFrame f;
    f.cells = cells.data();
    f.rows = height;
    f.width = width;
    f.height = height;
    out.clear();
    term_encode(f, shown, out);
  }
};

void encode_scroll(benchmark::State& state, bool utf8) {
  Screen s(int(state.range(0)), int(state.range(1)));
  int first = 0;
  for (int r = 0; r < s.height; r++) s.fill(r, first + r, utf8);
  s.send();
  size_t bytes = 0;
  for (auto _ : state) {
    first++;
    for (int r = 0; r < s.height - 1; r++) s.fill(r, first + r, utf8);
    s.send();
    bytes += s.out.size();
  }
  state.counters["bytes/frame"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}
void BM_EncodeScroll(benchmark::State& state) { encode_scroll(state, false); }
void BM_EncodeScrollUtf8(benchmark::State& state) { encode_scroll(state, true); }
BENCHMARK(BM_EncodeScroll)->Args({80, 25})->Args({200, 50})->Args({400, 100})->Args({MAX_COLUMNS, 255});
BENCHMARK(BM_EncodeScrollUtf8)->Args({80, 25})->Args({200, 50})->Args({400, 100})->Args({MAX_COLUMNS, 255});

// One changed cell: on a blank screen, or on a screen of UTF-8 text (every
// row normalized and compared, none moving).
void encode_one_cell(benchmark::State& state, bool utf8_text) {
  Screen s(int(state.range(0)), int(state.range(1)));
  if (utf8_text)
    for (int r = 0; r < s.height; r++) s.line_utf8(r, r);
  s.send();
  uint8_t ch = 'a';
  for (auto _ : state) {
    s.cells[0] = make_cell(ch, ATTR_TEXT);
    ch = ch == 'z' ? 'a' : uint8_t(ch + 1);
    s.send();
  }
}
void BM_EncodeOneCellOnBlank(benchmark::State& state) { encode_one_cell(state, false); }
void BM_EncodeOneCellUtf8(benchmark::State& state) { encode_one_cell(state, true); }
BENCHMARK(BM_EncodeOneCellUtf8)->Args({80, 25})->Args({200, 50})->Args({400, 100})->Args({MAX_COLUMNS, 255});
BENCHMARK(BM_EncodeOneCellOnBlank)->Args({80, 25})->Args({200, 50})->Args({400, 100})->Args({MAX_COLUMNS, 255});

}  // namespace

BENCHMARK_MAIN();
