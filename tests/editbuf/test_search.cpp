// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"

namespace {

// Every buffer of a test is gone when it ends, and with it the current search.
class Search : public testing::Test {
protected:
  // GoogleTest calls this after the test body has returned, so the body's local buffers are
  // already destroyed and the checks see what their destructors left in the search globals. State
  // leaking into the next test would show here first.
  void TearDown() override {
    EXPECT_EQ(search_buf, nullptr) << "a destroyed buffer's search is over";
    EXPECT_EQ(search_pos, -1);
    EXPECT_EQ(search_pattern.len, 0u);
    EXPECT_EQ(current_search_options(), SEARCH_MATCH_CASE);
  }
};

// The text with A-Z taken to a-z, nothing else changed.
std::string folded(std::string s) {
  // The range test comes before the +32, so '@' and '[' stay as they are. Length never changes,
  // which lets a position in the folded text stand for the same position in the original.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Start may equal the length: an empty pattern is then found at the end, as in "abc" from 3, while
// 4 gives -1. A negative start has to be turned away before the cast to size_t makes it huge.
int32_t model_find(const std::string& text, const std::string& pat, int32_t start, bool match_case) {
  if (start < 0 || start > int32_t(text.size())) return -1;
  size_t at = match_case ? text.find(pat, size_t(start)) : folded(text).find(folded(pat), size_t(start));
  return at == std::string::npos ? -1 : int32_t(at);
}

// rfind gives the last occurrence that begins at or before start, even if it ends past it. A start
// beyond the end is cut back to the end, so "" in "abc" from 9 gives 3. Without the test, -1 would
// become npos and search the whole text.
int32_t model_find_back(const std::string& text, const std::string& pat, int32_t start, bool match_case) {
  if (start < 0) return -1;
  size_t at = match_case ? text.rfind(pat, size_t(start)) : folded(text).rfind(folded(pat), size_t(start));
  return at == std::string::npos ? -1 : int32_t(at);
}

TEST_F(Search, OccurrencesAcrossShortBlocks) {
  struct Case {
    const char* name;
    // Each string becomes a block of its own, so the breaks in the list are the block boundaries,
    // while start and want count from the beginning of the whole text.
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
    // Called without a case argument, the search is exact, which the two "case is exact" rows rely
    // on.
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
  // The nine blocks hold 100 to 108 bytes, 936 in all, and three dots precede the word in the
  // tenth, so it stands at 939. A search from 939 still finds it; one from 940 does not.
  int32_t before = 0;
  for (int i = 0; i < 9; i++) before += 100 + i;
  EXPECT_EQ(buf.find_text(0, "needle"), before + 3);
  EXPECT_EQ(buf.find_text(before + 3, "needle"), before + 3);
  EXPECT_EQ(buf.find_text(before + 4, "needle"), -1);
}

TEST_F(Search, NulBytesNeitherHideNorForgeMatches) {
  CEditBuf buf;
  // The lengths are passed because a string built from the bare literal would stop at its NUL. The
  // text is ab, NUL, cd, NUL, abc: the "ab" at 0 is cut off from the "cd" at 3, and the only "abc"
  // begins at 6.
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
  // Reaching the end clears the buffer, the pattern and the position together, so the call after
  // it returns -1 for want of a search, not because it looked through the text again.
  EXPECT_EQ(buf.find_next(), -1);
  EXPECT_EQ(search_buf, nullptr) << "the search has ended";
  EXPECT_EQ(search_pattern.len, 0u);
  EXPECT_EQ(search_pos, -1);
  EXPECT_EQ(buf.find_next(), -1);
}

TEST_F(Search, OverlappingMatches) {
  CEditBuf buf("aaaaa");
  EXPECT_EQ(buf.find_first(CStr("aa")), 0);
  // The next search starts one past the start of the last match, not past its end, so matches may
  // overlap. From 3 it goes on at 4, where a single "a" is left, and ends.
  for (int32_t want : {1, 2, 3, -1}) EXPECT_EQ(buf.find_next(), want);
}

TEST_F(Search, NoCurrentSearch) {
  CEditBuf buf("abc");
  EXPECT_EQ(buf.find_next(), -1);
  // A first search that finds nothing leaves no current search behind, so the find_next below has
  // no pattern to go on with.
  EXPECT_EQ(buf.find_first(CStr("zz")), -1);
  EXPECT_EQ(search_buf, nullptr);
  EXPECT_EQ(search_pattern.len, 0u);
  EXPECT_EQ(buf.find_next(), -1);

  CEditBuf other("abc abc");
  EXPECT_EQ(other.find_first(CStr("abc")), 0);
  // There is one current search for the whole program, tied to one buffer. Asking a different
  // buffer for the next match must neither move that search nor end it, or the 4 expected below
  // would be lost.
  EXPECT_EQ(buf.find_next(), -1) << "another buffer's search";
  EXPECT_EQ(search_buf, &other) << "and it is left alone";
  EXPECT_EQ(other.find_next(), 4);
}

TEST_F(Search, DestroyingTheSearchedBufferEndsTheSearch) {
  CEditBuf keep("ab ab");
  {
    CEditBuf gone("xx AB");
    // Giving SEARCH_BACKWARDS alone leaves out SEARCH_MATCH_CASE, so this search is case-blind and
    // "ab" finds "AB" at 3.
    EXPECT_EQ(gone.find_first(CStr("ab"), SEARCH_BACKWARDS), 3);
    { CEditBuf other("ab"); }
    EXPECT_EQ(search_buf, &gone) << "another buffer's end leaves the search alone";
    EXPECT_EQ(search_pos, 3);
    EXPECT_EQ(current_search_options(), SEARCH_BACKWARDS);
  }
  EXPECT_EQ(search_buf, nullptr);
  EXPECT_EQ(search_pos, -1);
  EXPECT_EQ(search_pattern.len, 0u);
  EXPECT_EQ(current_search_options(), SEARCH_MATCH_CASE);
  EXPECT_EQ(keep.find_next(), -1) << "no search to go on with";
  EXPECT_EQ(keep.find_first(CStr("ab")), 0) << "a new search starts as usual";
  EXPECT_EQ(keep.find_next(), 3);
}

TEST_F(Search, TextShrunkUnderTheLastMatch) {
  CEditBuf buf("xxxxab");
  EXPECT_EQ(buf.find_first(CStr("ab")), 4);
  // A count of -1 takes everything from 2 on. The last match was at 4, now beyond the two bytes
  // left, so going on from there must end the search instead of reading past the text.
  buf.erase(2, -1);
  EXPECT_EQ(buf.find_next(), -1);
  EXPECT_EQ(search_buf, nullptr);
}

TEST_F(Search, EditsDoNotEndTheSearch) {
  CEditBuf buf("ab ab");
  EXPECT_EQ(buf.find_first(CStr("ab")), 0);
  CEditBuf more("ab");
  // The search remembers a number, not a place that moves with the text. After the insertion
  // splits the match at 0, the search goes on from 1 and finds the "ab" that now begins there.
  buf.insert(1, more);  // aabb ab
  EXPECT_EQ(buf.find_next(), 1);
  EXPECT_EQ(buf.find_next(), 5);
}

TEST_F(Search, CaseBlindAndBackwardCases) {
  struct Case {
    const char* name;
    std::vector<std::string> layout;
    const char* pattern;
    bool match_case;
    // The two directions treat a start past the end differently: forwards finds nothing, even for
    // an empty pattern, while backwards begins at the end. That is why 99 serves as "from the end"
    // in the backward columns.
    int32_t start, forward;      // find_text(start) gives forward
    int32_t back_start, backward;  // find_text_back(back_start) gives backward
  } cases[] = {
      {"a word in two cases, case-blind", {"a word, a WORD"}, "Word", false, 0, 2, 99, 10},
      {"a word in two cases, exact", {"a word, a WORD"}, "WORD", true, 0, 10, 99, 10},
      {"exact: neither case of a mixed pattern", {"a word, a WORD"}, "Word", true, 0, -1, 99, -1},
      {"case-blind across a boundary", {"xxwO", "Rdx"}, "WoRD", false, 0, 2, 99, 2},
      {"case-blind over a 1-byte block", {"xa", "B", "cx"}, "Abc", false, 0, 1, 99, 1},
      {"exact across a boundary", {"xxwO", "Rdx"}, "word", true, 0, -1, 99, -1},
      {"only A-Z fold: @ and `", {"x@x"}, "`", false, 0, -1, 99, -1},
      {"only A-Z fold: [ and {", {"x[", "{x"}, "{", false, 0, 2, 99, 2},
      {"only A-Z fold: 0x90 and 0x82", {"\x82\x90"}, "\x90", false, 0, 1, 99, 1},
      {"only A-Z fold: 0xC1 and 0xE1", {"\xC1"}, "\xE1", false, 0, -1, 99, -1},
      {"backward from inside finds the one before", {"ab", "ab", "ab"}, "ab", true, 3, 4, 3, 2},
      {"backward from a match's start finds it", {"abab"}, "ab", true, 2, 2, 2, 2},
      {"backward overlapping", {"aa", "aaa"}, "aa", true, 4, -1, 4, 3},
      {"backward: an occurrence that begins at start, ends past it", {"xxa", "bcd"}, "abcd", true, 2, 2, 2, 2},
      {"backward: nothing begins at or before start", {"xxab"}, "ab", true, 1, 2, 1, -1},
      {"backward: an empty first block", {"", "ab", "c"}, "abc", true, 3, -1, 3, 0},
      {"backward: empty blocks inside", {"a", "", "b", "", "c"}, "abc", true, 0, 0, 99, 0},
      {"empty pattern is at start", {"abc"}, "", true, 1, 1, 1, 1},
      {"start beyond the end", {"abc"}, "c", true, 9, -1, 9, 2},
      {"empty pattern, start beyond the end", {"abc"}, "", true, 9, -1, 9, 3},
      {"start before the text", {"abc"}, "a", true, -1, -1, -1, -1},
      {"pattern longer than the text", {"ab"}, "abc", false, 0, -1, 99, -1},
  };
  for (const Case& c : cases) {
    CEditBuf buf;
    set_layout(buf, c.layout);
    // Each row is asked twice, first with the cache where building the layout left it and then
    // with it moved to the end, and the answers must be the same.
    for (bool cache_at_end : {false, true}) {
      if (cache_at_end) buf.seek_gap(buf.length());
      EXPECT_EQ(buf.find_text(c.start, c.pattern, c.match_case), c.forward) << c.name;
      EXPECT_EQ(buf.find_text_back(c.back_start, c.pattern, c.match_case), c.backward) << c.name;
    }
  }
}

// Both directions and both case rules against a plain string search, over
// layouts with short and empty blocks, so that occurrences cross block
// boundaries at every offset: the answers never depend on where the
// boundaries fall.
TEST_F(Search, MatchesAStringModelOverAnyLayout) {
  // The fixed seed makes a failure repeatable with the same standard library. Another library may
  // turn the same numbers into other texts, because uniform_int_distribution is not specified down
  // to its results.
  std::mt19937 rng(16);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Next to the letters stand '@' and '`', and '[' and '{', pairs that differ only in the bit
  // 0x20, as 'A' and 'a' do. A fold that merely set that bit would match them wrongly. No NUL is
  // included, so c_str() below passes each pattern whole.
  const std::string alphabet = "aAbBzZ_@`[{\x82\x90 ";
  for (int round = 0; round < 300; round++) {
    std::string text;
    for (int n = pick(0, 700); n > 0; n--) text += alphabet[size_t(pick(0, int(alphabet.size()) - 1))];
    std::vector<std::string> layout;
    // The second condition gives an empty text its one empty block. A length of 0 adds an empty
    // block and leaves the position alone, so the loop simply draws again.
    for (size_t at = 0; at < text.size() || layout.empty();) {
      // About three blocks in ten are 0 to 3 bytes long, so that a pattern of up to six can span
      // several of them.
      int len = pick(0, 9) < 3 ? pick(0, 3) : pick(1, GAP_SIZE);
      layout.push_back(text.substr(at, size_t(len)));
      // The step is cut to what is left, which keeps the position within the text; substr would
      // throw if it were beyond the end.
      at += std::min(size_t(len), text.size() - at);
    }
    CEditBuf buf;
    set_layout(buf, layout);
    for (int q = 0; q < 20; q++) {
      std::string pat;
      // About two patterns in three are cut from the text, so that there is something to find. The
      // rest are up to three random characters, including the empty pattern.
      if (!text.empty() && pick(0, 2)) {
        pat = text.substr(size_t(pick(0, int(text.size()) - 1)), size_t(pick(1, 6)));
        // Letters change case at random, so a case-blind search must still find the piece while an
        // exact one may not. Or-ing in 0x20 takes '@' to '`', just below 'a', so it is not taken
        // for a letter.
        for (char& c : pat)
          if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && pick(0, 1)) c = char(c ^ 0x20);
      } else {
        for (int n = pick(0, 3); n > 0; n--) pat += alphabet[size_t(pick(0, int(alphabet.size()) - 1))];
      }
      // The range runs one past either end, so the refused starts come up as well as the valid
      // ones.
      int32_t start = pick(-1, int(text.size()) + 1);
      for (bool match_case : {true, false}) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", pattern \"" << pat << "\", start " << start
                                        << (match_case ? ", exact" : ", case-blind"));
        EXPECT_EQ(buf.find_text(start, pat.c_str(), match_case), model_find(text, pat, start, match_case));
        EXPECT_EQ(buf.find_text_back(start, pat.c_str(), match_case),
                  model_find_back(text, pat, start, match_case));
      }
    }
  }
}

TEST_F(Search, BackwardSearchWalksToTheFirstThenEnds) {
  // Occurrences at 1, 250 (across the first boundary), 256 and 509 (across the second).
  std::string text = std::string(GAP_SIZE * 2 + 10, '.');
  // The replacement is as long as what it replaces, so the later positions hold. Odd positions get
  // "MaRk" and even ones "mark", which leaves 250 and 256 for the exact search below.
  for (int at : {1, 250, 256, 509}) text.replace(size_t(at), 4, at % 2 ? "MaRk" : "mark");
  CEditBuf buf(text.c_str());
  ASSERT_EQ(block_lengths(buf), (std::vector<int>{GAP_SIZE, GAP_SIZE, 10}));
  EXPECT_EQ(buf.find_first(CStr("Mark"), SEARCH_BACKWARDS), 509);
  EXPECT_EQ(current_search_options(), SEARCH_BACKWARDS) << "the search keeps the options it was made with";
  for (int32_t want : {256, 250, 1, -1}) EXPECT_EQ(buf.find_prev(), want);
  EXPECT_EQ(search_buf, nullptr) << "the search has ended";
  EXPECT_EQ(current_search_options(), SEARCH_MATCH_CASE);
  EXPECT_EQ(buf.find_prev(), -1);

  // Exact: only the two spelled "mark".
  EXPECT_EQ(buf.find_first(CStr("mark"), SEARCH_MATCH_CASE | SEARCH_BACKWARDS), 256);
  EXPECT_EQ(buf.find_prev(), 250);
  // The direction comes from the call, not from SEARCH_BACKWARDS in the options. The case rule
  // does carry over, so the "MaRk" at 509 is passed over and the next call ends the search.
  EXPECT_EQ(buf.find_next(), 256) << "find_next goes forwards from the last match, same case rule";
  EXPECT_EQ(buf.find_next(), -1);

  // Forwards and case-blind: all four in order.
  EXPECT_EQ(buf.find_first(CStr("MARK"), 0), 1);
  for (int32_t want : {250, 256, 509, -1}) EXPECT_EQ(buf.find_next(), want);
}

TEST_F(Search, BackwardFirstOfAnEmptyPatternIsTheEnd) {
  CEditBuf buf("abc");
  EXPECT_EQ(buf.find_first(CStr(""), SEARCH_BACKWARDS), 3);
  // An empty pattern matches at each position, so the walk goes down one at a time from the
  // length, 3, to 0, and ends when there is nothing before that.
  for (int32_t want : {2, 1, 0, -1}) EXPECT_EQ(buf.find_prev(), want);
  CEditBuf empty;
  EXPECT_EQ(empty.find_first(CStr("a"), SEARCH_BACKWARDS), -1);
  EXPECT_EQ(search_buf, nullptr);
}

TEST_F(Search, BackwardAfterTheTextShrankUnderTheLastMatch) {
  CEditBuf buf("ab ab ab");
  EXPECT_EQ(buf.find_first(CStr("ab"), SEARCH_BACKWARDS), 6);
  // This leaves "ab ab", which still has an occurrence at 3. The search ends all the same, because
  // its last match at 6 is now beyond the end.
  buf.erase(5, -1);
  EXPECT_EQ(buf.find_prev(), -1) << "as forwards: the search ends";
  EXPECT_EQ(search_buf, nullptr);
}

// From a position and round the text's ends, over occurrences that run
// across block boundaries: find_from starts at or after the position
// (backwards: before it), find_round goes on and round, each saying when
// it went round.
TEST(FindRound, FromAPositionAndRoundTheEnds) {
  CEditBuf buf;
  // "Ab" at 3 (across the first boundary), 7 and 13 (across the last).
  set_layout(buf, {"xxxA", "bxxAbxxx", "xA", "bx"});
  const CStr ab("ab");
  // The steps build on one another and must stay in this order: a find_round goes on from the
  // match of the step before, with the options of the last find_from. Its own start and options
  // here are not used. After the backward step from 12 finds 7, the next two go to 3 and then
  // round to 13.
  struct Step {
    bool from;      // find_from at start, else find_round
    int32_t start;
    int options;
    int32_t want;
    bool wrapped;
  } steps[] = {
      {true, 0, 0, 3, false},   {false, 0, 0, 7, false},  {false, 0, 0, 13, false}, {false, 0, 0, 3, true},
      {true, 7, 0, 7, false},   {true, 13, 0, 13, false}, {true, 14, 0, 3, true},
      {true, 12, SEARCH_BACKWARDS, 7, false}, {false, 0, 0, 3, false}, {false, 0, 0, 13, true},
      {true, 3, SEARCH_BACKWARDS, 13, true},  {true, 0, SEARCH_BACKWARDS, 13, true},
      {true, 0, SEARCH_MATCH_CASE, -1, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(testing::Message() << (st.from ? "from " : "round ") << st.start << " options " << st.options);
    // It starts as the opposite of what is expected, so a call that fails to set it is caught.
    bool wrapped = !st.wrapped;
    const int32_t got = st.from ? buf.find_from(ab, st.options, st.start, wrapped) : buf.find_round(wrapped);
    EXPECT_EQ(got, st.want);
    EXPECT_EQ(wrapped, st.wrapped);
  }
  // This test does not use the fixture, so nothing else checks that the search is over. The last
  // step ends it, since an exact "ab" does not match any "Ab".
  EXPECT_EQ(search_buf, nullptr) << "a search that finds nothing at all ends";
  bool wrapped = true;
  EXPECT_EQ(buf.find_round(wrapped), -1);
  EXPECT_FALSE(wrapped);
}

}  // namespace
