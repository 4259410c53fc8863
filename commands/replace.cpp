// SPDX-License-Identifier: MIT
// Replace: a text and what replaces it, then each occurrence from the
// cursor in turn, marked as the block, with a question on the status row.
//
// One pass through the text: the occurrences are taken in the search's
// direction from the cursor to the text's end (backwards: its start), and
// with search = cursor on round the end to where the replace began, never
// further, and never inside what a replacement put in. Every replacement of
// one replace joins one undo record, so one undo takes the whole replace
// back and one redo makes it again; "all the rest" goes in one pass over
// the text (CEditBuf::replace_at).
#include <new>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "strings/printable.h"

namespace {

constexpr char QUESTION[] = "Replace? y: this one  n: skip it  a: all the rest  q or Esc: stop";

enum Answer { YES, NO, ALL, STOP };

// The answer to the question; other keys ask again. A paste ends the
// replace and goes in as pasted, so that no text typed is lost.
Answer ask(ZOrUvaz& v, bool& pasted) {
  for (;;) {
    v.refresh();
    v.show_note(QUESTION);
    set_cursor_pos(v.org_x + v.cur_x, uint8_t(v.org_y + v.cur_y));
    KeyCode key = 0;
    try {
      key = read_key();
    } catch (const std::bad_alloc&) {
      v.show_note(NOTE_PASTE_DROPPED);
      return STOP;
    }
    if (key == KEY_PASTE) {
      pasted = true;
      return STOP;
    }
    if (key_scan(key) == KEY_SCAN_ESC) return STOP;
    switch (key_char(key)) {
      case 'y':
      case 'Y':
        return YES;
      case 'n':
      case 'N':
        return NO;
      case 'a':
      case 'A':
        return ALL;
      case 'q':
      case 'Q':
        return STOP;
      default:
        break;
    }
  }
}

// What the status row says when the replace is over: the full row's info,
// else a note.
void tell(ZOrUvaz& v, const std::string& text) {
  if (v.status_full)
    v.show_info(text.c_str());
  else
    v.show_note(text.c_str());
}

// The marks and the block mode as they were before the replace; nothing is
// marked afterwards.
struct MarksBack {
  ZOrUvaz& v;
  uint8_t mode;
  ~MarksBack() {
    v.block_begin = v.block_end = 0;
    v.block_begin_line = v.block_end_line = 0;
    v.col_block_left = v.col_block_width = 0;
    v.block_mode = mode;
  }
};

// One replace's walk through the text. Forwards: the next occurrence at or
// after `at`; round the end (wrapped), only those that end by `limit`, the
// place where the replace began. Backwards: the next one ending by `at`
// (at first: beginning before the cursor); round the start, only those
// beginning at or after `limit`, past the first occurrence the replace
// met.
struct Walk {
  CEditBuf& buf;
  std::string pattern;
  std::string with;
  bool match_case, back, go_round;
  bool wrapped = false;
  int32_t at = 0;
  int32_t limit = 0;
  bool met = false;  // backwards: an occurrence was met before going round

  int32_t k() const { return int32_t(pattern.size()); }
  int32_t m() const { return int32_t(with.size()); }

  // The next occurrence, or -1 when the walk is over.
  int32_t next() {
    for (;;) {
      int32_t q;
      if (!back) {
        q = buf.find_text(at, pattern.c_str(), match_case);
        if (q >= 0 && wrapped && q + k() > limit) q = -1;
      } else {
        q = at >= 0 ? buf.find_text_back(at, pattern.c_str(), match_case) : -1;
        if (q >= 0 && wrapped && q < limit) q = -1;
      }
      if (q >= 0) return q;
      if (!go_round || wrapped) return -1;
      wrapped = true;
      if (!back) {
        limit = at_start;
        at = 0;
      } else {
        if (!met) limit = at_start;  // nothing before the cursor: from the end down to it
        at = buf.length();
      }
    }
  }

  // Where to look next after occurrence q, replaced (or left as it was).
  void after(int32_t q, bool replaced) {
    const int32_t shift = replaced ? m() - k() : 0;
    if (!back) {
      at = q + (replaced ? m() : k());
      if (wrapped) limit += shift;
    } else {
      if (!wrapped) {
        // Round the start, the walk stops short of this first occurrence
        // and of all after it (they move with each replacement before them).
        if (!met) limit = q + k();
        met = true;
        limit += shift;
      }
      at = q - k();
    }
  }

  // The occurrences left, in rising order, starting with q: what "all the
  // rest" replaces.
  std::vector<int32_t> rest(int32_t q) {
    std::vector<int32_t> all;
    const char* p = pattern.c_str();
    if (!back) {
      if (go_round && !wrapped) {
        buf.find_all(q, buf.length(), p, match_case, all);
        std::vector<int32_t> before;
        buf.find_all(0, at_start, p, match_case, before);
        before.insert(before.end(), all.begin(), all.end());
        return before;
      }
      buf.find_all(q, wrapped ? limit : buf.length(), p, match_case, all);
      return all;
    }
    if (wrapped) {
      buf.find_all(limit, q + k(), p, match_case, all);
      return all;
    }
    buf.find_all(0, q + k(), p, match_case, all);
    if (go_round) {
      if (!met) limit = q + k();
      buf.find_all(limit, buf.length(), p, match_case, all);
    }
    return all;
  }

  int32_t at_start = 0;  // forwards: where the replace began, in the text as it is
};

}  // namespace

void cmd_replace(ZOrUvaz& v, int old_pos) {
  constexpr int BOX_WIDTH = 76;
  int x = (v.width - BOX_WIDTH) / 2;
  if (x < 2) x = 2;
  CStr pattern = line_box(v, x, 5, BOX_WIDTH, 9, " Replace ", "~R~eplace", true,
                          v.search_cursor ? kept_search_text().c_str() : nullptr);
  if (pattern.len == 0) return;
  if (v.search_cursor) set_kept_search_text(std::string(pattern.text, pattern.len));
  v.refresh();
  CStr with = line_box(v, x, 5, BOX_WIDTH, 6, " Replace ", "~W~ith", false);

  const int options = search_dialog_options();
  Walk walk{*v.buf, std::string(pattern.text, pattern.len), std::string(with.text, with.len),
            (options & SEARCH_MATCH_CASE) != 0, (options & SEARCH_BACKWARDS) != 0, v.search_cursor != 0};
  const int32_t start = old_pos > v.buf->length() ? v.buf->length() : old_pos;
  walk.at = walk.back ? start - 1 : start;
  walk.at_start = start;

  MarksBack marks{v, v.block_mode};
  v.block_mode = BLOCK_STREAM;
  int replaced = 0;
  bool joined = false, pasted = false, found = false, noted = false;
  for (int32_t q; (q = walk.next()) >= 0;) {
    found = true;
    show_match(v, q);
    v.set_block(q, q + walk.k(), BLOCK_STREAM);
    const Answer a = ask(v, pasted);
    if (a == STOP) break;
    // A replacement refused (past the size limit, out of memory) changes
    // nothing and ends the replace, with the note that says why.
    auto refused = [&](const char* note) {
      v.show_note(note);
      noted = true;
    };
    try {
      if (a == ALL) {
        std::vector<int32_t> all = walk.rest(q);
        v.buf->replace_at(all.data(), all.size(), walk.k(), walk.with.data(), walk.m(), joined);
        replaced += int(all.size());
        // The cursor stays on the occurrence it was on, which the
        // replacements before it have moved.
        int32_t before = 0;
        for (int32_t p : all) before += p < q;
        show_match(v, q + before * (walk.m() - walk.k()));
        break;
      }
      if (a == YES) {
        v.buf->replace_at(&q, 1, walk.k(), walk.with.data(), walk.m(), joined);
        joined = true;
        replaced++;
      }
    } catch (const DocTooLarge&) {
      refused(NOTE_TOO_LARGE);
      break;
    } catch (const std::bad_alloc&) {
      refused(NOTE_OUT_OF_MEMORY);
      break;
    }
    walk.after(q, a == YES);
  }
  if (noted) {
    if (pasted) cmd_insert_pasted_text(v);
    return;
  }
  v.end_note();
  if (!found)
    tell(v, "Not found: " + printable(walk.pattern.c_str()));
  else
    tell(v, "Replaced " + std::to_string(replaced) + (replaced == 1 ? " occurrence" : " occurrences"));
  if (pasted) cmd_insert_pasted_text(v);
}
