// SPDX-License-Identifier: MIT
// Internal to editbuf/: backing fresh memory ahead of whoever fills it.
//
// Memory newly had from the system costs a page fault per page when it is
// first written, and on the machines this was written on that is most of the
// cost of loading or copying a large document. The kernel backs pages on
// several processors at once, so helper threads can fault in the pages of
// the pieces a filler is about to write while it writes the ones before:
// PageBacking takes the pieces in the order they will be filled and keeps
// its helpers at most LEAD pieces ahead of the filler, so that the pages are
// still in the shared cache when the filler gets there.
//
// Faulting a page in never changes what it holds, so a helper and the filler
// may touch the same piece at once; the only rule is that no piece may be
// unmapped before the PageBacking is gone (its destructor waits for the
// helpers). Only a hint: without threads for it, the pages fault in as the
// filler writes them, as they always would.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

struct PagePiece {
  void* at;  // page aligned
  size_t bytes;
};

class PageBacking {
public:
  static constexpr size_t LEAD = 3;  // pieces backed beyond the one being filled

  // Helpers for the run, or none when there is one processor.
  static unsigned helpers_for_run();

  PageBacking() = default;
  PageBacking(const PageBacking&) = delete;
  PageBacking& operator=(const PageBacking&) = delete;
  ~PageBacking() { stop(); }

  // Starts the helpers on the pieces; the first one is left to the filler,
  // which is about to write it. Call once.
  void start(std::vector<PagePiece> pieces);
  // The filler has come to piece i; helpers waiting for it to come nearer
  // are woken when it enters a new piece.
  void filling(size_t i) {
    if (i == filled.load(std::memory_order_relaxed)) return;
    filled.store(i, std::memory_order_relaxed);
    if (!helpers.empty()) filled.notify_all();
  }
  // Ends the helpers' work and waits for them.
  void stop();
  bool running() const { return !helpers.empty(); }

private:
  void help();

  std::vector<PagePiece> work;
  std::vector<std::thread> helpers;
  std::atomic<size_t> next{1};    // the next piece a helper takes
  std::atomic<size_t> filled{0};  // the piece being filled; every piece once the run ends
  std::atomic<bool> done{false};
};

// Backs the pages of a buffer of n bytes about to be copied into front to
// back, when it is large and fresh (one whose last page is not yet backed:
// a buffer reused from the heap is left as it is): from ONE_CALL_BYTES on in
// one system call instead of a page fault per page, from MIN_BYTES on by
// helpers while the copy goes. copied(offset) tells them how far it has come.
class CopyBacking {
public:
  static constexpr size_t PIECE = size_t(1) << 21;
  static constexpr size_t ONE_CALL_BYTES = size_t(1) << 20;
  static constexpr size_t MIN_BYTES = 4 * PIECE;

  CopyBacking(char* buf, size_t n);
  void copied(size_t offset) {
    if (backing.running()) backing.filling(offset / PIECE);
  }

private:
  PageBacking backing;
};

// Gives a large buffer back to the system on a helper thread of its own, so
// that the caller does not wait while the system takes the pages back (13 ms
// for 100 MB measured here); a small one, or one where there is no helper
// to be had, is freed at once. The buffer was had with new[].
void release_in_background(char* buf, size_t n);

// Runs work on the calling thread and at once on up to helpers_for_run()
// helper threads (fewer where threads run out), and returns when every run
// has returned. Each run must take its share of the work on its own (from
// a shared counter, say); the helpers take no signal.
void run_alongside(void (*work)(void*), void* arg);
