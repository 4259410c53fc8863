// SPDX-License-Identifier: MIT
// The window remembers the lines it drew from one redraw to the next (where
// each starts and ends, a block near its visible text) and brings that up to
// date from the buffer's change notes. Every redraw must show exactly what a
// view without that memory shows: a fresh view over a copy of the document,
// with the same window fields, is the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/buffer_check.h"
#include "tests/support/editor.h"
#include "tests/support/keys.h"
#include "tests/support/memory_console.h"
#include "tests/support/seed.h"

namespace {

constexpr int CONSOLE_ROWS = 64;

class RememberedLines : public testing::Test {
protected:
  void SetUp() override {
    install_console(&console);
    view = std::make_unique<ViewUnderTest>(Rect{0, 0, 80, 24}, nullptr);
  }
  void TearDown() override {
    view.reset();
    install_console(nullptr);
    reset_editor_globals();
  }

  void set_text(const std::string& text) {
    view->buf->erase_raw(0, -1);
    view->buf->insert_raw(0, CEditBuf(""));
    view->buf->insert_bytes(0, text.data(), int32_t(text.size()));
    view->buf->clear_undo();
  }

  std::string text() const {
    CStr all = view->buf->range_text(0, view->buf->length());
    return std::string(all.text, all.len);
  }

  // The text rows as v draws them now on con (installed).
  std::string drawn(ZOrUvaz& v, CMemoryConsole& con) {
    v.refresh();
    std::string rows;
    for (int r = 0; r < v.height && r < CONSOLE_ROWS - 1; r++) {
      for (int c = 0; c < v.width; c++) {
        Cell cell = con.cell(c, r);
        rows += char(cell_char(cell) ? cell_char(cell) : '~');
        if (cell_kind(cell) != CELL_CP437) rows += "<" + std::to_string(cell) + ">";
        rows += "0123456789abcdef"[cell_attr(cell) >> 4];
      }
      rows += '\n';
    }
    return rows;
  }

  // The view's redraw against a fresh view's. The fresh view draws on a
  // console of its own, so that the view's next redraw finds its screen as
  // it left it (and may leave alone the rows that cannot have changed).
  void expect_as_fresh(const std::string& what) {
    const std::string got = drawn(*view, console);
    install_console(&reference);
    ViewUnderTest fresh(Rect{0, 0, 80, 24}, nullptr);
    const std::string t = text();
    fresh.buf->append_bytes(t.data(), int32_t(t.size()));
    const ZOrUvaz& v = *view;
    fresh.top_line = v.top_line;
    fresh.scroll_col = v.scroll_col;
    fresh.cur_line = v.cur_line;
    fresh.cur_x = v.cur_x;
    fresh.cur_y = v.cur_y;
    fresh.width = v.width;
    fresh.height = v.height;
    fresh.block_begin = v.block_begin;
    fresh.block_end = v.block_end;
    fresh.block_begin_line = v.block_begin_line;
    fresh.block_end_line = v.block_end_line;
    fresh.block_mode = v.block_mode;
    fresh.col_block_left = v.col_block_left;
    fresh.col_block_width = v.col_block_width;
    fresh.tab_width = v.tab_width;
    fresh.utf8 = v.utf8;
    const std::string want = drawn(fresh, reference);
    install_console(&console);
    ASSERT_EQ(got, want) << what << "\ntop_line " << v.top_line << ", scroll_col " << v.scroll_col
                         << ", " << v.width << "x" << v.height;
  }

  // The start of the line n lines below (n < 0: above) the one starting at
  // line; it stops at the first and last lines.
  int lines_from(int line, int n) const {
    for (; n > 0; n--) {
      int p = view->buf->next_line(line);
      if (p < 0) break;
      line = p;
    }
    for (; n < 0; n++) {
      int p = view->buf->prev_line(line);
      if (p < 0) break;
      line = p;
    }
    return line;
  }

  // Random edits and window moves from a fixed seed, each step checked
  // against a fresh view; steps / fraction of them.
  void random_steps(int tab_width, int fraction, int utf8 = 0);

  CMemoryConsole console{80, CONSOLE_ROWS};
  CMemoryConsole reference{80, CONSOLE_ROWS};  // the fresh views draw here
  std::unique_ptr<ViewUnderTest> view;
};

std::string long_line(size_t n, char c = 'l') {
  std::string s(n, c);
  for (size_t i = 0; i < n; i += 7) s[i] = char('a' + i % 26);
  return s;
}

// Edits above, inside and below the rows shown, each followed by a redraw.
TEST_F(RememberedLines, EditsAboveInsideAndBelowTheWindow) {
  std::string t;
  for (int i = 0; i < 80; i++) t += "line " + std::to_string(i) + (i % 9 == 4 ? long_line(300) : "") + "\n";
  set_text(t);
  view->top_line = lines_from(0, 30);
  expect_as_fresh("first redraw");
  const int top = view->top_line;
  const int inside = lines_from(top, 5) + 3;
  const int below = lines_from(top, 40);
  struct Edit {
    const char* name;
    int pos;
    std::string text;  // inserted; empty: erase `erase` bytes
    int erase;
  } edits[] = {
      {"insert above, no LF", 10, "xyz", 0},
      {"insert above, LFs", 10, "a\nb\n", 0},
      {"erase above, no LF", 12, "", 2},
      {"erase above, LFs", 3, "", 40},
      {"insert inside, no LF", inside, "INSIDE", 0},
      {"insert inside, LF", inside, "\nnew line\n", 0},
      {"erase inside, no LF", inside, "", 3},
      {"erase inside, LF", inside, "", 30},
      {"insert below", below, "below\n", 0},
      {"erase below", below, "", 20},
      {"insert at the top line's start", top, "T", 0},
      {"insert a LF at the top line's start", top, "\n", 0},
      {"erase the LF before the top line", top - 1, "", 1},
  };
  for (const Edit& e : edits) {
    if (e.text.empty())
      view->buf->erase(e.pos, e.erase);
    else
      view->buf->insert_bytes(e.pos, e.text.data(), int32_t(e.text.size()));
    view->top_line = view->buf->line_start(view->top_line);
    expect_as_fresh(e.name);
    view->buf->undo();
    expect_as_fresh(std::string(e.name) + ", undone");
  }
}

// A line of a megabyte: typing at its start and end, moving along it and
// down past it keep the window as a fresh view draws it.
TEST_F(RememberedLines, AVeryLongLine) {
  set_text("first\n" + long_line(1 << 20) + "\nshort\nlast");
  view->top_line = 0;
  view->cur_line = 6;
  view->cur_y = 1;
  expect_as_fresh("first redraw");
  for (const ScriptedKey& k : parse_keys("x y End z Left Left q Home C-Right Right Down Up BS Enter Up End Del")) {
    view->handle_key(k.key);
    expect_as_fresh("after a key");
  }
}

// Scrolls by a line and by pages, sideways moves and window sizes, with the
// memory of the previous redraw in use each time.
TEST_F(RememberedLines, ScrollsAndResizes) {
  std::string t;
  for (int i = 0; i < 200; i++) t += std::string(size_t(i * 37 % 150), char('a' + i % 26)) + "\n";
  set_text(t);
  const int sizes[][2] = {{80, 24}, {80, 1}, {1, 24}, {40, 50}, {80, 2}, {7, 63}, {0, 5}, {80, 0}};
  for (auto [w, h] : sizes) {
    view->width = w;
    view->height = h;
    for (int n : {1, 1, 23, -1, -23, 60, -200, 300}) {
      view->top_line = lines_from(view->top_line, n);
      expect_as_fresh("scroll " + std::to_string(n) + " at " + std::to_string(w) + "x" + std::to_string(h));
    }
    for (int col : {1, 2, 79, 80, 149, 500, 0}) {
      view->scroll_col = col;
      expect_as_fresh("scroll_col " + std::to_string(col));
    }
  }
}

// Writes through char_at that make or unmake a line break, and changes made
// block by block, which the view cannot follow: it reads the lines again.
TEST_F(RememberedLines, WritesAndBlockLevelChanges) {
  set_text("alpha\nbeta\ngamma\ndelta\n" + long_line(5000) + "\nomega\n");
  expect_as_fresh("first");
  *view->buf->char_at(5) = 'X';  // the first line's LF
  expect_as_fresh("a LF overwritten");
  *view->buf->char_at(2) = '\n';
  expect_as_fresh("a LF written");
  *view->buf->char_at(30 + 2500) = '\n';  // inside the long line
  expect_as_fresh("a LF written into the long line");
  int32_t s = 0;
  CGap* g = view->buf->find_gap(8, s);
  view->buf->gap_insert(*g, 8 - s, "\ninserted\n");
  expect_as_fresh("a block-level insertion");
  g = view->buf->find_gap(3, s);
  view->buf->gap_delete(*g, 3 - s, 4);
  expect_as_fresh("a block-level deletion");
  set_layout(*view->buf, {"", "ab\ncd", "\n", "ef"});
  expect_as_fresh("a new layout");
  view->buf->clear_gaps();
  view->buf->append_text("replaced\ntext\n");
  expect_as_fresh("a new chain");
  delete view->buf;
  view->buf = new CEditBuf("another buffer\nat perhaps the same address\n");
  expect_as_fresh("another buffer");
}

// Random edits, undos, writes, scrolls, sideways moves, marks and resizes,
// against the fresh view after every step. The seed is 1, or VELLOMAR_SEED
// (a number, or "random" for a fresh one).
// A change inside one line redraws that line's row alone, unless the rows
// around it may show it: a block stays at its positions while the text
// after the change moves under it, on every row after it.
TEST_F(RememberedLines, ChangesInsideALineAndTheRowsTheyReach) {
  set_text("one\ntwo\nthree\nfour\nfive\n");
  struct Case {
    const char* what;
    int begin, end;
    uint8_t mode;
    int left, width;
  } cases[] = {
      {"no block", 0, 0, BLOCK_STREAM, 0, 0},
      {"a stream block over the change and the lines after", 5, 16, BLOCK_STREAM, 0, 0},
      {"a stream block after the change", 10, 16, BLOCK_STREAM, 0, 0},
      {"a stream block before the change", 0, 3, BLOCK_STREAM, 0, 0},
      {"a column block", 4, 20, BLOCK_COLUMN, 1, 2},
  };
  for (const Case& c : cases) {
    ZOrUvaz& v = *view;
    v.block_begin = c.begin, v.block_end = c.end, v.block_mode = c.mode;
    v.block_begin_line = v.buf->line_start(c.begin);
    v.block_end_line = v.buf->line_start(c.end);
    v.col_block_left = c.left, v.col_block_width = c.width;
    expect_as_fresh(std::string(c.what) + ": before");
    v.buf->insert_bytes(5, "xy", 2);  // inside "two"
    expect_as_fresh(std::string(c.what) + ": typed");
    v.buf->erase(4, 1);
    expect_as_fresh(std::string(c.what) + ": erased");
    v.buf->erase(4, 1);
    v.buf->insert_bytes(4, "t", 1);
    expect_as_fresh(std::string(c.what) + ": put back");
  }
}

TEST_F(RememberedLines, RandomStepsMatchAFreshView) { random_steps(0, 1); }

// The same with TABs reaching tab stops, each a few widths: the lines hold
// TABs, and the window's memory must follow them as a fresh view draws them.
TEST_F(RememberedLines, RandomStepsWithTabsMatchAFreshView) {
  for (int tw : {1, 4, 8, 16}) random_steps(tw, 4);
}

// The same with UTF-8 text, without and with tab stops: characters that
// cross blocks, marks inserted after a remembered character's start.
TEST_F(RememberedLines, RandomStepsWithUtf8MatchAFreshView) {
#if VELLOMAR_HAVE_UTF8PROC
  for (int tw : {0, 8}) random_steps(tw, 4, 1);
#endif
}

void RememberedLines::random_steps(int tab_width, int fraction, int utf8) {
  view->tab_width = tab_width;
  view->utf8 = utf8;
  // UTF-8 characters, pieces of them, joiners, marks and controls.
  static const char* const RICH[] = {"\xC3\xA9", "\xCC\x81", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xE2\x80\x8D",
                                     "\xF0\x9F\x87\xAB", "\xEF\xB8\x8F", "\xC3", "\x80", "\xC2\x85", "\x01"};
  const uint32_t seed = test_seed();
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto long_text = [&](size_t n) {
    std::string l = long_line(n);
    if (tab_width > 0)
      for (size_t k = 5; k < n; k += 13) l[k] = '\t';
    if (utf8)  // wide characters and marks all along, some cut by the blocks
      for (size_t k = 3; k + 3 <= n; k += 11) l.replace(k, 3, k % 2 ? "\xE4\xB8\xAD" : "e\xCC\x81");
    return l;
  };
  auto piece = [&](int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
      if (utf8 && pick(0, 2) == 0) {
        s += RICH[pick(0, int(sizeof RICH / sizeof RICH[0]) - 1)];
        continue;
      }
      s += pick(0, 9) == 0                  ? '\n'
           : tab_width > 0 && pick(0, 5) == 0 ? '\t'
                                              : char(pick(0, 30) == 0 ? 0 : 'a' + pick(0, 25));
    }
    return s;
  };
  std::string t;
  for (int i = 0; i < 120; i++) t += piece(pick(0, 60)) + "\n" + (i % 17 == 3 ? long_text(size_t(pick(200, 3000))) : "");
  set_text(t);
#if defined(__SANITIZE_ADDRESS__)
  const int steps = 1500;
#else
  const int steps = 6000;
#endif
  for (int step = 0; step < steps / fraction && !HasFailure(); step++) {
    CEditBuf& b = *view->buf;
    const int len = b.length();
    ZOrUvaz& v = *view;
    // Positions above, inside and below the window, and anywhere.
    auto where = [&]() {
      int top = v.top_line;
      switch (pick(0, 3)) {
        case 0: return pick(0, top);
        case 1: return std::min(len, top + pick(0, 2000));
        case 2: return pick(std::min(len, top + 1000), len);
        default: return pick(0, len);
      }
    };
    std::string what;
    switch (pick(0, 13)) {
      case 0:
      case 1: {
        int p = where();
        std::string s = pick(0, 5) == 0 ? long_text(size_t(pick(1, 3000))) : piece(pick(1, 12));
        b.insert_bytes(p, s.data(), int32_t(s.size()));
        what = "insert " + std::to_string(s.size()) + " at " + std::to_string(p);
        break;
      }
      case 2:
      case 3: {
        int p = where();
        int n = pick(0, 3) == 0 ? pick(0, 3000) : pick(0, 5);
        b.erase(p, n);
        what = "erase " + std::to_string(n) + " at " + std::to_string(p);
        break;
      }
      case 4:
        b.undo();
        what = "undo";
        break;
      case 5:
        if (len > 0) {
          int p = pick(0, len - 1);
          *b.char_at(p) = pick(0, 2) == 0 ? '\n' : 'w';
          what = "write at " + std::to_string(p);
        }
        break;
      case 6:
      case 7: {
        int n = pick(0, 4) == 0 ? pick(-60, 60) : pick(-2, 2);
        v.top_line = lines_from(v.top_line, n);
        what = "scroll " + std::to_string(n);
        break;
      }
      case 8:
        v.scroll_col = pick(0, 3) == 0 ? pick(0, 4000) : std::max(0, v.scroll_col + pick(-2, 2));
        what = "scroll_col " + std::to_string(v.scroll_col);
        break;
      case 9:
        v.width = pick(0, 80);
        v.height = pick(0, CONSOLE_ROWS - 1);
        what = "resize";
        break;
      case 10:
        v.block_begin = pick(0, len);
        v.block_end = pick(v.block_begin, len);
        v.block_mode = pick(0, 3) == 0 ? BLOCK_COLUMN : BLOCK_STREAM;
        v.block_begin_line = b.line_start(v.block_begin);
        v.block_end_line = b.line_start(v.block_end);
        v.col_block_left = pick(0, 100);
        v.col_block_width = pick(0, 40);
        what = "marks";
        break;
      case 11:
        b.seek_gap(pick(0, len));
        what = "seek";
        break;
      case 12: {
        // Several changes before one redraw, more than the buffer keeps.
        int n = pick(1, 40);
        for (int i = 0; i < n && b.length() > 0; i++) b.erase(pick(0, b.length()), 1);
        what = std::to_string(n) + " one-byte erases";
        break;
      }
      default:
        v.top_line = b.line_start(pick(0, len));
        what = "jump";
    }
    // The window's top stays a line start, as every command keeps it.
    v.top_line = b.line_start(std::min(v.top_line, b.length()));
    expect_as_fresh("tab width " + std::to_string(tab_width) + ", step " + std::to_string(step) + ": " + what);
  }
}

}  // namespace
