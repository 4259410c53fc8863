// A view over an in-memory console, driven the way the main loop drives it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "editbuf/editbuf.h"
#include "console/console.h"
#include "tests/support/memory_console.h"
#include "view/view.h"

// The view as the tests hold it: final, so that destroying it through the
// optional below is plainly the concrete type's destructor (ZOrUvaz's is not
// virtual).
class ViewUnderTest final : public ZOrUvaz {
public:
  using ZOrUvaz::ZOrUvaz;
};

class ViewTest : public ::testing::Test {
protected:
  // A view of `text` (which may hold NUL bytes) over the rectangle; the
  // console is 80 columns wide and one row taller than the rectangle's bottom.
  void open(const std::string& text, Rect rect = {0, 0, 80, 24}) {
    console = std::make_unique<CMemoryConsole>(80, rect.bottom + 1);
    install_console(console.get());
    view.emplace(rect, nullptr);
    if (!text.empty()) view->buf->append_bytes(text.data(), int32_t(text.size()));
  }

  void TearDown() override {
    view.reset();
    install_console(nullptr);
    console.reset();
  }

  // Runs the keys as the main loop would: refresh, read one key, dispatch.
  // A prefix key reads its second key from the queue itself.
  void keys(const char* names) {
    console->push_keys(names);
    run_queue();
  }
  void key(KeyCode k, bool shift = false) {
    console->push_key(k, shift);
    run_queue();
  }
  void run_queue() {
    while (console->keys_left() > 0) {
      view->refresh();
      KeyCode k = read_key();
      if (key_scan(k) == KEY_SCAN_ESC) continue;
      view->handle_key(k);
    }
    view->refresh();
  }

  std::string text() const {
    CStr s = view->buf->range_text(0, view->buf->length());
    return std::string(s.text, s.len);
  }
  // The start of line n (0-based) of the document.
  int line_at(int n) const {
    int p = 0;
    for (int i = 0; i < n && p != -1; i++) p = view->buf->next_line(p);
    return p;
  }
  int cursor_pos() const { return view->cur_line + view->scroll_col + view->cur_x; }

  // The window's attribute letters of one row ('.' text, '#' block).
  std::string attr_row(int row, int n = 80) const {
    std::string s;
    for (int c = 0; c < n; c++) {
      uint8_t a = console->attr_at(c, row);
      s += a == ATTR_TEXT ? '.' : a == ATTR_BLOCK ? '#' : a == ATTR_STATUS ? 's' : a == 0 ? ' ' : '?';
    }
    return s;
  }

  std::unique_ptr<CMemoryConsole> console;
  std::optional<ViewUnderTest> view;
};

// n copies of a character.
inline std::string rep(char c, int n) { return std::string(size_t(n), c); }
