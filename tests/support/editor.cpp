// SPDX-License-Identifier: MIT
#include "tests/support/editor.h"

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "editbuf/editbuf.h"

// Drives a view on an in-memory console with scripted keys and reads the document, cursor and
// colours back as plain values. Opening first closes whatever was open, then installs a new
// console, and only then builds the view. The key calls queue their keys and hand over to
// run_keys, which alternates refresh and handling until the queue is empty or Esc arrives.
std::ostream& operator<<(std::ostream& os, const Cursor& c) {
  return os << "{line " << c.line << ", top " << c.top << ", scroll " << c.scroll << ", x " << c.x
            << ", y " << c.y << "}";
}

void reset_editor_globals() {
  clipboard = "";
  end_current_search();
  set_search_dialog_options(0);
  set_kept_search_text("");
  old_cur_line = 0;
}

Editor::Editor(const std::string& text, int width, int height) {
  open_file(text, Rect{0, 0, width, height});
}

Editor::~Editor() { close(); }

void Editor::open(const std::string& text, Rect rect) {
  close();
  reset_editor_globals();
  path.clear();
  console = std::make_unique<CMemoryConsole>(rect.right > 80 ? rect.right : 80, rect.bottom + 1);
  install_console(console.get());
  view = std::make_unique<ViewUnderTest>(rect, nullptr);
  if (!text.empty()) view->buf->append_bytes(text.data(), int32_t(text.size()));
}

void Editor::open_file(const std::string& text, Rect rect, int console_rows) {
  close();
  reset_editor_globals();
  // The scratch directory is kept from one open to the next, so opening again rewrites the same
  // doc.cpp.
  if (!dir) dir = std::make_unique<TempDir>("vellomar-editor");
  path = dir->file("doc.cpp");
  write_file(path, text);
  console = std::make_unique<CMemoryConsole>(rect.right > 80 ? rect.right : 80, console_rows);
  install_console(console.get());
  view = std::make_unique<ViewUnderTest>(rect, path.c_str());
}

void Editor::close() {
  // The view goes while its console is still installed, and the console is uninstalled before it
  // is freed, so the installed pointer does not outlive its object.
  view.reset();
  if (console) {
    install_console(nullptr);
    console.reset();
  }
  reset_editor_globals();
  quit = false;
}

void Editor::keys(const char* names) {
  // Needs an open editor, as console is null until open or open_file.
  console->push_keys(names);
  run();
}

void Editor::key(KeyCode k, bool shift) {
  console->push_key(k, shift);
  run();
}

void Editor::type(const std::string& text) {
  console->push_keys(typed_keys(text));
  run();
}

void Editor::keys_before_refresh(const char* names) {
  console->push_keys(names);
  run_keys();
}

void Editor::run() {
  if (run_keys()) view->refresh();
}

bool Editor::run_keys() {
  quit = false;
  // The queue is asked again each turn because handling one key may take more keys from it.
  while (console->keys_left() > 0) {
    view->refresh();
    KeyCode k = read_key();
    // Only the scan code counts: Alt+Esc ends the program too.
    if (key_scan(k) == KEY_SCAN_ESC) {
      quit = true;
      return false;
    }
    if (k == KEY_PASTE)
      cmd_insert_pasted_text(*view);
    else
      view->handle_key(k);
  }
  return true;
}

std::string Editor::text() const {
  CStr s = view->buf->range_text(0, view->buf->length());
  // The explicit length keeps zero bytes, which would end a plain C string.
  return std::string(s.text, size_t(s.len));
}

Cursor Editor::cursor() const {
  return {view->cur_line, view->top_line, view->scroll_col, view->cur_x, view->cur_y};
}

int Editor::pos() const { return view->cursor_pos(); }

int Editor::line_at(int n) const {
  int p = 0;
  // Stops at the first -1 so that it is not passed back to next_line; an n of 0 gives 0.
  for (int i = 0; i < n && p != -1; i++) p = view->buf->next_line(p);
  return p;
}

std::string Editor::attr_row(int row, int n) const {
  std::string s;
  for (int c = 0; c < n; c++) {
    uint8_t a = console->attr_at(c, row);
    s += a == ATTR_TEXT ? '.' : a == ATTR_BLOCK ? '#' : a == ATTR_STATUS ? 's' : a == 0 ? ' ' : '?';
  }
  return s;
}
