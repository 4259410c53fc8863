// SPDX-License-Identifier: MIT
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
// - block_begin <= block_end; width <= MAX_COLUMNS.
// - With tab_width > 0 or utf8 the cursor's column is a display column, never
//   inside a TAB's or a wide character's span, and its position is
//   cursor_pos() (view/columns.h maps the two).
// - The status row is screen row org_y + height; the constructor and
//   resize write it. It shows STATUS_TEXT, except that a note (show_note)
//   takes its place until the next key. With status_full set it shows the
//   document's state instead (status_text), brought up to date by every
//   refresh (update_status).
#pragma once

#include <cstdint>
#include <string>

#include "editbuf/editbuf.h"
#include "view/columns.h"
#include "console/console.h"
#include "strings/strings.h"
#include "syntax/colorize.h"

class CKeywordTree;
class Highlight;
struct SeenLines;
struct Painted;

// A line start whose line number is known, kept up to date with the
// buffer's change notes, so that the status row counts lines from the last
// place it knew rather than from the top of the text (view/status.cpp).
struct LineMark {
  uint64_t serial = 0;   // the buffer (CEditBuf::serial); 0: nothing known
  uint32_t changes = 0;  // its change_count when pos was last right
  int pos = 0;           // a line start
  int number = 1;        // its line's number, from 1
};

// What the status row knows of the unsaved state, so that the blocks are
// not looked at again while nothing changed.
struct UnsavedMark {
  uint64_t serial = 0;   // the buffer; 0: not known
  uint32_t changes = 0;  // its change_count then
  int saves = 0;         // the view's saves then
  bool modified = false;
};

// What the full status row was last drawn from and what it showed, so that
// a refresh that changes none of it draws nothing, and one that does writes
// only the cells that changed (view/status.cpp). Anything else that draws on
// the row (a note, the PC row, a new window size) goes through paint_status,
// which drops it.
struct StatusShown {
  bool valid = false;  // the row on screen is `text`, made from the fields below
  uint64_t serial = 0;  // the buffer and its change_count then
  uint32_t changes = 0;
  int cur_line = 0, col = 0, layout = 0;  // the columns layer's layout (tab width and encoding)
  int saves = 0, overwrite_unsaved = 0, insert_mode = 0, block = 0;
  bool crlf = false;
  int width = 0, x = 0, y = 0;  // the row's place on the screen
  int left = 0;                 // cells of the name, its mark and the info, before the cursor's place
  bool mark = false;            // the unsaved mark among them
  char text[ROW_CELLS];         // width cells
};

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
constexpr uint8_t ATTR_NOTE = 0x4F;  // bright white on red: a note on the status row
// UTF-8 text: an invalid byte, a control, a lone zero-width character and
// the marker of a wide character cut by the window's edge.
constexpr uint8_t ATTR_CONTROL = 0x0D;        // light magenta on black (readable in every colour form)
constexpr uint8_t ATTR_CONTROL_BLOCK = 0x70;  // black on light grey: one of them in the block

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
  int save_failed;          // 1 after an F2 that could not write the file, until one that could
  char status_note[ROW_CELLS];  // the note on the status row, cut to MAX_COLUMNS; empty: STATUS_TEXT
  SeenLines* seen_lines;    // what refresh learnt about the lines it drew (owned; view.cpp)

  int load_error;           // errno of a failed load by the constructor; 0: none
  // 0: a TAB is one cell with its glyph and display columns are byte offsets;
  // 1 ... 16: a TAB reaches the next multiple of it (view/columns.h). With it
  // set, scroll_col, cur_x and a column block's columns are display columns,
  // and the cursor never stands inside a TAB's span.
  int tab_width;
  // 1: the text is UTF-8 (view/columns.h): a character is a unit of
  // strings/utf8.h, shown as itself over its cells, an invalid byte or a
  // control as its code page 437 glyph in ATTR_CONTROL; the cursor never
  // stands inside a wide character, and the motions and deletions take whole
  // characters. 0: a byte is a character, shown by its code page 437 glyph.
  int utf8 = 0;
  // tab_width and utf8 as the columns layer takes them.
  int layout() const { return make_layout(tab_width, utf8); }
  // 1: the keys the PC table leaves unbound are bound as well (help, go to
  // line, Ctrl+S, Ctrl+Q and second keys for those terminals keep); 0: the
  // PC table alone.
  int more_keys = 0;
  // 1 while a command runs a motion as though Shift were held (a second key
  // for a Shift motion that a terminal keeps); track_shift_block marks then.
  int shift_forced = 0;
  // 0: the status row is the PC's (STATUS_TEXT and notes). 1: it shows the
  // file's name, a '*' while there are unsaved changes, the cursor's line
  // and column, the insert mode, the block's kind and CR LF line ends, and
  // after a command what it did (show_info).
  int status_full;
  // F7 searches from the cursor, Shift+F7 goes round the text's end and the
  // search box keeps the last text typed (search = cursor).
  int search_cursor = 0;
  char status_info[ROW_CELLS];  // what the last command did (status_full; set by show_info); empty: nothing
  int saves;                    // good saves so far (F2)
  LineMark line_mark;
  UnsavedMark unsaved_mark;
  // 1: the text is drawn in the syntax colours (view/highlight.h), kept in
  // highlight (owned, made by the first refresh); 0: all in ATTR_TEXT.
  int syntax = 0;
  Highlight* highlight = nullptr;
  std::string status_path;  // file_name as last shown on the status row
  std::string status_name;  // its last part as shown
  StatusShown status_shown;

  // A view of path (null: no file). The first form loads path itself; when
  // that fails the document is empty and load_error says why (the caller
  // must not let it be saved over path). The second takes a buffer already
  // loaded from path (owned from here on).
  ZOrUvaz(const Rect& rect, const char* path);
  ZOrUvaz(const Rect& rect, const char* path, CEditBuf* loaded);
  ~ZOrUvaz();

  // The window's own operations (view/): the full redraw and the painting of
  // one row, below. The key handling and the operations the commands use are
  // defined with the commands (commands/); what they do is said here.

  virtual int refresh();                                   // slot 0; returns 1
  Painted painted_from() const;  // what refresh paints the text rows from, as things are now

  // Runs one key. Notes the cursor's position and line (old_cur_line) for the
  // command, anchors the buffer's lookup cache at the cursor's line, then runs
  // the command the key table binds to the whole 16-bit code. An unbound key
  // whose character byte is 0x20-0xAF or 0xE0-0xEF (with utf8: 0x20-0x7E)
  // is typed at the cursor, and so is Tab's TAB while tab_width > 0; with
  // utf8, KEY_TEXT types read_pasted_text's bytes; any other does nothing. After
  // the command a cursor left inside a TAB's span goes to its start. Esc is not seen here: the main loop ends at it.
  // The prefix keys (Ctrl+K, Ctrl+B) read their second key themselves. A
  // command whose edit is refused (past CEditBuf::max_length()) or runs out of
  // memory changes nothing, and a note on the status row says why.
  virtual void handle_key(KeyCode key);                    // slot 1

  // Makes the line holding position `line` (clamped to the document) the
  // cursor's line, moves the cursor dx document columns sideways and dy
  // window rows down. The line stays the cursor's line: a row offset moves
  // the window over the text instead (top_line is recomputed). The column
  // stops at 0, and the window scrolls sideways to keep cur_x inside it; the
  // row stops at 0 and height - 1, and near the start of the text at the
  // number of lines above the cursor's line.
  virtual void move_cursor(int line, int dx, int dy);      // slot 2

  // text: count bytes, each shown by its glyph (a zero byte as a blank cell).
  virtual void paint_line(const char* text, int line_pos, int first_col, int count,
                          CCellRow& row);                  // slot 3; text may be null
  virtual void color_line(const char* line, int32_t width, int32_t scroll_col,
                          Cell* row);                      // slot 4

  // Inserts the text's bytes (all text.len of them, zero bytes included) at
  // the cursor, recorded for undo, also when there are none; beyond the
  // line's end spaces fill the gap first. The inserted text becomes the
  // marked block, its line marks included, and the cursor stays at its
  // start. In column mode nothing is inserted; only the marks are set as if
  // it had been (block_begin at the cursor, block_end text.len further).
  // Returns text.len. A text that would take the document past
  // CEditBuf::max_length() bytes is refused: nothing changes and DocTooLarge is
  // thrown (std::bad_alloc out of memory, also with nothing changed).
  // `flag` has no effect.
  virtual int insert_block(const CStr& text, int flag);    // slot 5; returns text.len

  // Sets the marks: begin and end are clamped to 0 ..length() and put in
  // order, their line starts noted; in column mode (mode == BLOCK_COLUMN) the
  // rectangle's left column and width come from the two ends' columns. The
  // block mode itself is not changed.
  virtual void set_block(int begin, int end, int mode);    // slot 6

  // Deletes the marked block, recorded for undo: a stream block's characters
  // (an empty block records an empty erase), or in column mode the block's
  // columns out of each of its lines, one recorded erase per line (also of
  // nothing), joining no lines and taking no character the window does not
  // highlight, whatever the marks. The block's first line is brought into
  // view, the cursor goes to the block's start column, and nothing is marked
  // afterwards.
  virtual void delete_block();                             // slot 7

  // Searches and shows what it finds: its line in the window's first row,
  // the cursor on its first character. search_kind: 0 a new search for text
  // from the start of the document, 3 a new search for text from its end
  // (the last occurrence first); either becomes the current search, with the
  // letter case as the search dialog's options say (search_dialog_options).
  // 1 the occurrence after the current search's last one, 2 the one before
  // it (text unused; the current search keeps its letter case). Nothing
  // found, or no current search for this document: nothing changes.
  virtual void find(const char* text, int search_kind);    // slot 8; text may be null

  // Word steps (a word is a run of ASCII letters), as distances in bytes.
  // word_right: from a to the start of the next word after b, no further than
  // the end of b's line. word_left: from b back to the start of the word
  // before it, no further back than a.
  virtual int word_left(int a, int b);                     // slot 9
  virtual int word_right(int a, int b);                    // slot 10

  // Brings the line starting at `target` into view as the cursor's line;
  // the cursor's column is kept. With from_cursor set the cursor walks there
  // inside the window where it can: nothing when target is the cursor's line;
  // up to it when it is shown above the cursor; down to it while the cursor
  // stays above the window's last row but one (a target beyond the last line
  // leaves the cursor on the last line), else it is placed at the bottom. A
  // target above the window, or any target without from_cursor, is placed:
  // PLACE_TOP in row 0; PLACE_CENTER with up to height / 2 lines above it;
  // PLACE_BOTTOM with up to height - 1 lines above it (fewer near the start
  // of the text). Any other placement leaves the window as it is.
  void show_line(int target, uint8_t placement, int from_cursor);

  // The cursor's document position: its line's start plus the byte offset of
  // its display column (beyond the line's end, one byte per column).
  int cursor_pos() const;
  // The display column of the byte byte_col bytes into the line at `line`.
  int column_of(int line, int byte_col) const { return display_column(*buf, line, byte_col, layout()); }
  // Puts the cursor on display column col of its line, scrolling sideways
  // only as far as it must to keep it in the window.
  void reveal_column(int col);
  // A cursor inside a TAB's or wide character's span goes to the span's
  // start (nothing with layout 0).
  void snap_cursor();

  // The window takes a new screen rectangle (the terminal was resized): the
  // geometry as the constructor takes it, the status row drawn on the new
  // last row, the cursor kept inside the window (its line on the last row
  // when its row is gone, its document column kept by scrolling sideways
  // when its column is gone). The document and the block do not change; the
  // text rows are drawn by the next refresh.
  void resize(const Rect& rect);
  // Takes the rectangle's origin and size, the width cut to SCREEN_STRIDE
  // (a row is assembled in one CCellRow) and neither below 0.
  void take_geometry(const Rect& rect);

  // Run after a motion; old_pos is the cursor's position before it (its line
  // in old_cur_line). Without Shift held it ends the run of Shift motions and
  // leaves the block alone. With Shift held, the first motion of a run starts
  // a new block at old_pos, and each one moves the end of the block that
  // stood at old_pos to the new position (the ends swap when they cross). A
  // stream block never takes in the blank space beyond a line's end; a
  // column block's rectangle follows its two ends.
  void track_shift_block(int old_pos);
  void write_rows(int x, int y, int count, int rows, const CCellRow& cells);

  // Puts text on the status row in ATTR_NOTE, cut to the width, in place of
  // STATUS_TEXT until end_note: the next key (handle_key) or terminal paste
  // ends it, and resize draws it on the new last row.
  void show_note(const char* text);
  void end_note();      // STATUS_TEXT again, if a note is up (and the info with it)
  void paint_status();  // the note, or STATUS_TEXT (status_text), on the status row, drawn afresh
  // With status_full set and no note up: the full row brought up to date,
  // drawing nothing when nothing it shows has changed since it was drawn.
  void update_status();
  // With status_full set, text (cut to the row) joins the status row until
  // the next key, as a note does but in the row's own colours and beside
  // the cursor's place; without it nothing is shown.
  void show_info(const char* text);
  // The status row's text with status_full set, put in out: width cells
  // (ROW_CELLS at most); returns their number.
  int status_text(char* out);
  // The cursor line's number, from 1, counted from line_mark (which moves
  // to the cursor's line).
  int cursor_line_number();
  // The document differs from what was loaded or last saved: the buffer's
  // blocks say so, or an overwrite (which marks no block) came since.
  bool has_unsaved_changes();
  // The document's lines: one per LF, and one more for text after the last.
  int line_count() const;

  // Draws the search box (w by h cells at window column x, row y, moved up
  // and narrowed where the window is smaller; title centred in its frame,
  // the two options with their state; rows below the text area are not
  // drawn), puts the hardware cursor on its input field and reads one line
  // of console input there: at most LINE_INPUT_MAX characters, Enter ends
  // it. Alt+C and Alt+B switch the options (search_dialog_options) while the
  // line is read: the window and the box are drawn again and the read goes
  // on with the text typed so far; a new window size does the same within
  // the new size. Returns the line, empty when nothing was typed or the
  // input ended. It does not search: find does.
  CStr search_dialog(int x, int y, int w, int h, const char* title);

  ZOrUvaz(const ZOrUvaz&) = delete;
  ZOrUvaz& operator=(const ZOrUvaz&) = delete;
};

// cur_line as it was before the current command (set by handle_key).
extern int old_cur_line;
