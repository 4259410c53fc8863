// SPDX-License-Identifier: MIT
// The cost of one key as the main loop pays it: handle_key, then refresh.
//
// Four documents: 1 KB and 1 MB of short lines, 100 MB of short lines with
// the cursor in the middle, and 10 MB of one line without LF with the cursor
// at its end. Each is run with Down, Right, End and a typed character. Beside them, one
// memchr over a contiguous 10 MB line: finding a line's end is the least any
// key on that line can cost. Targets (read off the figures, never asserted):
// the 100 MB document within 2x of the 1 KB one, the 10 MB line within 2x of
// the 1 MB document.
//
// The tabs_* runs hold TABs (the 1 MB document indented with them, the 10 MB
// line with one every 64 bytes and a LF at its end) and run each key with tab width 0 and 8 on
// the same text: what TABs at tab stops cost beside one cell per byte.
//
// The enc_* runs take keys of the 1 MB document and the 10 MB line with each
// encoding on the same text (_pc, _utf8), and _modern with every modern
// setting the view has (tab width 8, UTF-8, the full status row, the more
// keys): beside the plain key, what they cost (the target: within 1.3x).
//
// The status_* runs repeat keys of the plain documents with the full status
// row (line and column, the unsaved mark, the modes), drawn after every key:
// beside the same key without it, the row's cost (the target: within 1.1x);
// the status_tabs_* ones on the 10 MB line with TABs 8 wide, where the row's
// byte column is read off the line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editbuf/editbuf.h"
#include "console/console.h"
#include "tests/support/screen_console.h"
#include "view/view.h"

namespace {

constexpr KeyCode KEY_DOWN = 0x50E0, KEY_RIGHT = 0x4DE0, KEY_END = 0x4FE0, KEY_X = 0x2D78;

// LONG_LINE has the cursor at the line's end, LONG_HOME at its start; the
// TABS_ ones are the same with TABs in the text.
enum Doc { SMALL, MEDIUM, LARGE, LONG_LINE, LONG_HOME, TABS_MEDIUM, TABS_LONG_LINE, TABS_LONG_HOME, DOCS };

bool home_doc(Doc d) { return d == LONG_HOME || d == TABS_LONG_HOME; }

// Lines of 20 to 69 characters, indented like source, up to n bytes.
std::string short_lines(size_t n, bool tabs = false) {
  std::string text;
  text.reserve(n);
  unsigned seed = 7;
  while (text.size() < n) {
    seed = seed * 1103515245u + 12345u;
    size_t len = 20 + (seed >> 16) % 50;
    if (tabs)
      text.append(1 + (seed >> 8) % 3, '\t');
    else
      text.append(4, ' ');
    for (size_t i = 4; i < len; i++) text += char('a' + (i * 5 + seed) % 26);
    text += '\n';
  }
  text.resize(n);
  text.back() = '\n';
  return text;
}

// Final, so that the optional below destroys the concrete type (ZOrUvaz's
// destructor is not virtual).
class BenchView final : public ZOrUvaz {
public:
  using ZOrUvaz::ZOrUvaz;
};

struct Fixture {
  ScreenOnlyConsole console;
  std::optional<BenchView> view;
  int home_line = 0, home_top = 0, home_y = 0;  // where each run starts
  Doc doc;

  Fixture(Doc d, int tab_width, int utf8) : doc(d) {
    install_console(&console);
    view.emplace(Rect{0, 0, 80, 24}, nullptr);
    view->tab_width = tab_width;
    view->utf8 = utf8;
    std::string text = doc == SMALL         ? short_lines(1000)
                       : doc == MEDIUM      ? short_lines(1000u * 1000)
                       : doc == TABS_MEDIUM ? short_lines(1000u * 1000, true)
                       : doc == LARGE       ? short_lines(100u * 1000 * 1000)
                                            : std::string(10u * 1000 * 1000, 'x');
    if (doc == TABS_LONG_LINE || doc == TABS_LONG_HOME) {
      for (size_t i = 0; i < text.size(); i += 64) text[i] = '\t';
      text.back() = '\n';  // as a file's last line ends: an empty line below it
    }
    view->buf->append_bytes(text.data(), int32_t(text.size()));
    if (doc == LARGE || doc == MEDIUM || doc == TABS_MEDIUM) {
      int mid = view->buf->line_start(int32_t(text.size() / 2));
      view->show_line(mid, PLACE_CENTER, 0);
    }
    if (doc == LONG_LINE || doc == TABS_LONG_LINE) view->handle_key(KEY_END);
    home_line = view->cur_line;
    home_top = view->top_line;
    home_y = view->cur_y;
    view->refresh();
  }
  ~Fixture() {
    view.reset();
    install_console(nullptr);
  }
};

Fixture& fixture(Doc doc, int tab_width = 0, int utf8 = 0) {
  // Built once per document, tab width and encoding and kept: the 100 MB
  // one takes a while.
  static std::unique_ptr<Fixture> made[DOCS][2][2];
  std::unique_ptr<Fixture>& f = made[doc][tab_width > 0][utf8 != 0];
  if (!f) f = std::make_unique<Fixture>(doc, tab_width, utf8);
  return *f;
}

// Every RESET_EVERY keys the view goes back to where the run started (and
// typed characters are undone), so that the document and the cursor stay
// in the case being measured.
constexpr int RESET_EVERY = 16;

void reset(Fixture& f, KeyCode key) {
  ZOrUvaz& v = *f.view;
  if (key == KEY_X)
    while (v.buf->undo_pos() != -1) v.buf->undo();
  v.cur_line = f.home_line;
  v.top_line = f.home_top;
  v.cur_y = f.home_y;
  if (home_doc(f.doc) || (key != KEY_END && v.buf->line_length(v.cur_line) < 1000)) {
    v.cur_x = 0;
    v.scroll_col = 0;
  } else {
    v.handle_key(KEY_END);
  }
  // Drawn once untimed: what the window remembers of its lines is that of
  // the place the run starts from, as after any key there.
  v.refresh();
}

void BM_key(benchmark::State& state, Doc doc, KeyCode key, int tab_width = 0, int utf8 = 0) {
  Fixture& f = fixture(doc, tab_width, utf8);
  reset(f, key);
  int n = 0;
  for (auto _ : state) {
    f.view->handle_key(key);
    f.view->refresh();
    if (++n == RESET_EVERY) {
      state.PauseTiming();
      reset(f, key);
      n = 0;
      state.ResumeTiming();
    }
  }
  reset(f, key);  // after the timed loop
}

// As BM_key with the full status row.
void BM_key_status(benchmark::State& state, Doc doc, KeyCode key, int tab_width = 0) {
  Fixture& f = fixture(doc, tab_width);
  f.view->status_full = 1;
  BM_key(state, doc, key, tab_width);
  f.view->status_full = 0;
}

// As BM_key with every modern setting the view has.
void BM_key_modern(benchmark::State& state, Doc doc, KeyCode key) {
  Fixture& f = fixture(doc, 8, 1);
  f.view->status_full = 1;
  f.view->more_keys = 1;
  BM_key(state, doc, key, 8, 1);
  f.view->status_full = 0;
  f.view->more_keys = 0;
}

// The floor for a key on the 10 MB line: one scan for its end.
void BM_memchr_10MB(benchmark::State& state) {
  std::vector<char> line(10u * 1000 * 1000, 'x');
  for (auto _ : state) {
    const void* p = std::memchr(line.data(), '\n', line.size());
    benchmark::DoNotOptimize(p);
  }
}

// Refresh alone, for reference.
void BM_refresh(benchmark::State& state, Doc doc) {
  Fixture& f = fixture(doc);
  reset(f, KEY_END);
  for (auto _ : state) f.view->refresh();
}

// A change note of any kind (4): the buffer no longer knows where the line
// ends. (Older buffers remember nothing: then there is nothing to do.)
template <typename Buffer>
void forget_line_end(Buffer& b) {
  if constexpr (requires { b.note_change(uint8_t(4), 0, 0, true); }) b.note_change(uint8_t(4), 0, 0, true);
}

// For reference: one scan of the 10 MB line through its blocks (what End and
// Down pay on it before the refresh), and one walk over its blocks without
// reading them (what a lookup far from the cache costs).
void BM_line_length_10MB_blocks(benchmark::State& state) {
  Fixture& f = fixture(LONG_LINE);
  for (auto _ : state) {
    // The buffer remembers the line end it found last: a change note makes
    // it scan again.
    state.PauseTiming();
    forget_line_end(*f.view->buf);
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.view->buf->line_length(0));
  }
}

void BM_walk_10MB_blocks(benchmark::State& state) {
  Fixture& f = fixture(LONG_LINE);
  for (auto _ : state) {
    int32_t s = 0;
    f.view->buf->seek_gap(0);
    benchmark::DoNotOptimize(f.view->buf->find_gap(f.view->buf->length(), s));
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_key, small_down, SMALL, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, small_right, SMALL, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, small_end, SMALL, KEY_END);
BENCHMARK_CAPTURE(BM_key, small_type, SMALL, KEY_X);
BENCHMARK_CAPTURE(BM_key, medium_down, MEDIUM, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, medium_right, MEDIUM, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, medium_end, MEDIUM, KEY_END);
BENCHMARK_CAPTURE(BM_key, medium_type, MEDIUM, KEY_X);
BENCHMARK_CAPTURE(BM_key, large_down, LARGE, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, large_right, LARGE, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, large_end, LARGE, KEY_END);
BENCHMARK_CAPTURE(BM_key, large_type, LARGE, KEY_X);
BENCHMARK_CAPTURE(BM_key, long_line_down, LONG_LINE, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, long_line_right, LONG_LINE, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, long_line_end, LONG_LINE, KEY_END);
BENCHMARK_CAPTURE(BM_key, long_line_type, LONG_LINE, KEY_X);
BENCHMARK_CAPTURE(BM_key, long_home_down, LONG_HOME, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, long_home_right, LONG_HOME, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, long_home_type, LONG_HOME, KEY_X);
BENCHMARK_CAPTURE(BM_key, tabs_medium_down_0, TABS_MEDIUM, KEY_DOWN, 0);
BENCHMARK_CAPTURE(BM_key, tabs_medium_down_8, TABS_MEDIUM, KEY_DOWN, 8);
BENCHMARK_CAPTURE(BM_key, tabs_medium_right_0, TABS_MEDIUM, KEY_RIGHT, 0);
BENCHMARK_CAPTURE(BM_key, tabs_medium_right_8, TABS_MEDIUM, KEY_RIGHT, 8);
BENCHMARK_CAPTURE(BM_key, tabs_medium_end_0, TABS_MEDIUM, KEY_END, 0);
BENCHMARK_CAPTURE(BM_key, tabs_medium_end_8, TABS_MEDIUM, KEY_END, 8);
BENCHMARK_CAPTURE(BM_key, tabs_medium_type_0, TABS_MEDIUM, KEY_X, 0);
BENCHMARK_CAPTURE(BM_key, tabs_medium_type_8, TABS_MEDIUM, KEY_X, 8);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_down_0, TABS_LONG_LINE, KEY_DOWN, 0);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_down_8, TABS_LONG_LINE, KEY_DOWN, 8);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_right_0, TABS_LONG_LINE, KEY_RIGHT, 0);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_right_8, TABS_LONG_LINE, KEY_RIGHT, 8);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_end_0, TABS_LONG_LINE, KEY_END, 0);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_end_8, TABS_LONG_LINE, KEY_END, 8);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_type_0, TABS_LONG_LINE, KEY_X, 0);
BENCHMARK_CAPTURE(BM_key, tabs_long_line_type_8, TABS_LONG_LINE, KEY_X, 8);
BENCHMARK_CAPTURE(BM_key, tabs_long_home_down_0, TABS_LONG_HOME, KEY_DOWN, 0);
BENCHMARK_CAPTURE(BM_key, tabs_long_home_down_8, TABS_LONG_HOME, KEY_DOWN, 8);
BENCHMARK_CAPTURE(BM_key, tabs_long_home_right_0, TABS_LONG_HOME, KEY_RIGHT, 0);
BENCHMARK_CAPTURE(BM_key, tabs_long_home_right_8, TABS_LONG_HOME, KEY_RIGHT, 8);
BENCHMARK_CAPTURE(BM_key, tabs_long_home_type_0, TABS_LONG_HOME, KEY_X, 0);
BENCHMARK_CAPTURE(BM_key, tabs_long_home_type_8, TABS_LONG_HOME, KEY_X, 8);
BENCHMARK_CAPTURE(BM_key, enc_medium_down_pc, MEDIUM, KEY_DOWN, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_medium_down_utf8, MEDIUM, KEY_DOWN, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_medium_down_modern, MEDIUM, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, enc_medium_right_pc, MEDIUM, KEY_RIGHT, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_medium_right_utf8, MEDIUM, KEY_RIGHT, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_medium_right_modern, MEDIUM, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, enc_medium_end_pc, MEDIUM, KEY_END, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_medium_end_utf8, MEDIUM, KEY_END, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_medium_end_modern, MEDIUM, KEY_END);
BENCHMARK_CAPTURE(BM_key, enc_medium_type_pc, MEDIUM, KEY_X, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_medium_type_utf8, MEDIUM, KEY_X, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_medium_type_modern, MEDIUM, KEY_X);
BENCHMARK_CAPTURE(BM_key, enc_long_line_down_pc, LONG_LINE, KEY_DOWN, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_long_line_down_utf8, LONG_LINE, KEY_DOWN, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_long_line_down_modern, LONG_LINE, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, enc_long_line_right_pc, LONG_LINE, KEY_RIGHT, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_long_line_right_utf8, LONG_LINE, KEY_RIGHT, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_long_line_right_modern, LONG_LINE, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, enc_long_line_end_pc, LONG_LINE, KEY_END, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_long_line_end_utf8, LONG_LINE, KEY_END, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_long_line_end_modern, LONG_LINE, KEY_END);
BENCHMARK_CAPTURE(BM_key, enc_long_line_type_pc, LONG_LINE, KEY_X, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_long_line_type_utf8, LONG_LINE, KEY_X, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_long_line_type_modern, LONG_LINE, KEY_X);
BENCHMARK_CAPTURE(BM_key, enc_long_home_down_pc, LONG_HOME, KEY_DOWN, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_long_home_down_utf8, LONG_HOME, KEY_DOWN, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_long_home_down_modern, LONG_HOME, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key, enc_long_home_right_pc, LONG_HOME, KEY_RIGHT, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_long_home_right_utf8, LONG_HOME, KEY_RIGHT, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_long_home_right_modern, LONG_HOME, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key, enc_long_home_type_pc, LONG_HOME, KEY_X, 0, 0);
BENCHMARK_CAPTURE(BM_key, enc_long_home_type_utf8, LONG_HOME, KEY_X, 0, 1);
BENCHMARK_CAPTURE(BM_key_modern, enc_long_home_type_modern, LONG_HOME, KEY_X);
BENCHMARK_CAPTURE(BM_key_status, status_small_down, SMALL, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key_status, status_small_type, SMALL, KEY_X);
BENCHMARK_CAPTURE(BM_key_status, status_medium_down, MEDIUM, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key_status, status_medium_right, MEDIUM, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key_status, status_medium_type, MEDIUM, KEY_X);
BENCHMARK_CAPTURE(BM_key_status, status_large_down, LARGE, KEY_DOWN);
BENCHMARK_CAPTURE(BM_key_status, status_large_right, LARGE, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key_status, status_large_type, LARGE, KEY_X);
BENCHMARK_CAPTURE(BM_key_status, status_long_line_right, LONG_LINE, KEY_RIGHT);
BENCHMARK_CAPTURE(BM_key_status, status_long_line_type, LONG_LINE, KEY_X);
BENCHMARK_CAPTURE(BM_key_status, status_tabs_long_line_right_8, TABS_LONG_LINE, KEY_RIGHT, 8);
BENCHMARK_CAPTURE(BM_key_status, status_tabs_long_line_type_8, TABS_LONG_LINE, KEY_X, 8);
BENCHMARK(BM_memchr_10MB);
BENCHMARK_CAPTURE(BM_refresh, small, SMALL);
BENCHMARK_CAPTURE(BM_refresh, medium, MEDIUM);
BENCHMARK_CAPTURE(BM_refresh, large, LARGE);
BENCHMARK_CAPTURE(BM_refresh, long_line, LONG_LINE);
BENCHMARK(BM_line_length_10MB_blocks);
BENCHMARK(BM_walk_10MB_blocks);

BENCHMARK_MAIN();
