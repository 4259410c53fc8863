// SPDX-License-Identifier: MIT
// Cost of the keyword colour tree and the line colouriser: building the tree,
// one word lookup (hit and miss), and colouring one 80-column line.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "syntax/colorize.h"
#include "syntax/keywords.h"

namespace {

// Times three levels of the colouring work: filling a keyword tree, looking up one word in it, and
// colouring one line into a row of cells. The lookup and line benchmarks load their own tree
// before the timed loop, so its cost stays out of their figures.
void BM_LoadKeywords(benchmark::State& state) {
  for (auto _ : state) {
    // Made anew in each iteration, so the time also covers constructing and destroying the tree.
    CKeywordTree tree;
    load_keywords(tree);
    benchmark::DoNotOptimize(tree.root);
  }
}
BENCHMARK(BM_LoadKeywords);

void BM_ColorOf(benchmark::State& state, const char* word) {
  CKeywordTree tree;
  load_keywords(tree);
  for (auto _ : state) benchmark::DoNotOptimize(tree.color_of(word));
}
// The captured word becomes the second argument, and the label joins the reported name, as in
// BM_ColorOf/root_main.
BENCHMARK_CAPTURE(BM_ColorOf, root_main, "main");
BENCHMARK_CAPTURE(BM_ColorOf, deep_long, "long");
BENCHMARK_CAPTURE(BM_ColorOf, miss_printf, "printf");
BENCHMARK_CAPTURE(BM_ColorOf, miss_identifier, "line_length_cache");

void BM_ColorLine(benchmark::State& state, const char* line) {
  CKeywordTree tree;
  load_keywords(tree);
  uint8_t lex_state = LEX_CODE;
  Cell row[ROW_CELLS];
  // Blanked once before timing; later iterations colour over the cells left by the one before.
  for (auto& c : row) c = make_cell(' ', ATTR_TEXT);
  for (auto _ : state) {
    color_line_cells(tree, lex_state, line, 80, 0, row);
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK_CAPTURE(BM_ColorLine, code,
                  "  for (unsigned int i = 0; i < count; i++) total += values[i] * scale;");
BENCHMARK_CAPTURE(BM_ColorLine, comment,
                  "  x = 1;  // a comment that runs on to the window's right edge and beyond");
BENCHMARK_CAPTURE(BM_ColorLine, literal, "  printf(\"%d items in %s\\n\", count, name);");
// With no characters to colour, this shows the fixed cost of a call.
BENCHMARK_CAPTURE(BM_ColorLine, empty, "");

}  // namespace

BENCHMARK_MAIN();
