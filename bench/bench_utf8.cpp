// SPDX-License-Identifier: MIT
// UTF-8 over a large document: the validity check in one pass and fed in
// 256-byte blocks as a buffer's chain holds them, on plain C source (ASCII)
// and on C source whose comments and strings are UTF-8; and walking the
// user-perceived units of the same texts, one by one and with the plain
// ASCII runs taken a word at a time. VELLOMAR_BENCH_MB sets the text
// size (default 100). Target (read off the figures, never asserted): 100 MB
// validated in well under 100 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_text.h"
#include "strings/utf8.h"

namespace {

size_t bench_bytes() {
  size_t mb = 100;
  if (const char* env = std::getenv("VELLOMAR_BENCH_MB")) mb = std::strtoul(env, nullptr, 10);
  return mb << 20;
}

const std::string& ascii_text() {
  static const std::string text = bench_c_source(bench_bytes(), false);
  return text;
}

// One line in four carries a comment or string with accented letters, CJK
// and an emoji; the rest is the plain source.
const std::string& utf8_text() {
  static const std::string text = [] {
    static const char* lines[] = {
        "  // caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65, \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\n",
        "    total += values[i] * weight;  // accumulate\n",
        "static const char* name = \"\xce\xb1\xce\xb2\xce\xb3 \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\";\n",
        "int compute(int a, int b) { return a * b + offset; }\n",
    };
    size_t bytes = bench_bytes();
    std::string t;
    t.reserve(bytes + 128);
    for (size_t i = 0; t.size() < bytes; i++) t += lines[(i * 5 + i / 7) % 4];
    // Cut back to a character boundary so that the text stays valid.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) --end;
    t.resize(end);
    return t;
  }();
  return text;
}

const std::string& text_of(const benchmark::State& state) {
  return state.range(0) == 0 ? ascii_text() : utf8_text();
}

void set_label(benchmark::State& state, const std::string& t) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
  state.SetLabel(state.range(0) == 0 ? "ascii" : "utf8");
}

void BM_ValidOneShot(benchmark::State& state) {
  const std::string& t = text_of(state);
  for (auto _ : state) {
    bool ok = utf8_valid(t.data(), t.size());
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("the text is not valid");
  }
  set_label(state, t);
}
BENCHMARK(BM_ValidOneShot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ValidBlocks(benchmark::State& state) {
  const std::string& t = text_of(state);
  for (auto _ : state) {
    Utf8Check st;
    for (size_t at = 0; at < t.size(); at += 256) utf8_check(st, t.data() + at, std::min<size_t>(256, t.size() - at));
    bool ok = utf8_check_end(st);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("the text is not valid");
  }
  set_label(state, t);
}
BENCHMARK(BM_ValidBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Units and their cells from the start of the text to its end, as drawing
// or moving over every character would find them.
void BM_Units(benchmark::State& state) {
  const std::string& t = text_of(state);
  for (auto _ : state) {
    size_t cells = 0;
    for (size_t at = 0; at < t.size();) {
      Utf8Unit u = utf8_unit(t.data() + at, t.size() - at);
      cells += u.cells;
      at += u.len;
    }
    benchmark::DoNotOptimize(cells);
  }
  set_label(state, t);
}
BENCHMARK(BM_Units)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same walk taking the plain ASCII runs a word at a time.
void BM_UnitsWithPlainRuns(benchmark::State& state) {
  const std::string& t = text_of(state);
  for (auto _ : state) {
    size_t cells = 0;
    for (size_t at = 0; at < t.size();) {
      size_t run = utf8_plain_run(t.data() + at, t.size() - at);
      cells += run;
      at += run;
      if (at == t.size()) break;
      Utf8Unit u = utf8_unit(t.data() + at, t.size() - at);
      cells += u.cells;
      at += u.len;
    }
    benchmark::DoNotOptimize(cells);
  }
  set_label(state, t);
}
BENCHMARK(BM_UnitsWithPlainRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
