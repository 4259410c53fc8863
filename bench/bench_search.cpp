// SPDX-License-Identifier: MIT
// Searching a large document of C source: exact against case-blind, forwards
// against backwards, each over the whole text (the patterns occur nowhere,
// in either case), beside memmem on a flat copy of the same bytes.
// VELLOMAR_BENCH_MB sets the text size (default 100). Targets (read off the
// figures, never asserted): case-blind within 3x of exact, and a backward
// search one pass like a forward one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_text.h"
#include "editbuf/editbuf.h"

namespace {

// The pattern each search scans for is its rarest byte: an identifier
// (scanned for 'w'), one with a byte no letter ('+'), and one of common
// letters only, whose scanned byte ('n') is everywhere in the text.
const char* const PATTERNS[] = {"no_such_identifier_anywhere", "return a + offsetx", "nten"};
const char* const PATTERN_NAMES[] = {"identifier", "with_plus", "common_letters"};

struct Doc {
  std::string flat;
  CEditBuf buf;
  Doc() {
    size_t mb = 100;
    if (const char* env = std::getenv("VELLOMAR_BENCH_MB")) mb = std::strtoul(env, nullptr, 10);
    flat = bench_c_source(mb << 20);
    // The loader drops CR bytes; so does this copy, for the same bytes in both.
    std::string lf;
    lf.reserve(flat.size());
    for (char c : flat)
      if (c != '\r') lf += c;
    flat.swap(lf);
    buf.append_bytes(flat.data(), static_cast<int32_t>(flat.size()));
  }
};

Doc& doc() {
  static Doc d;
  return d;
}

// A new search as the dialog's Enter makes it: from the start, or from the
// end (which includes finding the end of the chain).
void bm_find(benchmark::State& state, int pattern, bool match_case, bool backwards) {
  Doc& d = doc();
  const CStr pat(PATTERNS[pattern]);
  const int options = (match_case ? SEARCH_MATCH_CASE : 0) | (backwards ? SEARCH_BACKWARDS : 0);
  for (auto _ : state) {
    int32_t r = d.buf.find_first(pat, options);
    benchmark::DoNotOptimize(r);
    if (r != -1) state.SkipWithError("the pattern was found");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.flat.size()));
}

void bm_memmem(benchmark::State& state, int pattern) {
  Doc& d = doc();
  const char* pat = PATTERNS[pattern];
  for (auto _ : state) {
    const void* r = memmem(d.flat.data(), d.flat.size(), pat, std::strlen(pat));
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.flat.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (int p = 0; p < 3; p++) {
    std::string name = PATTERN_NAMES[p];
    benchmark::RegisterBenchmark(("memmem_flat/" + name).c_str(), bm_memmem, p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("forward_exact/" + name).c_str(), bm_find, p, true, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("forward_case_blind/" + name).c_str(), bm_find, p, false, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("backward_exact/" + name).c_str(), bm_find, p, true, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("backward_case_blind/" + name).c_str(), bm_find, p, false, true)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
