// SPDX-License-Identifier: MIT
// Loading in chunks: the blocks a load makes depend only on the file's bytes,
// never on how the reads cut them. Each case is checked against a reader that
// takes the file one byte at a time (in keep mode: against what the whole
// file holds).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "tests/support/buffer_check.h"
#include "tests/support/files.h"
#include "tests/support/text_mode.h"
#include "tests/support/seed.h"

namespace {

constexpr char CR = 13, CTRL_Z = 26;

std::vector<std::string> blocks_of(const CEditBuf& buf) {
  std::vector<std::string> blocks;
  for (const CGap* g = buf.first; g; g = g->next) blocks.emplace_back(g->data, size_t(g->len));
  return blocks;
}

class Load : public testing::Test {
protected:
  void TearDown() override { load_chunk_size = 0; }

  void write_file(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

  // Loads bytes from a file (or, with via_pipe, a pipe, whose size is not
  // known beforehand) in reads of `chunk` bytes (0: the loader's own size)
  // into a buffer holding `before`, and compares the result, block by block,
  // with the byte-by-byte reader.
  void expect_same_blocks(const std::string& bytes, size_t chunk, const std::string& what,
                          const char* before = nullptr, bool via_pipe = false,
                          LineEndMode mode = LineEndMode::lf) {
    const bool keep = mode == LineEndMode::keep;
    load_chunk_size = chunk;
    CEditBuf buf;
    if (before) buf.append_text(before);
    const std::vector<std::string> old_blocks = blocks_of(buf);
    const size_t live = gap_pool_live();
    bool too_large = false;
    std::vector<std::string> want = keep ? keep_mode_blocks(bytes, buf.length(), doc_size_limit, too_large)
                                         : text_mode_blocks(bytes, buf.length(), doc_size_limit, too_large);
    int32_t result;
    if (via_pipe) {
      result = load_through_pipe(buf, bytes, mode);
    } else {
      // A file is refused from its size, before a byte is read.
      if (buf.length() + int64_t(bytes.size()) > doc_size_limit) too_large = true;
      write_file(bytes);
      result = buf.load(file.c_str(), mode);
    }
    SCOPED_TRACE(what + ", reads of " + std::to_string(chunk) + (via_pipe ? ", through a pipe" : "") +
                 (keep ? ", keep mode" : ""));
    if (too_large) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(blocks_of(buf), old_blocks) << "a refused load changes nothing";
      EXPECT_EQ(gap_pool_live(), live) << "the blocks read are freed";
      EXPECT_FALSE(buf.save_crlf);
      return;
    }
    EXPECT_EQ(buf.save_crlf, keep && is_crlf_text(bytes));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(gap_pool_live(), live + want.size()) << "no block is left over";
    want.insert(want.begin(), old_blocks.begin(), old_blocks.end());
    EXPECT_EQ(blocks_of(buf), want);
    check_buffer(buf);
    EXPECT_FALSE(buf.is_modified());
  }

  // Loads what a writer puts into a pipe, in pieces of odd sizes with pauses
  // between them, so that the reads end anywhere.
  static int32_t load_through_pipe(CEditBuf& buf, const std::string& bytes, LineEndMode mode) {
    int fds[2];
    if (pipe(fds) != 0) return -2;
    // The writer may find the pipe closed under it: a failed write, no signal.
    auto old_pipe = signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
      size_t at = 0;
      for (size_t n = 1; at < bytes.size(); n = n * 3 % 1021 + 1) {
        size_t k = std::min(n, bytes.size() - at);
        if (write(fds[1], bytes.data() + at, k) != ssize_t(k)) break;
        at += k;
        usleep(100);
      }
      close(fds[1]);
    });
    std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    int32_t result = buf.load(path.c_str(), mode);
    // A load that stopped early leaves the writer blocked on a full pipe.
    close(fds[0]);
    writer.join();
    signal(SIGPIPE, old_pipe);
    return result;
  }

  TempDir tmp{"vellomar-load"};
  std::string file = tmp.file("in");
  SizeLimitGuard saved_limit{doc_size_limit};  // puts back what a test sets
};

// Plain source-like bytes: letters, spaces and LFs.
std::string plain(size_t n, unsigned seed = 1) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s += (seed >> 16) % 23 == 0 ? '\n' : char('a' + (seed >> 16) % 26);
  }
  return s;
}

// A CR or a Ctrl-Z as the first and the last byte of a read, a CR LF split
// between two reads, and reads that end exactly on a block.
TEST_F(Load, SpecialBytesAtTheEdgesOfReads) {
  const size_t chunks[] = {1, 2, 3, 255, 256, 257, 511, 1000, 4096, 0};
  for (size_t c : chunks) {
    const size_t e = c ? c : 256 * 1024;  // the loader's own read size
    std::string base = plain(3 * e + 700);
    struct Case {
      const char* name;
      std::vector<std::pair<size_t, char>> put;  // (offset, byte)
    } cases[] = {
        {"CR first in a read", {{e, CR}}},
        {"CR last in a read", {{e - 1, CR}}},
        {"Ctrl-Z first in a read", {{e, CTRL_Z}}},
        {"Ctrl-Z last in a read", {{e - 1, CTRL_Z}}},
        {"CR LF split between two reads", {{e - 1, CR}, {e, '\n'}}},
        {"Ctrl-Z then CR across reads", {{2 * e - 1, CTRL_Z}, {2 * e, CR}}},
        {"CR first in the file, Ctrl-Z last", {{0, CR}, {3 * e + 699, CTRL_Z}}},
        {"no special byte", {}},
    };
    for (const Case& k : cases) {
      std::string bytes = base;
      for (auto [at, byte] : k.put) bytes[at] = byte;
      expect_same_blocks(bytes, c, k.name);
    }
    expect_same_blocks(base.substr(0, e), c, "exactly one read");
    expect_same_blocks(base.substr(0, 2 * e + 1), c, "one byte into a third read");
  }
}

// A load appends after what the buffer holds, and the size limit counts the
// whole document, also where it falls inside a read that is all plain bytes.
TEST_F(Load, SizeLimitInsidePlainReads) {
  const std::string bytes = plain(5000);
  for (size_t c : {size_t(64), size_t(1000), size_t(0)}) {
    for (int64_t limit : {4999, 5000, 5010, 5011, 2000, 1000, 1024}) {
      SizeLimitGuard guard(limit);
      std::string with_cr = bytes;
      with_cr[999] = CR;
      with_cr[3000] = CR;
      for (bool pipe : {false, true}) {
        expect_same_blocks(bytes, c, "limit " + std::to_string(limit), nullptr, pipe);
        expect_same_blocks(bytes, c, "limit " + std::to_string(limit) + " after 11 bytes", "eleven byte", pipe);
        expect_same_blocks(with_cr, c, "limit " + std::to_string(limit) + ", two CRs", nullptr, pipe);
      }
    }
  }
}

// Random files of plain runs mixed with CR, CR LF and Ctrl-Z, read in random
// chunk sizes, against the byte-by-byte reader. The seed is 1, or
// VELLOMAR_SEED (a number, or "random" for a fresh one).
TEST_F(Load, RandomFilesAndReadSizes) {
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with VELLOMAR_SEED=" + std::to_string(seed) + ")");
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 150 && !HasFailure(); round++) {
    std::string bytes;
    const int pieces = pick(0, 12);
    for (int i = 0; i < pieces; i++) {
      switch (pick(0, 5)) {
        case 0: bytes += "\r\n"; break;
        case 1: bytes += CR; break;
        case 2: bytes += CTRL_Z; break;
        case 3: bytes += std::string(size_t(pick(1, 3)), CTRL_Z); break;
        default: bytes += plain(size_t(pick(0, 2000)), uint32_t(rng())); break;
      }
    }
    size_t chunk = pick(0, 3) == 0 ? 0 : size_t(pick(1, 3000));
    const bool limited = pick(0, 4) == 0;
    SizeLimitGuard guard(limited ? pick(0, int(bytes.size()) + 10) : doc_size_limit);
    expect_same_blocks(bytes, chunk, "round " + std::to_string(round));
  }
}

// CR LF text of exactly n bytes: letters and CR LF pairs, starting and
// ending with a letter (empty for 0).
std::string crlf_plain(size_t n, unsigned seed = 1) {
  std::string s;
  while (s.size() < n) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 23 == 0 && s.size() + 3 <= n && !s.empty())
      s += "\r\n";
    else
      s += char('a' + (seed >> 16) % 26);
  }
  return s;
}

// Keep mode, where a read may cut a CR LF pair, and where the first break
// of the CR LF rule comes at the start, inside or at the end of a read, or
// at the end of the file, after whole reads of CR LF text.
TEST_F(Load, KeepModeAtTheEdgesOfReads) {
  const size_t chunks[] = {1, 2, 3, 255, 256, 257, 1000, 0};
  for (size_t c : chunks) {
    // (n may go below 0 for reads of one byte: no text then.)
    auto text = [&](int64_t n) { return n > 0 ? crlf_plain(size_t(n), unsigned(n)) : std::string(); };
    const int64_t e = int64_t(c ? c : 256 * 1024);
    struct Case {
      const char* name;
      std::string bytes;
    } cases[] = {
        {"CR LF text", "x" + text(3 * e + 700)},
        {"CR LF split between two reads", text(e - 1) + "\r\n" + text(2 * e)},
        {"CR LF ending a read", text(e - 2) + "\r\n" + text(e)},
        {"Ctrl-Z last in a read", text(e - 1) + CTRL_Z + text(e) + "\r\n"},
        {"lone LF first in a later read", text(2 * e) + "\n" + text(e)},
        {"lone LF in the last read", text(3 * e) + "\r\nx\ny"},
        {"lone CR last in a read", text(e - 1) + "\rx" + text(e)},
        {"CR CR LF across reads", text(e - 1) + "\r\r\n" + text(e)},
        {"CR last in the file", text(2 * e) + "\r"},
        {"CR LF last in the file", text(2 * e) + "\r\n"},
        {"LF first in the file", "\n" + text(2 * e)},
        {"no line break", std::string(size_t(2 * e + 5), 'q')},
    };
    for (const Case& k : cases) {
      expect_same_blocks(k.bytes, c, k.name, nullptr, false, LineEndMode::keep);
      if (c == 257) expect_same_blocks(k.bytes, c, k.name, "text before", true, LineEndMode::keep);
    }
  }
}

// In keep mode the limit counts what is kept: CR LF text without its CRs,
// any other file whole, also where the break of the rule comes late.
TEST_F(Load, KeepModeSizeLimit) {
  const std::string crlf = crlf_plain(5000, 3);
  const int64_t kept = int64_t(keep_mode_text(crlf).size());
  for (size_t c : {size_t(64), size_t(1000), size_t(0)}) {
    for (int64_t limit : {kept - 1, kept, kept + 1, int64_t(5000), int64_t(5001), int64_t(5002)}) {
      SizeLimitGuard guard(limit);
      for (bool pipe : {false, true}) {
        const std::string what = "limit " + std::to_string(limit);
        expect_same_blocks(crlf, c, what, nullptr, pipe, LineEndMode::keep);
        expect_same_blocks(crlf + "\n", c, what + ", lone LF at the end", nullptr, pipe, LineEndMode::keep);
        expect_same_blocks(crlf + "\r", c, what + ", CR at the end", nullptr, pipe, LineEndMode::keep);
      }
    }
  }
}

// Random files, about half of them CR LF text, read in keep mode in random
// chunk sizes, against what the whole file holds.
TEST_F(Load, KeepModeRandomFilesAndReadSizes) {
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with VELLOMAR_SEED=" + std::to_string(seed) + ")");
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 200 && !HasFailure(); round++) {
    std::string bytes;
    const bool breaks = pick(0, 1) == 0;  // may break the CR LF rule
    for (int i = pick(0, 12); i > 0; i--) {
      switch (pick(0, breaks ? 7 : 4)) {
        case 0: bytes += "\r\n"; break;
        case 1: bytes += CTRL_Z; break;
        case 5: bytes += CR; break;
        case 6: bytes += '\n'; break;
        case 7: bytes += plain(size_t(pick(0, 500)), uint32_t(rng())); break;
        default: bytes += crlf_plain(size_t(pick(0, 2000)), uint32_t(rng())); break;
      }
    }
    size_t chunk = pick(0, 3) == 0 ? 0 : size_t(pick(1, 3000));
    const bool limited = pick(0, 4) == 0;
    SizeLimitGuard guard(limited ? pick(0, int(bytes.size()) + 10) : doc_size_limit);
    expect_same_blocks(bytes, chunk, "round " + std::to_string(round), nullptr, pick(0, 9) == 0,
                       LineEndMode::keep);
  }
}

// A pipe hands over what has been written so far, so reads end at any byte.
TEST_F(Load, ShortReadsFromAPipe) {
  std::string bytes = plain(20000);
  bytes[300] = CR;
  bytes[5000] = CTRL_Z;
  bytes.replace(9000, 2, "\r\n");
  for (size_t c : {size_t(0), size_t(100), size_t(4096)}) expect_same_blocks(bytes, c, "pipe", nullptr, true);
}

// A load large enough for the arenas to be mapped ahead and backed by
// helper threads: the same blocks, special bytes at the edges of reads and
// of arenas (about 7250 blocks each) included, into an empty buffer, after
// text, and with emptied arenas waiting for reuse; every block accounted
// for afterwards.
TEST_F(Load, LargeFileBackedAhead) {
  const size_t live0 = gap_pool_live();
  std::string bytes = plain(24u << 20);
  const size_t e = 256 * 1024;
  for (size_t at : {e - 1, e, 7 * e, 7 * e + 1}) bytes[at] = CR;
  for (size_t blocks : {size_t(7200), size_t(7256), size_t(14512), size_t(50000)}) bytes[blocks * GAP_SIZE] = CTRL_Z;
  bytes[20 * e - 1] = CR;
  bytes[20 * e] = '\n';
  expect_same_blocks(bytes, 0, "24 MB");
  expect_same_blocks(bytes, 0, "24 MB after text", "some text first");
  {
    // Emptied arenas waiting: a large document made and dropped just before.
    CEditBuf big;
    ASSERT_EQ((write_file(plain(9u << 20, 7)), big.load(file.c_str())), 1);
  }
  expect_same_blocks(bytes.substr(0, 11u << 20), 0, "11 MB after a dropped document");
  EXPECT_EQ(gap_pool_live(), live0);
}

// A regular file loaded by several threads at once gives the blocks the
// reading in order gives: files ending on and beside block and arena edges,
// after text, in both modes; a CR anywhere (and a Ctrl-Z in text mode)
// sends the load back to the reading in order, with the same result.
TEST_F(Load, OnSeveralThreads) {
  const int64_t saved_min = bulk_load_min;
  bulk_load_min = 1;
  const size_t live0 = gap_pool_live();
  const size_t arena = GapPoolBulk::slots_per_arena() * GAP_SIZE;
  const std::string text = plain(3 * arena + 1000, 5);
  for (size_t n : {size_t(1), size_t(255), size_t(256), size_t(257), arena - 1, arena, arena + 1,
                   2 * arena + 300, 3 * arena + 1000}) {
    const std::string bytes = text.substr(0, n);
    expect_same_blocks(bytes, 0, std::to_string(n) + " plain bytes");
    expect_same_blocks(bytes, 0, std::to_string(n) + " plain bytes", nullptr, false, LineEndMode::keep);
    expect_same_blocks(bytes, 0, std::to_string(n) + " plain bytes after text", "text first");
  }
  struct Case {
    const char* name;
    size_t at;
    char byte;
  } cases[] = {
      {"CR first", 0, CR},
      {"CR last", 2 * arena + 299, CR},
      {"CR at an arena's start", arena, CR},
      {"Ctrl-Z in the middle", arena + 17, CTRL_Z},
      {"Ctrl-Z last", 2 * arena + 299, CTRL_Z},
  };
  for (const Case& c : cases) {
    std::string bytes = text.substr(0, 2 * arena + 300);
    bytes[c.at] = c.byte;
    expect_same_blocks(bytes, 0, c.name);
    expect_same_blocks(bytes, 0, c.name, nullptr, false, LineEndMode::keep);
  }
  std::string crlf;
  for (size_t i = 0; crlf.size() < arena + 5000; i++) crlf += "line " + std::to_string(i) + "\r\n";
  expect_same_blocks(crlf, 0, "CR LF text", nullptr, false, LineEndMode::keep);
  bulk_load_min = saved_min;
  EXPECT_EQ(gap_pool_live(), live0);
}

// A stop signal sent to the process while a large file loads is taken on the
// loading thread, never by a helper: the load ends at once or runs to its
// end, and in both cases nothing is half kept.
volatile sig_atomic_t stop_on_loader = 0;
pthread_t loading_thread;
void note_stop(int) { stop_on_loader = pthread_equal(pthread_self(), loading_thread) ? 1 : 2; }

TEST_F(Load, StopSignalDuringALargeLoadIsTheLoadersOwn) {
  write_file(plain(40u << 20));
  for (int delay_us : {0, 2000, 8000, 20000, 300000}) {
    auto old = signal(SIGTERM, note_stop);
    stop_on_loader = 0;
    loading_thread = pthread_self();
    const size_t live = gap_pool_live();
    CEditBuf buf("keep");
    std::thread sender([delay_us] {
      sigset_t all;  // the signal is not for the sender itself
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      kill(getpid(), SIGTERM);
    });
    int32_t result = buf.load(file.c_str());
    int err = errno;
    sender.join();
    // A signal sent after the load ends is handled soon after; the bound
    // only keeps a lost one from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stop_on_loader == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    signal(SIGTERM, old);
    SCOPED_TRACE("signal after " + std::to_string(delay_us) + " us");
    ASSERT_NE(stop_on_loader, 0) << "the signal was never handled";
    EXPECT_EQ(stop_on_loader, 1) << "the handler ran on another thread";
    if (result == -1) {
      EXPECT_EQ(err, EINTR);
      EXPECT_EQ(check_buffer(buf), "keep");
      EXPECT_EQ(gap_pool_live(), live + 1) << "the blocks read are freed";
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(buf.length(), int32_t(4 + (40u << 20)));
      check_buffer(buf);
    }
  }
}

}  // namespace
