// SPDX-License-Identifier: MIT
// The entry logic: one view, driven by a refresh / read / dispatch loop.
#include "shell/vellomar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "commands/commands.h"
#include "console/console.h"
#include "editbuf/editbuf.h"
#include "shell/options.h"
#include "shell/rescue.h"
#include "strings/printable.h"
#include "view/view.h"

const char DEFAULT_DOCUMENT[] = "../vellomar.cpp";

namespace {

ZOrUvaz* resized_view = nullptr;

const Settings DEFAULT_SETTINGS;
const Settings* run_settings = &DEFAULT_SETTINGS;

// The window follows the terminal's size; its rows are drawn at once, so
// that the screen sent next shows the new window.
void take_new_size() {
  resized_view->resize(Rect{0, 0, screen_columns(), screen_last_row()});
  resized_view->refresh();
}

// A terminal device the editor reads its keys from or draws on: the
// controlling terminal (/dev/tty), or the one on standard input or output.
bool is_own_terminal(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  struct stat own;
  if (stat("/dev/tty", &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == st.st_rdev) return true;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    if (fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) && isatty(fd) && own.st_rdev == st.st_rdev)
      return true;
  return false;
}

// See vellomar_run: where the cursor starts.
void place_start(ZOrUvaz& v, int line, int column) {
  if (line == 0 && column == 0) return;
  int start = line == LINE_LAST ? v.buf->last_line() : line_start_of(*v.buf, line);
  int length = v.buf->line_length(start);
  int col = column > 0 ? column - 1 : 0;
  v.show_line(start, PLACE_TOP, 0);
  place_at_column(v, col < length ? col : length);
  v.snap_cursor();  // not inside a TAB's or wide character's span
}

const char NO_RESCUE_NOTE[] = "No rescue copy could be written; Esc again quits and loses the changes";

// What the quit keys have seen so far in a run.
struct QuitState {
  bool asked = false;   // the last key was a quit that asked first (quit = confirm)
  bool warned = false;  // the last key was a quit that found no place for the rescue copy
  bool rescue = false;  // the run ends with the changes kept in a rescue copy
  std::string written;  // where the copy went; empty: nowhere
};

// A quit key (Esc): true when the run ends. Without unsaved changes it
// ends at once. With them, quit = confirm first asks on the status row,
// and only a quit key right after that goes on. Then the document is
// dropped, except changes an F2 was asked to keep and could not write:
// those go to the rescue copy first; when no copy can be written that is
// said, and only a quit key right after it gives the changes up. Any other
// key in between (quit_state_reset) starts again.
bool quit_key(ZOrUvaz& v, QuitState& q, SettingsQuit mode) {
  if (mode == QUIT_CONFIRM && !q.warned && quit_asks_first(v, q.asked)) return false;
  q.asked = false;
  q.rescue = v.save_failed && rescue_needed(v);
  if (!q.rescue) return true;
  q.written = rescue_save_anywhere(*v.buf, v.file_name->text);
  if (!q.written.empty() || q.warned) return true;
  q.warned = true;
  v.show_note(NO_RESCUE_NOTE);
  return false;
}

void quit_state_reset(QuitState& q) { q.asked = q.warned = false; }

}  // namespace

CEditBuf* load_document(const char* path, std::string* reason, SettingsLineEnds line_ends) {
  if (is_own_terminal(path)) {
    *reason = "is the terminal the editor runs in";
    return nullptr;
  }
  CEditBuf* buf = nullptr;
  int err = 0;
  try {
    buf = new CEditBuf();
    const LineEndMode mode = line_ends == LINE_ENDS_KEEP ? LineEndMode::keep : LineEndMode::lf;
    if (buf->load(path, mode) == -1) err = errno ? errno : EIO;
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  if (!err) return buf;
  delete buf;
  *reason = err == EFBIG ? "file too large" : err == EINTR ? "interrupted" : std::strerror(err);
  return nullptr;
}

std::string load_failure_line(const char* path, const std::string& reason) {
  return "vellomar: " + printable(path) + ": " + reason;
}

const Settings& vellomar_settings() { return *run_settings; }

int vellomar_run(const char* path, CEditBuf* buf, const Settings& settings,
                 const SettingsFaults& faults, int line, int column) {
  int status = 0;
  run_settings = &settings;
  // The size at start; a resize hands the view a new rectangle.
  Rect rect{0, 0, screen_columns(), screen_last_row()};
  {
    ZOrUvaz view(rect, path, buf);
    ZOrUvaz* v = &view;
    v->tab_width = settings.tab_width;
    // The locale is asked only where the setting leaves it the choice.
    v->utf8 = encoding_is_utf8(settings.encoding, settings.encoding == ENCODING_AUTO && locale_is_utf8(), *v->buf);
    if (v->utf8) set_text_input(1);
    v->more_keys = settings.keys == KEYS_MORE;
    v->status_full = settings.status == STATUS_FULL;
    v->syntax = settings.syntax == SYNTAX_ON;
    v->search_cursor = settings.search == SEARCH_CURSOR;
    v->buf->keep_history = settings.history == HISTORY_KEEP;
    v->buf->redo_enabled = settings.keys == KEYS_MORE;  // the redo key is one of the more keys
    rescue_attach(v);
    resized_view = v;
    ResizeHook old_hook = set_resize_hook(take_new_size);
    // Cut to the window, so that the count of further faults stays in sight.
    size_t note_width = v->width < int(sizeof v->status_note) ? size_t(v->width) : sizeof v->status_note - 1;
    if (faults.count) v->show_note(faults.note(note_width).c_str());
    place_start(*v, line, column);
    QuitState quit;
    while (v->refresh()) {
      KeyCode key;
      try {
        key = read_key();
      } catch (const std::bad_alloc&) {
        // The key reader dropped the paste it was collecting.
        quit_state_reset(quit);
        v->show_note(NOTE_PASTE_DROPPED);
        continue;
      }
      if (v->more_keys && key == 0x1011) key = 0x011B;  // Ctrl+Q quits as Esc does
      // Only the scan code counts: Alt+Esc (0x0100) quits too.
      if (key_scan(key) == KEY_SCAN_ESC) {
        if (quit_key(*v, quit, settings.quit)) break;
        continue;
      }
      quit_state_reset(quit);
      // A text pasted through the terminal is no key: it is inserted whole.
      if (key == KEY_PASTE)
        cmd_insert_pasted_text(*v);
      else
        v->handle_key(key);
    }
    set_resize_hook(old_hook);
    resized_view = nullptr;
    // Mode 3 clears the screen and gives the user's terminal back.
    set_video_mode(3);
    rescue_attach(nullptr);
    if (quit.rescue && !quit.written.empty()) {
      std::fprintf(stderr, "vellomar: unsaved changes written to %s\n", printable(quit.written.c_str()).c_str());
    } else if (quit.rescue) {
      std::fprintf(stderr, "vellomar: unsaved changes could not be written anywhere\n");
      status = 1;
    }
  }
  run_settings = &DEFAULT_SETTINGS;
  return status;
}

int vellomar_main(int argc, char** argv) {
  // Arguments after the first are ignored; an empty one is used as it is.
  const char* path = argc >= 2 ? argv[1] : DEFAULT_DOCUMENT;
  std::string reason;
  CEditBuf* buf = load_document(path, &reason);
  if (!buf) {
    std::fprintf(stderr, "%s\n", load_failure_line(path, reason).c_str());
    return 1;
  }
  return vellomar_run(path, buf);
}
