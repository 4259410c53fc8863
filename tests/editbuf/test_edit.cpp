// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"

namespace {

using Lens = std::vector<int>;

// Repeats the 26-letter alphabet starting at from, so a byte that lands in the wrong place usually
// shows up in a comparison. Tests use lower case for the document and 'A' for inserted text, which
// keeps the two apart.
std::string letters(size_t n, char from = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(from + i % 26);
  return s;
}

// The text passes through a C string, so it would end at its first NUL. Tests that need NUL bytes
// build the source with set_layout instead.
void insert_text(CEditBuf& buf, int32_t pos, const std::string& text) {
  CEditBuf src(text.c_str());
  buf.insert(pos, src);
}

TEST(GapInsert, OneByteIntoAFullBlockSpills) {
  // A block holds at most 256 bytes, so one more must push a byte out. With room in the successor
  // the byte joins it (10 + 1 = 11); with a full successor or none, it gets a new block of length
  // 1.
  const std::string full = letters(256), next = letters(10, 'A');
  struct Case {
    const char* name;
    std::vector<std::string> layout;
    Lens want;
  } cases[] = {
      {"successor with room", {full, next}, {256, 11}},
      {"successor full", {full, full}, {256, 1, 256}},
      {"no successor", {full}, {256, 1}},
  };
  for (const Case& c : cases) {
    CEditBuf buf;
    set_layout(buf, c.layout);
    std::string model = check_buffer(buf);
    buf.gap_insert(*buf.first, 100, "#");
    // One char, not a string: GCC 12 at -O3 misreads the string form as an
    // overlapping memcpy (-Werror=restrict).
    model.insert(100, 1, '#');
    EXPECT_EQ(block_lengths(buf), c.want) << c.name;
    EXPECT_EQ(check_buffer(buf), model) << c.name;
    // The new byte goes in at offset 100 and the rest shifts right by one, so it is the old byte
    // 255 that leaves, not the inserted one. It must come first in the next block to keep the
    // document order.
    EXPECT_EQ(buf.first->next->data[0], full[255]) << c.name << ": the last byte moved on";
    EXPECT_TRUE(buf.first->flags & GAP_MODIFIED);
    EXPECT_FALSE(buf.first->next->flags & GAP_MODIFIED) << c.name << ": the spill target keeps its flag";
  }
}

TEST(GapInsert, FullTextAtOffsetTenOfA200ByteBlock) {
  // 200 + 256 = 456 bytes: the first block keeps 256 and 200 must move on. A successor of 56 takes
  // them exactly (256); one of 57 would reach 257, so a new block goes in between.
  const std::string text = letters(256, 'A'), block = letters(200);
  struct Case {
    const char* name;
    int next_len;  // 0: no successor
    Lens want;
  } cases[] = {{"successor with room for 200", 56, {256, 256}},
               {"successor one byte short", 57, {256, 200, 57}},
               {"no successor", 0, {256, 200}}};
  for (const Case& c : cases) {
    CEditBuf buf;
    std::vector<std::string> layout{block};
    if (c.next_len) layout.push_back(std::string(c.next_len, '*'));
    set_layout(buf, layout);
    std::string model = check_buffer(buf);
    buf.gap_insert(*buf.first, 10, text.c_str());
    model.insert(10, text);
    EXPECT_EQ(block_lengths(buf), c.want) << c.name;
    EXPECT_EQ(check_buffer(buf), model) << c.name;
    // The 10 bytes before the insertion point stay, followed by the first 246 of the new text.
    EXPECT_EQ(std::string(buf.first->data, 256), block.substr(0, 10) + text.substr(0, 246)) << c.name;
    // The other 10 new bytes come before the 190-byte old tail, so the split falls inside the
    // inserted text.
    EXPECT_EQ(std::string(buf.first->next->data, 200), text.substr(246) + block.substr(10)) << c.name;
  }
}

TEST(GapDelete, ShrinksInPlace) {
  CEditBuf buf("abcdef");
  buf.gap_delete(*buf.first, 1, 2);
  EXPECT_EQ(check_buffer(buf), "adef");
  // A count of -1 removes up to the end of the block: "adef" cut at offset 2 leaves "ad".
  buf.gap_delete(*buf.first, 2, -1);
  EXPECT_EQ(check_buffer(buf), "ad");
  // Clears the mark left by the two deletions above, so that the check below can only see what the
  // empty deletion sets.
  buf.first->flags = 0;
  buf.gap_delete(*buf.first, 0, 0);
  EXPECT_TRUE(buf.is_modified()) << "removing nothing still marks the block";
}

// An erase that takes whole blocks away leaves the change marked, also when
// every block it touched goes: with the cache on the block after an empty
// first block, an erase from 0 starts there and leaves the first untouched.
TEST(Erase, WholeBlocksGoneStillMarkTheChange) {
  CEditBuf buf;
  set_layout(buf, {"", "abc", "def"});
  // With the flags cleared, is_modified can only answer for the erase that follows.
  for (CGap* g = buf.first; g; g = g->next) g->flags = 0;
  buf.cur_gap = buf.first->next;
  // The first block is empty, so the second also starts at position 0; cur_start has to match the
  // block in cur_gap.
  buf.cur_start = 0;
  buf.erase(0, 6);
  EXPECT_EQ(check_buffer(buf), "");
  EXPECT_TRUE(buf.is_modified());
}

TEST(Insert, LargeTextsIntoEveryKindOfSpot) {
  // Documents at block-boundary sizes, large and small inserts at boundary
  // and mid-block positions, the cache on each side.
  for (size_t doc : {0, 10, 255, 256, 257, 513}) {
    for (size_t n : {1, 255, 256, 257, 600}) {
      for (size_t pos : {size_t(0), doc / 2, doc > 0 ? doc - 1 : 0, doc}) {
        if (pos > doc) continue;
        CEditBuf buf(letters(doc).c_str());
        std::string model = check_buffer(buf);
        // Puts the cache at the end of the document, so that inserting at a lower position has to
        // cope with a cache lying further on.
        buf.seek_gap(static_cast<int32_t>(doc));
        const std::string text = letters(n, 'A');
        insert_text(buf, static_cast<int32_t>(pos), text);
        model.insert(pos, text);
        EXPECT_EQ(check_buffer(buf), model) << doc << " " << n << " at " << pos;
        // A single undo must take back the whole insertion, even 600 bytes that were spread over
        // several blocks.
        buf.undo();
        EXPECT_EQ(check_buffer(buf), letters(doc)) << doc << " " << n << " at " << pos;
      }
    }
  }
}

TEST(Insert, SixHundredBytesIntoAnEmptyDocument) {
  CEditBuf buf;
  insert_text(buf, 0, letters(600));
  // 600 = 256 + 256 + 88, with the empty first block filled rather than left in front. The
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(block_lengths(buf), (Lens{256, 256, 88}));
  EXPECT_EQ(check_buffer(buf), letters(600));
}

TEST(Insert, ChunksCarryTheOldTailAlong) {
  // 600 bytes at offset 10 of a 200-byte block: each full chunk pushes the
  // 190-byte tail on into a new block; the last chunk spills 32 bytes.
  CEditBuf buf(letters(200).c_str());
  insert_text(buf, 10, letters(600, 'A'));
  // The chunks are 256, 256 and 88 bytes. Each of the first two leaves a full block and a 200-byte
  // one (10 new bytes and the 190-byte tail); the last makes 200 + 88 = 288, which is 256 + 32. In
  // total 10 + 600 + 190 = 800.
  EXPECT_EQ(block_lengths(buf), (Lens{256, 256, 256, 32}));
  std::string model = letters(200);
  model.insert(10, letters(600, 'A'));
  EXPECT_EQ(check_buffer(buf), model);
}

TEST(Insert, SourceWithShortBlocksInTheMiddle) {
  CEditBuf src;
  // The source blocks differ in length and the first is empty, so the copy has to follow each
  // block's own length; 0 + 3 + 256 + 1 = 260 bytes go in.
  set_layout(src, {"", "abc", letters(256), "d"});
  CEditBuf buf(letters(300, 'A').c_str());
  buf.insert(5, src);
  std::string model = letters(300, 'A');
  model.insert(5, "abc" + letters(256) + "d");
  EXPECT_EQ(check_buffer(buf), model);
}

TEST(Insert, BeforeTheCachedBlockKeepsTheCacheTrue) {
  CEditBuf buf(letters(800).c_str());
  // The cache now lies beyond position 3, so the 300 bytes inserted there shift the start of the
  // cached block. A cur_start left as it was would make later lookups land on the wrong byte.
  buf.seek_gap(700);
  insert_text(buf, 3, letters(300, 'A'));
  check_buffer(buf);
  buf.seek_gap(700);
  buf.insert_raw(0, CEditBuf("xyz"));
  std::string model = letters(800);
  model.insert(3, letters(300, 'A'));
  model.insert(0, "xyz");
  EXPECT_EQ(check_buffer(buf), model);
  // The document is now 800 + 300 + 3 = 1103 bytes, so 1102 is its last position; 255 and 256 lie
  // on either side of a block boundary.
  for (int32_t p : {0, 255, 256, 700, 1102}) EXPECT_EQ(*buf.char_at(p), model[p]) << p;
}

TEST(UndoRecords, TypingMergesAtTheStartOrTheEndOfTheRecord) {
  CEditBuf buf(letters(30).c_str());
  insert_text(buf, 10, "x");
  // The record covers 10 up to 11, so position 11 is its end and the byte extends it; the next one
  // at 12 does the same.
  insert_text(buf, 11, "y");
  insert_text(buf, 12, "z");
  ASSERT_EQ(buf.undo_first, buf.undo_last);
  EXPECT_EQ(buf.undo_last->kind, UNDO_INSERT);
  EXPECT_EQ(buf.undo_last->pos, 10);
  EXPECT_EQ(buf.undo_last->len, 3);
  insert_text(buf, 10, "w");  // at the record's start
  EXPECT_EQ(buf.undo_last->len, 4);
  // The record now spans 10 to 14. Position 20 touches neither end, so a second record begins, and
  // the first undo below takes back only this byte.
  insert_text(buf, 20, "q");
  EXPECT_EQ(buf.undo_pos(), 20);
  EXPECT_NE(buf.undo_first, buf.undo_last);
  buf.undo();
  EXPECT_EQ(buf.undo_pos(), 10);
  buf.undo();
  EXPECT_EQ(check_buffer(buf), letters(30));
  EXPECT_EQ(buf.undo_pos(), -1);
  buf.undo();  // nothing left: nothing happens
  EXPECT_EQ(check_buffer(buf), letters(30));
}

TEST(UndoRecords, RepeatedDeleteAndBackspaceMakeOneRecordInDocumentOrder) {
  const std::string text = letters(20);
  CEditBuf del(text.c_str());
  // Each deletion closes the gap, so the same position 5 yields f, g and h in turn, and each is
  // appended to the record.
  for (int i = 0; i < 3; i++) del.erase(5, 1);
  ASSERT_EQ(del.undo_first, del.undo_last);
  EXPECT_EQ(del.undo_last->pos, 5);
  EXPECT_EQ(std::string(del.undo_last->text->text), "fgh");
  del.undo();
  EXPECT_EQ(check_buffer(del), text);

  CEditBuf back(text.c_str());
  // Backspacing removes h, g and f in that order. Each byte has to go in front of the saved text
  // and move the record's pos down, or undo would put back "hgf".
  for (int p = 7; p >= 5; p--) back.erase(p, 1);
  ASSERT_EQ(back.undo_first, back.undo_last);
  EXPECT_EQ(back.undo_last->pos, 5);
  EXPECT_EQ(back.undo_last->len, 3);
  EXPECT_EQ(std::string(back.undo_last->text->text), "fgh");
  back.undo();
  EXPECT_EQ(check_buffer(back), text);
}

TEST(UndoRecords, NonAdjacentOrOtherKindStartsANewRecord) {
  struct Step {
    bool insert;
    int32_t pos, count;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int records;
  } cases[] = {
      {"insert then delete", {{true, 3, 1}, {false, 3, 1}}, 2},
      {"delete then insert", {{false, 3, 1}, {true, 3, 1}}, 2},
      {"deletes apart", {{false, 3, 1}, {false, 9, 1}}, 2},
      {"forward merge of a longer deletion", {{false, 3, 1}, {false, 3, 4}}, 1},
      {"longer deletion one before the record", {{false, 5, 1}, {false, 4, 3}}, 2},
      {"backspace one before", {{false, 5, 2}, {false, 4, 1}}, 1},
      {"inserts apart", {{true, 3, 1}, {true, 9, 1}}, 2},
  };
  const std::string text = letters(40);
  for (const Case& c : cases) {
    CEditBuf buf(text.c_str());
    for (const Step& s : c.steps) {
      if (s.insert)
        insert_text(buf, s.pos, std::string(static_cast<size_t>(s.count), '#'));
      else
        buf.erase(s.pos, s.count);
    }
    int records = 0;
    for (CUndoRec* r = buf.undo_first; r; r = r->next) records++;
    EXPECT_EQ(records, c.records) << c.name;
    while (buf.undo_last) buf.undo();
    EXPECT_EQ(check_buffer(buf), text) << c.name << ": undo restores every byte in its place";
  }
}

TEST(Erase, AcrossBlocksRemovesEmptiedBlocksButNeverTheFirst) {
  CEditBuf buf;
  set_layout(buf, {"abc", "d", "ef", letters(256)});
  buf.erase(2, 4);  // c, d, e, f: empties the second and third blocks
  EXPECT_EQ(block_lengths(buf), (Lens{2, 256}));
  EXPECT_EQ(check_buffer(buf), "ab" + letters(256));
  EXPECT_EQ(std::string(buf.undo_last->text->text), "cdef");

  // Empties the first block, which stays in the list with length 0 while later emptied blocks are
  // removed.
  buf.erase(0, 2);
  EXPECT_EQ(block_lengths(buf), (Lens{0, 256}));
  buf.undo();
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "abcdef" + letters(256));
}

TEST(Erase, EverythingLeavesTheEmptyFirstBlock) {
  CEditBuf buf(letters(700).c_str());
  // Places the cache in a block that the erase removes, so it must be moved off before that block
  // goes. The count -1 means up to the end of the document.
  buf.seek_gap(650);
  buf.erase(0, -1);
  EXPECT_EQ(block_lengths(buf), Lens{0});
  EXPECT_EQ(buf.length(), 0);
  check_buffer(buf);
  buf.undo();
  EXPECT_EQ(check_buffer(buf), letters(700));
}

TEST(Erase, MovesTheCacheBeforeTheDeletion) {
  CEditBuf buf(letters(700).c_str());
  buf.erase(600, 5);
  // Position 600 lies beyond the first two blocks, yet the cache rests on the second: the block
  // before the deletion stays valid even if the one being cut is emptied and removed.
  EXPECT_EQ(buf.cur_gap, buf.first->next);
  EXPECT_EQ(buf.cur_start, 256);
  buf.erase(10, 1);
  // A deletion inside the first block has no earlier block to fall back on, so the cache is the
  // first block itself, starting at 0.
  EXPECT_EQ(buf.cur_gap, buf.first);
  EXPECT_EQ(buf.cur_start, 0);
  check_buffer(buf);
}

TEST(Erase, BeyondTheEndOrNothingToDelete) {
  CEditBuf buf("abc");
  buf.erase(4, 1);
  EXPECT_EQ(buf.undo_last, nullptr) << "beyond the end: no record either";
  // The count is cut to the two bytes that exist, so the record holds "bc".
  buf.erase(1, 100);
  EXPECT_EQ(check_buffer(buf), "a");
  buf.erase(1, 1);  // at the end: a record that removed nothing
  ASSERT_NE(buf.undo_last, nullptr);
  EXPECT_EQ(buf.undo_last->len, 2) << "merged forward, nothing added";
  buf.erase(0, 0);
  // The empty erase may or may not have left a record of its own. Undo with no record left does
  // nothing, so two calls suit both cases.
  buf.undo();
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "abc");
}

TEST(Erase, RawEditsMakeNoRecord) {
  CEditBuf buf(letters(10).c_str());
  buf.erase_raw(2, 3);
  buf.insert_raw(0, CEditBuf("xy"));
  EXPECT_EQ(buf.undo_last, nullptr);
  EXPECT_EQ(check_buffer(buf), "xyab" + letters(10).substr(5));
}

TEST(Undo, DeletedNulBytesComeBackExactly) {
  CEditBuf buf;
  // The explicit lengths are needed because a string built from a bare literal would stop at the
  // first NUL.
  set_layout(buf, {std::string("ab\0cd", 5), std::string("\0\0ef", 4)});
  const std::string text = check_buffer(buf);
  buf.erase(1, 6);  // b NUL c d NUL NUL
  EXPECT_EQ(buf.undo_last->len, 6);
  EXPECT_EQ(check_buffer(buf), "aef");
  buf.undo();
  EXPECT_EQ(check_buffer(buf), text);

  buf.erase(2, 1);
  buf.erase(1, 1);  // backspace over the NUL's predecessor
  // This removes c, which followed the deleted bytes, so one record has grown at both ends: NUL,
  // then b before it, then c after it. That is why a single undo restores the text.
  buf.erase(1, 1);
  buf.undo();
  EXPECT_EQ(check_buffer(buf), text);
}

TEST(Undo, InsertedBuffersWithNulBytesGoInByLength) {
  CEditBuf src;
  set_layout(src, {std::string("x\0y", 3)});
  CEditBuf buf("abc");
  // Calls insert directly, as insert_text would cut the source at its NUL; undo must likewise take
  // out three bytes by length.
  buf.insert(1, src);
  EXPECT_EQ(check_buffer(buf), std::string("ax\0ybc", 6));
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "abc");
}

TEST(Undo, ClearUndoDropsEveryRecord) {
  CEditBuf buf("abc");
  buf.erase(0, 1);
  insert_text(buf, 2, "z");
  buf.clear_undo();
  EXPECT_EQ(buf.undo_first, nullptr);
  EXPECT_EQ(buf.undo_pos(), -1);
  buf.undo();
  // The edits made before clear_undo stay in the text; only the means to take them back is gone.
  EXPECT_EQ(check_buffer(buf), "bcz");
}

}  // namespace
