// SPDX-License-Identifier: MIT
// CEditBuf: the document store.
//
// The whole document lives in a doubly linked chain of small blocks (CGap),
// each holding at most GAP_SIZE bytes; a position is a byte offset into the
// whole text, 0 ..length(). A block holds the positions from its start
// through its start + len, so a position on a boundary is held by both
// neighbours. A one-block cache (cur_gap, cur_start) remembers where the last
// seek landed, so that work near the cursor does not walk from the start.
//
// Invariants: the chain always has at least one block; only the first block
// may be empty; no block holds more than GAP_SIZE bytes; data[len] is zero;
// a block's lf_count is its number of LF bytes unless GAP_LF_UNKNOWN; when
// the cache is set, cur_gap is in the chain and cur_start its true start;
// text_len is the sum of the blocks' len and gap_count their number. Blocks
// are never merged: deletions leave partly empty blocks behind.
//
// Every change to the text is noted (note_change, changes): holders of
// positions in the text bring them up to date from the notes instead of
// reading the text again.
//
// Operations that find no line or no match answer -1, text operations an
// empty CStr.
//
// Bytes are handled by block length, never by their terminator: a loaded file
// may hold NUL bytes, and they survive loading, editing, undo and saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "strings/strings.h"

constexpr int32_t GAP_SIZE = 256;     // text bytes in one block
constexpr uint8_t GAP_MODIFIED = 1;   // block changed since load or save
constexpr uint16_t GAP_LF_UNKNOWN = 0xFFFF;

// Search options (find_first); both off: case-blind for A-Z, forwards.
constexpr int SEARCH_MATCH_CASE = 1;  // compare bytes exactly
constexpr int SEARCH_BACKWARDS = 2;   // the last occurrence first, then towards the start

constexpr uint8_t UNDO_DELETE = 1;
constexpr uint8_t UNDO_INSERT = 2;
constexpr uint8_t UNDO_REPLACE = 3;    // replacements made; undo takes them all back
constexpr uint8_t UNDO_UNREPLACE = 4;  // replacements taken back; redo makes them again

// One block of the chain. A block is made with new only: its operator new
// takes a slot in the block arenas (editbuf/gap_pool.cpp), which holds the
// record and, elsewhere in the same arena, its GAP_SIZE + 1 data bytes. The
// data bytes past data[len] are unspecified. The capacity is the same for
// every block, so it is a constant rather than a field; the fields are
// ordered so that the record has no padding.
class CGap final {
public:
  static constexpr int32_t size = GAP_SIZE;  // capacity

  char* data;     // GAP_SIZE + 1 bytes in the block's arena; data[0..len) text, data[len] == 0
  CGap* next;     // null for the last block
  CGap* prev;     // null for the first block
  int32_t len;    // text bytes, 0 ..GAP_SIZE
  uint8_t flags;  // GAP_MODIFIED
  uint8_t spare;
  // LF bytes in data[0..len), so that line questions pass over blocks
  // without one unread; GAP_LF_UNKNOWN after a write through char_at, until
  // the block is next edited.
  uint16_t lf_count;

  explicit CGap(const char* text);  // text of at most GAP_SIZE bytes
  CGap(const char* bytes, int32_t n);
  ~CGap() = default;  // the data bytes go with the slot

  static void* operator new(size_t size);
  static void operator delete(void* p);
  // An array would put the records side by side without their data slots.
  static void* operator new[](size_t) = delete;
  static void operator delete[](void*) = delete;
};
static_assert(sizeof(CGap) == 32, "a block record is four words");

// LF bytes among the n (at most GAP_SIZE) bytes at p.
uint16_t count_lf(const char* p, int32_t n);

#define GAP_NULL ((CGap*)nullptr)

// One change to a buffer's text, as noted for those who keep positions in it
// between looks (the view's remembered lines): they bring them up to date
// from the notes instead of reading the text again.
constexpr uint8_t CHANGE_INSERT = 1;  // count bytes inserted at pos
constexpr uint8_t CHANGE_ERASE = 2;   // count bytes erased from pos
constexpr uint8_t CHANGE_WRITE = 3;   // the byte at pos handed out for writing (char_at)
constexpr uint8_t CHANGE_ANY = 4;     // anything: the chain was changed block by block
constexpr uint32_t CHANGES_KEPT = 16;

struct CEditChange {
  int32_t pos;
  int32_t count;
  uint8_t kind;     // CHANGE_*
  bool lf;          // INSERT, ERASE: the bytes held a LF (or might have)
  const CGap* gap;  // INSERT, ERASE: a block near pos just after the change, or null
  int32_t gap_start;  // its start then
  int32_t gap_len;    // its len then
};

// The occurrences one replace changed, as one record: where each stood in
// the text without the replacements (rising), the bytes each held (`from`
// bytes apiece), and what replaced every one of them. With the replacements
// made, occurrence j stands at at[j] + j * (with.size() - from).
struct CReplaceSpans {
  std::vector<int32_t> at;
  std::string old_bytes;  // from bytes per occurrence, in order
  std::string with;
  int32_t from = 0;
  // Undone: what stood at the occurrences when undo took them back, where
  // that was not `with` at every one (a write through char_at); redo puts
  // these back. Empty otherwise.
  std::string now_bytes;
};

// One undo record; plain data. Newest last.
struct CUndoRec {
  // UNDO_DELETE: the deleted bytes in document order, in text or, for a
  // large deletion, in blocks (then text is empty); null for UNDO_INSERT.
  CStr* text;
  int32_t pos;     // where the bytes were inserted or deleted; the first occurrence replaced
  int32_t len;     // how many; for a replace, the occurrences
  CUndoRec* next;  // newer record
  CUndoRec* prev;  // older record
  uint8_t kind;    // UNDO_DELETE, UNDO_INSERT, UNDO_REPLACE or UNDO_UNREPLACE
  CReplaceSpans* spans;  // owned; the replace records' occurrences, else null
  // The blocks taken out of the chain whole (and copies of the partly
  // deleted ones at the ends), linked both ways in document order, none
  // empty; null when the bytes are in text.
  CGap* blocks = nullptr;
  CGap* last_block = nullptr;
  int32_t block_count = 0;
};

// Thrown by an insertion (undo of an erase included) that would take the
// document past max_length() bytes; the buffer is left as it was.
class DocTooLarge : public std::exception {
public:
  const char* what() const noexcept override;
};

// How load takes a file's bytes.
enum class LineEndMode : uint8_t {
  // Text mode: CR bytes are dropped and a Ctrl-Z is dropped and ends its
  // block; the text is saved as it is held, so lines end with LF.
  lf,
  // Every byte as it is, except in a file whose line breaks are all CR LF
  // (at least one LF, every LF after a CR, and no CR anywhere else): that is
  // held with LF alone and saved with CR LF on every line (save_crlf).
  keep,
};

// What a path named when it was looked at, enough to tell whether another
// program has since changed or replaced the file: the file's device and
// inode, and for a regular file its size and modification time to the
// nanosecond; whether the path itself was a symlink, and that link's own
// device and inode (a link put in its place, or pointing elsewhere, differs).
struct CFileStamp {
  bool taken = false;    // false: nothing was looked at
  bool exists = false;   // the path named a file (through a link: the link's target)
  bool link = false;     // the path itself was a symlink
  uint64_t link_dev = 0, link_ino = 0;
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtime_sec = 0, mtime_nsec = 0;  // regular files only, else 0
  bool operator==(const CFileStamp&) const = default;
};

// The stamp of path as it is now.
CFileStamp file_stamp(const char* path);

class CEditBuf {
public:
  CGap* first;           // first block of the chain
  CGap* cur_gap;         // cached block; null when there is no cache
  int32_t cur_start;     // start of cur_gap; 0 when there is no cache
  CUndoRec* undo_last;   // newest undo record, null when none
  CUndoRec* undo_first;  // oldest undo record

  CEditBuf();                      // one empty block
  explicit CEditBuf(const char* text);
  explicit CEditBuf(char c);       // one block holding c (empty for 0)
  CEditBuf(const CEditBuf&) = delete;
  CEditBuf& operator=(const CEditBuf&) = delete;
  virtual ~CEditBuf();

  virtual void append_text(const char* text);
  virtual void append_char(char c);
  virtual void append_buf(const CEditBuf& other);

  int32_t length() const { return text_len; }
  // The block holding pos and its start; GAP_NULL when pos > length() or pos < 0.
  CGap* find_gap(int32_t pos, int32_t& bgstart) const;
  CGap* seek_gap(int32_t pos);  // as find_gap, and the block becomes the cache
  // As find_gap(pos), walking from block near of the chain (its true start
  // near_start) or from the cache, whichever is nearer pos: the same answer,
  // ties included, in time proportional to the nearer distance.
  CGap* find_gap_near(CGap* near, int32_t near_start, int32_t pos, int32_t& bgstart) const;
  char* char_at(int32_t pos);   // 0 <= pos < length(); a write is not recorded
  bool is_modified() const;

  // Editing; insert asserts on a position beyond the end, erase ignores it.
  //
  // The undo history: insert (every form, insert_bytes included) and erase
  // are recorded; the _raw forms change the text alike but record nothing,
  // and neither do writes through char_at. An insertion that touches either
  // end of the newest insertion record grows it (a run of typing is one
  // record); an erase at the newest deletion record's position, or of one
  // byte just before it, grows that record (a run of Del or of Backspace);
  // anything else starts a new record.
  //
  // Every insertion and erase, and undo, either is made whole or changes
  // nothing: an insertion that would take the document past max_length()
  // bytes throws DocTooLarge, and running out of memory throws
  // std::bad_alloc, both before the text or the history changes.
  //
  // undo() takes back the newest record alone: the run's inserted bytes are
  // erased, or its deleted bytes are put back where they were, and the
  // record is dropped (a refused undo keeps it). Undoing is itself not
  // recorded; with an empty history undo() does nothing. save and clear_undo
  // empty the history (save keeps it with keep_history).
  //
  // Redo: undo keeps the record it took back, turned into the record of
  // what it did, so that redo() makes that change again, newest undo first,
  // and moves the record back to the history. The record is reused, so the
  // bytes it holds are the ones that left the text (an undone insertion
  // holds its bytes, an undone erase none): undo and redo keep no copy of
  // what the text holds. Any recorded change drops what is left to redo. A
  // redo refused or out of memory changes nothing and keeps its record.
  CEditBuf& insert(int32_t pos, const CEditBuf& src);
  CEditBuf& insert_raw(int32_t pos, const CEditBuf& src);
  // As insert(pos, src), the lookup of pos starting from block near (start
  // near_start; see find_gap_near).
  CEditBuf& insert(int32_t pos, const CEditBuf& src, CGap* near, int32_t near_start);
  // As insert(pos, CEditBuf built from the n bytes), without building it.
  CEditBuf& insert_bytes(int32_t pos, const char* bytes, int32_t n);
  // One recorded insertion at pos of the head_n bytes at head, then
  // `spaces` spaces, then the tail_n bytes at tail: a typed character after
  // the fill up to the cursor, a line break and its indentation, a paste
  // after its fill. The lookup of pos starts from near when given.
  CEditBuf& insert_spaced(int32_t pos, const char* head, int32_t head_n, int32_t spaces,
                          const char* tail, int32_t tail_n, CGap* near = nullptr,
                          int32_t near_start = 0);
  CEditBuf& erase(int32_t pos, int32_t count);      // count -1: to the end
  // Delete beyond a line's end: `spaces` spaces inserted at pos, recorded
  // as insert_spaced records them, then up to count (>= 0) bytes erased from
  // just after them, in a record of their own; both are made or, refused or
  // out of memory, neither.
  CEditBuf& insert_spaces_then_erase(int32_t pos, int32_t spaces, int32_t count);
  // Erases in turn, each as erase does, the count bytes at pos of every
  // piece: each piece's pos is where the text stands after the pieces
  // before it and lies after the previous piece's pos, and each of its
  // count bytes is there. All are made or, out of memory, none.
  struct ErasePiece {
    int32_t pos;
    int32_t count;
  };
  void erase_pieces(const ErasePiece* pieces, size_t n);
  CEditBuf& erase_raw(int32_t pos, int32_t count);
  void undo();
  // Most bytes a document may hold: 2 GiB - 1, what a position can address
  // (lowered by tests).
  static int64_t max_length();
  // Throws DocTooLarge when n more bytes would take the document past
  // max_length().
  void check_growth(int64_t n) const;
  int32_t undo_pos() const;  // pos of the newest record, -1 when none
  void clear_undo();  // the records to redo too
  void redo();
  int32_t redo_pos() const;  // pos of the next record to redo, -1 when none
  void clear_redo();
  // Replaces the `from` bytes at each of the n positions (rising, not
  // overlapping, in the text as it is) by the m bytes of with, in one pass
  // over the text they span, recorded as one step. With join, and the
  // newest record a replace of the same bytes by the same text (a replace
  // going on), they join that record, so that one undo takes back the
  // whole replace; one that lies in what that replace put in starts a
  // record of its own. Refused (past max_length()) or out of memory, nothing
  // changes.
  void replace_at(const int32_t* at, size_t n, int32_t from, const char* with, int32_t m, bool join);
  // The occurrences of pattern that begin in [start, end) and end by end
  // (at most length()), one after another without overlapping, appended to
  // out: what a replace of them all changes.
  void find_all(int32_t start, int32_t end, const char* pattern, bool match_case,
                std::vector<int32_t>& out);
  // The history across a save (history = keep): save leaves the history as
  // it is and notes the saved point, the number of records then. The text
  // is as saved while exactly that many records are held again (undo and
  // redo move between them); a recorded change never grows the record at
  // the saved point, and one made after undoing past it makes the saved
  // text unreachable (saved_depth -1) until the next save.
  bool keep_history = false;
  // False: nothing can redo (no key for it), so undo drops its record as
  // it takes it back and keeps no copy of the bytes an undone insertion
  // took out.
  bool redo_enabled = true;
  // Under keep_history: whether the text differs from what was loaded or
  // last saved, from the history alone (writes through char_at are not
  // seen). Without it: is_modified().
  bool differs_from_saved() const;
  // What save does with the history: empties it, or notes the saved point.
  void history_saved();
  CUndoRec* redo_last = nullptr;  // next record redo makes again; its next, the one after
  int64_t undo_depth = 0;         // records in the history (undo_first .. undo_last)
  int64_t saved_depth = 0;        // undo_depth at the saved text; -1: not reachable

  // Lines (a line ends with one LF).
  int32_t next_line(int32_t pos) const;
  int32_t prev_line(int32_t pos) const;
  int32_t last_line() const;
  int32_t line_start(int32_t pos) const;
  int32_t line_length(int32_t pos) const;  // 0 for a position beyond the end
  // As line_length, in the same single scan; end_gap (start end_start) is set
  // to a block that starts at or before the line's end, pos + the length,
  // for a lookup near it (the block holding the end when the line was
  // scanned); null for a position beyond the end.
  int32_t line_length(int32_t pos, CGap*& end_gap, int32_t& end_start) const;
  // Copies carry every byte, NULs included, with len the byte count.
  CStr line_text(int32_t pos) const;
  // The LF bytes in [pos, pos + count); 0 when count <= 0.
  int32_t count_line_breaks(int32_t pos, int32_t count) const;
  CStr range_text(int32_t pos, int32_t count) const;  // count <= 0: empty

  // Files. load appends the file's text as blocks (as the mode takes it, see
  // LineEndMode; at most GAP_SIZE bytes per block), all of it
  // or nothing: 1 when it is read to its end; 0 when it does not exist
  // (ENOENT); -1 on any other failure, with errno saying why: the open or a
  // read failed, a directory (EISDIR), more than max_length() bytes in the
  // document (EFBIG; a regular file is refused from its size before it is
  // read), memory ran out (ENOMEM), or a stop signal (console/signals.h)
  // came while it waited (EINTR; the signal is delivered as load returns).
  // On 0 and -1 the buffer is left as it was.
  // save writes the whole document through a temporary file renamed over the
  // target (in place where a rename would change what the file is; a file
  // written in place is never cut before the new bytes are known to fit):
  // 1 only when every byte reached the file, then the undo history is
  // emptied and GAP_MODIFIED cleared; 0 on any failure, with errno saying
  // why and history and flags kept: among them EFBIG past the file size
  // limit (SIGXFSZ must be ignored), ETIMEDOUT for a pipe or device that
  // took nothing for save_stall_ms, and EINTR when a stop signal came while
  // it waited (delivered as save returns).
  // Both take the path's stamp (disk_stamp): load as it opens the file (or
  // finds none), save after writing it whole.
  // With LineEndMode::keep, load sets save_crlf to whether the file's line
  // breaks were all CR LF (the text before it, if any, counts alike); with
  // lf it clears it. A load that fails leaves it as it was.
  int32_t load(const char* path, LineEndMode mode = LineEndMode::lf);
  int32_t save(const char* path);
  // Save and the rescue copy write each LF as CR LF: the document was
  // loaded from a file with CR LF line ends in keep mode. False for a new
  // document.
  bool save_crlf = false;
  // The bytes save writes: length(), plus one CR for each LF with save_crlf.
  int64_t saved_size() const;
  // Whether a save to path may go ahead: true when path still names what
  // was loaded or last saved (or nothing was: a buffer never tied to a
  // file, or tied to another path), when the file has gone since (saving makes it again), or when
  // it is in the very state that an earlier call answered false for. Else
  // false, and that state is remembered, so that asking again without a
  // further change answers true: a second F2 overwrites what the first
  // reported. A path that named nothing and now names a file has changed.
  bool may_overwrite(const char* path);
  CFileStamp disk_stamp;     // taken by load and by each successful save
  CStr disk_path;            // the path it was taken of
  void take_stamp(const char* path, const CFileStamp& stamp);  // forgets the reported state
  CFileStamp reported_stamp; // the changed state may_overwrite last answered false for

  // Searching. With match_case the bytes compare exactly; without it the
  // ASCII letters A-Z and a-z match either case and every other byte still
  // compares exactly, inside a block and across block boundaries alike. A
  // null pattern is the empty one, which occurs at start itself.
  // The first occurrence that begins at or after start; -1 when there is
  // none or start > length().
  int32_t find_text(int32_t start, const char* pattern, bool match_case = true) const;
  // The last occurrence that begins at or before start, in one pass towards
  // the text's start; -1 when there is none or start < 0. A start beyond
  // the end counts as length().
  int32_t find_text_back(int32_t start, const char* pattern, bool match_case = true) const;
  // Starts a new current search on this buffer (module state, below) with
  // the options (SEARCH_MATCH_CASE, SEARCH_BACKWARDS): the first occurrence
  // from position 0, or backwards the last occurrence in the text. -1 when
  // there is none, which ends the current search.
  int32_t find_first(const CStr& pattern, int options = SEARCH_MATCH_CASE);
  // The current search's next occurrence after its last match, or its
  // previous one before the last match, compared by the search's own
  // options; -1 when this buffer has no current search or there is no
  // further occurrence, which ends the search. Overlapping occurrences count.
  int32_t find_next();
  int32_t find_prev();
  // The same, going round the text's ends. find_from starts a new current
  // search at the first occurrence at or after start (backwards: the last
  // one before start), else the first one from the text's start (backwards:
  // the last one in the text). find_round goes on from the last match in
  // the search's direction, past the last occurrence on to the first
  // (backwards: past the first on to the last). wrapped says whether it
  // went round; -1 only when the text holds no occurrence, which ends the
  // current search.
  int32_t find_from(const CStr& pattern, int options, int32_t start, bool& wrapped);
  int32_t find_round(bool& wrapped);

  // Block-level internals.
  CGap* append_gap(const char* text);
  CGap* insert_gap_after(CGap* after, const char* text);
  CGap* remove_gap(CGap* gap);
  void clear_gaps();
  CGap& gap_insert(CGap& g, int32_t off, const char* text);
  CGap& gap_delete(CGap& g, int32_t off, int32_t count);

  // Length-counted forms of the above, for text that may hold NUL bytes.
  void append_bytes(const char* bytes, int32_t n);  // as append_text
  CGap* link_gap_after(CGap* after, CGap* gap);     // null after: at the end
  CGap& gap_insert_bytes(CGap& g, int32_t off, const char* bytes, int32_t n);

  // Links a chain of blocks (head .. tail, linked both ways, count blocks
  // holding bytes text bytes) after the last block.
  void append_chain(CGap* head, CGap* tail, int32_t count, int64_t bytes);

  // The change numbered n (1 ..change_count), or null when it is no longer
  // kept: only the newest CHANGES_KEPT are.
  const CEditChange* change(uint32_t n) const;
  // Notes a change (numbered change_count + 1). The block-level internals
  // and the appends note CHANGE_ANY unless an operation that notes its own
  // change is running them (quiet > 0).
  void note_change(uint8_t kind, int32_t pos, int32_t count, bool lf, const CGap* gap = nullptr,
                   int32_t gap_start = 0);

  CGap* last;        // last block of the chain, null only while the chain is empty
  int32_t text_len;  // bytes in the chain, the sum of the blocks' len: length()
  int32_t gap_count; // blocks in the chain
  uint64_t serial;        // unique among the buffers made in this run
  uint32_t change_count;  // changes noted so far
  int32_t quiet;          // > 0: the internals note nothing
  CEditChange changes[CHANGES_KEPT];  // change n at [n % CHANGES_KEPT]

  // The line end found last, for a line asked about again and again (the
  // cursor's): the first LF at or after lf_from is at lf_at (-1: there is
  // none); lf_gap, null or a block starting at or before that line end (its
  // start lf_gap_start, its len lf_gap_len when noted). lf_from -1: nothing
  // known. note_change keeps it true; next_line and line_length use it.
  mutable int32_t lf_from;
  mutable int32_t lf_at;
  mutable const CGap* lf_gap;
  mutable int32_t lf_gap_start;
  mutable int32_t lf_gap_len;
};

// Writes the bytes of the chain from first on to fd, gathered into large
// writes, going on after short writes and interrupted calls. fd is made
// non-blocking for the call: a pipe or device that takes nothing is waited
// for in short steps, and the write gives up (ETIMEDOUT) once nothing has
// been taken for save_stall_ms. False (errno set) on any other error, on a
// write that takes nothing, and on a chain that is not whole (a block length
// out of range, or a loop), which a copy made after a failed check may meet.
// buffer, when given, is WRITE_CHAIN_BUFFER bytes to gather the writes in
// (so that a copy made when memory has run out needs none); null: one is
// allocated for the call. With crlf each LF goes out as CR LF. The save and
// the rescue copy both write through it.
constexpr size_t WRITE_CHAIN_BUFFER = 64 * 1024;
bool write_chain(int fd, const CGap* first, char* buffer = nullptr, bool crlf = false);
// fsync(fd); a device or pipe that cannot be flushed is not an error.
bool flush_written(int fd);

// How long a write that makes no progress (a FIFO whose reader does not
// read, a device that takes nothing) is waited for before the save or the
// rescue copy gives up with ETIMEDOUT.
constexpr int SAVE_STALL_SECONDS = 5;

// The current search (one for the whole program). Destroying the buffer it
// belongs to ends it, as a search that finds nothing more does.
extern CEditBuf* search_buf;   // null when there is no current search
extern int32_t search_pos;     // last match, -1 when none
extern CStr search_pattern;    // empty when there is no current search
// The options the current search was made with; SEARCH_MATCH_CASE when
// there is none.
int current_search_options();
// Ends the current search, as a search that finds nothing more does.
void end_current_search();
