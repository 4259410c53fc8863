// SPDX-License-Identifier: MIT
// Where blocks live: slots in large aligned arenas, shared by every buffer.
//
// An arena is ARENA_BYTES of address space aligned to its own size, so the
// arena of a block is its address with the low bits cleared. It starts with
// its bookkeeping (Arena), then GAP_SLOTS block records of sizeof(CGap) bytes
// side by side, then the blocks' data bytes, GAP_SIZE + 1 per block, in the
// same order. Keeping the records apart from the bytes packs them densely: a
// walk along the chain that only reads len and next touches two records per
// cache line instead of one line per block, and no slot carries padding or an
// allocator header.
//
// Slots are handed out from the newest arena with room: first those freed
// earlier (a free list through the records' next field), then ones never
// used. An arena whose last block is freed is kept whole for reuse, without
// a system call, while the kept ones number no more than the arenas in use
// (and a few more): a large undo or paste that frees as much as the next
// step needs again then finds its memory backed, and a document that grows
// and shrinks around an arena boundary does not map and unmap on every
// change. Past that bound arenas are given back lazily (the system takes
// their pages when it needs them, and until then they serve new blocks
// without a page fault), and past that unmapped. Whenever the arenas in use
// shrink, the kept ones beyond the bound go the same way.
//
// Before a long run of allocations whose size is known (a large load), the
// arenas for it can be mapped at once and their pages faulted in by helper
// threads while the caller fills them (GapPoolAhead, editbuf/page_backing.h).
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "editbuf/page_backing.h"
#include "console/assert.h"

#if defined(__SANITIZE_ADDRESS__)
#define GAP_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAP_POOL_ASAN 1
#endif
#endif

#ifdef GAP_POOL_ASAN
#include <sanitizer/asan_interface.h>
// Free slots are poisoned, so that a block used after its release is caught.
#define GAP_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define GAP_POOL_INTERNAL __attribute__((no_sanitize("address")))
#else
#define GAP_POISON(p, n) ((void)(p), (void)(n))
#define GAP_UNPOISON(p, n) ((void)(p), (void)(n))
#define GAP_POOL_INTERNAL
#endif

namespace {

// Two megabytes, one huge page on x86-64. Arenas do not ask for huge pages:
// where the system backs fresh huge pages slowly (measured on the machines
// this was written on: 100 MB of them took 200 to 400 ms to fault in, small
// pages 50 ms), loading a large file would wait for them. Even filled by
// four threads at once, a 100 MB load took 29 ms with huge pages right
// after another large load but 63 to 75 ms where other programs had used
// and freed the memory a while before, against 47 to 53 ms with small
// pages. Measured again on a virtual machine whose host takes back the
// guest's free memory in pieces of 2 MB and more: a huge page freed more
// than a few seconds before took 2 to 3 ms to fault in (0.2 ms for one
// freed just before), 2 MB of small pages about 1.3 ms, so a 100 MB load
// took 22 ms right after another one with huge pages but 40 to 65 ms
// otherwise, against 32 to 40 ms with small pages. Trying one huge page
// first and keeping small ones after a slow one did not help either: the
// free huge pages that come fast run out after a few arenas.
constexpr size_t ARENA_BYTES = size_t(1) << 21;
constexpr size_t DATA_BYTES = GAP_SIZE + 1;
constexpr size_t KEPT_MIN = 2;   // empty arenas kept whole beyond those in use
constexpr int LAZY_ARENAS = 64;  // empty arenas given back lazily, for reuse until then
constexpr size_t PAGE_BYTES = 4096;

struct Arena {
  Arena* next;       // every arena in use
  Arena* prev;
  Arena* next_open;  // arenas with a slot to hand out
  Arena* prev_open;
  CGap* free;        // released slots, linked through next
  uint32_t live;     // slots handed out and not released
  uint32_t used;     // slots [used, GAP_SLOTS) have never been handed out
  bool open;         // on the open list
  bool fresh;        // newly mapped: its pages are not backed yet
};

constexpr size_t RECORDS_AT = 64;
static_assert(sizeof(Arena) <= RECORDS_AT);
constexpr uint32_t GAP_SLOTS = uint32_t((ARENA_BYTES - RECORDS_AT) / (sizeof(CGap) + DATA_BYTES));
constexpr size_t DATA_AT = RECORDS_AT + GAP_SLOTS * sizeof(CGap);
static_assert(DATA_AT + GAP_SLOTS * DATA_BYTES <= ARENA_BYTES);

// Arenas mapped ahead of a run of allocations, handed out in order while
// helpers back their pages. The first is backed by the allocator as it
// fills it, like any newly mapped arena.
struct Ahead {
  std::vector<Arena*> arenas;
  size_t taken = 0;  // handed out so far
  PageBacking backing;
};

struct Pool {
  Arena* arenas = nullptr;     // every arena in use
  Arena* open = nullptr;       // arenas with room, newest first
  Arena* kept = nullptr;       // empty arenas kept whole, linked through next
  size_t kept_count = 0;
  Arena* lazy[LAZY_ARENAS] = {};  // their first page, the bookkeeping, stays
  int lazy_count = 0;
  size_t arena_count = 0;      // arenas in use
  size_t live = 0;             // blocks alive in all arenas
  Ahead* ahead = nullptr;      // during a run mapped ahead
};

Pool pool;

Arena* arena_of(const void* p) {
  return reinterpret_cast<Arena*>(reinterpret_cast<uintptr_t>(p) & ~(ARENA_BYTES - 1));
}

CGap* record(Arena* a, uint32_t i) {
  return reinterpret_cast<CGap*>(reinterpret_cast<char*>(a) + RECORDS_AT + i * sizeof(CGap));
}

// n arenas side by side, each aligned to ARENA_BYTES: one more arena's worth
// mapped, the ends unmapped; null where there is no room for them.
Arena* map_run(size_t n) {
  const size_t bytes = n * ARENA_BYTES;
  void* p = mmap(nullptr, bytes + ARENA_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  uintptr_t base = (at + ARENA_BYTES - 1) & ~(ARENA_BYTES - 1);
  if (base > at) munmap(p, base - at);
  uintptr_t end = at + bytes + ARENA_BYTES;
  if (end > base + bytes) munmap(reinterpret_cast<void*>(base + bytes), end - base - bytes);
  return reinterpret_cast<Arena*>(base);
}

Arena* map_arena() {
  Arena* a = map_run(1);
  if (!a) throw std::bad_alloc();
  return a;
}

// n arenas for a large load into out: in one mapping, three system calls
// for them all instead of three each (0.6 ms for the 57 arenas of a 100 MB
// load, which the threads filling them would wait for), or, where the
// address space has no room for them together, one by one. Returns how
// many there are: fewer than n only where not even one more could be had.
size_t map_arenas(void** out, size_t n) {
  if (Arena* a = n > 1 ? map_run(n) : nullptr) {
    for (size_t i = 0; i < n; i++) out[i] = reinterpret_cast<Arena*>(reinterpret_cast<char*>(a) + i * ARENA_BYTES);
    return n;
  }
  size_t i = 0;
  try {
    for (; i < n; i++) out[i] = map_arena();
  } catch (const std::bad_alloc&) {
  }
  return i;
}

// The slots of a newly mapped arena are not yet backed by memory. Before the
// bump pointer enters the next POPULATE_SLOTS of them, their records and
// data bytes are backed in one call: one system call instead of a page fault
// per page. (A reused arena is not: walking pages that are there already
// costs more than it saves.) Only a hint; where the system does not offer
// it, the pages fault in one by one as before.
constexpr uint32_t POPULATE_SLOTS = 1024;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void back_slots(Arena* a, uint32_t from, uint32_t to) {
  uintptr_t page = 4096;
  auto back = [&](const char* lo, const char* hi) {
    uintptr_t l = reinterpret_cast<uintptr_t>(lo) & ~(page - 1);
    uintptr_t h = (reinterpret_cast<uintptr_t>(hi) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(l), h - l, MADV_POPULATE_WRITE);
  };
  back(reinterpret_cast<const char*>(record(a, from)), reinterpret_cast<const char*>(record(a, to)));
  back(gap_pool_data(record(a, from)), gap_pool_data(record(a, to)));
}

void populate(Arena* a, uint32_t from) {
  back_slots(a, from, from + POPULATE_SLOTS < GAP_SLOTS ? from + POPULATE_SLOTS : GAP_SLOTS);
}

GAP_POOL_INTERNAL void open_arena(Arena* a) {
  a->open = true;
  a->prev_open = nullptr;
  a->next_open = pool.open;
  if (pool.open) pool.open->prev_open = a;
  pool.open = a;
}

GAP_POOL_INTERNAL void close_arena(Arena* a) {
  a->open = false;
  if (a->prev_open)
    a->prev_open->next_open = a->next_open;
  else
    pool.open = a->next_open;
  if (a->next_open) a->next_open->prev_open = a->prev_open;
}

// Puts a into the list of arenas in use, with no slot handed out.
GAP_POOL_INTERNAL void use_arena(Arena* a, bool fresh) {
  a->fresh = fresh;
  a->free = nullptr;
  a->live = 0;
  a->used = 0;
  a->prev = nullptr;
  a->next = pool.arenas;
  if (pool.arenas) pool.arenas->prev = a;
  pool.arenas = a;
  pool.arena_count++;
}

// An arena the pool holds unused: a kept one first, then one handed back
// lazily; null when there is none.
GAP_POOL_INTERNAL Arena* spare_arena() {
  if (pool.kept) {
    Arena* a = pool.kept;
    pool.kept = a->next;
    pool.kept_count--;
    return a;
  }
  return pool.lazy_count > 0 ? pool.lazy[--pool.lazy_count] : nullptr;
}

GAP_POOL_INTERNAL Arena* new_arena() {
  Arena* a = spare_arena();
  bool fresh = false;
  if (!a && pool.ahead && pool.ahead->taken < pool.ahead->arenas.size()) {
    size_t i = pool.ahead->taken++;
    a = pool.ahead->arenas[i];
    pool.ahead->backing.filling(i);
    fresh = i == 0 || !pool.ahead->backing.running();
  } else if (!a) {
    a = map_arena();
    fresh = true;
  }
  use_arena(a, fresh);
  GAP_POISON(reinterpret_cast<char*>(a) + RECORDS_AT, ARENA_BYTES - RECORDS_AT);
  open_arena(a);
  return a;
}

// An arena given back: lazily if asked and there is room for that, else
// unmapped.
GAP_POOL_INTERNAL void give_back(Arena* a, bool lazily) {
#ifdef MADV_FREE
  if (lazily && pool.lazy_count < LAZY_ARENAS &&
      madvise(reinterpret_cast<char*>(a) + PAGE_BYTES, ARENA_BYTES - PAGE_BYTES, MADV_FREE) == 0) {
    pool.lazy[pool.lazy_count++] = a;
    return;
  }
#else
  (void)lazily;
#endif
  GAP_UNPOISON(a, ARENA_BYTES);  // the range may be mapped again for anything
  munmap(a, ARENA_BYTES);
}

// An arena without blocks: kept whole while the kept ones stay within the
// bound (KEPT_MIN alone when everything is released), otherwise given back;
// kept ones beyond the bound (lowered now that one fewer arena is in use) go
// with it.
GAP_POOL_INTERNAL void drop_arena(Arena* a, bool lazily) {
  if (a->open) close_arena(a);
  if (a->prev)
    a->prev->next = a->next;
  else
    pool.arenas = a->next;
  if (a->next) a->next->prev = a->prev;
  pool.arena_count--;
  const size_t bound = (lazily ? pool.arena_count : 0) + KEPT_MIN;
  if (pool.kept_count < bound) {
    a->next = pool.kept;
    pool.kept = a;
    pool.kept_count++;
    return;
  }
  give_back(a, lazily);
  while (pool.kept_count > bound) {
    Arena* k = pool.kept;
    pool.kept = k->next;
    pool.kept_count--;
    give_back(k, lazily);
  }
}

}  // namespace

// Worth it from four arenas (about 7 MB of text) on.
constexpr size_t AHEAD_MIN_ARENAS = 4;

GapPoolAhead::GapPoolAhead(size_t blocks) {
  // Most runs are a typed character: answered before anything is counted.
  if (blocks < AHEAD_MIN_ARENAS * GAP_SLOTS || pool.ahead) return;  // one run at a time
  if (PageBacking::helpers_for_run() == 0) return;
  size_t room = size_t(pool.kept_count + pool.lazy_count) * GAP_SLOTS;
  for (Arena* a = pool.open; a; a = a->next_open) room += GAP_SLOTS - a->live;
  if (blocks <= room) return;
  size_t count = (blocks - room + GAP_SLOTS - 1) / GAP_SLOTS;
  if (count < AHEAD_MIN_ARENAS) return;
  // Only a hint: out of memory for its bookkeeping, the run goes without.
  Ahead* h = new (std::nothrow) Ahead;
  if (!h) return;
  try {
    // One by one, unlike a large load's: with its arenas in one mapping a
    // paste and its undo gained nothing, and some comparisons gave them 5
    // to 9% more time.
    h->arenas.reserve(count);
    while (h->arenas.size() < count) h->arenas.push_back(map_arena());
  } catch (const std::bad_alloc&) {
    // as many as there was room for
  }
  try {
    std::vector<PagePiece> pieces;
    for (Arena* a : h->arenas) pieces.push_back({a, ARENA_BYTES});
    h->backing.start(std::move(pieces));
  } catch (const std::bad_alloc&) {
    // the arenas serve without helpers
  }
  pool.ahead = h;
  active = true;
}

GAP_POOL_INTERNAL GapPoolAhead::~GapPoolAhead() {
  if (!active) return;
  Ahead* h = pool.ahead;
  h->backing.stop();
  // Arenas not handed out wait with the emptied ones (their pages may be
  // backed already), unmapped past that.
  for (size_t i = h->taken; i < h->arenas.size(); i++) {
    if (pool.lazy_count < LAZY_ARENAS)
      pool.lazy[pool.lazy_count++] = h->arenas[i];
    else
      munmap(h->arenas[i], ARENA_BYTES);
  }
  pool.ahead = nullptr;
  delete h;
}

size_t GapPoolBulk::slots_per_arena() { return GAP_SLOTS; }

GAP_POOL_INTERNAL GapPoolBulk::GapPoolBulk(size_t n) : count(n) {
  const size_t want = (n + GAP_SLOTS - 1) / GAP_SLOTS;
  arena = new void*[want];
  try {
    is_fresh = new bool[want];
    // Those the pool holds unused first, then fresh ones.
    for (Arena* a; count_arenas < want && (a = spare_arena()); count_arenas++) {
      arena[count_arenas] = a;
      is_fresh[count_arenas] = false;
    }
    const size_t spares = count_arenas;
    count_arenas += map_arenas(arena + spares, want - spares);
    if (count_arenas < want) throw std::bad_alloc();
    for (size_t k = 0; k < count_arenas; k++) {
      if (k >= spares) is_fresh[k] = true;
      // Constructed by any thread: no slot is poisoned.
      GAP_UNPOISON(reinterpret_cast<char*>(arena[k]) + RECORDS_AT, ARENA_BYTES - RECORDS_AT);
    }
  } catch (...) {
    release();
    throw;
  }
}

GapPoolBulk::~GapPoolBulk() { release(); }

GAP_POOL_INTERNAL void GapPoolBulk::release() {
  if (!adopted) {
    for (size_t k = 0; k < count_arenas; k++) {
      Arena* a = static_cast<Arena*>(arena[k]);
      if (pool.lazy_count < LAZY_ARENAS) {
        pool.lazy[pool.lazy_count++] = a;  // its pages may be backed: they serve the next blocks
      } else {
        munmap(a, ARENA_BYTES);
      }
    }
  }
  delete[] arena;
  delete[] is_fresh;
  arena = nullptr;
  is_fresh = nullptr;
  count_arenas = 0;
}

void* GapPoolBulk::slot(size_t i) const {
  return record(static_cast<Arena*>(arena[i / GAP_SLOTS]), uint32_t(i % GAP_SLOTS));
}

bool GapPoolBulk::fresh(size_t k) const { return is_fresh[k]; }

void GapPoolBulk::back(size_t k, size_t from, size_t to) const {
  back_slots(static_cast<Arena*>(arena[k]), uint32_t(from), uint32_t(to));
}

GAP_POOL_INTERNAL void GapPoolBulk::adopt() {
  VASSERT(pool.ahead == nullptr);
  for (size_t k = 0; k < count_arenas; k++) {
    Arena* a = static_cast<Arena*>(arena[k]);
    const uint32_t n = k + 1 < count_arenas ? GAP_SLOTS : uint32_t(count - k * GAP_SLOTS);
    use_arena(a, is_fresh[k]);
    a->used = a->live = n;
    pool.live += n;
    GAP_POISON(reinterpret_cast<char*>(record(a, n)), (GAP_SLOTS - n) * sizeof(CGap));
    GAP_POISON(gap_pool_data(record(a, n)), (GAP_SLOTS - n) * DATA_BYTES);
    if (n < GAP_SLOTS) open_arena(a);
  }
  adopted = true;
}

void (*before_block_alloc)() = nullptr;

GAP_POOL_INTERNAL void* gap_pool_alloc() {
  if (before_block_alloc) before_block_alloc();
  Arena* a = pool.open ? pool.open : new_arena();
  CGap* g;
  if (a->free) {
    g = a->free;
    a->free = g->next;
  } else {
    if (a->fresh && a->used % POPULATE_SLOTS == 0) populate(a, a->used);
    g = record(a, a->used++);
  }
  a->live++;
  pool.live++;
  if (!a->free && a->used == GAP_SLOTS) close_arena(a);
  GAP_UNPOISON(g, sizeof(CGap));
  GAP_UNPOISON(gap_pool_data(g), DATA_BYTES);
  return g;
}

GAP_POOL_INTERNAL void gap_pool_free(void* p) {
  if (!p) return;
  // A slot freed during a run would be handed out again ahead of the run's
  // arenas, out of the order the helpers back their pages in; an emptied
  // arena would be kept ahead of them as well.
  VASSERT(pool.ahead == nullptr);
  CGap* g = static_cast<CGap*>(p);
  Arena* a = arena_of(g);
  GAP_POISON(gap_pool_data(g), DATA_BYTES);
  g->next = a->free;
  a->free = g;
  GAP_POISON(g, sizeof(CGap));
  a->live--;
  pool.live--;
  if (a->live == 0)
    drop_arena(a, true);
  else if (!a->open)
    open_arena(a);
}

char* gap_pool_data(const CGap* g) {
  Arena* a = arena_of(g);
  size_t i = (reinterpret_cast<const char*>(g) - reinterpret_cast<const char*>(a) - RECORDS_AT) / sizeof(CGap);
  return reinterpret_cast<char*>(a) + DATA_AT + i * DATA_BYTES;
}

GAP_POOL_INTERNAL void gap_pool_release_all() {
  // All at once, as when the program ends: unmapped now rather than
  // marked for the system to take. A few stay whole for the next buffer.
  while (pool.arenas) drop_arena(pool.arenas, false);
  pool.live = 0;
}

size_t gap_pool_live() { return pool.live; }

size_t gap_pool_arenas() { return pool.arena_count; }
