// ZOrUvaz: the editor window.
//
// The view owns the document, its path and the keyword colour tree, and holds
// everything that ties the document to the screen: the line at the top of the
// window, the sideways scroll, the cursor, the marked block and the insert
// mode. The entry point builds one view over a screen rectangle, calls
// refresh() and handle_key() in turn, and destroys it at exit.
//
// Invariants kept by every command:
// - cur_line and top_line are line starts; cur_line is cur_y lines below
//   top_line, so window row cur_y shows the cursor's line.
// - 0 <= cur_x < width, 0 <= cur_y < height, scroll_col >= 0; the cursor's
//   position is cur_line + scroll_col + cur_x (it may lie beyond its line's
//   end, in the blank space to the right).
// - block_begin <= block_end; width <= 80.
// - The status row is screen row org_y + height; only the constructor writes it.
#pragma once

#include <cstdint>

#include "editbuf/editbuf.h"
#include "console/console.h"
#include "strings/strings.h"
#include "syntax/colorize.h"

class CKeywordTree;

// A screen rectangle; the view's text area is right - left columns by
// bottom - top rows, with the status row below it.
struct Rect {
  int32_t left, top, right, bottom;
};

constexpr uint8_t BLOCK_COLUMN = 0;  // a rectangle of document columns
constexpr uint8_t BLOCK_STREAM = 1;  // a character range

constexpr uint8_t PLACE_TOP = 0;
constexpr uint8_t PLACE_CENTER = 1;
constexpr uint8_t PLACE_BOTTOM = 2;

extern const char STATUS_TEXT[];  // "ZOrUvaz has started"

class ZOrUvaz {
public:
  int block_begin;          // first character of the marked block
  int block_end;            // one past its last; == block_begin: nothing marked
  int block_begin_line;     // line start of block_begin's line
  int block_end_line;       // line start of block_end's line
  uint8_t block_mode;       // BLOCK_STREAM or BLOCK_COLUMN
  int col_block_width;      // column block: number of columns
  int col_block_left;       // column block: first document column
  uint8_t lex_state;        // colouriser state between tokens (LEX_*)
  CEditBuf* buf;            // the document (owned)
  CStr* file_name;          // the document's path (owned); empty: never saved
  int cur_line;             // line start of the cursor's line
  int top_line;             // line start of window row 0
  int scroll_col;           // document column shown in window column 0
  int cur_x;                // cursor column in the window
  int cur_y;                // cursor row in the window
  int width;                // text area columns
  int height;               // text rows
  int org_x;                // screen column of the text area
  int org_y;                // screen row of the text area
  int insert_mode;          // 1 insert, 0 overwrite
  int shift_marking;        // 1 while Shift motions extend the block
  CKeywordTree* keywords;   // keyword colour tree (owned)
  int overwrite_unsaved;    // 1 after an overwrite since load or save (it sets no block flag)

  ZOrUvaz(const Rect& rect, const char* path);  // path may be null
  ~ZOrUvaz();

  virtual int refresh();                                   // slot 0; returns 1
  virtual void handle_key(KeyCode key);                    // slot 1
  virtual void move_cursor(int line, int dx, int dy);      // slot 2
  virtual void paint_line(const char* text, int line_pos, int first_col, int count,
                          CCellRow& row);                  // slot 3; text may be null
  virtual void color_line(const char* line, int32_t width, int32_t scroll_col,
                          Cell* row);                      // slot 4
  virtual int insert_block(const char* text, int flag);    // slot 5; returns strlen(text)
  virtual void set_block(int begin, int end, int mode);    // slot 6
  virtual void delete_block();                             // slot 7
  virtual void find(const char* text, int search_kind);    // slot 8; text may be null
  virtual int word_left(int a, int b);                     // slot 9
  virtual int word_right(int a, int b);                    // slot 10

  void show_line(int target, uint8_t placement, int from_cursor);
  void track_shift_block(int old_pos);
  void write_rows(int x, int y, int count, int rows, const CCellRow& cells);
  CStr search_dialog(int x, int y, int w, int h, const char* title);

  ZOrUvaz(const ZOrUvaz&) = delete;
  ZOrUvaz& operator=(const ZOrUvaz&) = delete;
};

// cur_line as it was before the current command (set by handle_key).
extern int old_cur_line;
