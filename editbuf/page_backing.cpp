// SPDX-License-Identifier: MIT
// Helper threads that fault in pages ahead of a filler (see page_backing.h).
#include "editbuf/page_backing.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <system_error>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// One fewer than the processors this process may run on, at most three:
// more only queue up inside the kernel on the machines this was measured
// on. Asked once (the answer may come from files under /sys).
unsigned PageBacking::helpers_for_run() {
  static const unsigned helpers = [] {
    unsigned n = std::thread::hardware_concurrency();
#ifdef CPU_COUNT
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) n = unsigned(CPU_COUNT(&allowed));
#endif
    return n <= 1 ? 0u : n - 1 < 3 ? n - 1 : 3u;
  }();
  return helpers;
}

namespace {

// A thread running fn that takes no signal: every handler runs on the
// caller's thread, and the signals it holds back stay held back. Not
// joinable when no thread could be had.
template <typename Fn>
std::thread signal_free_thread(Fn fn) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread t;
  try {
    t = std::thread(std::move(fn));
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

}  // namespace

void PageBacking::start(std::vector<PagePiece> pieces) {
  unsigned n = helpers_for_run();
  if (n == 0 || pieces.size() < 2) return;
  // A thread left joinable when its record cannot be kept would end the
  // program: room for every record first.
  try {
    helpers.reserve(n);
  } catch (const std::bad_alloc&) {
    return;
  }
  work = std::move(pieces);
  // Fewer helpers, or none, where threads run out: the filler faults in the
  // rest itself.
  for (unsigned i = 0; i < n; i++) {
    std::thread t = signal_free_thread([this] { help(); });
    if (!t.joinable()) break;
    helpers.push_back(std::move(t));
  }
}

void PageBacking::help() {
  while (!done.load(std::memory_order_relaxed)) {
    size_t i = next.fetch_add(1);
    if (i >= work.size()) return;
    // A piece the filler is already in or past is left to it; one too far
    // ahead waits, asleep, for the filler to come nearer.
    for (size_t f; i > (f = filled.load(std::memory_order_relaxed)) + LEAD;) filled.wait(f);
    if (i > filled.load(std::memory_order_relaxed)) madvise(work[i].at, work[i].bytes, MADV_POPULATE_WRITE);
  }
}

void PageBacking::stop() {
  done = true;
  // Past every piece: a waiting helper wakes, finds nothing left to back
  // and ends.
  filled.store(work.size(), std::memory_order_relaxed);
  filled.notify_all();
  for (std::thread& t : helpers) t.join();
  helpers.clear();
}

CopyBacking::CopyBacking(char* buf, size_t n) {
  if (n < ONE_CALL_BYTES) return;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  auto page_up = [page](uintptr_t a) { return (a + page - 1) & ~(page - 1); };
  const uintptr_t base = reinterpret_cast<uintptr_t>(buf);
  const uintptr_t from = page_up(base), to = (base + n) & ~(page - 1);
  if (to <= from) return;
  unsigned char last = 0;
  if (mincore(reinterpret_cast<void*>(to - page), page, &last) == 0 && (last & 1)) return;  // reused
  if (n < MIN_BYTES || PageBacking::helpers_for_run() == 0) {
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    return;
  }
  // Piece k holds about the buffer's bytes [k * PIECE, (k + 1) * PIECE),
  // its ends moved up to page boundaries, so that copied() needs only a
  // division.
  // Only a hint: out of memory for the list, the copy backs its own pages.
  try {
    std::vector<PagePiece> pieces;
    for (size_t k = 0;; k++) {
      uintptr_t lo = page_up(base + k * PIECE), hi = page_up(base + (k + 1) * PIECE);
      if (hi > to) hi = to;
      if (lo >= to) break;
      pieces.push_back({reinterpret_cast<void*>(lo), size_t(hi - lo)});
    }
    backing.start(std::move(pieces));
  } catch (const std::bad_alloc&) {
  }
}

void release_in_background(char* buf, size_t n) {
  if (n >= CopyBacking::MIN_BYTES && PageBacking::helpers_for_run() > 0) {
    std::thread t = signal_free_thread([buf] { delete[] buf; });
    if (t.joinable()) {
      t.detach();
      return;
    }
  }
  delete[] buf;
}

void run_alongside(void (*work)(void*), void* arg) {
  std::thread helpers[3];
  unsigned n = PageBacking::helpers_for_run();
  if (n > 3) n = 3;
  unsigned started = 0;
  for (; started < n; started++) {
    helpers[started] = signal_free_thread([work, arg] { work(arg); });
    if (!helpers[started].joinable()) break;
  }
  work(arg);
  for (unsigned i = 0; i < started; i++) helpers[i].join();
}
