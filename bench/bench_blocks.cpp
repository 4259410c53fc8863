// SPDX-License-Identifier: MIT
// Large blocks: on a 100 MB document, Select all + Copy to clipboard, Paste
// at the end, Undo of that paste, Delete block and Undo of that deletion,
// each beside a memcpy of the same number of bytes. Every one should stay
// within a small factor of the memcpy: nothing may copy the text again per
// block or per line. VELLOMAR_BENCH_MB sets the document size in millions of
// bytes (default 100).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "editbuf/editbuf.h"
#include "console/console.h"
#include "tests/support/screen_console.h"
#include "view/view.h"

namespace {

int32_t doc_bytes() {
  const char* env = std::getenv("VELLOMAR_BENCH_MB");
  long mb = env ? std::strtol(env, nullptr, 10) : 100;
  if (mb < 1) mb = 1;
  if (mb > 1000) mb = 1000;
  return int32_t(mb * 1000 * 1000);
}

const int32_t DOC_BYTES = doc_bytes();
// Small documents are timed over more iterations: one takes well under a
// millisecond.
const int ITERATIONS = DOC_BYTES < 50 * 1000 * 1000 ? 50 : 5;

// Source-like lines of 20 to 79 characters up to DOC_BYTES, ending in LF.
std::string make_text() {
  std::string text;
  text.reserve(size_t(DOC_BYTES));
  unsigned seed = 12345;
  while (text.size() < size_t(DOC_BYTES)) {
    seed = seed * 1103515245u + 12345u;
    size_t n = 20 + (seed >> 16) % 60;
    text.append(4, ' ');
    for (size_t i = 4; i < n; i++) text += char('a' + (i * 7 + seed) % 26);
    text += '\n';
  }
  text.resize(size_t(DOC_BYTES));
  text.back() = '\n';
  return text;
}

// Final, so that the unique_ptr below destroys the concrete type (ZOrUvaz's
// destructor is not virtual).
class BenchView final : public ZOrUvaz {
public:
  using ZOrUvaz::ZOrUvaz;
};

// One view over the document, shared by the benchmarks.
struct Fixture {
  ScreenOnlyConsole console;
  std::unique_ptr<BenchView> view;
  Fixture() {
    install_console(&console);
    view = std::make_unique<BenchView>(Rect{0, 0, 80, 24}, nullptr);
    std::string text = make_text();
    view->buf->append_bytes(text.data(), int32_t(text.size()));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void put_cursor_at(ZOrUvaz& v, int pos) {
  v.scroll_col = v.cur_x = v.cur_y = 0;
  v.move_cursor(pos, pos - v.buf->line_start(pos), 0);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<char> from(static_cast<size_t>(DOC_BYTES), 'x');
  std::vector<char> to(static_cast<size_t>(DOC_BYTES));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DOC_BYTES);
}

// The same copy into memory that was never touched, as every copy of a
// block out of the document must use.
void BM_MemcpyFresh(benchmark::State& state) {
  std::vector<char> from(static_cast<size_t>(DOC_BYTES), 'x');
  for (auto _ : state) {
    char* to = new char[size_t(DOC_BYTES)];
    std::memcpy(to, from.data(), from.size());
    benchmark::DoNotOptimize(to);
    delete[] to;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DOC_BYTES);
}

// Select all + copy. With a pause, each copy comes that many seconds after
// the one before, as copies come in an editing session: memory freed by the
// last copy may have been handed back to the system by then (it is, for
// huge pages, on the machines this was written on), so this one may fault
// in fresh memory.
void select_all_copy(benchmark::State& state, unsigned pause) {
  ZOrUvaz& v = *fixture().view;
  for (auto _ : state) {
    if (pause) {
      state.PauseTiming();
      clipboard = "";
      sleep(pause);
      state.ResumeTiming();
    }
    cmd_select_all(v, 0);
    cmd_copy_to_clipboard(v, 0);
    benchmark::DoNotOptimize(clipboard.text);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DOC_BYTES);
  clipboard = "";
  cmd_unmark_block(v, 0);
}

void BM_SelectAllCopy(benchmark::State& state) { select_all_copy(state, 0); }

void BM_PasteAtEnd(benchmark::State& state) {
  ZOrUvaz& v = *fixture().view;
  cmd_select_all(v, 0);
  cmd_copy_to_clipboard(v, 0);
  for (auto _ : state) {
    state.PauseTiming();
    put_cursor_at(v, v.buf->length());
    state.ResumeTiming();
    cmd_paste(v, 0);
    state.PauseTiming();
    v.buf->erase_raw(DOC_BYTES, -1);
    v.buf->clear_undo();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DOC_BYTES);
  clipboard = "";
  cmd_unmark_block(v, 0);
}

void BM_UndoPaste(benchmark::State& state) {
  ZOrUvaz& v = *fixture().view;
  cmd_select_all(v, 0);
  cmd_copy_to_clipboard(v, 0);
  for (auto _ : state) {
    state.PauseTiming();
    put_cursor_at(v, v.buf->length());
    cmd_paste(v, 0);
    int at = v.cur_line + v.scroll_col + v.cur_x;
    state.ResumeTiming();
    cmd_undo(v, at);  // the cursor is on the change: it is taken back at once
    benchmark::DoNotOptimize(v.buf->length());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DOC_BYTES);
  if (v.buf->length() != DOC_BYTES) state.SkipWithError("the undo did not remove the paste");
  clipboard = "";
  cmd_unmark_block(v, 0);
}

// Delete block of the whole document, and the undo of that deletion; with a
// pause, each seconds after the step before (see select_all_copy).
void delete_block(benchmark::State& state, unsigned pause) {
  ZOrUvaz& v = *fixture().view;
  for (auto _ : state) {
    state.PauseTiming();
    put_cursor_at(v, 0);
    cmd_select_all(v, 0);
    if (pause) sleep(pause);
    state.ResumeTiming();
    cmd_delete_block(v, 0);
    state.PauseTiming();
    v.buf->undo();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DOC_BYTES);
}

void undo_delete_block(benchmark::State& state, unsigned pause) {
  ZOrUvaz& v = *fixture().view;
  for (auto _ : state) {
    state.PauseTiming();
    put_cursor_at(v, 0);
    cmd_select_all(v, 0);
    cmd_delete_block(v, 0);
    if (pause) sleep(pause);
    state.ResumeTiming();
    cmd_undo(v, 0);  // the cursor is on the change: it is taken back at once
    benchmark::DoNotOptimize(v.buf->length());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DOC_BYTES);
  if (v.buf->length() != DOC_BYTES) state.SkipWithError("the undo did not restore the document");
}

void BM_DeleteBlock(benchmark::State& state) { delete_block(state, 0); }
void BM_UndoDeleteBlock(benchmark::State& state) { undo_delete_block(state, 0); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);
BENCHMARK(BM_SelectAllCopy)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);
BENCHMARK(BM_PasteAtEnd)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);
BENCHMARK(BM_UndoPaste)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);
BENCHMARK(BM_DeleteBlock)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);
BENCHMARK(BM_UndoDeleteBlock)->Unit(benchmark::kMillisecond)->Iterations(ITERATIONS);

// The spaced forms, for large documents only: three seconds between steps.
constexpr unsigned SPACED_PAUSE = 3;
[[maybe_unused]] const bool spaced = [] {
  if (DOC_BYTES < 50 * 1000 * 1000) return false;
  auto add = [](const char* name, void (*fn)(benchmark::State&, unsigned)) {
    benchmark::RegisterBenchmark(name, [fn](benchmark::State& state) { fn(state, SPACED_PAUSE); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  };
  add("BM_SelectAllCopySpaced", select_all_copy);
  add("BM_DeleteBlockSpaced", delete_block);
  add("BM_UndoDeleteBlockSpaced", undo_delete_block);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
