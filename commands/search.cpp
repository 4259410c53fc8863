// SPDX-License-Identifier: MIT
// The search dialog, find, and the Find, Find next and Save commands.
#include "commands/commands.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "strings/printable.h"

namespace {

constexpr uint8_t ATTR_DIALOG = 0x70;         // black on light grey: box, frame, labels
constexpr uint16_t ATTR_DIALOG_HOTKEY = 0x7E70;  // yellow hot-key letter, then ATTR_DIALOG
constexpr uint8_t ATTR_INPUT = 0x30;          // black on cyan: the input field

constexpr char GLYPH_DOUBLE_H = char(0xCD);
constexpr char GLYPH_DOUBLE_V = char(0xBA);
constexpr char GLYPH_TOP_LEFT = char(0xC9);
constexpr char GLYPH_TOP_RIGHT = char(0xBB);
constexpr char GLYPH_BOTTOM_LEFT = char(0xC8);
constexpr char GLYPH_BOTTOM_RIGHT = char(0xBC);
constexpr char GLYPH_SINGLE_H = char(0xC4);
constexpr char GLYPH_JOIN_LEFT = char(0xC7);
constexpr char GLYPH_JOIN_RIGHT = char(0xB6);

constexpr uint8_t FIND_NEW = 0;        // a new search for the text, from the start
constexpr uint8_t FIND_NEXT = 1;       // the occurrence after the last one; no text
constexpr uint8_t FIND_BACK_NEXT = 2;  // the occurrence before the last one; no text
constexpr uint8_t FIND_BACK_NEW = 3;   // a new search for the text, from the end

// Keys that toggle an option while the field is read (Alt+C, Alt+B: the
// labels' highlighted letters), ended by 0, and the option each toggles.
constexpr KeyCode OPTION_KEYS[] = {0x2E00, 0x3000, 0};
constexpr int OPTION_FLAGS[] = {SEARCH_MATCH_CASE, SEARCH_BACKWARDS};

void set_glyph(CCellRow& row, int i, char glyph) { row[i] = make_cell(uint8_t(glyph), ATTR_DIALOG); }

// The box, in window coordinates.
struct Box {
  int x, y, w, h;
};

// The labels need this much room inside the frame.
constexpr int BOX_MIN_WIDTH = 30;

// The box where it was asked for when the window has room for it (an 80x24
// window and any wider one do), else moved up and narrowed to fit, never narrower than its
// labels need.
Box fit_box(const ZOrUvaz& v, Box b) {
  if (b.x + b.w > v.width) {
    b.w = v.width - 2 * b.x > BOX_MIN_WIDTH ? v.width - 2 * b.x : BOX_MIN_WIDTH;
    int centred = (v.width - b.w) / 2;
    b.x = centred < 0 ? 0 : centred < b.x ? centred : b.x;
  }
  if (b.y + b.h > v.height) b.y = v.height - b.h > 0 ? v.height - b.h : 0;
  return b;
}

// The dialog's options: one set for the whole run.
int dialog_options = 0;

// The last text searched for, offered again with search = cursor.
std::string last_search_text;

// What a search that went round the text's end says: on the status row's
// info with the full status row, else as a note.
void say_went_round(ZOrUvaz& v, bool backwards, const CStr& pattern) {
  const std::string text = (backwards ? "Went round the start: \"" : "Went round the end: \"") +
                           printable(pattern.text) + (backwards ? "\" from the end" : "\" from the start");
  if (v.status_full)
    v.show_info(text.c_str());
  else
    v.show_note(text.c_str());
}

}  // namespace

const std::string& kept_search_text() { return last_search_text; }
void set_kept_search_text(const std::string& text) { last_search_text = text; }
int search_dialog_options() { return dialog_options; }
void set_search_dialog_options(int options) { dialog_options = options; }

// Draws the search box with its frame at window column x, row y (w by h
// cells; moved up and narrowed where the window is smaller), then reads one
// line at its input field and returns it. Alt+C and Alt+B toggle the
// options while the line is read: the box is drawn again with the new state
// and the read goes on with the text typed so far. A new window size draws
// the window and the box again within it, and the read goes on the same
// way. w is at most ROW_CELLS.
//
// Rows below the text area are not drawn: on a short window the box would
// otherwise land on the status row, which nothing draws again. On a window
// of fewer than four rows the input field moves up to the last text row.
CStr line_box(ZOrUvaz& v, int x_asked, int y_asked, int w_asked, int h_asked, const char* title,
              const char* label, bool options, const char* offered) {
  CCellRow row;
  int x = 0, y = 0, w = 0, h = 0;
  int field_y = 0;  // the input field's row: in the text area also when the box is cut
  auto draw = [&v](int cx, int cy, int count, int rows, const CCellRow& cells) {
    if (cy + rows > v.height) rows = v.height - cy;
    v.write_rows(cx, cy, count, rows, cells);
  };

  auto draw_box = [&]() {
    Box b = fit_box(v, Box{x_asked, y_asked, w_asked, h_asked});
    x = b.x, y = b.y, w = b.w, h = b.h;
    field_y = y + 3 < v.height ? y + 3 : v.height > 0 ? v.height - 1 : 0;
    int frame = w - 6;  // the frame spans columns x + 3 .. x + w - 4
    fill_cells(row, 0, ' ', ATTR_DIALOG, w);
    draw(x, y, w, h, row);

    fill_cells(row, 0, GLYPH_DOUBLE_H, ATTR_DIALOG, frame);
    set_glyph(row, 0, GLYPH_TOP_LEFT);
    set_glyph(row, frame - 1, GLYPH_TOP_RIGHT);
    draw(x + 3, y + 1, frame, 1, row);

    set_glyph(row, 0, GLYPH_BOTTOM_LEFT);
    set_glyph(row, frame - 1, GLYPH_BOTTOM_RIGHT);
    draw(x + 3, y + h - 2, frame, 1, row);

    fill_cells(row, 0, ' ', ATTR_DIALOG, w);
    set_glyph(row, 0, GLYPH_DOUBLE_V);
    set_glyph(row, frame - 1, GLYPH_DOUBLE_V);
    draw(x + 3, y + 2, frame, h - 4, row);

    if (options) {
      fill_cells(row, 0, GLYPH_SINGLE_H, ATTR_DIALOG, w - 1);
      set_glyph(row, 0, GLYPH_JOIN_LEFT);
      set_glyph(row, frame - 1, GLYPH_JOIN_RIGHT);
      draw(x + 3, y + 4, frame, 1, row);
    }

    int len = 0;
    while (title[len]) len++;
    if (len > 0) {
      put_text(row, 0, title, ATTR_DIALOG);
      draw(x + w / 2 - len / 2, y + 1, len, 1, row);
    }

    int label_len = 0;
    for (const char* c = label; *c; c++) label_len += *c != '~';
    put_hotkey_text(row, 0, label, ATTR_DIALOG_HOTKEY);
    draw(x + 5, y + 2, label_len, 1, row);

    fill_cells(row, 0, ' ', ATTR_DIALOG, w);
    if (options) {
      put_hotkey_text(row, 0, "[ ] ~C~ase sensitive", ATTR_DIALOG_HOTKEY);
      if (dialog_options & SEARCH_MATCH_CASE) row[1] = make_cell('x', ATTR_DIALOG);
      draw(x + 5, y + 5, w - 10, 1, row);
      put_hotkey_text(row, 0, "[ ] Search ~b~ackwards", ATTR_DIALOG_HOTKEY);
      row[1] = make_cell(dialog_options & SEARCH_BACKWARDS ? 'x' : ' ', ATTR_DIALOG);
      draw(x + 5, y + 6, w - 10, 1, row);
    }

    // Last: in a window too short for the box it covers the rows above.
    fill_cells(row, 0, ' ', ATTR_INPUT, w - 10);
    draw(x + 5, field_y, w - 10, 1, row);
  };
  draw_box();

  // The console refuses characters past LINE_INPUT_MAX and gives the empty
  // line at the end of input. An option key ends its read early with the
  // text so far, and so does a new window size (the main loop has given the
  // window its new size and drawn it). The window and the box are then drawn
  // again, so that every cell the text covered (a long text runs past the
  // field) is as it was before the text, and the read goes on from that
  // text, which the console echoes again.
  char text[LINE_INPUT_MAX + 1] = {};
  int n = 0;
  // Still as offered: the text goes to the next read selected again.
  auto as_offered = [&]() { return offered && n > 0 && std::strncmp(text, offered, LINE_INPUT_MAX) == 0; };
  if (offered) {
    for (; n < LINE_INPUT_MAX && offered[n]; n++) text[n] = offered[n];
  }
  for (;;) {
    set_cursor_pos(v.org_x + x + 5, uint8_t(v.org_y + field_y));
    const int typed = n | (as_offered() ? LINE_TYPED_SELECTED : 0);
    int r = read_console_line(text, LINE_INPUT_MAX, typed, options ? OPTION_KEYS : nullptr);
    if (r >= 0) {
      n = r;
      break;
    }
    if (r != LINE_RESIZED) dialog_options ^= OPTION_FLAGS[-1 - r];
    for (n = 0; n < LINE_INPUT_MAX && text[n];) n++;
    v.refresh();
    draw_box();
  }
  if (n > LINE_INPUT_MAX) n = LINE_INPUT_MAX;
  text[n] = 0;
  return CStr(text);
}


CStr ZOrUvaz::search_dialog(int x, int y, int w, int h, const char* title) {
  return line_box(*this, x, y, w, h, title, "~S~earch for", true);
}

// Shows a found occurrence: its line in the window's first row and the
// cursor on its first character. Nothing changes when nothing is found.
void ZOrUvaz::find(const char* text, int search_kind) {
  int r = -1;
  const uint8_t kind = uint8_t(search_kind);
  switch (kind) {
    case FIND_NEW:
    case FIND_BACK_NEW: {
      // The letter case is the dialog's choice; the direction is the kind's.
      CStr pattern(text ? text : "");
      int options = dialog_options & SEARCH_MATCH_CASE;
      if (kind == FIND_BACK_NEW) options |= SEARCH_BACKWARDS;
      r = buf->find_first(pattern, options);
      break;
    }
    case FIND_NEXT:
      r = buf->find_next();
      break;
    case FIND_BACK_NEXT:
      r = buf->find_prev();
      break;
    default:
      break;
  }
  if (r < 0) return;
  show_match(*this, r);
}

void show_match(ZOrUvaz& v, int r) {
  int ls = v.buf->line_start(r);
  v.cur_line = v.top_line = ls;
  v.cur_y = 0;
  place_at_column(v, v.column_of(ls, r - ls));
}

// F7 with search = cursor: the box offers the last text searched for; the
// search starts at the cursor (backwards: before it) and goes round the
// text's end when it finds nothing there.
static void find_from_cursor(ZOrUvaz& v, int old_pos) {
  constexpr int BOX_WIDTH = 76;
  int x = (v.width - BOX_WIDTH) / 2;
  CStr text = line_box(v, x > 2 ? x : 2, 5, BOX_WIDTH, 9, " Search ", "~S~earch for", true,
                       last_search_text.c_str());
  if (text.len > 0) last_search_text.assign(text.text, text.len);
  const bool back = dialog_options & SEARCH_BACKWARDS;
  bool wrapped = false;
  int r = v.buf->find_from(text, dialog_options, old_pos, wrapped);
  if (r < 0) {
    if (text.len > 0) v.show_info(("Not found: " + printable(text.text)).c_str());
    return;
  }
  show_match(v, r);
  if (wrapped) say_went_round(v, back, text);
}

// The box is centred in the window, as in the PC's 80 columns (two on
// either side); a narrower window moves and narrows it (fit_box).
void cmd_find(ZOrUvaz& v, int old_pos) {
  if (v.search_cursor) {
    find_from_cursor(v, old_pos);
    return;
  }
  constexpr int BOX_WIDTH = 76;
  int x = (v.width - BOX_WIDTH) / 2;
  CStr text = v.search_dialog(x > 2 ? x : 2, 5, BOX_WIDTH, 9, " Search ");
  v.find(text.text, dialog_options & SEARCH_BACKWARDS ? FIND_BACK_NEW : FIND_NEW);
  // A search that finds nothing ends the current search.
  if (text.len > 0 && search_buf != v.buf) v.show_info(("Not found: " + printable(text.text)).c_str());
}

// Ctrl+G: a line number from 1 in a box like the search's. Enter goes to
// that line, placed as a found text is (its line in the window's first row,
// the cursor at its start); past the end, to the last line. An empty line
// (Esc, or Enter on nothing) leaves the cursor where it was; anything but
// digits, or 0, says so on the status row and moves nothing.
void cmd_go_to_line(ZOrUvaz& v, int /*old_pos*/) {
  constexpr int BOX_WIDTH = 40;
  int x = (v.width - BOX_WIDTH) / 2;
  CStr text = line_box(v, x > 2 ? x : 2, 5, BOX_WIDTH, 6, " Go to line ", "~L~ine number", false);
  if (text.len == 0) return;
  long long number = 0;
  for (uint32_t i = 0; i < text.len; i++) {
    char c = text.text[i];
    if (c < '0' || c > '9') {
      number = 0;
      break;
    }
    if (number < INT32_MAX) number = number * 10 + (c - '0');
  }
  if (number == 0) {
    v.show_note(("Not a line number: " + printable(text.text)).c_str());
    return;
  }
  v.show_line(line_start_of(*v.buf, number), PLACE_TOP, 0);
  place_at_column(v, 0);
}

int line_start_of(const CEditBuf& buf, long long number) {
  int start = 0;
  for (long long n = 1; n < number; n++) {
    int next = buf.next_line(start);
    if (next == -1) break;
    start = next;
  }
  return start;
}

// Goes on in the direction the current search was made in; its letter case
// is the buffer's to remember.
void cmd_find_next(ZOrUvaz& v, int /*old_pos*/) {
  if (search_buf != v.buf) {
    v.show_info("No search to repeat: F7 starts one");
    return;
  }
  const bool back = current_search_options() & SEARCH_BACKWARDS;
  const std::string pattern = printable(search_pattern.text);
  if (v.search_cursor) {
    const CStr kept = search_pattern;
    bool wrapped = false;
    int r = v.buf->find_round(wrapped);
    if (r >= 0) {
      show_match(v, r);
      if (wrapped) say_went_round(v, back, kept);
      return;
    }
  } else {
    v.find(nullptr, back ? FIND_BACK_NEXT : FIND_NEXT);
  }
  if (search_buf != v.buf)
    v.show_info(((back ? "No earlier \"" : "No further \"") + pattern + "\": the search ends").c_str());
}

// The document's file as the save notes name it: its last part, control
// bytes escaped.
static std::string note_name(const ZOrUvaz& v) {
  const char* name = std::strrchr(v.file_name->text, '/');
  return printable(name && name[1] ? name + 1 : v.file_name->text);
}

void cmd_save(ZOrUvaz& v, int /*old_pos*/) {
  if (v.file_name->len == 0) return;
  // Another program changed or replaced the file since it was loaded or
  // last saved: this F2 writes nothing and says so; the next one, with the
  // file still as reported, overwrites it.
  if (!v.buf->may_overwrite(v.file_name->text)) {
    v.show_note((note_name(v) + " changed on disk; F2 again overwrites it").c_str());
    return;
  }
  if (v.buf->save(v.file_name->text) == 1) {
    v.overwrite_unsaved = 0;
    v.save_failed = 0;
    v.saves++;
    if (v.status_full) {
      const int lines = v.line_count();
      v.show_info(("Saved " + std::to_string(lines) + (lines == 1 ? " line" : " lines")).c_str());
    }
    return;
  }
  // A failed save keeps the undo history and the unsaved state, says so on
  // the status row, and has Esc keep the document in the rescue copy.
  std::string reason = errno == ETIMEDOUT ? "nothing taken for " + std::to_string(SAVE_STALL_SECONDS) + " seconds"
                                            : std::strerror(errno);
  v.save_failed = 1;
  v.show_note(("Not saved: " + note_name(v) + ": " + reason).c_str());
}
