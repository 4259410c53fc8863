// SPDX-License-Identifier: MIT
// Cost of the keyword colour tree and the line colouriser: building the tree,
// one word lookup (hit and miss), and colouring one 80-column line.
//
// Then the syntax colours as the window pays for them, each key (handle_key,
// then refresh) with them off and on over the same text: 1 MB of C-like
// lines (the cursor in the middle), a 10 MB line of C-like tokens without a
// LF (the cursor at its start), and 100 MB of C-like lines. Targets (read off
// the figures, never asserted): on within 1.3x of off for each key; the first
// screen of 100 MB (from an empty view: the text put in, the first refresh)
// within 1.1x. Beside them, on 100 MB: a comment opened on
// line 1 followed by Ctrl+PgDn (every state below it changes up to the first
// "*/"), next to a search of the whole text.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "syntax/colorize.h"
#include "syntax/keywords.h"
#include "syntax/lexer.h"
#include "tests/support/screen_console.h"
#include "view/highlight.h"
#include "view/view.h"

namespace {

// Times three levels of the colouring work: filling a keyword tree, looking up one word in it, and
// colouring one line into a row of cells. The lookup and line benchmarks load their own tree
// before the timed loop, so its cost stays out of their figures.
void BM_LoadKeywords(benchmark::State& state) {
  for (auto _ : state) {
    // Made anew in each iteration, so the time also covers constructing and destroying the tree.
    CKeywordTree tree;
    load_keywords(tree);
    benchmark::DoNotOptimize(tree.root);
  }
}
BENCHMARK(BM_LoadKeywords);

void BM_ColorOf(benchmark::State& state, const char* word) {
  CKeywordTree tree;
  load_keywords(tree);
  for (auto _ : state) benchmark::DoNotOptimize(tree.color_of(word));
}
// The captured word becomes the second argument, and the label joins the reported name, as in
// BM_ColorOf/root_main.
BENCHMARK_CAPTURE(BM_ColorOf, root_main, "main");
BENCHMARK_CAPTURE(BM_ColorOf, deep_long, "long");
BENCHMARK_CAPTURE(BM_ColorOf, miss_printf, "printf");
BENCHMARK_CAPTURE(BM_ColorOf, miss_identifier, "line_length_cache");

void BM_ColorLine(benchmark::State& state, const char* line) {
  CKeywordTree tree;
  load_keywords(tree);
  uint8_t lex_state = LEX_CODE;
  Cell row[ROW_CELLS];
  // Blanked once before timing; later iterations colour over the cells left by the one before.
  for (auto& c : row) c = make_cell(' ', ATTR_TEXT);
  for (auto _ : state) {
    color_line_cells(tree, lex_state, line, 80, 0, row);
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK_CAPTURE(BM_ColorLine, code,
                  "  for (unsigned int i = 0; i < count; i++) total += values[i] * scale;");
BENCHMARK_CAPTURE(BM_ColorLine, comment,
                  "  x = 1;  // a comment that runs on to the window's right edge and beyond");
BENCHMARK_CAPTURE(BM_ColorLine, literal, "  printf(\"%d items in %s\\n\", count, name);");
// With no characters to colour, this shows the fixed cost of a call.
BENCHMARK_CAPTURE(BM_ColorLine, empty, "");

// The lexer alone over 1 MB of C-like lines (bytes per second).
std::string c_lines(size_t n, bool one_line = false);

void BM_Lex1MB(benchmark::State& state) {
  const std::string text = c_lines(1000u * 1000);
  for (auto _ : state) benchmark::DoNotOptimize(lex_state_after(LEX_START, text.data(), text.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Lex1MB);

// C-like lines (or, one_line, the same tokens with blanks for LFs and no
// comments or directives) up to n bytes.
std::string c_lines(size_t n, bool one_line) {
  static const char* const LINES[] = {
      "    if (count > limit) return value; // check the limit",
      "static const char *name = \"text /* not a comment */\";",
      "/* A comment on a line of its own. */",
      "    total += values[i] * 3 + 0x1F;",
      "#define MAX(a, b) ((a) > (b) ? (a) : (b))",
      "int function_name(struct list *l, unsigned int n) {",
      "    for (int i = 0; i < n; i++) buffer[i] = 'x';",
      "}",
      "/* A comment",
      "   over two lines. */",
      "    while (p != nullptr && p->next) p = p->next;",
  };
  static const char* const TOKENS[] = {"if (count > limit) return value;", "total += values[i] * 3 + 0x1F;",
                                       "static const char *name = \"text\";", "for (int i = 0; i < n; i++)",
                                       "p = p->next;"};
  std::string text;
  text.reserve(n);
  unsigned seed = 7;
  while (text.size() < n) {
    seed = seed * 1103515245u + 12345u;
    if (one_line) {
      text += TOKENS[(seed >> 16) % 5];
      text += ' ';
    } else {
      text += LINES[(seed >> 16) % 11];
      text += '\n';
    }
  }
  text.resize(n);
  if (!one_line) text.back() = '\n';
  return text;
}

constexpr KeyCode KEY_UP = 0x48E0, KEY_DOWN = 0x50E0, KEY_RIGHT = 0x4DE0, KEY_PGDN = 0x51E0, KEY_X = 0x2D78,
                  KEY_SLASH = 0x352F, KEY_STAR = 0x092A, KEY_CTRL_PGDN = 0x76E0, KEY_CTRL_PGUP = 0x84E0;

enum Doc { MEDIUM, LONG_LINE, LARGE, DOCS };

class BenchView final : public ZOrUvaz {
public:
  using ZOrUvaz::ZOrUvaz;
};

struct Fixture {
  ScreenOnlyConsole console;
  std::optional<BenchView> view;
  int home_line = 0, home_top = 0, home_y = 0;

  explicit Fixture(Doc doc) {
    install_console(&console);
    view.emplace(Rect{0, 0, 80, 24}, nullptr);
    const std::string text = doc == MEDIUM      ? c_lines(1000u * 1000)
                             : doc == LONG_LINE ? c_lines(10u * 1000 * 1000, true)
                                                : c_lines(100u * 1000 * 1000);
    view->buf->append_bytes(text.data(), int32_t(text.size()));
    if (doc == MEDIUM) view->show_line(view->buf->line_start(int32_t(text.size() / 2)), PLACE_CENTER, 0);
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

Fixture& fixture(Doc doc) {
  static std::unique_ptr<Fixture> made[DOCS];
  if (!made[doc]) made[doc] = std::make_unique<Fixture>(doc);
  return *made[doc];
}

constexpr int RESET_EVERY = 16;

void reset(Fixture& f) {
  ZOrUvaz& v = *f.view;
  while (v.buf->undo_pos() != -1) v.buf->undo();
  v.cur_line = f.home_line;
  v.top_line = f.home_top;
  v.cur_y = f.home_y;
  v.cur_x = 0;
  v.scroll_col = 0;
  v.refresh();
}

void BM_SyntaxKey(benchmark::State& state, Doc doc, KeyCode key, int syntax) {
  Fixture& f = fixture(doc);
  f.view->syntax = syntax;
  reset(f);
  int n = 0;
  for (auto _ : state) {
    f.view->handle_key(key);
    f.view->refresh();
    if (++n == RESET_EVERY) {
      state.PauseTiming();
      reset(f);
      n = 0;
      state.ResumeTiming();
    }
  }
  reset(f);
  f.view->syntax = 0;
}

#define SYNTAX_KEYS(doc_name, doc)                                                \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_type_off, doc, KEY_X, 0);           \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_type_on, doc, KEY_X, 1);            \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_down_off, doc, KEY_DOWN, 0);        \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_down_on, doc, KEY_DOWN, 1);         \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_right_off, doc, KEY_RIGHT, 0);      \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_right_on, doc, KEY_RIGHT, 1);       \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_pgdn_off, doc, KEY_PGDN, 0);        \
  BENCHMARK_CAPTURE(BM_SyntaxKey, doc_name##_pgdn_on, doc, KEY_PGDN, 1)

SYNTAX_KEYS(medium_1MB, MEDIUM);
SYNTAX_KEYS(long_line_10MB, LONG_LINE);

// The first screen of the 100 MB text: the refresh after the text arrives,
// with nothing known of its states yet.
void BM_FirstScreen100MB(benchmark::State& state, int syntax) {
  Fixture& f = fixture(LARGE);
  reset(f);
  f.view->syntax = syntax;
  for (auto _ : state) {
    state.PauseTiming();
    delete f.view->highlight;
    f.view->highlight = nullptr;
    state.ResumeTiming();
    f.view->refresh();
  }
  f.view->syntax = 0;
}
BENCHMARK_CAPTURE(BM_FirstScreen100MB, off, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FirstScreen100MB, on, 1)->Unit(benchmark::kMicrosecond);

// From nothing to the first screen: a view, the 100 MB text put in its
// buffer, the first refresh (what starting on the file costs, its reading
// from the disk aside).
void BM_OpenToFirstScreen100MB(benchmark::State& state, int syntax) {
  static const std::string text = c_lines(100u * 1000 * 1000);
  ScreenOnlyConsole console;
  install_console(&console);
  for (auto _ : state) {
    std::optional<BenchView> view;
    view.emplace(Rect{0, 0, 80, 24}, nullptr);
    view->syntax = syntax;
    view->buf->append_bytes(text.data(), int32_t(text.size()));
    view->refresh();
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
  install_console(nullptr);
}
BENCHMARK_CAPTURE(BM_OpenToFirstScreen100MB, off, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenToFirstScreen100MB, on, 1)->Unit(benchmark::kMillisecond);

// "/*" typed at the start of line 1 of the 100 MB text, then Ctrl+PgDn and
// Up (Ctrl+PgDn shows the empty line after the last LF alone): the states
// from line 1 to the window at the end are put right, up to where they
// converge (after the first "*/"). lexed_MB: bytes lexed over the run.
void BM_CommentThenLastLine100MB(benchmark::State& state) {
  Fixture& f = fixture(LARGE);
  ZOrUvaz& v = *f.view;
  v.syntax = 1;
  v.handle_key(KEY_CTRL_PGDN);
  v.handle_key(KEY_UP);
  v.refresh();  // every state known, as after a first visit to the end
  for (auto _ : state) {
    state.PauseTiming();
    while (v.buf->undo_pos() != -1) v.buf->undo();
    v.handle_key(KEY_CTRL_PGUP);
    v.refresh();
    state.ResumeTiming();
    v.handle_key(KEY_SLASH);
    v.handle_key(KEY_STAR);
    v.refresh();
    v.handle_key(KEY_CTRL_PGDN);
    v.handle_key(KEY_UP);  // the last line of text in the window (the text ends with a LF)
    v.refresh();
  }
  state.counters["lexed_MB"] = double(v.highlight->states.lexed()) / 1e6;
  while (v.buf->undo_pos() != -1) v.buf->undo();
  reset(f);
  v.syntax = 0;
}
BENCHMARK(BM_CommentThenLastLine100MB)->Unit(benchmark::kMillisecond);

// The same visit to the end with a first visit's cost: nothing known below
// line 1 (every state lexed once).
void BM_FirstVisitToTheEnd100MB(benchmark::State& state) {
  Fixture& f = fixture(LARGE);
  ZOrUvaz& v = *f.view;
  v.syntax = 1;
  for (auto _ : state) {
    state.PauseTiming();
    v.handle_key(KEY_CTRL_PGUP);
    delete v.highlight;
    v.highlight = nullptr;
    v.refresh();
    state.ResumeTiming();
    v.handle_key(KEY_CTRL_PGDN);
    v.handle_key(KEY_UP);
    v.refresh();
  }
  state.counters["lexed_MB"] = double(v.highlight->states.lexed()) / 1e6;
  reset(f);
  v.syntax = 0;
}
BENCHMARK(BM_FirstVisitToTheEnd100MB)->Unit(benchmark::kMillisecond);

// For comparison: a search of the whole 100 MB text for a word it does not hold.
void BM_SearchWhole100MB(benchmark::State& state) {
  Fixture& f = fixture(LARGE);
  for (auto _ : state) benchmark::DoNotOptimize(f.view->buf->find_text(0, "zqzqzq"));
}
BENCHMARK(BM_SearchWhole100MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
