// SPDX-License-Identifier: MIT
// Edits that cannot be made, past the size limit or out of memory, change
// nothing: not the text, not its blocks, not the undo history.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "editbuf/test_hooks.h"
#include "tests/support/buffer_check.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/files.h"

namespace {

std::string letters(size_t n, char from = 'a') {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(from + i % 26);
  return s;
}

// Everything an edit may change, as one comparable value.
struct State {
  std::string text;
  std::vector<int> blocks;
  std::vector<std::string> undo;  // kind, pos, len and text of each record, oldest first
  std::vector<std::string> redo;  // the same for the records to redo, next first

  bool operator==(const State& o) const {
    return text == o.text && blocks == o.blocks && undo == o.undo && redo == o.redo;
  }
};

// A record as one line: kind, pos, len and the bytes it holds.
std::string record_line(const CUndoRec* r) {
  std::string rec = std::to_string(r->kind) + " " + std::to_string(r->pos) + " " + std::to_string(r->len);
  if (r->kind == UNDO_DELETE) rec += " " + record_text(*r);
  return rec;
}

State state_of(const CEditBuf& buf) {
  State s{check_buffer(buf), block_lengths(buf), {}, {}};
  for (const CUndoRec* r = buf.undo_first; r; r = r->next) s.undo.push_back(record_line(r));
  for (const CUndoRec* r = buf.redo_last; r; r = r->next) s.redo.push_back(record_line(r));
  return s;
}

// A document over full and part-full blocks, with an insertion and a
// deletion in its history, so that edits spill, merge with records and
// free blocks.
void make_document(CEditBuf& buf) {
  set_layout(buf, {letters(256), letters(256, 'A'), letters(100), letters(256, 'A')});
  buf.insert_bytes(300, "xyz", 3);
  buf.erase(10, 5);
}

using Edit = std::function<void(CEditBuf&)>;

struct EditCase {
  const char* name;
  Edit edit;
  Edit prepare = nullptr;  // run on the document first, without a limit
};

const std::string big_text = letters(1000) + "\n" + letters(300);

// Pieces for erase_pieces over make_document's text: the first grows the
// newest record (an erase at 10), one erases nothing, one spans blocks.
const CEditBuf::ErasePiece PIECES[] = {{10, 2}, {100, 0}, {300, 200}, {600, 10}};

const EditCase EDITS[] = {
    {"insert a buffer across blocks",
     [](CEditBuf& b) {
       CEditBuf src(big_text.c_str());
       b.insert(250, src);
     }},
    {"insert raw", [](CEditBuf& b) {
       CEditBuf src(big_text.c_str());
       b.insert_raw(600, src);
     }},
    {"insert bytes into a full block", [](CEditBuf& b) { b.insert_bytes(100, big_text.data(), int32_t(big_text.size())); }},
    {"insert growing the newest record", [](CEditBuf& b) { b.insert_bytes(303, "+", 1); }},
    {"fill then a character", [](CEditBuf& b) { b.insert_spaced(500, nullptr, 0, 700, "x", 1); }},
    {"line break then indentation", [](CEditBuf& b) { b.insert_spaced(255, "\n", 1, 600, nullptr, 0); }},
    {"erase with a new record", [](CEditBuf& b) { b.erase(200, 400); }},
    {"erase merging forwards", [](CEditBuf& b) { b.erase(10, 3); }},
    {"erase merging backwards", [](CEditBuf& b) { b.erase(9, 1); }},
    {"spaces, then an erase across blocks", [](CEditBuf& b) { b.insert_spaces_then_erase(250, 600, 1); }},
    {"spaces, then an erase at the end", [](CEditBuf& b) { b.insert_spaces_then_erase(b.length(), 300, 1); }},
    {"erase of pieces, the first merging", [](CEditBuf& b) { b.erase_pieces(PIECES, 4); }},
    {"undo of an erase", [](CEditBuf& b) { b.undo(); }},
    {"undo of an insertion", [](CEditBuf& b) { b.undo(); }, [](CEditBuf& b) { b.undo(); }},
    {"redo of an erase", [](CEditBuf& b) { b.redo(); }, [](CEditBuf& b) { b.undo(); }},
    {"redo of an insertion", [](CEditBuf& b) { b.redo(); },
     [](CEditBuf& b) {
       b.undo();
       b.undo();
     }},
    {"an insertion dropping the records to redo", [](CEditBuf& b) { b.insert_bytes(0, "q", 1); },
     [](CEditBuf& b) { b.undo(); }},
};

// Runs body twice: with the deleted bytes of records kept as copies (the
// default for small deletions), and with every deletion that starts a
// record keeping them as blocks.
void with_both_record_forms(const std::function<void()>& body) {
  const int32_t saved = record_blocks_min;
  for (int32_t min : {saved, 1}) {
    SCOPED_TRACE(min == 1 ? "records keep blocks" : "records keep copies");
    record_blocks_min = min;
    body();
    record_blocks_min = saved;
  }
}

// Each edit under a growing allowance of allocations: every failing run
// leaves the buffer exactly as it was, the first run that succeeds leaves
// it as the edit does without any limit.
TEST(OutOfMemory, AnEditThatFailsChangesNothing) {
  with_both_record_forms([] {
    for (const EditCase& c : EDITS) {
      CEditBuf want;
      make_document(want);
      if (c.prepare) c.prepare(want);
      c.edit(want);
      const State after = state_of(want);

      CEditBuf buf;
      make_document(buf);
      if (c.prepare) c.prepare(buf);
      const State before = state_of(buf);
      bool done = false;
      int failures = 0;
      for (int64_t n = 0; !done && n < 200; n++) {
        bool threw = false;
        {
          AllocationLimit limit(n);
          try {
            c.edit(buf);
          } catch (const std::bad_alloc&) {
            threw = true;
          }
        }
        if (threw) {
          failures++;
          ASSERT_EQ(state_of(buf), before) << c.name << ", allocation " << n;
        } else {
          done = true;
          EXPECT_EQ(state_of(buf), after) << c.name << ", allocation " << n;
        }
      }
      EXPECT_TRUE(done) << c.name;
      EXPECT_GT(failures, 0) << c.name << ": every edit here allocates";
    }
  });
}

// The pieces go as the erases one after another would take them, record
// for record, and undo takes them back alike.
TEST(ErasePieces, AsTheErasesOneByOne) {
  CEditBuf want, buf;
  make_document(want);
  make_document(buf);
  for (const CEditBuf::ErasePiece& p : PIECES) want.erase(p.pos, p.count);
  buf.erase_pieces(PIECES, 4);
  EXPECT_EQ(state_of(buf), state_of(want));
  for (int i = 0; i < 5; i++) {
    buf.undo();
    want.undo();
    EXPECT_EQ(state_of(buf), state_of(want)) << "undo " << i;
  }
}

// A new search that cannot copy its pattern leaves the current one whole,
// and a buffer that goes while memory is out ends its search all the same.
TEST(OutOfMemory, TheCurrentSearchStaysWhole) {
  auto* buf = new CEditBuf("abc xyz abc");
  ASSERT_EQ(buf->find_first(CStr("abc")), 0);
  const CStr other("xyz");
  {
    AllocationLimit limit(0);
    EXPECT_THROW(buf->find_first(other), std::bad_alloc);
  }
  EXPECT_EQ(std::string(search_pattern.text, search_pattern.len), "abc");
  EXPECT_EQ(search_pos, 0);
  EXPECT_EQ(buf->find_next(), 8);
  {
    AllocationLimit limit(0);
    delete buf;
  }
  EXPECT_EQ(search_buf, nullptr);
  EXPECT_EQ(search_pos, -1);
  EXPECT_EQ(search_pattern.len, 0u);
  EXPECT_EQ(current_search_options(), SEARCH_MATCH_CASE);
}

// The undo after a failed one: the record kept is undone whole once there
// is memory again.
TEST(OutOfMemory, AFailedUndoCanBeRepeated) {
  with_both_record_forms([] {
    CEditBuf buf("0123456789");
    buf.erase(2, 5);
    {
      AllocationLimit limit(0);
      EXPECT_THROW(buf.undo(), std::bad_alloc);
    }
    EXPECT_EQ(check_buffer(buf), "01789");
    buf.undo();
    EXPECT_EQ(check_buffer(buf), "0123456789");
    EXPECT_EQ(buf.undo_pos(), -1);
  });
}

// Every form of insertion stops at the limit, all or nothing; exactly up to
// the limit it goes in.
TEST(SizeLimit, EveryInsertionIsRefusedPastTheLimit) {
  struct Case {
    const char* name;
    int32_t grows;  // bytes the edit adds
    Edit edit;
  } cases[] = {
      {"insert", 4, [](CEditBuf& b) { CEditBuf src("abcd"); b.insert(3, src); }},
      {"insert from a block", 4, [](CEditBuf& b) { CEditBuf src("abcd"); b.insert(3, src, b.first, 0); }},
      {"insert raw", 4, [](CEditBuf& b) { CEditBuf src("abcd"); b.insert_raw(3, src); }},
      {"insert bytes", 4, [](CEditBuf& b) { b.insert_bytes(3, "ab\0d", 4); }},
      {"fill and a character", 301, [](CEditBuf& b) { b.insert_spaced(4, nullptr, 0, 300, "x", 1); }},
      {"line break and indentation", 513, [](CEditBuf& b) { b.insert_spaced(0, "\n", 1, 512, nullptr, 0); }},
      {"spaces, then an erase", 300, [](CEditBuf& b) { b.insert_spaces_then_erase(4, 300, 1); }},
  };
  for (const Case& c : cases) {
    for (int64_t spare : {int64_t(0), int64_t(1), int64_t(c.grows) - 1}) {
      CEditBuf buf("hello");
      buf.erase(0, 1);  // a record the refused edit must not touch
      const State before = state_of(buf);
      SizeLimitGuard limit(buf.length() + spare);
      EXPECT_THROW(c.edit(buf), DocTooLarge) << c.name << " with " << spare << " to spare";
      EXPECT_EQ(state_of(buf), before) << c.name;
    }
    CEditBuf buf("hello");
    buf.erase(0, 1);
    SizeLimitGuard limit(buf.length() + c.grows);
    c.edit(buf);
    EXPECT_EQ(buf.length(), 4 + c.grows) << c.name;
    check_buffer(buf);
  }
}

// Undo of an erase puts bytes back, and so counts as an insertion: with the
// limit lowered after the erase it is refused and its record kept.
TEST(SizeLimit, UndoOfAnEraseIsRefusedPastTheLimit) {
  with_both_record_forms([] {
    CEditBuf buf(letters(600).c_str());
    buf.erase(100, 300);
    const State before = state_of(buf);
    {
      SizeLimitGuard limit(599);
      EXPECT_THROW(buf.undo(), DocTooLarge);
      EXPECT_EQ(state_of(buf), before);
    }
    buf.undo();
    EXPECT_EQ(check_buffer(buf), letters(600));
  });
}

// Redo of an insertion puts its bytes back: past the limit (lowered after
// the undo) it is refused and keeps its record, to be redone later.
TEST(SizeLimit, RedoOfAnInsertionIsRefusedPastTheLimit) {
  CEditBuf buf(letters(600).c_str());
  buf.insert_bytes(100, letters(300, 'A').data(), 300);
  buf.undo();
  const State before = state_of(buf);
  {
    SizeLimitGuard limit(899);
    EXPECT_THROW(buf.redo(), DocTooLarge);
    EXPECT_EQ(state_of(buf), before);
  }
  buf.redo();
  EXPECT_EQ(check_buffer(buf), letters(100) + letters(300, 'A') + letters(600).substr(100));
  EXPECT_EQ(buf.redo_pos(), -1);
}

// The default limit is what a position can address: an insertion that
// would pass 2 GiB - 1 is refused from the length alone, before anything
// is allocated for it.
TEST(SizeLimit, NoLimitAbovePositionsCanAddress) {
  CEditBuf buf("ab");
  SizeLimitGuard limit(int64_t(1) << 40);
  EXPECT_THROW(buf.check_growth(int64_t(INT32_MAX) - 1), DocTooLarge);
  EXPECT_NO_THROW(buf.check_growth(int64_t(INT32_MAX) - 2));
}

}  // namespace
