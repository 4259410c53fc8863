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

void PageBacking::start(std::vector<PagePiece> pieces) {
  unsigned n = helpers_for_run();
  if (n == 0 || pieces.size() < 2) return;
  work = std::move(pieces);
  // The helpers take no signal: every handler runs on the filler's thread,
  // and the signals it holds back stay held back.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    for (unsigned i = 0; i < n; i++) helpers.emplace_back(&PageBacking::help, this);
  } catch (const std::system_error&) {
    // fewer helpers, or none: the filler faults in the rest itself
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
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
  uintptr_t from = (reinterpret_cast<uintptr_t>(buf) + page - 1) & ~(page - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(buf) + n) & ~(page - 1);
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
  auto page_up = [&](uintptr_t a) { return (a + page - 1) & ~(page - 1); };
  std::vector<PagePiece> pieces;
  const uintptr_t base = reinterpret_cast<uintptr_t>(buf);
  for (size_t k = 0;; k++) {
    uintptr_t lo = page_up(base + k * PIECE), hi = page_up(base + (k + 1) * PIECE);
    if (lo < from) lo = from;
    if (hi > to) hi = to;
    if (lo >= to) break;
    pieces.push_back({reinterpret_cast<void*>(lo), size_t(hi - lo)});
  }
  backing.start(std::move(pieces));
}

void release_in_background(char* buf, size_t n) {
  if (n >= CopyBacking::MIN_BYTES && PageBacking::helpers_for_run() > 0) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    bool started = false;
    try {
      std::thread([buf] { delete[] buf; }).detach();
      started = true;
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (started) return;
  }
  delete[] buf;
}
