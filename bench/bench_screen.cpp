// SPDX-License-Identifier: MIT
// Cost of the terminal encoder per frame on screens from the PC's 80x25 to
// the widest window: a frame that scrolls the text by one row (the scroll
// search and the diff) and one that changes a single cell of a blank
// screen (every row alike, the scroll search's worst case).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

void BM_EncodeScroll(benchmark::State& state) {
  Screen s(int(state.range(0)), int(state.range(1)));
  int first = 0;
  for (int r = 0; r < s.height; r++) s.line(r, first + r);
  s.send();
  size_t bytes = 0;
  for (auto _ : state) {
    first++;
    for (int r = 0; r < s.height - 1; r++) s.line(r, first + r);
    s.send();
    bytes += s.out.size();
  }
  state.counters["bytes/frame"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EncodeScroll)->Args({80, 25})->Args({200, 50})->Args({400, 100})->Args({MAX_COLUMNS, 255});

void BM_EncodeOneCellOnBlank(benchmark::State& state) {
  Screen s(int(state.range(0)), int(state.range(1)));
  s.send();
  uint8_t ch = 'a';
  for (auto _ : state) {
    s.cells[0] = make_cell(ch, ATTR_TEXT);
    ch = ch == 'z' ? 'a' : uint8_t(ch + 1);
    s.send();
  }
}
BENCHMARK(BM_EncodeOneCellOnBlank)->Args({80, 25})->Args({200, 50})->Args({400, 100})->Args({MAX_COLUMNS, 255});

}  // namespace

BENCHMARK_MAIN();
