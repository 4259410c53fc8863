// SPDX-License-Identifier: MIT
// Random operation sequences on CEditBuf, checked against a std::string model.
//
// The input is a program: each operation is one opcode byte followed by its
// arguments. After every operation the whole chain is checked (block
// invariants, the cache, the text against the model), and line and search
// queries are answered by both sides. Undo is checked by the states it may go
// back to: every undo must restore an earlier state of the history, and
// undoing everything restores the text the history started from. The
// document is a window's: moves, resizes and redraws of the window come
// between the edits, and each redraw must show what a window that remembers
// nothing of earlier redraws shows.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/assert.h"
#include "console/console.h"
#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "fuzz/alarm_held.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/screen_console.h"
#include "tests/support/text_mode.h"
#include "view/view.h"

namespace {

using Input = FuzzInput;  // texts without zero bytes: the buffer's texts are zero-terminated

constexpr size_t MAX_TEXT = 20000;  // keeps one run fast
bool trace = false;                 // FUZZ_TRACE set: each operation on stderr

std::string chain_text(const CEditBuf& b) {
  std::string s;
  CHECK(b.first != nullptr);
  CHECK(b.first->prev == nullptr);
  bool cache_seen = b.cur_gap == nullptr;
  int32_t start = 0;
  int32_t blocks = 0;
  for (const CGap* g = b.first; g; g = g->next, blocks++) {
    CHECK(g->len >= 0 && g->len <= GAP_SIZE);
    CHECK(g->len > 0 || g == b.first);
    CHECK(g->data[g->len] == 0);
    CHECK(g->lf_count == GAP_LF_UNKNOWN ||
          g->lf_count == std::count(g->data, g->data + g->len, '\n'));
    if (g->next) CHECK(g->next->prev == g);
    if (g == b.cur_gap) {
      cache_seen = true;
      CHECK(b.cur_start == start);
    }
    s.append(g->data, size_t(g->len));
    start += g->len;
  }
  CHECK(cache_seen);
  CHECK(b.length() == int32_t(s.size()));
  CHECK(b.gap_count == blocks);
  return s;
}

// The blocks a record keeps, checked: linked both ways, none empty, their
// bytes the record's length.
size_t record_kept_blocks(const CUndoRec* r) {
  if (!r->blocks) return 0;
  int64_t bytes = 0;
  int32_t count = 0;
  const CGap* before = nullptr;
  for (const CGap* g = r->blocks; g; before = g, g = g->next, count++) {
    CHECK(g->prev == before);
    CHECK(g->len > 0 && g->len <= GAP_SIZE);
    CHECK(g->lf_count == GAP_LF_UNKNOWN || g->lf_count == std::count(g->data, g->data + g->len, '\n'));
    bytes += g->len;
  }
  CHECK(before == r->last_block && count == r->block_count && bytes == r->len);
  return size_t(count);
}

// The blocks b's records keep, those to undo and those to redo.
size_t kept_blocks(const CEditBuf& b) {
  size_t n = 0;
  for (const CUndoRec* r = b.undo_first; r; r = r->next) n += record_kept_blocks(r);
  for (const CUndoRec* r = b.redo_last; r; r = r->next) n += record_kept_blocks(r);
  return n;
}

int32_t model_next_line(const std::string& m, int32_t pos) {
  if (pos > int32_t(m.size())) return -1;
  size_t q = m.find('\n', size_t(pos));
  return q == std::string::npos ? -1 : int32_t(q + 1);
}

int32_t model_line_start(const std::string& m, int32_t pos) {
  if (pos > int32_t(m.size())) return -1;
  if (pos == 0) return 0;
  size_t q = m.rfind('\n', size_t(pos - 1));
  return q == std::string::npos ? 0 : int32_t(q + 1);
}

int32_t model_prev_line(const std::string& m, int32_t pos) {
  if (pos > int32_t(m.size()) || pos == 0) return -1;
  size_t q1 = m.rfind('\n', size_t(pos - 1));
  if (q1 == std::string::npos) return -1;
  if (q1 == 0) return 0;
  size_t q2 = m.rfind('\n', q1 - 1);
  return q2 == std::string::npos ? 0 : int32_t(q2 + 1);
}

std::string cstr(const CStr& s) { return std::string(s.text, strlen(s.text)); }

int32_t last_query = 0;  // asked again now and then, across the edits since

void check_queries(const CEditBuf& b, const std::string& m, Input& in) {
  int32_t len = int32_t(m.size());
  int32_t pos = int32_t(in.number() % uint32_t(len + 2));  // one beyond the end too
  if (pos % 3 == 0 && last_query <= len + 1) pos = last_query;
  last_query = pos;
  CHECK(b.next_line(pos) == model_next_line(m, pos));
  CHECK(b.prev_line(pos) == model_prev_line(m, pos));
  CHECK(b.line_start(pos) == model_line_start(m, pos));
  int32_t pl = model_prev_line(m, len);
  CHECK(b.last_line() == (pl == -1 ? 0 : model_next_line(m, pl)));
  if (pos <= len) {
    int32_t q = model_next_line(m, pos);
    int32_t ll = q == -1 ? len - pos : q - pos - 1;
    CHECK(b.line_length(pos) == ll);
    CHECK(cstr(b.line_text(pos)) == m.substr(size_t(pos), size_t(ll)));
    int32_t count = int32_t(in.number() % 600);
    CHECK(cstr(b.range_text(pos, count)) == m.substr(size_t(pos), size_t(count)));
  } else {
    CHECK(cstr(b.line_text(pos)).empty());
    CHECK(cstr(b.range_text(pos, 3)).empty());
  }
}

void check_find(const CEditBuf& b, const std::string& m, Input& in) {
  int32_t len = int32_t(m.size());
  int32_t start = int32_t(in.number() % uint32_t(len + 2));
  std::string pattern;
  if (in.byte() & 1 && len > 0) {
    // A piece of the text itself, so that matches (often across blocks) exist.
    size_t from = in.number() % size_t(len);
    pattern = m.substr(from, 1 + in.byte() % 40);
  } else {
    pattern = in.text(40);
  }
  int32_t expected = -1;
  if (start <= len) {
    size_t f = m.find(pattern, size_t(start));
    expected = f == std::string::npos ? -1 : int32_t(f);
  }
  CHECK(b.find_text(start, pattern.c_str()) == expected);
}

// The bytes a memory file holds.
std::string memfd_bytes(int fd) {
  std::string bytes;
  char buf[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, size_t(r));
  return bytes;
}

// Loads file into b in reads of chunk bytes, through a memory file, in
// either line-end mode; checks the blocks appended and returns the bytes
// kept. In keep mode the blocks appended, written as a save writes them,
// give back the file.
std::string load_bytes(CEditBuf& b, const std::string& file, size_t chunk, LineEndMode mode) {
  int fd = memfd_create("fuzz-load", 0);
  CHECK(fd >= 0);
  CHECK(write(fd, file.data(), file.size()) == ssize_t(file.size()));
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  const CGap* before = b.last;
  load_chunk_size = chunk;
  // Loads in the loader's own reads go through the load on several threads
  // (which falls back to the reading in order on a CR or a Ctrl-Z).
  const int64_t saved_min = bulk_load_min;
  if (chunk == 0) bulk_load_min = 1;
  CHECK(b.load(path.c_str(), mode) == 1);
  bulk_load_min = saved_min;
  load_chunk_size = 0;
  close(fd);
  const bool keep = mode == LineEndMode::keep;
  CHECK(b.save_crlf == (keep && is_crlf_text(file)));
  std::string kept;
  const CGap* g = before->next;
  bool too_large = false;
  for (const std::string& want : keep ? keep_mode_blocks(file, 0, INT64_MAX, too_large)
                                      : text_mode_blocks(file, 0, INT64_MAX, too_large)) {
    CHECK(g != nullptr);
    CHECK(std::string(g->data, size_t(g->len)) == want);
    CHECK(!(g->flags & GAP_MODIFIED));
    kept += want;
    g = g->next;
  }
  CHECK(g == nullptr);
  if (keep && before->next) {
    int out = memfd_create("fuzz-save", 0);
    CHECK(out >= 0);
    CHECK(write_chain(out, before->next, nullptr, b.save_crlf));
    CHECK(memfd_bytes(out) == file);
    close(out);
  }
  return kept;
}

ScreenOnlyConsole console(63);
const Rect WINDOW{0, 0, 80, 16};
ZOrUvaz* window = nullptr;  // over the document: a new buffer for each input
ZOrUvaz* fresh = nullptr;   // the reference window, given a new buffer for each redraw

std::string redraw(ZOrUvaz& v) {
  v.refresh();
  std::string rows;
  for (int r = 0; r < v.height; r++)
    rows.append(reinterpret_cast<const char*>(console.screen + r * SCREEN_STRIDE), size_t(v.width) * sizeof(Cell));
  return rows;
}

// Moves or resizes the window, then redraws it and the reference window over
// a copy of the text with the same fields.
void check_window(ZOrUvaz& v, const std::string& m, Input& in) {
  CEditBuf& b = *v.buf;
  const int32_t len = int32_t(m.size());
  uint8_t what = in.byte();
  switch (what % 6) {
    case 0:
      if (b.next_line(v.top_line) != -1) v.top_line = b.next_line(v.top_line);
      break;
    case 1:
      if (b.prev_line(v.top_line) != -1) v.top_line = b.prev_line(v.top_line);
      break;
    case 2:
      v.top_line = b.line_start(int32_t(in.number() % uint32_t(len + 1)));
      break;
    case 3:
      v.scroll_col = what & 0x80 ? int(in.number() % 3000) : std::max(0, v.scroll_col + (what & 0x40 ? 1 : -1));
      break;
    case 4:
      v.width = in.byte() % 81;
      v.height = in.byte() % 40;
      break;
    default:
      break;
  }
  v.top_line = b.line_start(std::min(v.top_line, len));  // a line start, as the commands keep it
  const std::string got = redraw(v);
  delete fresh->buf;
  fresh->buf = new CEditBuf();
  fresh->buf->append_bytes(m.data(), len);
  fresh->top_line = v.top_line;
  fresh->scroll_col = v.scroll_col;
  fresh->width = v.width;
  fresh->height = v.height;
  CHECK(redraw(*fresh) == got);
}

}  // namespace

static void run_program(const uint8_t* data, size_t size);

// A failed internal check ends the program with exit status 255, which the
// fuzzer would not count as a crash: make it one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_assert_hook([] { abort(); });
  trace = getenv("FUZZ_TRACE") != nullptr;
  // Deletions from 200 bytes on keep their blocks in their records, so that
  // both forms of a record are made, grown and undone.
  record_blocks_min = 200;
  install_console(&console);
  window = new ZOrUvaz(WINDOW, nullptr);
  fresh = new ZOrUvaz(WINDOW, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AlarmHeld alarm_held;
  run_program(data, size);
  // Every block went back to the arenas with its buffer, but for those the
  // undo records keep.
  CHECK(gap_pool_live() == size_t(window->buf->gap_count) + size_t(fresh->buf->gap_count) +
                               kept_blocks(*window->buf) + kept_blocks(*fresh->buf));
  return 0;
}

static void run_program(const uint8_t* data, size_t size) {
  Input in{data, size};
  last_query = 0;
  delete window->buf;
  window->buf = new CEditBuf();
  window->top_line = window->scroll_col = 0;
  window->width = WINDOW.right;
  window->height = WINDOW.bottom;
  CEditBuf& b = *window->buf;
  std::string m;
  // The states the undo history can go back to, oldest first.
  std::vector<std::string> history{m};
  // False once a change the history does not know of (char_at) was made
  // under records that are still there: undo then goes to no known state.
  bool tracked = true;
  // The texts before each undo not yet redone, the last undone last: what
  // redo brings back. Unknown (redo_known false) after a change the history
  // does not know of.
  std::vector<std::string> undone;
  bool redo_known = true;
  auto changed = [&](bool recorded) {
    if (recorded) {
      history.push_back(m);
      // A recorded change drops what was left to redo (an erase beyond the
      // end records nothing, and keeps it).
      if (!b.redo_last) {
        undone.clear();
        redo_known = true;
      }
    } else {
      redo_known = false;
      if (b.undo_last) tracked = false;
      else history.assign(1, m);
    }
  };
  while (!in.empty()) {
    // Bytes 252 to 255 are the later operations, redo and replace; the
    // others are what they always were.
    const uint8_t code = in.byte();
    uint8_t op = code >= 252 ? uint8_t(14 + (code - 252) / 2) : code % 14;
    int32_t len = int32_t(m.size());
    if (trace) fprintf(stderr, "op %d, length %d, undo_pos %d\n", op, len, b.undo_pos());
    switch (op) {
      case 0:
      case 1: {  // insert, recorded or raw
        int32_t pos = int32_t(in.number() % uint32_t(len + 1));
        std::string t = in.text(MAX_TEXT);
        if (m.size() + t.size() > MAX_TEXT) break;
        CEditBuf src(t.c_str());
        if (op == 1) b.clear_undo();  // raw changes under records would misplace them
        if (op == 0) b.insert(pos, src);
        else b.insert_raw(pos, src);
        m.insert(size_t(pos), t);
        changed(op == 0);
        break;
      }
      case 2:
      case 3: {  // erase, recorded or raw; sometimes past the end, sometimes -1
        int32_t pos = int32_t(in.number() % uint32_t(len + 3));
        uint8_t c = in.byte();
        int32_t count = c == 255 ? -1 : (c < 200 ? c % 4 : int32_t(in.number() % 2000));
        if (op == 3) b.clear_undo();
        if (op == 2) b.erase(pos, count);
        else b.erase_raw(pos, count);
        if (pos <= len) m.erase(size_t(pos), count == -1 ? std::string::npos : size_t(count));
        changed(op == 2);
        break;
      }
      case 4: {  // typing: one character at a time, as the commands do
        int32_t pos = int32_t(in.number() % uint32_t(len + 1));
        int run = 1 + in.byte() % 8;
        for (int i = 0; i < run && m.size() < MAX_TEXT; i++) {
          char ch = char(in.byte() | 1);
          CEditBuf one(ch);
          b.insert(pos, one);
          m.insert(size_t(pos), 1, ch);
          changed(true);
          pos++;
        }
        break;
      }
      case 5: {  // Backspace or Delete runs
        int32_t pos = int32_t(in.number() % uint32_t(len + 1));
        int run = 1 + in.byte() % 8;
        bool back = in.byte() & 1;
        for (int i = 0; i < run; i++) {
          if (back) {
            if (pos == 0) break;
            pos--;
          }
          b.erase(pos, 1);
          if (pos < int32_t(m.size())) m.erase(size_t(pos), 1);
          changed(true);
        }
        break;
      }
      case 6: {  // undo: back to an earlier state of the history
        bool had = b.undo_last != nullptr;
        const std::string before = m;
        b.undo();
        std::string now = chain_text(b);
        if (had) undone.push_back(before);
        if (!tracked) {
          redo_known = false;
          m = now;
          break;
        }
        if (!had) {
          CHECK(now == m);
          break;
        }
        size_t i = history.size() - 1;
        while (i > 0 && history[i - 1] != now) i--;
        CHECK(i > 0);  // the state after undo is one the history passed through
        history.resize(i);
        m = now;
        // Empty changes (an empty insertion) repeat a state, so the nearest
        // match may lie later than the true one; with no record left the
        // text must be where the history began.
        if (b.undo_last == nullptr) {
          CHECK(now == history.front());
          history.resize(1);
        }
        break;
      }
      case 7:  // undo everything
        while (b.undo_last) {
          undone.push_back(chain_text(b));
          b.undo();
        }
        if (tracked) CHECK(chain_text(b) == history.front());
        m = chain_text(b);
        tracked = true;
        history.assign(1, m);
        break;
      case 8: {  // overwrite through char_at: no record, no shift
        if (len == 0) break;
        int32_t pos = int32_t(in.number() % uint32_t(len));
        char ch = char(in.byte() | 1);
        *b.char_at(pos) = ch;
        m[size_t(pos)] = ch;
        changed(false);
        break;
      }
      case 9:
        b.clear_undo();
        CHECK(b.undo_pos() == -1);
        CHECK(b.redo_pos() == -1);
        undone.clear();
        redo_known = true;
        tracked = true;
        history.assign(1, m);
        break;
      case 10:
        check_queries(b, m, in);
        break;
      case 11:
        check_find(b, m, in);
        break;
      case 12: {  // load a file after the text, in reads of a chosen size, in either mode
        std::string file = in.text(MAX_TEXT);
        if (m.size() + file.size() > MAX_TEXT) break;
        uint8_t c = in.byte();
        size_t chunk = c < 64 ? 0 : c < 192 ? size_t(c - 63) : size_t(in.number() % 3000 + 1);
        m += load_bytes(b, file, chunk, in.byte() & 1 ? LineEndMode::keep : LineEndMode::lf);
        changed(false);
        break;
      }
      case 13:
        check_window(*window, m, in);
        break;
      case 14: {  // redo: forward again to the state before the last undo
        const bool had = b.redo_last != nullptr;
        CHECK(had == !undone.empty() || !redo_known);
        b.redo();
        m = chain_text(b);
        if (!had) break;
        if (redo_known && tracked) CHECK(m == undone.back());
        if (!undone.empty()) undone.pop_back();
        history.push_back(m);
        break;
      }
      case 15: {  // replace some occurrences of a piece of the text
        if (len == 0) break;
        int32_t at = int32_t(in.number() % uint32_t(len));
        std::string pattern = m.substr(size_t(at), 1 + in.byte() % 4);
        pattern.resize(strlen(pattern.c_str()));  // a NUL ends a pattern
        std::string with = in.text(8);
        with.resize(strlen(with.c_str()));
        const uint8_t choice = in.byte();
        if (pattern.empty()) break;
        std::vector<int32_t> found, chosen;
        b.find_all(0, len, pattern.c_str(), true, found);
        for (size_t i = 0; i < found.size(); i++)
          if (choice & (1u << (i % 7))) chosen.push_back(found[i]);
        if (chosen.empty()) break;
        if (m.size() + chosen.size() * with.size() > 4 * MAX_TEXT) break;
        b.replace_at(chosen.data(), chosen.size(), int32_t(pattern.size()), with.data(), int32_t(with.size()),
                     choice & 0x80);
        for (size_t i = chosen.size(); i-- > 0;) m.replace(size_t(chosen[i]), pattern.size(), with);
        changed(true);
        break;
      }
    }
    CHECK(chain_text(b) == m);
    // Only b and its records hold blocks between operations: a step's
    // temporary buffers and the blocks its edits freed are back in the
    // arenas.
    CHECK(gap_pool_live() == size_t(b.gap_count) + size_t(fresh->buf->gap_count) + kept_blocks(b) +
                                 kept_blocks(*fresh->buf));  // b is window's
  }
  // Undoing all that is left goes back to where the history began.
  while (b.undo_last) b.undo();
  if (tracked) CHECK(chain_text(b) == history.front());
  chain_text(b);
}
