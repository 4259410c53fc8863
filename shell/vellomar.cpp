// SPDX-License-Identifier: MIT
// The entry logic: one view, driven by a refresh / read / dispatch loop.
#include "shell/vellomar.h"

#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "console/console.h"
#include "shell/rescue.h"
#include "strings/printable.h"
#include "view/view.h"

const char DEFAULT_DOCUMENT[] = "../vellomar.cpp";

namespace {

ZOrUvaz* resized_view = nullptr;

// The window follows the terminal's size; its rows are drawn at once, so
// that the screen sent next shows the new window.
void take_new_size() {
  resized_view->resize(Rect{0, 0, screen_columns(), screen_last_row()});
  resized_view->refresh();
}

}  // namespace

int vellomar_main(int argc, char** argv) {
  // Arguments after the first are ignored; an empty one is used as it is.
  const char* path = argc >= 2 ? argv[1] : DEFAULT_DOCUMENT;
  int status = 0;
  // The size at start; a resize hands the view a new rectangle.
  Rect rect{0, 0, screen_columns(), screen_last_row()};
  {
    ZOrUvaz view(rect, path);
    ZOrUvaz* v = &view;
    rescue_attach(v);
    resized_view = v;
    ResizeHook old_hook = set_resize_hook(take_new_size);
    while (v->refresh()) {
      KeyCode key = read_key();
      // Only the scan code counts: Alt+Esc (0x0100) ends the program too.
      if (key_scan(key) == KEY_SCAN_ESC) break;
      // A text pasted through the terminal is no key: it is inserted whole.
      if (key == KEY_PASTE)
        cmd_insert_pasted_text(*v);
      else
        v->handle_key(key);
    }
    set_resize_hook(old_hook);
    resized_view = nullptr;
    // Esc discards the document, except changes an F2 was asked to keep
    // and could not write: those go to the rescue copy first.
    bool rescue = v->save_failed && rescue_needed(*v);
    std::string written;
    if (rescue) written = rescue_save_anywhere(*v->buf, v->file_name->text);
    // Mode 3 clears the screen and gives the user's terminal back.
    set_video_mode(3);
    rescue_attach(nullptr);
    if (rescue && !written.empty())
      std::fprintf(stderr, "vellomar: unsaved changes written to %s\n", printable(written.c_str()).c_str());
    else if (rescue) {
      std::fprintf(stderr, "vellomar: unsaved changes could not be written anywhere\n");
      status = 1;
    }
  }
  return status;
}
