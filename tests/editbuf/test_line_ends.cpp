// SPDX-License-Identifier: MIT
// Line ends: what each kind of file becomes in memory in either mode, and
// what a save writes back, unedited and after edits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "tests/support/buffer_check.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/files.h"
#include "tests/support/text_mode.h"
#include "tests/support/seed.h"

namespace {

const std::string Z = "\x1a";

std::string crlf_of(const std::string& lf_text) {
  std::string s;
  for (char c : lf_text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

class LineEnds : public testing::Test {
protected:
  TempDir tmp{"vellomar-line-ends"};
  std::string file = tmp.file("doc.c");
};

// For each file: what each mode holds, whether keep mode takes it as CR LF
// text, and what F2 writes, unedited and after a line is added at the start.
TEST_F(LineEnds, EachKindOfFileInBothModes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keep;  // held in keep mode
    bool crlf;         // keep mode holds it with LF and writes CR LF
    std::string lf;    // held in lf mode
  } cases[] = {
      {"LF only", "a\nb\n", "a\nb\n", false, "a\nb\n"},
      {"CR LF only", "a\r\nb\r\n", "a\nb\n", true, "a\nb\n"},
      {"one CR LF and nothing else", "\r\n", "\n", true, "\n"},
      {"mixed", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n", false, "a\nb\nc\n"},
      {"lone CR", "a\rb\r\n", "a\rb\r\n", false, "ab\n"},
      {"CR CR LF", "a\r\r\nb\r\n", "a\r\r\nb\r\n", false, "a\nb\n"},
      {"Ctrl-Z in CR LF text", "a\r\n" + Z + "b\r\n", "a\n" + Z + "b\n", true, "a\nb\n"},
      {"Ctrl-Z at the start", Z + "a\nb\n", Z + "a\nb\n", false, "a\nb\n"},
      {"Ctrl-Z alone", Z, Z, false, ""},
      {"final line without a break", "a\r\nb", "a\nb", true, "a\nb"},
      {"final CR without LF", "a\r\nb\r", "a\r\nb\r", false, "a\nb"},
      {"CR LF text starting with LF", "\na\r\n", "\na\r\n", false, "\na\n"},
      {"no line break", "int x;", "int x;", false, "int x;"},
      {"empty", "", "", false, ""},
      {"NUL bytes", std::string("a\0\r\n\0", 5), std::string("a\0\n\0", 4), true, std::string("a\0\n\0", 4)},
  };
  for (const Case& c : cases) {
    for (LineEndMode mode : {LineEndMode::keep, LineEndMode::lf}) {
      const bool keep = mode == LineEndMode::keep;
      SCOPED_TRACE(std::string(c.name) + (keep ? ", keep" : ", lf"));
      write_file(file, c.bytes);
      CEditBuf buf;
      ASSERT_EQ(buf.load(file.c_str(), mode), 1);
      const std::string held = keep ? c.keep : c.lf;
      EXPECT_EQ(check_buffer(buf), held);
      EXPECT_EQ(buf.save_crlf, keep && c.crlf);
      EXPECT_FALSE(buf.is_modified());

      ASSERT_EQ(buf.save(file.c_str()), 1);
      EXPECT_EQ(read_file(file), keep ? c.bytes : c.lf) << "unedited";
      EXPECT_EQ(buf.saved_size(), int64_t(read_file(file).size()));

      buf.insert_bytes(0, "added\n", 6);
      ASSERT_EQ(buf.save(file.c_str()), 1);
      const std::string added = keep && c.crlf ? "added\r\n" : "added\n";
      EXPECT_EQ(read_file(file), added + (keep ? c.bytes : c.lf)) << "after a line was added";
      EXPECT_EQ(check_buffer(buf), "added\n" + held) << "saving changes nothing in memory";
    }
  }
}

// A failed load changes nothing, the line-end decision included.
TEST_F(LineEnds, FailedLoadKeepsTheDecision) {
  write_file(file, "a\r\nb\r\n");
  CEditBuf buf;
  ASSERT_EQ(buf.load(file.c_str(), LineEndMode::keep), 1);
  ASSERT_TRUE(buf.save_crlf);
  EXPECT_EQ(buf.load(tmp.path().c_str(), LineEndMode::keep), -1);  // a directory
  EXPECT_EQ(buf.load(tmp.file("absent").c_str(), LineEndMode::keep), 0);
  EXPECT_TRUE(buf.save_crlf);
  EXPECT_EQ(check_buffer(buf), "a\nb\n");
}

// Memory running out at any allocation of a keep-mode load, also while the
// blocks of CR LF text turn back into the file's bytes, fails the load and
// keeps nothing: the buffer as it was, every block freed.
TEST_F(LineEnds, OutOfMemoryAnywhereInALoadKeepsNothing) {
  std::string text;
  for (int i = 0; text.size() < 3000; i++) text += "line " + std::to_string(i) + "\r\n";
  load_chunk_size = 700;
  for (const std::string& bytes : {text, text + "\n", text + "\r"}) {
    write_file(file, bytes);
    bool loaded = false;
    for (int64_t n = 0; !loaded && n < 1000; n++) {
      SCOPED_TRACE("allocations " + std::to_string(n) + ", " + std::to_string(bytes.size()) + " bytes");
      CEditBuf buf("before");
      const size_t live = gap_pool_live();
      int32_t result;
      {
        AllocationLimit limit(n);
        result = buf.load(file.c_str(), LineEndMode::keep);
        loaded = !limit.failed();
      }
      if (loaded) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(check_buffer(buf), "before" + keep_mode_text(bytes));
      } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, ENOMEM);
        EXPECT_EQ(check_buffer(buf), "before");
        EXPECT_FALSE(buf.save_crlf);
        EXPECT_EQ(gap_pool_live(), live) << "blocks left over";
      }
    }
    EXPECT_TRUE(loaded);
  }
  load_chunk_size = 0;
}

// Any bytes at all, loaded in keep mode and saved unedited, come back the
// same, whether or not they were taken as CR LF text. The bytes lean
// towards CR, LF and Ctrl-Z, and half the files are CR LF text.
TEST_F(LineEnds, RandomBytesComeBackUnchanged) {
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with VELLOMAR_SEED=" + std::to_string(seed) + ")");
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char special[] = {'\r', '\n', '\x1a', '\0', 'x'};
  int crlf_files = 0;
  const int rounds = 400;
  for (int round = 0; round < rounds && !HasFailure(); round++) {
    std::string bytes;
    const int n = pick(0, 3) == 0 ? pick(0, 8) : pick(0, 3000);
    const bool as_crlf = pick(0, 1) == 0;
    for (int i = 0; i < n; i++) {
      int k = pick(0, 15);
      char c = k < 5 ? special[k] : char(pick(0, 255));
      if (as_crlf && c == '\n') bytes += '\r';
      if (as_crlf && c == '\r') c = ' ';
      bytes += c;
    }
    crlf_files += is_crlf_text(bytes);
    SCOPED_TRACE("round " + std::to_string(round));
    write_file(file, bytes);
    CEditBuf buf;
    ASSERT_EQ(buf.load(file.c_str(), LineEndMode::keep), 1);
    check_buffer(buf);
    EXPECT_EQ(buf.save_crlf, is_crlf_text(bytes));
    ASSERT_EQ(buf.save(file.c_str()), 1);
    ASSERT_EQ(read_file(file), bytes);
  }
  EXPECT_GT(crlf_files, rounds / 4) << "too few CR LF files to test them";
}

// CR LF text under random edits (text with line breaks put in, deletions)
// is saved with CR LF on every line, old and new, and reads back as
// the same text.
TEST_F(LineEnds, EditedCrLfTextIsSavedWithCrLfOnEveryLine) {
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with VELLOMAR_SEED=" + std::to_string(seed) + ")");
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto some_text = [&](int most) {
    std::string s;
    for (int i = pick(0, most); i > 0; i--) s += pick(0, 6) == 0 ? '\n' : char('a' + pick(0, 25));
    return s;
  };
  for (int round = 0; round < 100 && !HasFailure(); round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string model = some_text(2000) + "\n";
    write_file(file, crlf_of(model));
    CEditBuf buf;
    ASSERT_EQ(buf.load(file.c_str(), LineEndMode::keep), 1);
    ASSERT_TRUE(buf.save_crlf);
    for (int step = pick(1, 30); step > 0; step--) {
      const int32_t len = int32_t(model.size());
      switch (pick(0, 2)) {
        case 0:
        case 1: {
          const int32_t at = pick(0, len);
          const std::string text = some_text(300);
          buf.insert_bytes(at, text.data(), int32_t(text.size()));
          model.insert(size_t(at), text);
          break;
        }
        case 2: {
          const int32_t at = pick(0, len), count = pick(0, 200);
          buf.erase(at, count);
          if (at < len) model.erase(size_t(at), size_t(count));
          break;
        }
      }
    }
    ASSERT_EQ(check_buffer(buf), model);
    if (pick(0, 2) == 0) {  // now and then a save between edits
      ASSERT_EQ(buf.save(file.c_str()), 1);
      buf.insert_bytes(0, "\n", 1);
      model.insert(0, "\n");
    }
    ASSERT_EQ(buf.save(file.c_str()), 1);
    const std::string saved = read_file(file);
    EXPECT_EQ(saved, crlf_of(model));
    EXPECT_EQ(buf.saved_size(), int64_t(saved.size()));
    CEditBuf again;
    ASSERT_EQ(again.load(file.c_str(), LineEndMode::keep), 1);
    EXPECT_EQ(check_buffer(again), model);
    EXPECT_EQ(again.save_crlf, model.find('\n') != std::string::npos);
  }
}

// The writer the rescue copy shares converts alike, also when the chain
// spans many gathered writes.
TEST_F(LineEnds, ChainWriterConvertsLineEnds) {
  std::string text;
  for (int i = 0; i < 30000; i++) text += "line " + std::to_string(i) + "\n\n";
  CEditBuf buf(text.c_str());
  for (bool crlf : {false, true}) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_chain(fd, buf.first, nullptr, crlf));
    ::close(fd);
    EXPECT_EQ(read_file(file), crlf ? crlf_of(text) : text);
  }
}

}  // namespace
