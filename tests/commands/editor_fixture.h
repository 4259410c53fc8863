// A view over a temporary file on the in-memory console, driven the way the
// main loop drives it: refresh, read one key, handle_key, until the scripted
// keys run out.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "editbuf/editbuf.h"
#include "commands/commands.h"
#include "tests/support/keys.h"
#include "tests/support/memory_console.h"
#include "view/view.h"

// The cursor and window fields, compared as one value.
struct Cursor {
  int line, top, scroll, x, y;
  bool operator==(const Cursor& o) const {
    return line == o.line && top == o.top && scroll == o.scroll && x == o.x && y == o.y;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Cursor& c) {
  return os << "{line " << c.line << ", top " << c.top << ", scroll " << c.scroll << ", x " << c.x
            << ", y " << c.y << "}";
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class Editor {
public:
  CMemoryConsole con;
  ScopedConsole scoped{&con};
  std::string dir;
  std::string path;
  std::unique_ptr<ZOrUvaz> v;

  // A view of width x height text rows over a file holding text.
  explicit Editor(const std::string& text, int width = 80, int height = 24) {
    char tmpl[] = "/tmp/vellomar-cmd-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/doc.cpp";
    write_file(path, text);
    // Globals shared by every view of the process start afresh.
    clipboard = "";
    search_buf = nullptr;
    search_pos = -1;
    search_pattern = "";
    v = std::make_unique<ZOrUvaz>(Rect{0, 0, width, height}, path.c_str());
  }

  ~Editor() {
    v.reset();
    search_buf = nullptr;
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
  }

  // Runs the keys (names as in keys.h) through the main loop's steps.
  void keys(const char* names) {
    con.push_keys(names);
    run();
  }
  void type(const std::string& text) {
    con.push_keys(typed_keys(text));
    run();
  }
  void run() {
    while (con.keys_left() > 0) {
      v->refresh();
      KeyCode k = read_key();
      v->handle_key(k);
    }
  }

  std::string text() const { return v->buf->range_text(0, v->buf->length()).text; }
  Cursor cursor() const { return {v->cur_line, v->top_line, v->scroll_col, v->cur_x, v->cur_y}; }
  int pos() const { return v->cur_line + v->scroll_col + v->cur_x; }
};

// Lines "L00" .. of four bytes each (line i starts at 4 * i), ending in LF.
inline std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    s += 'L';
    s += char('0' + i / 10);
    s += char('0' + i % 10);
    s += '\n';
  }
  return s;
}
