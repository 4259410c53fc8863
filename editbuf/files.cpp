// SPDX-License-Identifier: MIT
// Loading and saving documents.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "editbuf/page_backing.h"

#include "console/signals.h"

int64_t doc_size_limit = INT32_MAX;

static constexpr size_t IO_CHUNK = WRITE_CHAIN_BUFFER;  // bytes per write call
// Bytes per read of a load: large reads cost fewer calls, and the chunk
// still fits the processor's second-level cache, where the blocks are cut
// from it.
static constexpr size_t LOAD_CHUNK = 256 * 1024;
size_t load_chunk_size = 0;
static constexpr char CR = 13;
static constexpr char CTRL_Z = 26;

// Keeps errno across clean-up calls made after a failure, so that the
// caller still sees the first error.
struct KeepErrno {
  int saved = errno;
  ~KeepErrno() { errno = saved; }
};

// Blocks built by a load before they join the document: the document stays
// as it was when the load fails. Blocks still held are freed with it.
struct PendingChain {
  CGap* head = nullptr;
  CGap* tail = nullptr;
  int64_t bytes = 0;
  int64_t lfs = 0;  // LF bytes in them
  int32_t count = 0;

  PendingChain() = default;
  PendingChain(const PendingChain&) = delete;
  PendingChain& operator=(const PendingChain&) = delete;
  ~PendingChain() { destroy(); }

  void add(CGap* g) {
    bytes += g->len;
    lfs += g->lf_count;
    count++;
    g->prev = tail;
    if (tail)
      tail->next = g;
    else
      head = g;
    tail = g;
  }
  void destroy() {
    for (CGap* g = head; g;) {
      CGap* next = g->next;
      delete g;
      g = next;
    }
    head = tail = nullptr;
    bytes = 0;
    lfs = 0;
    count = 0;
  }
};

// Opens for writing without waiting for the other end of a FIFO (one without
// a reader does not open), then makes the descriptor blocking again; the
// writers make it non-blocking for their own run (NonBlocking).
static int open_no_wait(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    int fl = fcntl(fd, F_GETFL);
    if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

// The stop signals (console/signals.h). While a load or a save runs, those
// that are neither ignored nor blocked already are held back, and the load
// or save gives up as soon as one of them waits; it is delivered when the
// call returns. So a load that cannot end by itself (a FIFO whose writer
// stays open, /dev/zero) or a save that cannot make progress (a FIFO whose
// reader does not read) never outlasts a request to stop.
class HeldStopSignals {
public:
  HeldStopSignals() {
    sigemptyset(&held);
    pthread_sigmask(SIG_BLOCK, nullptr, &old);
    sigset_t* held_set = &held;
    const sigset_t* old_set = &old;
    for_each_stop_signal([held_set, old_set](int sig) {
      struct sigaction sa;
      if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN && !sigismember(old_set, sig))
        sigaddset(held_set, sig);
    });
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
  }
  ~HeldStopSignals() {
    KeepErrno keep;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  bool waiting() const {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int sig = 1; sig < NSIG; sig++)
      if (sigismember(&held, sig) == 1 && sigismember(&pending, sig) == 1) return true;
    return false;
  }
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;

private:
  sigset_t held, old;
};

// How long a load waits for a pipe or device at a time before it looks for
// a stop signal again (milliseconds).
static constexpr int STOP_CHECK_MS = 50;

// Reads up to n bytes: the count, 0 at the end, -1 on an error (errno set;
// EINTR when a stop signal waits). fd is non-blocking, so a FIFO without a
// writer reads as empty at once; a pipe or device that has nothing yet is
// waited for in short steps, so that a stop signal is seen meanwhile.
static ssize_t load_read(int fd, char* buf, size_t n, const HeldStopSignals& stops) {
  for (;;) {
    if (stops.waiting()) {
      errno = EINTR;
      return -1;
    }
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return r;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      struct pollfd pf = {fd, POLLIN, 0};
      poll(&pf, 1, STOP_CHECK_MS);
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

static constexpr char LF = 10;

// Puts the n bytes at p into out with each LF as CR LF; the bytes put.
static size_t put_crlf(char* out, const char* p, size_t n) {
  char* const out0 = out;
  for (const char* const end = p + n; p < end;) {
    const char* lf = static_cast<const char*>(std::memchr(p, LF, size_t(end - p)));
    const size_t run = size_t((lf ? lf : end) - p);
    std::memcpy(out, p, run);
    out += run;
    if (!lf) break;
    *out++ = CR;
    *out++ = LF;
    p = lf + 1;
  }
  return size_t(out - out0);
}

// The reading of a file's bytes, in the order read, into blocks of at most
// GAP_SIZE bytes. The blocks come out the same however the file is cut into
// reads.
//
// In text mode CR bytes are dropped, and a Ctrl-Z is dropped and ends the
// block being filled.
//
// In keep mode every byte is kept, except while the file read so far is CR
// LF text: every CR followed by an LF and every LF preceded by a CR. Those
// CRs are dropped as they come (a CR ending a read waits for the next read
// to show its LF); each LF kept must then be one of those pairs, which the
// blocks' LF counts show at the end of each read. A read that breaks the
// rule is taken back, the blocks made so far turn back into the file's
// bytes (each LF into CR LF, exact for text that kept the rule), and every
// byte from there on is kept.
class TextReader {
public:
  TextReader(int64_t length, LineEndMode mode)
      : start(length), total(length), state(mode == LineEndMode::keep ? CRLF : TEXT) {}

  // Takes the next n bytes of the file; false when the document would
  // grow past doc_size_limit (the blocks go with the reader).
  bool take(const char* bytes, size_t n) {
    switch (state) {
      case TEXT:
        if (total + int64_t(n) <= doc_size_limit && !std::memchr(bytes, CR, n) &&
            !std::memchr(bytes, CTRL_Z, n)) {
          take_plain(bytes, n);
          return true;
        }
        return take_careful(bytes, n);
      case CRLF:
        return take_crlf(bytes, n);
      case BYTES:
      default:
        return take_bytes(bytes, n);
    }
  }

  // Ends the reading: false when the document would grow past the limit
  // after all (a CR waiting at the end of the file is a byte of its own).
  bool finish() {
    if (state == CRLF && held_cr && !to_bytes()) return false;
    finish_block();
    return true;
  }
  // The blocks read (after finish).
  PendingChain& blocks() { return chain; }
  // Whether the file was CR LF text, held with LF (after finish).
  bool crlf() const { return state == CRLF && pairs > 0; }

private:
  bool take_bytes(const char* bytes, size_t n) {
    if (total + int64_t(n) > doc_size_limit) return false;
    take_plain(bytes, n);
    return true;
  }

  // Keep mode, CR LF text so far: the runs between CRs are taken whole and
  // the CRs dropped, each checked for its LF.
  bool take_crlf(const char* bytes, size_t n) {
    if (n == 0) return true;
    const Mark mark = marked();
    bool kept_rule = true;
    const char* p = bytes;
    const char* const end = bytes + n;
    if (held_cr) {
      kept_rule = bytes[0] == LF;
      pairs += kept_rule;
      held_cr = false;
    }
    while (kept_rule) {
      const void* found = std::memchr(p, CR, size_t(end - p));
      const char* cr = found ? static_cast<const char*>(found) : end;
      if (cr > p) {
        if (total + int64_t(cr - p) > doc_size_limit) return false;
        take_plain(p, size_t(cr - p));
      }
      if (cr == end) break;
      if (cr + 1 == end) {
        held_cr = true;
        break;
      }
      kept_rule = cr[1] == LF;
      pairs++;
      p = cr + 1;
    }
    // Every LF kept is one of the pairs.
    if (kept_rule && chain.lfs + count_lf(block, fill) == int64_t(pairs)) return true;
    back_to(mark);
    return to_bytes() && take_bytes(bytes, n);
  }

  // Where a read started, to take it back.
  struct Mark {
    CGap* tail;
    int64_t bytes, lfs, total;
    int32_t count, fill;
    size_t pairs;
    bool held_cr;
    char block[GAP_SIZE];
  };
  Mark marked() const {
    Mark m{chain.tail, chain.bytes, chain.lfs, total, chain.count, fill, pairs, held_cr, {}};
    std::memcpy(m.block, block, size_t(fill));
    return m;
  }
  // The blocks made since the mark go to the dropped ones.
  void back_to(const Mark& m) {
    drop_from(m.tail ? m.tail->next : chain.head);
    chain.tail = m.tail;
    if (m.tail)
      m.tail->next = nullptr;
    else
      chain.head = nullptr;
    chain.bytes = m.bytes;
    chain.lfs = m.lfs;
    chain.count = m.count;
    total = m.total;
    fill = m.fill;
    std::memcpy(block, m.block, size_t(fill));
    pairs = m.pairs;
    held_cr = m.held_cr;
  }
  void drop_from(CGap* g) {
    while (g) {
      CGap* next = g->next;
      g->next = nullptr;
      dropped.add(g);
      g = next;
    }
  }

  // The blocks made so far become the file's bytes again; from here on
  // every byte is kept. The old blocks are freed with the reader (the load
  // backs its blocks ahead, and none may be freed while it runs).
  bool to_bytes() {
    state = BYTES;
    if (total + int64_t(pairs) + (held_cr ? 1 : 0) > doc_size_limit) return false;
    char tail[GAP_SIZE];
    const int32_t tail_len = fill;
    std::memcpy(tail, block, size_t(fill));
    fill = 0;
    // The old blocks join the dropped ones, in order, before a new block is
    // made: memory running out leaves none unowned.
    CGap* const dropped_before = dropped.tail;
    drop_from(chain.head);
    chain.head = chain.tail = nullptr;
    chain.bytes = chain.lfs = 0;
    chain.count = 0;
    total = start;
    char wide[2 * GAP_SIZE] = {};
    for (const CGap* g = dropped_before ? dropped_before->next : dropped.head; g; g = g->next)
      take_plain(wide, put_crlf(wide, g->data, size_t(g->len)));
    take_plain(wide, put_crlf(wide, tail, size_t(tail_len)));
    if (held_cr) take_plain(&CR, 1);
    held_cr = false;
    return true;
  }

  // Every byte is kept: the block being filled is topped up, full blocks are
  // cut straight from the bytes, and the rest starts the next block.
  void take_plain(const char* bytes, size_t n) {
    total += int64_t(n);
    if (fill > 0) {
      size_t k = n < size_t(GAP_SIZE - fill) ? n : size_t(GAP_SIZE - fill);
      std::memcpy(block + fill, bytes, k);
      fill += int32_t(k);
      bytes += k;
      n -= k;
      if (fill == GAP_SIZE) finish_block();
    }
    for (; n >= size_t(GAP_SIZE); bytes += GAP_SIZE, n -= GAP_SIZE) chain.add(new CGap(bytes, GAP_SIZE));
    if (n > 0) {
      std::memcpy(block, bytes, n);
      fill = int32_t(n);
    }
  }

  // Text mode, for bytes that hold a CR or a Ctrl-Z or would reach the size
  // limit: the runs between those bytes are taken whole, as plain bytes;
  // false when a run would take the document past the limit. Each special
  // byte is looked for once per read: the next CR and the next Ctrl-Z are
  // kept and looked for again only when passed.
  bool take_careful(const char* bytes, size_t n) {
    const char* const end = bytes + n;
    auto next = [end](const char* from, char c) {
      const void* at = std::memchr(from, c, size_t(end - from));
      return at ? static_cast<const char*>(at) : end;
    };
    const char* cr = next(bytes, CR);
    const char* ctrl_z = next(bytes, CTRL_Z);
    for (const char* p = bytes;;) {
      const char* stop = cr < ctrl_z ? cr : ctrl_z;
      if (stop > p) {
        const size_t run = size_t(stop - p);
        if (total + int64_t(run) > doc_size_limit) return false;
        take_plain(p, run);
      }
      if (stop == end) return true;
      p = stop + 1;
      if (stop == cr) {
        cr = next(p, CR);
      } else {
        finish_block();
        ctrl_z = next(p, CTRL_Z);
      }
    }
  }

  void finish_block() {
    if (fill > 0) chain.add(new CGap(block, fill));
    fill = 0;
  }

  enum State : uint8_t {
    TEXT,   // text mode
    CRLF,   // keep mode, CR LF text so far
    BYTES,  // keep mode, every byte kept
  };
  PendingChain chain;
  PendingChain dropped;  // blocks made as CR LF text before a read broke the rule
  char block[GAP_SIZE];  // the block being filled
  int32_t fill = 0;      // bytes in it
  const int64_t start;   // bytes the document held before
  int64_t total;         // bytes the document holds with those read so far
  State state;
  bool held_cr = false;  // CR LF text: the last read ended with a CR, dropped
  size_t pairs = 0;      // CR LF text: the CR LF pairs read
};

int64_t bulk_load_min = int64_t(8) << 20;

namespace {

// A large regular file read by several threads at once, each taking the
// next arena's worth of the file and cutting it into that arena's slots:
// block i holds the file's bytes [i * GAP_SIZE, (i + 1) * GAP_SIZE), as the
// reading in order makes them for a file without the bytes it treats
// specially (CR in either mode, Ctrl-Z in text mode). A piece holding one
// of those, a file that turns out shorter or longer than its size said, or
// a failed read stops every thread; the load then reads the file in order.
struct BulkLoad {
  int fd;
  int64_t size;
  size_t blocks;
  bool text_mode;
  GapPoolBulk* slots;
  std::atomic<size_t> next_arena{0};
  std::atomic<bool> stop{false};
  std::atomic<int> err{0};  // a failed read's errno
};

// Slots per read: 256 KB of text, which stays in the second-level cache
// while it is cut into blocks.
constexpr size_t BULK_PIECE_SLOTS = 1024;

typedef signed char Bytes16 __attribute__((vector_size(16)));

// Whether the n bytes at p hold a CR or, with ctrl_z, a Ctrl-Z: one pass
// for both, 64 bytes at a time in the processor's 16-byte vectors.
bool holds_special(const char* p, size_t n, bool ctrl_z) {
  Bytes16 cr, z;
  std::memset(&cr, CR, sizeof cr);
  std::memset(&z, ctrl_z ? CTRL_Z : CR, sizeof z);
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    Bytes16 x[4];
    std::memcpy(x, p + i, sizeof x);
    const Bytes16 any = (x[0] == cr) | (x[0] == z) | (x[1] == cr) | (x[1] == z) | (x[2] == cr) |
                        (x[2] == z) | (x[3] == cr) | (x[3] == z);
    uint64_t w[2];
    std::memcpy(w, &any, sizeof w);
    if (w[0] | w[1]) return true;
  }
  for (; i < n; i++)
    if (p[i] == CR || (ctrl_z && p[i] == CTRL_Z)) return true;
  return false;
}

// The bytes at a file's start looked at before a load on several threads.
constexpr size_t BULK_HEAD_BYTES = 64 * 1024;

void bulk_work(void* arg) {
  BulkLoad& L = *static_cast<BulkLoad*>(arg);
  std::unique_ptr<char[]> buf(new (std::nothrow) char[BULK_PIECE_SLOTS * GAP_SIZE]);
  if (!buf) {
    L.stop = true;
    return;
  }
  const size_t per = GapPoolBulk::slots_per_arena();
  for (size_t k; !L.stop.load(std::memory_order_relaxed) && (k = L.next_arena++) < L.slots->arenas();) {
    const size_t first = k * per, last = first + per < L.blocks ? first + per : L.blocks;
    for (size_t i = first; i < last; i += BULK_PIECE_SLOTS) {
      if (L.stop.load(std::memory_order_relaxed)) return;
      const size_t j = i + BULK_PIECE_SLOTS < last ? i + BULK_PIECE_SLOTS : last;
      const int64_t at = int64_t(i) * GAP_SIZE;
      const size_t want = size_t(int64_t(j - i) * GAP_SIZE < L.size - at ? int64_t(j - i) * GAP_SIZE : L.size - at);
      for (size_t got = 0; got < want;) {
        ssize_t r = ::pread(L.fd, buf.get() + got, want - got, off_t(at + int64_t(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) L.err = errno;
        if (r <= 0) {  // an error, or the file is shorter now
          L.stop = true;
          return;
        }
        got += size_t(r);
      }
      if (holds_special(buf.get(), want, L.text_mode)) {
        L.stop = true;
        return;
      }
      if (L.slots->fresh(k)) L.slots->back(k, i - first, j - first);
      for (size_t b = i; b < j; b++) {
        const size_t o = (b - i) * GAP_SIZE;
        const int32_t n = int32_t(want - o < size_t(GAP_SIZE) ? want - o : size_t(GAP_SIZE));
        CGap* g = ::new (L.slots->slot(b)) CGap(buf.get() + o, n);
        g->prev = b > 0 ? static_cast<CGap*>(L.slots->slot(b - 1)) : nullptr;
        g->next = b + 1 < L.blocks ? static_cast<CGap*>(L.slots->slot(b + 1)) : nullptr;
      }
    }
  }
}

enum class Bulk { done, in_order, failed };

// Loads the size bytes of the regular file fd on several threads into buf
// (see BulkLoad); done, in_order when the file is to be read in order after
// all (nothing changed), failed with err set (nothing changed).
Bulk bulk_load(CEditBuf& buf, int fd, int64_t size, LineEndMode mode, const HeldStopSignals& stops,
               int& err) {
  // A file whose start holds a byte the threads cannot take (CR LF line
  // ends, most often) is read in order at once, before the arenas and the
  // threads are set up for nothing.
  if (std::unique_ptr<char[]> head{new (std::nothrow) char[BULK_HEAD_BYTES]}) {
    ssize_t r;
    do
      r = ::pread(fd, head.get(), BULK_HEAD_BYTES, 0);
    while (r < 0 && errno == EINTR);
    if (r > 0 && holds_special(head.get(), size_t(r), mode == LineEndMode::lf)) return Bulk::in_order;
  }
  BulkLoad L;
  L.fd = fd;
  L.size = size;
  L.blocks = size_t((size + GAP_SIZE - 1) / GAP_SIZE);
  L.text_mode = mode == LineEndMode::lf;
  std::unique_ptr<GapPoolBulk> slots;
  try {
    slots = std::make_unique<GapPoolBulk>(L.blocks);
  } catch (const std::bad_alloc&) {
    return Bulk::in_order;
  }
  L.slots = slots.get();
  run_alongside(bulk_work, &L);
  if (L.err) {
    err = L.err;
    return Bulk::failed;
  }
  char more;
  if (L.stop || ::pread(fd, &more, 1, off_t(size)) != 0) return Bulk::in_order;
  if (stops.waiting()) {
    err = EINTR;
    return Bulk::failed;
  }
  slots->adopt();
  buf.append_chain(static_cast<CGap*>(slots->slot(0)), static_cast<CGap*>(slots->slot(L.blocks - 1)),
                   int32_t(L.blocks), size);
  return Bulk::done;
}

}  // namespace

// The stamp of path, with target the stat of the file it names (null: none).
static CFileStamp stamp_of(const char* path, const struct stat* target) {
  CFileStamp s;
  s.taken = true;
  struct stat lst;
  if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    s.link = true;
    s.link_dev = uint64_t(lst.st_dev);
    s.link_ino = uint64_t(lst.st_ino);
  }
  if (target) {
    s.exists = true;
    s.dev = uint64_t(target->st_dev);
    s.ino = uint64_t(target->st_ino);
    // A pipe's or device's times change as it is used: only its identity counts.
    if (S_ISREG(target->st_mode)) {
      s.size = int64_t(target->st_size);
      s.mtime_sec = int64_t(target->st_mtim.tv_sec);
      s.mtime_nsec = int64_t(target->st_mtim.tv_nsec);
    }
  }
  return s;
}

CFileStamp file_stamp(const char* path) {
  struct stat st;
  return stamp_of(path, ::stat(path, &st) == 0 ? &st : nullptr);
}

void CEditBuf::take_stamp(const char* path, const CFileStamp& stamp) {
  disk_stamp = stamp;
  disk_path = path;
  reported_stamp = CFileStamp();
}

bool CEditBuf::may_overwrite(const char* path) {
  CFileStamp now = file_stamp(path);
  if (!disk_stamp.taken || std::strcmp(path, disk_path.text) != 0 || now == disk_stamp) return true;
  // Gone (the file, or the target of the same link): saving makes it again.
  bool same_link = now.link == disk_stamp.link && now.link_dev == disk_stamp.link_dev &&
                   now.link_ino == disk_stamp.link_ino;
  if (!now.exists && same_link) return true;
  if (now == reported_stamp) return true;
  reported_stamp = now;
  return false;
}

// Loading always runs to the end of the file, so no byte after a Ctrl-Z is
// lost; it takes the file whole or not at all.
int32_t CEditBuf::load(const char* path, LineEndMode mode) {
  int fd;
  do fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT) {
    take_stamp(path, file_stamp(path));  // a dangling link stays one
    errno = ENOENT;
    return 0;
  }
  if (fd < 0) return -1;
  int64_t total = length();
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (S_ISREG(st.st_mode) && total + int64_t(st.st_size) > doc_size_limit)
    err = EFBIG;  // refused from its size, before a byte is read
  if (err) {
    ::close(fd);
    errno = err;
    return -1;
  }
  HeldStopSignals stops;
  if (S_ISREG(st.st_mode) && st.st_size >= bulk_load_min && PageBacking::helpers_for_run() > 0) {
    switch (bulk_load(*this, fd, int64_t(st.st_size), mode, stops, err)) {
      case Bulk::done:
        ::close(fd);
        take_stamp(path, stamp_of(path, &st));
        save_crlf = false;  // no CR in the file
        return 1;
      case Bulk::failed:
        ::close(fd);
        errno = err;
        return -1;
      case Bulk::in_order:
        break;
    }
  }
  // Memory running out part way fails the load like a read error: the
  // blocks read so far go with the reader as the exception leaves.
  try {
    TextReader reader(total, mode);
    // Ends before the reader, which frees the blocks read when the load fails.
    GapPoolAhead ahead(S_ISREG(st.st_mode) ? size_t(st.st_size) / GAP_SIZE + 1 : 0);
    const size_t chunk = load_chunk_size > 0 ? load_chunk_size : LOAD_CHUNK;
    std::unique_ptr<char[]> buf(new char[chunk]);
    bool too_large = false;
    for (;;) {
      ssize_t got = load_read(fd, buf.get(), chunk, stops);
      if (got < 0) err = errno;  // a read error or a stop signal: nothing is kept
      if (got <= 0) break;
      if (!reader.take(buf.get(), size_t(got))) {
        too_large = true;
        break;
      }
    }
    if (!err && !too_large && !reader.finish()) too_large = true;
    if (too_large) err = EFBIG;
    if (!err) {
      take_stamp(path, stamp_of(path, &st));  // as it was before the first read
      save_crlf = reader.crlf();
      PendingChain& chain = reader.blocks();
      append_chain(chain.head, chain.tail, chain.count, chain.bytes);
      chain.head = chain.tail = nullptr;  // the document holds them now
    }
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  ::close(fd);
  if (err) {
    errno = err;
    return -1;
  }
  return 1;
}

int save_stall_ms = SAVE_STALL_SECONDS * 1000;

static int64_t monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes n bytes to fd, which is non-blocking: a pipe or device that takes
// nothing for now is waited for in steps of at most STOP_CHECK_MS, so that
// the write gives up with EINTR as soon as one of the held stop signals
// waits (stops may be null: none are looked for), and with ETIMEDOUT once
// nothing has been taken for save_stall_ms.
static bool write_all(int fd, const char* p, size_t n, const HeldStopSignals* stops) {
  int64_t progress = monotonic_ms();  // when the last byte was taken
  while (n > 0) {
    if (stops && stops->waiting()) {
      errno = EINTR;
      return false;
    }
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      progress = monotonic_ms();
      continue;
    }
    if (w == 0) {
      errno = EIO;  // a write that takes nothing would never end
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int64_t left = progress + save_stall_ms - monotonic_ms();
    if (left <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    struct pollfd pf = {fd, POLLOUT, 0};
    poll(&pf, 1, int(left < STOP_CHECK_MS ? left : STOP_CHECK_MS));
  }
  return true;
}

// Makes fd non-blocking for one writer's run and puts its flags back after.
class NonBlocking {
public:
  explicit NonBlocking(int fd) : fd(fd), flags(fcntl(fd, F_GETFL)) {
    if (flags != -1 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  ~NonBlocking() {
    KeepErrno keep;
    if (flags != -1 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

private:
  int fd, flags;
};

// The bytes block g writes: with crlf, one more for each LF.
static int64_t written_len(const CGap* g, bool crlf) {
  if (!crlf) return g->len;
  return g->len + (g->lf_count == GAP_LF_UNKNOWN ? count_lf(g->data, g->len) : g->lf_count);
}

int64_t CEditBuf::saved_size() const {
  int64_t size = 0;
  for (const CGap* g = first; g; g = g->next) size += written_len(g, save_crlf);
  return size;
}

// Writes the chain from block first on, leaving out the first skip bytes
// that block writes, through a buffer of IO_CHUNK bytes (null: one is
// allocated for the call); with crlf each LF as CR LF.
static bool write_chain_from(int fd, const CGap* first, int32_t skip, const HeldStopSignals* stops,
                             char* out, bool crlf) {
  NonBlocking nonblocking(fd);
  char* own = out ? nullptr : new char[IO_CHUNK];
  if (!out) out = own;
  size_t used = 0;
  bool ok = true;
  // Brent's loop check: a chain that comes back to a block it has passed is
  // broken (the rescue copy after a failed check may walk such a chain).
  const CGap* mark = nullptr;
  size_t steps = 0, lap = 1;
  for (const CGap* g = first; g && ok; g = g->next) {
    if (g->len < 0 || g->len > GAP_SIZE || g == mark) {
      errno = EINVAL;
      ok = false;
      break;
    }
    if (++steps == lap) {
      mark = g;
      steps = 0;
      lap *= 2;
    }
    const size_t most = crlf ? 2 * size_t(g->len) : size_t(g->len);
    if (used + most > IO_CHUNK) {
      ok = write_all(fd, out, used, stops);
      used = 0;
    }
    if (g == first && skip > 0) {
      char whole[2 * GAP_SIZE];
      size_t n = crlf ? put_crlf(whole, g->data, size_t(g->len)) : size_t(g->len);
      const char* from = crlf ? whole : g->data;
      const size_t k = size_t(skip) < n ? size_t(skip) : n;
      std::memcpy(out + used, from + k, n - k);
      used += n - k;
    } else if (crlf) {
      used += put_crlf(out + used, g->data, size_t(g->len));
    } else {
      std::memcpy(out + used, g->data, size_t(g->len));
      used += size_t(g->len);
    }
  }
  if (ok) ok = write_all(fd, out, used, stops);
  KeepErrno keep;
  delete[] own;
  return ok;
}

bool write_chain(int fd, const CGap* first, char* buffer, bool crlf) {
  return write_chain_from(fd, first, 0, nullptr, buffer, crlf);
}

bool flush_written(int fd) {
  if (fsync(fd) == 0) return true;
  int err = errno;
  struct stat st;
  // Devices and pipes that cannot be flushed are not an error: there is
  // nothing more to wait for.
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && (err == EINVAL || err == EROFS || err == ENOTSUP))
    return true;
  errno = err;
  return false;
}

static bool close_fd(int fd) {
  // close is not retried on EINTR: the descriptor is gone either way.
  return ::close(fd) == 0 || errno == EINTR;
}

static std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

static void sync_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename itself has already succeeded
  ::close(fd);
}

static void discard_temp(int fd, const std::string& name) {
  KeepErrno keep;
  ::close(fd);
  ::unlink(name.c_str());
}

// True (errno EFBIG) when a file of size bytes would pass the process's
// file size limit. A file written in place is checked first: a write there
// would fail part way, after old bytes had been overwritten.
static bool past_size_limit(int64_t size) {
  struct rlimit lim;
  if (getrlimit(RLIMIT_FSIZE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY || uint64_t(size) <= lim.rlim_cur)
    return false;
  errno = EFBIG;
  return true;
}

// Replaces target through a temporary file in its directory. Answers 1 on
// success, 0 on a write failure (nothing left behind), and -1 when the
// temporary file cannot stand in for the target (the caller writes in place).
static int save_by_rename(const CEditBuf& buf, const std::string& target, const struct stat* old,
                          const HeldStopSignals& stops) {
  std::string dir = directory_of(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::string tmp_name(tmpl);
  int fd = mkostemp(tmp_name.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) return -1;
  if (old) {
    // The owner first: changing it may clear set-id bits that fchmod restores.
    struct stat now;
    if (fstat(fd, &now) != 0 ||
        ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
         fchown(fd, old->st_uid, old->st_gid) != 0)) {
      discard_temp(fd, tmp_name);
      return -1;
    }
    if (fchmod(fd, old->st_mode & 07777) != 0) {
      discard_temp(fd, tmp_name);
      return -1;
    }
  }
  bool ok = write_chain_from(fd, buf.first, 0, &stops, nullptr, buf.save_crlf) && flush_written(fd);
  if (!ok) {
    discard_temp(fd, tmp_name);
    return 0;
  }
  ok = close_fd(fd) && ::rename(tmp_name.c_str(), target.c_str()) == 0;
  if (!ok) {
    KeepErrno keep;
    ::unlink(tmp_name.c_str());
    return 0;
  }
  sync_directory(dir);
  return 1;
}

static bool unsupported(int err) { return err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS; }

// A signal (a window-size change) may interrupt a long reservation.
static int reserve_blocks(int fd, int mode, int64_t size) {
  int r;
  do r = fallocate(fd, mode, 0, off_t(size));
  while (r != 0 && errno == EINTR);
  return r;
}

static bool set_length(int fd, int64_t size) {
  int r;
  do r = ftruncate(fd, off_t(size));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

// Gives a regular file back its old length after a failed attempt to grow it.
static void cut_back(int fd, int64_t length) {
  KeepErrno keep;
  set_length(fd, length);  // best effort: errno still tells the first failure
}

// Makes sure that writing size bytes over a regular file of old_size bytes
// cannot run out of space, without changing a byte of it: false (errno set,
// the file as it was) when the space is not there.
//
// The blocks are reserved up front where the filesystem can do that. Where
// it cannot, the part beyond the old end is written first, so that only the
// growth needs new space, and the file is cut back to its old length when
// that fails; the old bytes are then overwritten where they lie, which needs
// no new space on a filesystem that writes in place (one that copies on
// write, or a file with holes, may still run out part way).
static bool reserve_space(const CEditBuf& buf, int fd, int64_t old_size, int64_t size,
                          const HeldStopSignals& stops) {
  if (size == 0) return true;
  if (reserve_blocks(fd, FALLOC_FL_KEEP_SIZE, size) == 0) return true;
  if (!unsupported(errno)) return false;
  // Some filesystems reserve only by growing the file.
  if (reserve_blocks(fd, 0, size) == 0) return true;
  if (!unsupported(errno)) {
    cut_back(fd, old_size);
    return false;
  }
  if (size <= old_size) return true;
  // The block that writes the byte at old_size, and where that block's
  // bytes start in the file.
  const CGap* g = buf.first;
  int64_t start = 0;
  for (int64_t n; g && start + (n = written_len(g, buf.save_crlf)) <= old_size; g = g->next) start += n;
  if (lseek(fd, off_t(old_size), SEEK_SET) == old_size &&
      write_chain_from(fd, g, int32_t(old_size - start), &stops, nullptr, buf.save_crlf))
    return true;
  cut_back(fd, old_size);
  return false;
}

// Writes the document over the file itself: a hard link keeps sharing it,
// a device or pipe stays what it is. A regular file is never cut before the
// new content is known to fit: the space is reserved first, the bytes are
// written over the old ones, and the file is shortened last.
static int save_in_place(const CEditBuf& buf, const std::string& target, bool create,
                         const HeldStopSignals& stops) {
  int fd = open_no_wait(target.c_str(), O_WRONLY | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return 0;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && S_ISREG(st.st_mode)) {
    int64_t size = buf.saved_size();
    ok = !past_size_limit(size) && reserve_space(buf, fd, st.st_size, size, stops) &&
         lseek(fd, 0, SEEK_SET) == 0 && write_chain_from(fd, buf.first, 0, &stops, nullptr, buf.save_crlf) &&
         set_length(fd, size);
  } else if (ok) {
    ok = write_chain_from(fd, buf.first, 0, &stops, nullptr, buf.save_crlf);
  }
  ok = ok && flush_written(fd);
  if (!ok) {
    KeepErrno keep;
    ::close(fd);
    return 0;
  }
  return close_fd(fd) ? 1 : 0;
}

// Chooses how to write: by rename where that keeps the file what it is,
// otherwise in place. Answers 1 only when every byte reached the file; on 0
// errno says why.
static int write_document(const CEditBuf& buf, const char* path, const HeldStopSignals& stops) {
  std::string target = path;
  // A symlink is followed: its target is the file that is replaced.
  struct stat lst;
  if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    // A link to a file not yet made: opening through it creates the file.
    if (!realpath(path, resolved)) return save_in_place(buf, target, true, stops);
    target = resolved;
  }
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return 0;
    int result = save_by_rename(buf, target, nullptr, stops);
    return result < 0 ? save_in_place(buf, target, true, stops) : result;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return save_in_place(buf, target, false, stops);
  // The file must be writable by this user; replacing it by rename would
  // otherwise get round its permissions.
  int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (probe < 0) return 0;
  ::close(probe);
  int result = save_by_rename(buf, target, &st, stops);
  return result < 0 ? save_in_place(buf, target, false, stops) : result;
}

int32_t CEditBuf::save(const char* path) {
  if (!path || !*path) {
    errno = ENOENT;
    return 0;
  }
  // A save that cannot go on (a FIFO whose reader does not read) gives up
  // at once on a stop signal, which is then delivered as save returns.
  HeldStopSignals stops;
  if (write_document(*this, path, stops) != 1) return 0;
  take_stamp(path, file_stamp(path));
  for (CGap* g = first; g; g = g->next) g->flags &= static_cast<uint8_t>(~GAP_MODIFIED);
  history_saved();
  return 1;
}
