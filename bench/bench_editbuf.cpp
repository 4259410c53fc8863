// SPDX-License-Identifier: MIT
// Text buffer editing costs on a large document of C-like source lines, each
// printed beside a memcpy of the same bytes measured in the same run.
// VELLOMAR_BENCH_MB sets the text size (default 100).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "bench/bench_text.h"
#include "editbuf/editbuf.h"

namespace {

// memcpy of n bytes into a fresh buffer (page faults included, as the
// buffer's own allocations are), best of three.
double memcpy_seconds(const char* src, size_t n) {
  double best = 1e9;
  for (int i = 0; i < 3; i++) {
    char* dst = static_cast<char*>(std::malloc(n));
    double t = bench_seconds([&] { std::memcpy(dst, src, n); });
    volatile char sink = dst[n / 2];
    (void)sink;
    std::free(dst);
    if (t < best) best = t;
  }
  return best;
}

void report(const char* what, double t, double base) {
  std::printf("%-44s %9.3f ms   memcpy %7.3f ms   ratio %5.2f\n", what, t * 1e3, base * 1e3,
              t / base);
}

}  // namespace

int main() {
  size_t mb = 100;
  if (const char* env = std::getenv("VELLOMAR_BENCH_MB")) mb = std::strtoul(env, nullptr, 10);
  const size_t n = mb << 20;
  const std::string text = bench_c_source(n);
  std::printf("text: %zu MB of C-like lines\n", mb);

  double base = memcpy_seconds(text.data(), n);
  CEditBuf* doc = nullptr;
  report("build a CEditBuf from the text", bench_seconds([&] { doc = new CEditBuf(text.c_str()); }), base);

  CEditBuf src(text.c_str());
  const int32_t mid = static_cast<int32_t>(n / 2);
  report("insert the text into the middle", bench_seconds([&] { doc->insert(mid, src); }), base);

  // The document now holds 2n bytes; take n of them out of its middle.
  report("erase the text's size from the middle", bench_seconds([&] { doc->erase(mid, static_cast<int32_t>(n)); }),
         base);
  report("undo that erase", bench_seconds([&] { doc->undo(); }), base);
  std::printf("document length after undo: %d (expected %zu)\n", doc->length(), 2 * n);
  // Redo erases again into the record undo kept (which held no bytes while
  // the text held them), and undo puts them back once more.
  report("redo that erase", bench_seconds([&] { doc->redo(); }), base);
  report("undo it again", bench_seconds([&] { doc->undo(); }), base);
  std::printf("document length after redo and undo: %d (expected %zu)\n", doc->length(), 2 * n);
  delete doc;
  return 0;
}
