// SPDX-License-Identifier: MIT
// Redo, and the history kept across a save.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"
#include "tests/support/files.h"

namespace {

std::string letters(size_t n, char from = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(from + i % 26);
  return s;
}

// A text over several blocks, with a NUL byte and line breaks.
std::string start_text() {
  std::string t = letters(300) + "\n" + letters(200, 'A') + std::string(1, '\0') + "\n" + letters(400);
  return t;
}

using Edit = std::function<void(CEditBuf&)>;

struct HistoryCase {
  const char* name;
  std::vector<Edit> steps;  // each step makes or grows records
};

void type(CEditBuf& b, int pos, const std::string& s) {
  for (size_t i = 0; i < s.size(); i++) b.insert_bytes(pos + int(i), &s[i], 1);
}

const CEditBuf::ErasePiece COLUMN[] = {{10, 3}, {298, 3}, {495, 3}, {700, 3}};

const HistoryCase CASES[] = {
    {"a run of typing", {[](CEditBuf& b) { type(b, 5, "hello"); }}},
    {"typing in two places", {[](CEditBuf& b) { type(b, 5, "ab"); }, [](CEditBuf& b) { type(b, 400, "cd"); }}},
    {"Del pressed again and again",
     {[](CEditBuf& b) {
       for (int i = 0; i < 6; i++) b.erase(250, 1);
     }}},
    {"Backspace pressed again and again",
     {[](CEditBuf& b) {
       for (int i = 0; i < 6; i++) b.erase(260 - i, 1);
     }}},
    {"a block across blocks, then typing where it was",
     {[](CEditBuf& b) { b.erase(100, 500); }, [](CEditBuf& b) { type(b, 100, "xyz"); }}},
    {"a column block", {[](CEditBuf& b) { b.erase_pieces(COLUMN, 4); }}},
    {"a paste", {[](CEditBuf& b) {
       CEditBuf src((letters(700, 'K') + "\n").c_str());
       b.insert(301, src);
     }}},
    {"a fill, then a character", {[](CEditBuf& b) { b.insert_spaced(b.length(), nullptr, 0, 300, "q", 1); }}},
    {"spaces, then an erase", {[](CEditBuf& b) { b.insert_spaces_then_erase(50, 3, 2); }}},
    {"erasing everything, then typing",
     {[](CEditBuf& b) { b.erase(0, -1); }, [](CEditBuf& b) { type(b, 0, "new"); }}},
    {"the NUL byte erased", {[](CEditBuf& b) { b.erase(500, 3); }}},
};

// After each case's steps, undo walks back through every state the records
// passed through, redo walks forward through them again, and undo once
// more back to the start: each time the text is the one of that state.
TEST(Redo, UndoAndRedoWalkTheSameStates) {
  for (const HistoryCase& c : CASES) {
    SCOPED_TRACE(c.name);
    CEditBuf buf;
    set_layout(buf, {start_text().substr(0, 256), start_text().substr(256, 256), start_text().substr(512)});
    std::vector<std::string> states{check_buffer(buf)};
    for (const Edit& step : c.steps) step(buf);
    int records = 0;
    for (const CUndoRec* r = buf.undo_first; r; r = r->next) records++;
    // The states the records stand for, from the newest back.
    std::vector<std::string> back{check_buffer(buf)};
    for (int i = 0; i < records; i++) {
      buf.undo();
      back.push_back(check_buffer(buf));
    }
    EXPECT_EQ(back.back(), states[0]);
    EXPECT_EQ(buf.undo_pos(), -1);
    for (int i = records - 1; i >= 0; i--) {
      buf.redo();
      EXPECT_EQ(check_buffer(buf), back[size_t(i)]) << "redo to state " << i;
    }
    EXPECT_EQ(buf.redo_pos(), -1);
    buf.redo();  // nothing left: nothing changes
    EXPECT_EQ(check_buffer(buf), back[0]);
    for (int i = 1; i <= records; i++) {
      buf.undo();
      EXPECT_EQ(check_buffer(buf), back[size_t(i)]) << "undo again to state " << i;
    }
  }
}

// A redone run of typing is one record again: one undo takes it back whole.
TEST(Redo, ARunOfTypingComesBackAsOneStep) {
  CEditBuf buf("0123456789");
  type(buf, 3, "abc");
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "0123456789");
  EXPECT_EQ(buf.redo_pos(), 3);
  buf.redo();
  EXPECT_EQ(check_buffer(buf), "012abc3456789");
  EXPECT_EQ(buf.undo_pos(), 3);
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "0123456789");
}

// Any recorded change drops what was left to redo; an unrecorded write
// through char_at and a raw change do not.
TEST(Redo, ANewChangeDropsWhatWasLeftToRedo) {
  const std::vector<std::pair<const char*, Edit>> changes = {
      {"typing", [](CEditBuf& b) { b.insert_bytes(0, "x", 1); }},
      {"typing where the undone text was", [](CEditBuf& b) { b.insert_bytes(4, "x", 1); }},
      {"an erase", [](CEditBuf& b) { b.erase(0, 1); }},
      {"an erase of nothing at the end", [](CEditBuf& b) { b.erase(b.length(), 1); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    CEditBuf buf("0123456789");
    buf.erase(2, 3);
    type(buf, 2, "ab");
    buf.undo();
    buf.undo();
    ASSERT_NE(buf.redo_pos(), -1);
    change(buf);
    EXPECT_EQ(buf.redo_pos(), -1);
    const std::string now = check_buffer(buf);
    buf.redo();
    EXPECT_EQ(check_buffer(buf), now);
  }
  CEditBuf buf("0123456789");
  buf.erase(2, 3);
  buf.undo();
  *buf.char_at(9) = 'z';
  buf.erase(buf.length() + 5, 1);  // beyond the end: no change, no record
  buf.redo();
  EXPECT_EQ(check_buffer(buf), "015678z");
}

// The record undo took back is the one redo uses: an undone erase keeps
// none of the bytes the text holds again, an undone insertion holds the
// bytes that left the text (a large one as its blocks), and redo turns each
// back.
TEST(Redo, RecordsAreReusedWithoutACopyOfTheText) {
  const std::string big = letters(100000);
  CEditBuf buf(big.c_str());
  buf.erase(10, 99000);
  const CUndoRec* r = buf.undo_last;
  buf.undo();
  ASSERT_EQ(buf.redo_last, r);
  EXPECT_EQ(r->kind, UNDO_INSERT);
  EXPECT_EQ(r->text, nullptr);
  EXPECT_EQ(r->len, 99000);
  buf.redo();
  EXPECT_EQ(buf.undo_last, r);
  EXPECT_EQ(buf.redo_last, nullptr);
  EXPECT_EQ(r->kind, UNDO_DELETE);
  ASSERT_NE(r->text, nullptr);
  EXPECT_EQ(record_text(*r), big.substr(10, 99000));
  // So large a text leaves as its blocks, as a large deletion does.
  EXPECT_NE(r->blocks, nullptr);
  EXPECT_EQ(buf.length(), 1000);
  buf.undo();
  EXPECT_EQ(check_buffer(buf), big);
}

// Where nothing can redo, undo keeps nothing to redo: an undone insertion's
// bytes go without a copy, as undo always did.
TEST(Redo, NothingIsKeptWhereRedoIsOff) {
  CEditBuf buf("0123456789");
  buf.redo_enabled = false;
  buf.insert_bytes(3, "abc", 3);
  buf.erase(0, 2);
  buf.undo();
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "0123456789");
  EXPECT_EQ(buf.redo_pos(), -1);
  EXPECT_EQ(buf.redo_last, nullptr);
  buf.redo();
  EXPECT_EQ(check_buffer(buf), "0123456789");
}

// Kept across a save: undo and redo reach the saved text again, and the
// text differs from it everywhere else.
class KeptHistory : public ::testing::Test {
protected:
  TempDir dir;
  std::string path = dir.path() + "/a.c";
  CEditBuf buf;
  void SetUp() override {
    write_file(path, "int a;\n");
    buf.keep_history = true;
    ASSERT_EQ(buf.load(path.c_str()), 1);
  }
  void save() { ASSERT_EQ(buf.save(path.c_str()), 1); }
};

TEST_F(KeptHistory, TheSavedTextIsKnownAcrossUndoAndRedo) {
  EXPECT_FALSE(buf.differs_from_saved());
  type(buf, 0, "ab");
  EXPECT_TRUE(buf.differs_from_saved());
  save();
  EXPECT_FALSE(buf.differs_from_saved());
  EXPECT_NE(buf.undo_pos(), -1) << "the save keeps the history";
  type(buf, 2, "cd");  // right after the saved run: a record of its own
  EXPECT_TRUE(buf.differs_from_saved());
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "abint a;\n");
  EXPECT_FALSE(buf.differs_from_saved());
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "int a;\n");
  EXPECT_TRUE(buf.differs_from_saved()) << "past the saved text";
  buf.redo();
  EXPECT_FALSE(buf.differs_from_saved());
  buf.redo();
  EXPECT_TRUE(buf.differs_from_saved());
  EXPECT_EQ(check_buffer(buf), "abcdint a;\n");
}

// Without redo (the PC keys) an undone record is gone: a change after
// undoing past the save cannot be the saved text, even where it brings the
// history back to the saved text's depth.
TEST_F(KeptHistory, WithoutRedoAChangeAfterUndoingPastTheSaveIsUnsaved) {
  buf.redo_enabled = false;
  type(buf, 0, "ab");
  save();
  type(buf, 2, "x");  // a record of its own after the save
  buf.undo();
  EXPECT_FALSE(buf.differs_from_saved());
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "int a;\n");
  EXPECT_TRUE(buf.differs_from_saved());
  type(buf, 0, "y");  // as many records as at the save, other text
  EXPECT_EQ(check_buffer(buf), "yint a;\n");
  EXPECT_TRUE(buf.differs_from_saved());
}

TEST_F(KeptHistory, AChangeAfterUndoingPastTheSaveLosesTheSavedText) {
  type(buf, 0, "ab");
  save();
  buf.undo();
  buf.erase(0, 1);  // drops the redo that led back to the saved text
  EXPECT_TRUE(buf.differs_from_saved());
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "int a;\n");
  EXPECT_TRUE(buf.differs_from_saved());
  save();
  EXPECT_FALSE(buf.differs_from_saved());
}

TEST_F(KeptHistory, ASaveWithoutKeepEndsTheHistoryAsEver) {
  buf.keep_history = false;
  type(buf, 0, "ab");
  buf.undo();
  EXPECT_TRUE(buf.differs_from_saved()) << "the block marks stay until a save";
  buf.redo();
  save();
  EXPECT_EQ(buf.undo_pos(), -1);
  EXPECT_EQ(buf.redo_pos(), -1);
  EXPECT_FALSE(buf.differs_from_saved());
}

}  // namespace
