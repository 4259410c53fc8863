// SPDX-License-Identifier: MIT
// A console that is screen memory and nothing else, for benchmarks and
// fuzzers: it shows what the core costs without a terminal behind it. Keys
// read as Esc, lines as empty.
#pragma once

#include <cstring>

#include "console/console.h"

class ScreenOnlyConsole : public CConsole {
public:
  explicit ScreenOnlyConsole(uint8_t last_row = 24) : last_row(last_row) {}
  const uint8_t last_row;  // what screen_last_row() reports
  Cell screen[255 * SCREEN_STRIDE] = {};
  void write_cells(int column, int row, const Cell* cells, int count) override {
    long at = long(row) * SCREEN_STRIDE + column;
    if (at < 0 || at + count > long(sizeof screen / sizeof screen[0])) return;
    std::memcpy(screen + at, cells, size_t(count) * sizeof(Cell));
  }
  void set_cursor_pos(int, int) override {}
  void set_cursor_shape(int) override {}
  void set_intensity(int) override {}
  void set_video_mode(int) override {}
  KeyCode read_key() override { return 0x011B; }
  bool shift_held() override { return false; }
  int screen_columns() override { return 80; }
  uint8_t screen_last_row() override { return last_row; }
  int read_line(char* buf, int, int, const KeyCode*) override {
    buf[0] = 0;
    return 0;
  }
};
