#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"

namespace {

// Every test leaves no current search behind for the next.
class Search : public testing::Test {
protected:
  void TearDown() override {
    search_buf = nullptr;
    search_pos = -1;
    search_pattern = "";
  }
};

TEST_F(Search, OccurrencesAcrossShortBlocks) {
  struct Case {
    const char* name;
    std::vector<std::string> layout;
    const char* pattern;
    int32_t start, want;
  } cases[] = {
      {"begins 3 before a block end", {"xxxxxxxabc", "defyy"}, "abcdef", 0, 7},
      {"over a 1-byte block", {"xxab", "c", "dxx"}, "abcd", 0, 2},
      {"over two short blocks", {"xa", "bc", "d", "ex"}, "abcde", 0, 1},
      {"over a 2-byte block from its start", {"x", "ab", "cd"}, "abc", 0, 1},
      {"partial match at the end first", {"xab", "xabc", "d"}, "abcd", 0, 4},
      {"across an empty first block", {"", "ab", "c"}, "abc", 0, 0},
      {"runs off the end", {"xxab", "c"}, "abcd", 0, -1},
      {"start past the only match", {"abc", "abx"}, "abc", 1, -1},
      {"start inside the match", {"aab", "c"}, "abc", 1, 1},
      {"empty pattern is at start", {"abc"}, "", 2, 2},
      {"start beyond the end", {"abc"}, "", 4, -1},
      {"case is exact", {"xxAB", "Cx"}, "abc", 0, -1},
      {"case is exact inside a block", {"xABCx"}, "abc", 0, -1},
      {"at the very end", {"xx", "yabc"}, "abc", 0, 3},
  };
  for (const Case& c : cases) {
    CEditBuf buf;
    set_layout(buf, c.layout);
    EXPECT_EQ(buf.find_text(c.start, c.pattern), c.want) << c.name;
    // The answer never depends on the cache.
    buf.seek_gap(buf.length());
    EXPECT_EQ(buf.find_text(c.start, c.pattern), c.want) << c.name << " (cache at the end)";
  }
}

TEST_F(Search, TenthBlockReportsItsWholeTextPosition) {
  std::vector<std::string> layout;
  for (int i = 0; i < 9; i++) layout.push_back(std::string(100 + i, '.'));
  layout.push_back("...needle...");
  CEditBuf buf;
  set_layout(buf, layout);
  int32_t before = 0;
  for (int i = 0; i < 9; i++) before += 100 + i;
  EXPECT_EQ(buf.find_text(0, "needle"), before + 3);
  EXPECT_EQ(buf.find_text(before + 3, "needle"), before + 3);
  EXPECT_EQ(buf.find_text(before + 4, "needle"), -1);
}

TEST_F(Search, NulBytesNeitherHideNorForgeMatches) {
  CEditBuf buf;
  set_layout(buf, {std::string("ab\0cd", 5), std::string("\0abc", 4)});
  EXPECT_EQ(buf.find_text(0, "cd"), 3) << "a NUL does not end the block's text";
  EXPECT_EQ(buf.find_text(0, "abc"), 6);
  EXPECT_EQ(buf.find_text(0, "bc"), 7);
}

TEST_F(Search, FirstAndNextWalkEveryOccurrenceThenEnd) {
  CEditBuf buf("abXXabYYab");
  EXPECT_EQ(buf.find_first(CStr("ab")), 0);
  EXPECT_EQ(search_buf, &buf);
  EXPECT_STREQ(search_pattern.text, "ab");
  EXPECT_EQ(buf.find_next(), 4);
  EXPECT_EQ(buf.find_next(), 8);
  EXPECT_EQ(buf.find_next(), -1);
  EXPECT_EQ(search_buf, nullptr) << "the search has ended";
  EXPECT_EQ(search_pattern.len, 0u);
  EXPECT_EQ(search_pos, -1);
  EXPECT_EQ(buf.find_next(), -1);
}

TEST_F(Search, OverlappingMatches) {
  CEditBuf buf("aaaaa");
  EXPECT_EQ(buf.find_first(CStr("aa")), 0);
  for (int32_t want : {1, 2, 3, -1}) EXPECT_EQ(buf.find_next(), want);
}

TEST_F(Search, NoCurrentSearch) {
  CEditBuf buf("abc");
  EXPECT_EQ(buf.find_next(), -1);
  EXPECT_EQ(buf.find_first(CStr("zz")), -1);
  EXPECT_EQ(search_buf, nullptr);
  EXPECT_EQ(search_pattern.len, 0u);
  EXPECT_EQ(buf.find_next(), -1);

  CEditBuf other("abc abc");
  EXPECT_EQ(other.find_first(CStr("abc")), 0);
  EXPECT_EQ(buf.find_next(), -1) << "another buffer's search";
  EXPECT_EQ(search_buf, &other) << "and it is left alone";
  EXPECT_EQ(other.find_next(), 4);
}

TEST_F(Search, TextShrunkUnderTheLastMatch) {
  CEditBuf buf("xxxxab");
  EXPECT_EQ(buf.find_first(CStr("ab")), 4);
  buf.erase(2, -1);
  EXPECT_EQ(buf.find_next(), -1);
  EXPECT_EQ(search_buf, nullptr);
}

TEST_F(Search, EditsDoNotEndTheSearch) {
  CEditBuf buf("ab ab");
  EXPECT_EQ(buf.find_first(CStr("ab")), 0);
  CEditBuf more("ab");
  buf.insert(1, more);  // aabb ab
  EXPECT_EQ(buf.find_next(), 1);
  EXPECT_EQ(buf.find_next(), 5);
}

}  // namespace
