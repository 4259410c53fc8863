// SPDX-License-Identifier: MIT
// Randomized differential test: long random edit sequences on a CEditBuf,
// checked after every step against a std::string model of the text and of
// the undo history. The seeds run from 1 up, the same in every run;
// VELLOMAR_SEED=N starts them at N (a failed seed N replays first), and
// VELLOMAR_SEED=random at a fresh number.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "tests/support/buffer_check.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Instrumented builds run far slower, so they get 12,000 steps in all instead of 120,000.
constexpr int SEEDS = 8, STEPS = 1500;
#else
constexpr int SEEDS = 30, STEPS = 4000;
#endif

struct ModelRec {
  uint8_t kind;
  int32_t pos, len;
  std::string text;  // a deletion's bytes; a replace's old bytes, from apiece
  // A replace: where its occurrences stood before it (rising), their
  // length and what replaced them.
  std::vector<int32_t> at;
  int32_t from = 0;
  std::string with;
};

class Differential {
public:
  // live_before is the pool's count less buf's own blocks: with 12 live and 1 held by buf, it is
  // 11. This reads buf.gap_count, so buf must be declared before live_before, as members are
  // initialized in declaration order.
  explicit Differential(uint32_t seed) : rng(seed), live_before(gap_pool_live() - buf.gap_count) {}

  void run(int steps) {
    model = random_text(pick(0, 8000));
    {
      // Scoped so that this buffer is destroyed before verify() compares the pool's count. The
      // model's history starts empty, so the append must leave no undo record.
      CEditBuf initial(model.c_str());
      buf.append_buf(initial);
    }
    for (step = 0; step < steps; step++) {
      do_step();
      verify();
      // An ASSERT that fails in verify() returns only from verify(), so the loop has to look for
      // failures itself.
      if (testing::Test::HasFailure()) {
        ADD_FAILURE() << "first failure at step " << step << " (" << last_op << ")";
        return;
      }
    }
  }

private:
  // Both ends are included. Each choice draws on the one generator, so an added, removed or
  // reordered call changes all later steps of a seed.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  std::string random_text(int n) {
    static const char alphabet[] = "aab\n\nxyz{};ab";
    std::string s;
    // sizeof counts the terminating NUL, so the last usable index of the 13 characters is sizeof -
    // 2, or 12. Two of the 13 are newlines, which keeps lines short.
    for (int i = 0; i < n; i++) s += alphabet[pick(0, sizeof alphabet - 2)];
    return s;
  }

  int32_t size() const { return static_cast<int32_t>(model.size()); }

  void do_step() {
    int op = pick(0, 99);
    if (model.size() > 20000 && op < 40) op += 40;  // keep the document moderate
    if (op < 30) {
      int n = pick(0, 9) == 0 ? pick(0, 700) : pick(1, 4);
      int32_t pos = typing_pos();
      std::string text = random_text(n);
      last_op = "insert " + std::to_string(n) + " at " + std::to_string(pos);
      buf.insert(pos, CEditBuf(text.c_str()));
      model_insert(pos, text);
    } else if (op < 60) {
      int32_t pos = deleting_pos();
      int32_t count = pick(0, 9) == 0 ? pick(0, 900) : (pick(0, 19) == 0 ? -1 : 1);
      last_op = "erase " + std::to_string(count) + " at " + std::to_string(pos);
      buf.erase(pos, count);
      model_erase(pos, count);
    } else if (op < 70) {
      last_op = "undo";
      buf.undo();
      model_undo();
    } else if (op < 75) {
      last_op = "redo";
      buf.redo();
      model_redo();
    } else if (op < 78 && size() > 0) {
      replace_some();
    } else if (op < 85 && size() > 0) {
      int32_t pos = pick(0, size() - 1);
      char c = pick(0, 5) == 0 ? '\0' : "q\nab"[pick(0, 3)];
      last_op = "write through char_at at " + std::to_string(pos);
      *buf.char_at(pos) = c;
      model[pos] = c;
    } else if (op < 97) {
      int32_t pos = pick(0, size() + 1);
      last_op = "seek " + std::to_string(pos);
      buf.seek_gap(pos);
    } else if (op < 98) {
      last_op = "clear_undo";
      buf.clear_undo();
      records.clear();
      redos.clear();
    } else {
      last_op = "raw edits";
      int32_t pos = pick(0, size());
      std::string text = random_text(pick(0, 300));
      buf.insert_raw(pos, CEditBuf(text.c_str()));
      model.insert(pos, text);
      records.clear();  // raw edits move text under the records
      redos.clear();
      buf.clear_undo();
    }
  }

  // Positions near the newest record, so that records merge often.
  int32_t typing_pos() {
    if (!records.empty() && pick(0, 2) > 0) {
      const ModelRec& r = records.back();
      // Typing goes on at the end of an insertion or at the place of a deletion: after 4
      // characters inserted at 10, the next position is 14.
      int32_t p = r.kind == UNDO_INSERT ? r.pos + r.len : r.pos;
      if (p <= size()) return p;
    }
    return pick(0, size());
  }
  int32_t deleting_pos() {
    if (!records.empty() && records.back().kind == UNDO_DELETE && pick(0, 2) > 0) {
      // The same position stands for the delete key and one less for backspace; both can extend
      // the last deletion.
      int32_t p = records.back().pos - pick(0, 1);
      if (p >= 0) return p;
    }
    // Up to two past the end, where an erase must change nothing.
    return pick(0, size() + 2);
  }

  // Some of the occurrences of a piece of the text, replaced in one call.
  void replace_some() {
    const int32_t at = pick(0, size() - 1);
    // Patterns are zero-terminated: a NUL byte ends one.
    std::string pattern = model.substr(size_t(at), size_t(pick(1, 3)));
    pattern.resize(std::strlen(pattern.c_str()));
    if (pattern.empty()) return;
    const std::string with = random_text(pick(0, 4));
    const int32_t start = pick(0, size()), end = pick(start, size());
    std::vector<int32_t> found, chosen;
    buf.find_all(start, end, pattern.c_str(), true, found);
    std::vector<int32_t> want;
    for (size_t p = model.find(pattern, size_t(start)); p != std::string::npos && p + pattern.size() <= size_t(end);
         p = model.find(pattern, p + pattern.size()))
      want.push_back(int32_t(p));
    EXPECT_EQ(found, want) << "find_all";
    for (int32_t p : found)
      if (pick(0, 1)) chosen.push_back(p);
    last_op = "replace " + std::to_string(chosen.size()) + " of \"" + pattern + "\"";
    if (chosen.empty()) return;
    const int32_t k = int32_t(pattern.size());
    buf.replace_at(chosen.data(), chosen.size(), k, with.data(), int32_t(with.size()), false);
    ModelRec r{UNDO_REPLACE, chosen[0], int32_t(chosen.size()), "", chosen, k, with};
    for (int32_t p : chosen) r.text += model.substr(size_t(p), size_t(k));
    apply_replace(r, true);
    records.push_back(r);
    redos.clear();
  }

  // The replacements of r made (forwards) or taken back, last first so that
  // the places before each stay where they are.
  void apply_replace(const ModelRec& r, bool forwards) {
    const int32_t m = int32_t(r.with.size()), shift = m - r.from;
    for (size_t j = r.at.size(); j-- > 0;) {
      if (forwards)
        model.replace(size_t(r.at[j]), size_t(r.from), r.with);
      else
        model.replace(size_t(r.at[j] + int32_t(j) * shift), size_t(m), r.text, j * size_t(r.from), size_t(r.from));
    }
  }

  // The change that takes back r's, made on the model, and r turned into
  // the record of it (as the buffer turns its record).
  void model_take_back(ModelRec& r) {
    if (r.kind == UNDO_REPLACE || r.kind == UNDO_UNREPLACE) {
      apply_replace(r, r.kind == UNDO_UNREPLACE);
      r.kind = r.kind == UNDO_REPLACE ? UNDO_UNREPLACE : UNDO_REPLACE;
    } else if (r.kind == UNDO_DELETE) {
      model.insert(size_t(r.pos), r.text);
      r.kind = UNDO_INSERT;
      r.text.clear();
    } else {
      r.text = model.substr(size_t(r.pos), size_t(r.len));
      model.erase(size_t(r.pos), size_t(r.len));
      r.kind = UNDO_DELETE;
    }
  }

  void model_redo() {
    if (redos.empty()) return;
    ModelRec r = redos.back();
    redos.pop_back();
    model_take_back(r);
    records.push_back(r);
  }

  void model_insert(int32_t pos, const std::string& text) {
    redos.clear();
    int32_t n = static_cast<int32_t>(text.size());
    if (!records.empty() && records.back().kind == UNDO_INSERT &&
        (pos == records.back().pos || pos == records.back().pos + records.back().len))
      records.back().len += n;
    else
      records.push_back({UNDO_INSERT, pos, n, "", {}, 0, ""});
    model.insert(pos, text);
  }

  void model_erase(int32_t pos, int32_t count) {
    if (count == -1) count = size() - pos;
    if (pos > size() || pos < 0) return;
    redos.clear();
    if (count < 0) count = 0;
    std::string gone = model.substr(pos, count);
    int32_t take = static_cast<int32_t>(gone.size());
    ModelRec* r = records.empty() ? nullptr : &records.back();
    if (r && r->kind == UNDO_DELETE && pos == r->pos) {
      r->text += gone;
      r->len += take;
    } else if (r && r->kind == UNDO_DELETE && count == 1 && take == 1 && pos == r->pos - 1) {
      r->text = gone + r->text;
      r->len += 1;
      r->pos = pos;
    } else {
      records.push_back({UNDO_DELETE, pos, take, gone, {}, 0, ""});
    }
    model.erase(pos, take);
  }

  void model_undo() {
    if (records.empty()) return;
    ModelRec r = records.back();
    records.pop_back();
    model_take_back(r);
    redos.push_back(r);
  }

  void verify() {
    ASSERT_EQ(check_buffer(buf), model);
    // Every block freed by the step went back to the arenas, and no slot is
    // held twice.
    EXPECT_EQ(size_t(buf.gap_count), block_lengths(buf).size());
    EXPECT_EQ(gap_pool_live(), live_before + size_t(buf.gap_count) + record_blocks(buf));
    // The newest records agree with the model's.
    const CUndoRec* r = buf.undo_last;
    for (auto it = records.rbegin(); it != records.rend() && it - records.rbegin() < 3; ++it) {
      ASSERT_NE(r, nullptr) << "missing undo record";
      EXPECT_EQ(r->kind, it->kind);
      EXPECT_EQ(r->pos, it->pos);
      EXPECT_EQ(r->len, it->len);
      if (r->kind == UNDO_DELETE) {
        EXPECT_EQ(record_text(*r), it->text);
      }
      r = r->prev;
    }
    if (records.empty()) {
      EXPECT_EQ(buf.undo_last, nullptr);
    }
    // And so do the next ones to redo.
    const CUndoRec* d = buf.redo_last;
    for (auto it = redos.rbegin(); it != redos.rend() && it - redos.rbegin() < 3; ++it) {
      ASSERT_NE(d, nullptr) << "missing redo record";
      EXPECT_EQ(d->kind, it->kind);
      EXPECT_EQ(d->pos, it->pos);
      EXPECT_EQ(d->len, it->len);
      if (d->kind == UNDO_DELETE) {
        EXPECT_EQ(record_text(*d), it->text);
      }
      d = d->next;
    }
    if (redos.empty()) {
      EXPECT_EQ(buf.redo_last, nullptr);
    }
    EXPECT_EQ(buf.undo_pos(), records.empty() ? -1 : records.back().pos);

    for (int i = 0; i < 4; i++) check_lines(pick(0, size() + 1));
    check_lines(size());
    // One line asked about at every step, as the editor asks about the
    // cursor's line, so that what the buffer remembers of it is carried
    // through the edits in between.
    if (probe > size() || pick(0, 30) == 0) probe = model_line_start(pick(0, size()));
    check_lines(probe);
    EXPECT_EQ(buf.last_line(), model_line_start(size()));
    for (int i = 0; i < 2; i++) check_search();
  }

  int32_t model_line_start(int32_t pos) const {
    // Without this, pos - 1 would convert to npos and rfind would search the whole text.
    if (pos == 0) return 0;
    // A newline at pos itself still belongs to the line: in "ab\ncd", position 2 gives 0 and
    // position 3 gives 3.
    size_t q = model.rfind('\n', pos - 1);
    return q == std::string::npos ? 0 : static_cast<int32_t>(q) + 1;
  }

  // Compares the line functions at one position. Beyond the text the expected answers are -1 or
  // empty.
  void check_lines(int32_t pos) {
    const bool beyond = pos > size();
    size_t nl = beyond ? std::string::npos : model.find('\n', pos);
    int32_t next = nl == std::string::npos ? -1 : static_cast<int32_t>(nl) + 1;
    EXPECT_EQ(buf.next_line(pos), next) << "next_line(" << pos << ")";
    EXPECT_EQ(buf.line_start(pos), beyond ? -1 : model_line_start(pos)) << "line_start(" << pos << ")";
    int32_t prev = -1;
    if (!beyond && pos > 0) {
      // q1 is the newline that ends the previous line, so that line's start is the answer: in
      // "ab\ncd\nef", position 7 gives q1 = 5 and then 3. On the first line there is none, and the
      // answer stays -1.
      size_t q1 = model.rfind('\n', pos - 1);
      if (q1 != std::string::npos) prev = model_line_start(static_cast<int32_t>(q1));
    }
    EXPECT_EQ(buf.prev_line(pos), prev) << "prev_line(" << pos << ")";
    if (beyond) {
      EXPECT_EQ(buf.line_text(pos).len, 0u);
      EXPECT_EQ(buf.range_text(pos, 5).len, 0u);
      return;
    }
    // Counted from pos, not from the start of the line, and without the newline.
    int32_t len = (nl == std::string::npos ? size() : static_cast<int32_t>(nl)) - pos;
    EXPECT_EQ(buf.line_length(pos), len) << "line_length(" << pos << ")";
    CStr line = buf.line_text(pos);
    // Built with the explicit length, since writes through char_at can put NULs in the text.
    EXPECT_EQ(std::string(line.text, line.len), model.substr(pos, len)) << "line_text(" << pos << ")";
    int32_t count = pick(0, 600);
    CStr range = buf.range_text(pos, count);
    EXPECT_EQ(std::string(range.text, range.len), model.substr(pos, count))
        << "range_text(" << pos << ", " << count << ")";
  }

  void check_search() {
    std::string pattern;
    if (size() > 0 && pick(0, 1)) {
      int32_t at = pick(0, size() - 1);
      pattern = model.substr(at, pick(1, 12));
      // The pattern is passed as a C string, so it is cut at the first NUL to give the model the
      // same one. If nothing is left, the empty pattern matches at start.
      pattern = pattern.substr(0, pattern.find('\0'));
    } else {
      pattern = random_text(pick(0, 4));
    }
    int32_t start = pick(0, size() + 1);
    size_t want = start > size() ? std::string::npos : model.find(pattern, start);
    EXPECT_EQ(buf.find_text(start, pattern.c_str()),
              want == std::string::npos ? -1 : static_cast<int32_t>(want))
        << "find_text(" << start << ", \"" << pattern << "\")";
  }

  std::mt19937 rng;
  CEditBuf buf{'\0'};
  size_t live_before;  // blocks alive outside buf
  int32_t probe = 0;   // a position asked about after every step
  std::string model;
  std::vector<ModelRec> records;
  std::vector<ModelRec> redos;  // the next to redo last
  int step = 0;
  std::string last_op;
};

TEST(Differential, RandomEditsMatchAStringModel) {
  uint32_t base = 1;
  if (const char* env = std::getenv("VELLOMAR_SEED"); env && *env) {
    base = std::strcmp(env, "random") == 0 ? std::random_device{}()
                                           : static_cast<uint32_t>(std::strtoul(env, nullptr, 0));
  }
  std::printf("seeds %u to %u (VELLOMAR_SEED=%u replays them)\n", base,
              base + static_cast<uint32_t>(SEEDS - 1), base);
  for (int i = 0; i < SEEDS; i++) {
    uint32_t seed = base + static_cast<uint32_t>(i);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with VELLOMAR_SEED=" +
                 std::to_string(seed) + ")");
    // Every other seed keeps the deleted bytes of any deletion from 100
    // bytes on as blocks in its record.
    const int32_t saved_min = record_blocks_min;
    if (seed % 2) record_blocks_min = 100;
    Differential(seed).run(STEPS);
    record_blocks_min = saved_min;
    if (HasFailure()) return;
  }
}

}  // namespace
