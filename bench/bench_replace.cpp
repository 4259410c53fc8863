// SPDX-License-Identifier: MIT
// Replacing every "int" of a large C source with "long" (substring, exact
// case, as vim's :%s/int/long/g does), beside a search of the whole text and
// finding every occurrence alone, then undoing and redoing the replace; and
// vim's same replace on the same bytes when vim is installed, in the same
// run (the whole program: start, read, replace, write). VELLOMAR_BENCH_MB
// sets the text size (default 100). Target (read off the figures, never
// asserted): the replace takes time proportional to the text, a small
// multiple of one search of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_text.h"
#include "editbuf/editbuf.h"

namespace {

struct Text {
  std::string flat;
  Text() {
    size_t mb = 100;
    if (const char* env = std::getenv("VELLOMAR_BENCH_MB")) mb = std::strtoul(env, nullptr, 10);
    flat = bench_c_source(mb << 20, false);
  }
};

Text& text() {
  static Text t;
  return t;
}

// The document as loaded: the text in full blocks.
void load(CEditBuf& buf) {
  buf.erase_raw(0, -1);
  buf.clear_undo();
  buf.append_bytes(text().flat.data(), static_cast<int32_t>(text().flat.size()));
}

double rss_mb() {
  std::ifstream in("/proc/self/statm");
  long long size = 0, resident = 0;
  in >> size >> resident;
  return double(resident * sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void bm_search_whole_text(benchmark::State& state) {
  CEditBuf buf;
  load(buf);
  for (auto _ : state) {
    int32_t r = buf.find_text(0, "no_such_identifier_anywhere", true);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * buf.length());
}

void bm_find_every_int(benchmark::State& state) {
  CEditBuf buf;
  load(buf);
  std::vector<int32_t> at;
  for (auto _ : state) {
    at.clear();
    buf.find_all(0, buf.length(), "int", true, at);
  }
  state.counters["occurrences"] = double(at.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * buf.length());
}

// What Replace's "all" does: every occurrence found, then replaced in one
// pass, as one undo record.
void bm_replace_all(benchmark::State& state) {
  CEditBuf buf;
  std::vector<int32_t> at;
  double rss_before = 0, rss_after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load(buf);
    at.clear();
    rss_before = rss_mb();
    state.ResumeTiming();
    buf.find_all(0, buf.length(), "int", true, at);
    buf.replace_at(at.data(), at.size(), 3, "long", 4, false);
    state.PauseTiming();
    rss_after = rss_mb();
    state.ResumeTiming();
  }
  state.counters["occurrences"] = double(at.size());
  state.counters["rss_growth_MB"] = rss_after - rss_before;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().flat.size()));
}

void bm_undo_then_redo_replace(benchmark::State& state) {
  CEditBuf buf;
  load(buf);
  std::vector<int32_t> at;
  buf.find_all(0, buf.length(), "int", true, at);
  buf.replace_at(at.data(), at.size(), 3, "long", 4, false);
  for (auto _ : state) {
    buf.undo();
    buf.redo();
  }
  state.counters["occurrences"] = double(at.size());
}

// vim -es with no configuration: start, read the file, :%s/int/long/g,
// write it and quit, on the same bytes.
void bm_vim_replace(benchmark::State& state) {
  if (std::system("command -v vim >/dev/null 2>&1") != 0) {
    state.SkipWithError("vim is not installed");
    for (auto _ : state) {
    }
    return;
  }
  char dir[] = "/tmp/vellomar-bench-replace-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no scratch directory");
    for (auto _ : state) {
    }
    return;
  }
  const std::string path = std::string(dir) + "/big.c";
  const std::string cmd = "vim -es -u NONE -i NONE -N -c 'set nofixeol' -c '%s/int/long/g' -c wq '" + path + "'";
  long long out_size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::ofstream f(path, std::ios::binary);
      f.write(text().flat.data(), std::streamsize(text().flat.size()));
    }
    state.ResumeTiming();
    int status = std::system(cmd.c_str());
    state.PauseTiming();
    if (status != 0) state.SkipWithError("vim failed");
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    out_size = static_cast<long long>(f.tellg());
    state.ResumeTiming();
  }
  // Each replacement adds one byte: the count of replacements, to compare.
  state.counters["occurrences"] = double(out_size - static_cast<long long>(text().flat.size()));
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace

BENCHMARK(bm_search_whole_text)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(bm_find_every_int)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(bm_replace_all)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bm_undo_then_redo_replace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bm_vim_replace)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
