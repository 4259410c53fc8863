// SPDX-License-Identifier: MIT
// Replacing occurrences in one pass, as one step of the history.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/files.h"

namespace {

// The text with every occurrence in `at` (positions in text) replaced.
std::string replaced(const std::string& text, const std::vector<int32_t>& at, size_t from, const std::string& with) {
  std::string out;
  size_t done = 0;
  for (int32_t p : at) {
    out.append(text, done, size_t(p) - done);
    out += with;
    done = size_t(p) + from;
  }
  out.append(text, done, std::string::npos);
  return out;
}

std::vector<std::string> pieces(const std::string& text, std::vector<size_t> lens) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t i = 0; at < text.size(); i++) {
    size_t n = i < lens.size() ? lens[i] : 256;
    if (n > text.size() - at) n = text.size() - at;
    out.push_back(text.substr(at, n));
    at += n;
  }
  if (out.empty()) out.push_back("");
  return out;
}

struct ReplaceCase {
  const char* name;
  std::string text;
  std::vector<size_t> layout;  // block lengths from the start; 256 after them
  const char* pattern;
  std::string with;
};

std::string ints(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "int x" + std::to_string(i) + ";\n";
  return s;
}

const ReplaceCase CASES[] = {
    {"longer, over many blocks", ints(300), {}, "int", "long"},
    {"shorter", ints(300), {}, "int", "i"},
    {"by nothing", ints(300), {}, "int ", ""},
    {"the same length", ints(300), {}, "int", "INT"},
    {"across block ends", "aXbcXbcXbcXbc", {2, 1, 3, 1, 2, 4}, "Xbc", "--"},
    {"the whole first block", "abcabc", {3, 3}, "abc", ""},
    {"everything", "xxxxxxxx", {3, 1, 4}, "x", ""},
    {"far longer than a block", "a.a.a", {1, 1, 1, 2}, "a", std::string(600, 'L')},
    {"a NUL byte in the text", std::string("a\0ba\0b", 6), {2}, "a", "AA"},
};

// One replace of every occurrence gives the text a string replace gives,
// over whole blocks; undo gives back the text and redo the replaced one
// again.
TEST(Replace, EveryOccurrenceInOnePass) {
  for (const ReplaceCase& c : CASES) {
    SCOPED_TRACE(c.name);
    CEditBuf buf;
    set_layout(buf, pieces(c.text, c.layout));
    std::vector<int32_t> at;
    buf.find_all(0, buf.length(), c.pattern, true, at);
    ASSERT_FALSE(at.empty());
    const std::string& with = c.with;
    const std::string want = replaced(c.text, at, std::strlen(c.pattern), with);
    buf.replace_at(at.data(), at.size(), int32_t(std::strlen(c.pattern)), with.data(), int32_t(with.size()), false);
    EXPECT_EQ(check_buffer(buf), want);
    EXPECT_EQ(buf.undo_pos(), at[0]);
    buf.undo();
    EXPECT_EQ(check_buffer(buf), c.text);
    EXPECT_EQ(buf.undo_pos(), -1) << "one step";
    buf.redo();
    EXPECT_EQ(check_buffer(buf), want);
    buf.undo();
    EXPECT_EQ(check_buffer(buf), c.text);
  }
}

// Occurrences replaced one by one and then the rest, in any order of
// position (a replace that went round the end), join one record: one undo
// takes them all back. A replace after another change starts its own.
TEST(Replace, ASessionIsOneStep) {
  const std::string text = ints(40);
  CEditBuf buf(text.c_str());
  std::vector<int32_t> all;
  buf.find_all(0, buf.length(), "int", true, all);
  ASSERT_EQ(all.size(), 40u);
  std::string model = text;
  auto replace_one = [&](size_t i, bool join) {
    // occurrence i of the original text, where it stands now
    std::vector<int32_t> now;
    buf.find_all(0, buf.length(), "int", true, now);
    int32_t p = now[i];
    buf.replace_at(&p, 1, 3, "long", 4, join);
    model.replace(size_t(p), 3, "long");
  };
  replace_one(20, false);
  replace_one(25, true);  // "int" 26 of the original, 25 of those left
  replace_one(3, true);
  std::vector<int32_t> rest;
  buf.find_all(0, buf.length(), "int", true, rest);
  rest.erase(rest.begin() + 10, rest.end());  // the ten from the text's start
  buf.replace_at(rest.data(), rest.size(), 3, "long", 4, true);
  for (size_t i = rest.size(); i-- > 0;) model.replace(size_t(rest[i]), 3, "long");
  EXPECT_EQ(check_buffer(buf), model);
  EXPECT_EQ(buf.undo_last->len, 13);
  buf.undo();
  EXPECT_EQ(check_buffer(buf), text);
  EXPECT_EQ(buf.undo_pos(), -1);
  buf.redo();
  EXPECT_EQ(check_buffer(buf), model);

  buf.insert_bytes(0, "x", 1);
  int32_t p = 1;
  buf.replace_at(&p, 1, 4, "int", 3, true);
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "x" + model);
}

// An occurrence inside what the replace put in cannot join its record (the
// record could not tell what was there before): it gets one of its own,
// and undo still goes back step by step.
TEST(Replace, WhatAReplacementPutInStartsARecordOfItsOwn) {
  CEditBuf buf("a.a");
  int32_t at[] = {0, 2};
  buf.replace_at(at, 2, 1, "aa", 2, false);
  ASSERT_EQ(check_buffer(buf), "aa.aa");
  int32_t inside = 1;
  buf.replace_at(&inside, 1, 1, "aa", 2, true);
  EXPECT_EQ(check_buffer(buf), "aaa.aa");
  int32_t after = 4;  // outside the newest record's text: it joins that one
  buf.replace_at(&after, 1, 1, "aa", 2, true);
  EXPECT_EQ(check_buffer(buf), "aaa.aaa");
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "aa.aa");
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "a.a");
  EXPECT_EQ(buf.undo_pos(), -1);
  buf.redo();
  buf.redo();
  EXPECT_EQ(check_buffer(buf), "aaa.aaa");
}

// A write through char_at into a replacement (an overwrite, which records
// nothing) is what undo takes out and redo puts back, as with the other
// records; likewise one into the text undo put back.
TEST(Replace, UndoAndRedoKeepWhatOverwritesChanged) {
  CEditBuf buf("int a; int b;");
  int32_t at[] = {0, 7};
  buf.replace_at(at, 2, 3, "long", 4, false);
  ASSERT_EQ(check_buffer(buf), "long a; long b;");
  *buf.char_at(8) = 'L';
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "int a; int b;");
  buf.redo();
  EXPECT_EQ(check_buffer(buf), "long a; Long b;");
  buf.undo();
  *buf.char_at(1) = 'N';
  buf.redo();
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "iNt a; int b;");
  buf.redo();
  EXPECT_EQ(check_buffer(buf), "long a; Long b;");
}

// Random texts over random block layouts, random choices of occurrences,
// against a string model; undo and redo walk back
// and forth.
TEST(Replace, RandomAgainstAModel) {
  std::mt19937 rng(4242);
  const char* patterns[] = {"ab", "a", "aba", "b\n"};
  const char* withs[] = {"", "X", "ab", "abab", "\n\n\n"};
  for (int round = 0; round < 200; round++) {
    std::string text;
    const int len = int(rng() % 1500);
    for (int i = 0; i < len; i++) text += "ab\n"[rng() % 3];
    std::vector<size_t> layout;
    for (size_t at = 0; at < text.size();) {
      size_t n = 1 + rng() % 256;
      layout.push_back(n);
      at += n;
    }
    CEditBuf buf;
    set_layout(buf, pieces(text, layout));
    const std::string pattern = patterns[rng() % 4], with = withs[rng() % 5];
    std::vector<int32_t> found, chosen;
    buf.find_all(0, buf.length(), pattern.c_str(), true, found);
    for (int32_t p : found)
      if (rng() % 3 == 0) chosen.push_back(p);
    if (chosen.empty()) continue;
    const std::string model = replaced(text, chosen, pattern.size(), with);
    buf.replace_at(chosen.data(), chosen.size(), int32_t(pattern.size()), with.data(), int32_t(with.size()), true);
    ASSERT_EQ(check_buffer(buf), model) << "round " << round;
    buf.undo();
    ASSERT_EQ(check_buffer(buf), text) << "round " << round;
    buf.redo();
    ASSERT_EQ(check_buffer(buf), model) << "round " << round;
  }
}

// Refused or out of memory, a replace, its undo and its redo change
// nothing: not the text, not the history.
TEST(Replace, RefusedChangesNothing) {
  const std::string text = ints(200);
  CEditBuf buf(text.c_str());
  std::vector<int32_t> at;
  buf.find_all(0, buf.length(), "int", true, at);
  {
    SizeLimitGuard limit(buf.length() + int64_t(at.size()) - 1);
    EXPECT_THROW(buf.replace_at(at.data(), at.size(), 3, "long", 4, false), DocTooLarge);
  }
  EXPECT_EQ(check_buffer(buf), text);
  EXPECT_EQ(buf.undo_pos(), -1);
  bool done = false;
  for (int64_t n = 0; n < 2000 && !done; n++) {
    try {
      AllocationLimit limit(n);
      buf.replace_at(at.data(), at.size(), 3, "long", 4, false);
      done = true;
    } catch (const std::bad_alloc&) {
      ASSERT_EQ(check_buffer(buf), text) << n;
      ASSERT_EQ(buf.undo_pos(), -1) << n;
    }
  }
  ASSERT_TRUE(done);
  const std::string after = check_buffer(buf);
  {
    SizeLimitGuard limit(buf.length());
    buf.undo();  // shrinks: allowed
  }
  EXPECT_EQ(check_buffer(buf), text);
  {
    SizeLimitGuard limit(buf.length() + 1);
    EXPECT_THROW(buf.redo(), DocTooLarge);
  }
  EXPECT_EQ(check_buffer(buf), text);
  EXPECT_NE(buf.redo_pos(), -1) << "the refused redo keeps its record";
  buf.redo();
  EXPECT_EQ(check_buffer(buf), after);
}

}  // namespace
