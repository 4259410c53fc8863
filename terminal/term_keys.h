// SPDX-License-Identifier: MIT
// Terminal input bytes to PC key codes.
//
// A pure decoder: given the bytes read so far it answers with the first
// event they hold and how many bytes that event took, or that it needs more
// bytes. Every event is taken whole: an unknown, malformed or unrequested
// sequence is swallowed as one TERM_EV_NOTHING and never becomes typed text.
//
// Keys come out as the KeyCode the same key gives on a US PC keyboard through
// the BIOS extended keyboard service (scan << 8 | char), with the Shift state
// the terminal reported for it.
//
// TermInput, below the decoder, is the whole input side without the I/O:
// bytes go in with the time they arrived, keys and pasted texts come out.
// It owns every wait (a lone ESC, a sequence cut by the network, a paste
// whose end marker is late), so that tests can drive it with a clock of
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "console/console.h"

// Which family of terminal sends the bytes; it decides between readings that
// collide (rxvt's Shift+F1 is xterm's F11) and how the keypad's SS3 forms read.
enum TermKind {
  TERM_KIND_XTERM,  // xterm, kitty, tmux, screen and everything else
  TERM_KIND_RXVT,   // rxvt and urxvt (TERM=rxvt*)
  TERM_KIND_LINUX,  // the Linux console (TERM=linux)
};

// TERM's value to the family (null: xterm-like).
TermKind term_kind_from_name(const char* term);

struct TermDecodeOptions {
  TermKind kind = TERM_KIND_XTERM;
  // The byte the terminal sends for Backspace (termios VERASE); the other of
  // 0x08 / 0x7F is then Ctrl+Backspace.
  uint8_t erase_byte = 0x7F;
  // The kitty keyboard protocol is on: Esc arrives as CSI 27 u, so a bare
  // ESC byte is always the start of a sequence and never the Esc key.
  bool kitty = false;
  // Text input in UTF-8 (CConsole::set_text_input): a character outside
  // ASCII typed without Alt or Ctrl is KEY_TEXT with its code point in
  // TermEvent::text (a C1 control or a surrogate is swallowed), and pasted
  // text keeps the bytes the terminal sent. Off: such a character is its
  // code page 437 byte, or nothing where it has none.
  bool utf8_text = false;
};

enum TermEventKind {
  TERM_EV_NEED_MORE,    // the bytes so far start a longer sequence; length 0
  TERM_EV_NOTHING,      // swallowed: no key (unknown, malformed, release, unmapped)
  TERM_EV_KEY,          // key, shift
  TERM_EV_SHIFT_KEY,    // a Shift key itself went down or up: shift_side, pressed
  TERM_EV_KITTY_FLAGS,  // answer to the keyboard protocol query: flags
  TERM_EV_DEVICE_ATTRS, // answer to the primary device attributes query (DA1)
  TERM_EV_PASTE_START   // CSI 200 ~: the raw text of a paste follows, up to CSI 201 ~
};

// What an incomplete event waits for (TERM_EV_NEED_MORE).
enum TermWait {
  TERM_WAIT_ESC,      // a lone ESC (or ESC ESC) outside the kitty protocol: if
                      // nothing follows soon it is the Esc (Alt+Esc) key
  TERM_WAIT_SEQUENCE  // a sequence or character has begun: if its end never
                      // comes it is dropped whole
};

struct TermEvent {
  TermEventKind kind = TERM_EV_NOTHING;
  int length = 0;  // bytes the event took (0 only with TERM_EV_NEED_MORE)
  KeyCode key = 0;
  bool shift = false;    // Shift was held with this key
  // TERM_EV_KEY: the report itself says which modifiers were held (every
  // control sequence does, an absent modifier field meaning none); false for
  // plain bytes, UTF-8 text and ESC-prefixed Alt keys, whose Shift is at
  // most implied by the character.
  bool mods_known = false;
  TermWait wait = TERM_WAIT_SEQUENCE;  // TERM_EV_NEED_MORE: how long to wait
  int shift_side = 0;    // TERM_EV_SHIFT_KEY: 1 left, 2 right
  bool pressed = false;  // TERM_EV_SHIFT_KEY: press (or repeat) rather than release
  int flags = 0;         // TERM_EV_KITTY_FLAGS: the flags the terminal has on
  uint32_t text = 0;     // key KEY_TEXT: the code point typed
};

// Decodes the first event of bytes[0 .. len). `at_end` says that the wait
// the event asked for ran out with nothing more: then a lone ESC is the Esc
// key (outside the kitty protocol; inside it, it is dropped), ESC ESC is
// Alt+Esc, and any other incomplete sequence or character is swallowed whole
// instead of asking for more. len must be at least 1.
TermEvent term_decode(const uint8_t* bytes, int len, bool at_end, const TermDecodeOptions& options);

// The well-formed UTF-8 character at b (at most len bytes): sets *cp and
// returns its length, or 0 where b starts none (an invalid byte, or a
// character cut by len).
int term_utf8_char(const uint8_t* b, int len, uint32_t* cp);

// The code page 437 byte that shows the Unicode code point, or -1.
int term_cp437_from_unicode(uint32_t code_point);

// The ESCDELAY value (milliseconds, as curses reads it) to the lone-ESC
// wait: null, empty or not a number gives TERM_ESC_DELAY_MS; at most 10000.
int term_esc_delay(const char* value);

constexpr int TERM_ESC_DELAY_MS = 100;       // lone ESC, outside the kitty protocol
constexpr int TERM_SEQUENCE_WAIT_MS = 1000;  // a begun sequence: no byte of it for this long
constexpr int TERM_ANSWER_ESC_WAIT_MS = 1000;  // a lone ESC while a query's answer is due
constexpr int TERM_PASTE_WAIT_MS = 2000;     // a paste: no byte of it for this long
constexpr size_t TERM_INPUT_MAX = 4096;      // an incomplete sequence this long is discarded
constexpr size_t TERM_PASTE_PIECE = 16u << 20;  // pasted text handed over in pieces of at most this

// Pasted bytes to document bytes, piece by piece (a character or a CR LF
// may be cut between two pieces). CR LF and a lone CR become LF. With utf8
// set every other byte is kept as it came (the text is UTF-8). Without, a UTF-8
// character with a code page 437 byte becomes that byte (except the glyphs
// of LF and CR, which would make line breaks of their own), any other keeps
// its UTF-8 bytes; malformed UTF-8, ESC, tabs and every other byte are kept.
class TermPasteConverter {
 public:
  bool utf8 = false;
  void convert(const uint8_t* bytes, size_t n, std::string& out);
  void finish(std::string& out);  // the end of the paste: a cut character stays as its bytes

 private:
  uint8_t held[4] = {};  // the bytes of a UTF-8 character begun so far
  int held_len = 0;
  int need = 0;          // continuation bytes still expected
  uint32_t code = 0;
  bool after_cr = false;  // the last byte was a CR (so a LF now is part of it)
};

// One thing the input gives: a key, or a pasted text (in TermInput::pastes).
struct TermItem {
  bool paste = false;
  // A paste's piece after its first (see TERM_PASTE_PIECE): the same paste
  // goes on.
  bool paste_goes_on = false;
  // A paste that was dropped for want of memory: no text in
  // TermInput::pastes goes with it.
  bool paste_dropped = false;
  KeyCode key = 0;
  uint32_t text = 0;  // key KEY_TEXT: the code point typed
  bool shift = false;
  bool mods_known = false;
};

// Whether Shift counts as held for the key most recently handed out. A key
// whose report carries modifiers was Shift-held exactly when its report says
// so: that is what the user did when pressing it, also for a key typed ahead.
// For the others the live state counts where the terminal reports the Shift
// keys' presses and releases (live_reported), else what the key implied.
bool term_shift_held(const TermItem& key, bool live_reported, bool live_state);

// The input side of the terminal without its I/O. The caller feeds bytes with
// the time they arrived and calls advance() when the clock reaches
// deadline(); items come out in the order their bytes came.
//
// Waits: a lone ESC is the Esc key after esc_delay_ms outside the kitty
// protocol; inside it, a bare ESC always waits for its sequence. A begun
// sequence (or UTF-8 character) is dropped whole when no byte of it has come
// for TERM_SEQUENCE_WAIT_MS. One longer than TERM_INPUT_MAX is discarded up
// to its final byte (or its string terminator), however long it is, and a
// byte that cannot occur in it ends it and is decoded as usual.
//
// Pastes: after CSI 200 ~ every byte is text up to CSI 201 ~. A paste whose
// end marker does not come ends when no byte has come for
// TERM_PASTE_WAIT_MS; the bytes after that are keys again (a late end marker
// is dropped as an unknown sequence). Text is handed over in pieces of at
// most TERM_PASTE_PIECE bytes, so a huge paste never sits in memory twice.
// When memory runs out while a paste is collected, its text so far is let
// go, the rest of it up to its end is skipped, and one item with
// paste_dropped set takes its place; feed never throws.
class TermInput {
 public:
  TermDecodeOptions options;
  int esc_delay_ms = TERM_ESC_DELAY_MS;

  void feed(const uint8_t* bytes, size_t n, long now_ms);
  // Settles every wait whose deadline is at or before now_ms.
  void advance(long now_ms);
  // When advance must run next, or -1 when nothing is waiting.
  long deadline() const;
  // The end of input: everything still waiting is settled now.
  void close();
  // Bytes of an incomplete event, a discarded sequence or a paste are held.
  bool pending() const { return !held.empty() || discard != DISCARD_NONE || in_paste; }

  bool has_item() const { return !items.empty(); }
  // The oldest item; a paste's text is then the front of `pastes`, which the
  // caller pops.
  bool next(TermItem* item);
  std::deque<std::string> pastes;

  // The live Shift state from the Shift keys' own press and release reports.
  bool shift_live() const { return shift_left || shift_right; }

  // Answers to the start-up queries, counted as they come.
  int flags_answers = 0;  // CSI ? flags u
  int flags = 0;          // the flags of the last of them
  int attrs_answers = 0;  // DA1

  // The queries sent whose answers have not come yet. Each query ends in
  // DA1, and a terminal answers in order, so each DA1 that comes settles the
  // oldest query still open. While one is awaited, a lone ESC may be the start of
  // its answer cut off by the link: it waits TERM_ANSWER_ESC_WAIT_MS (at
  // least esc_delay_ms) before it counts as the Esc key. Answers are taken
  // whole whenever they come, awaited or not: they never become keys.
  void expect_answer() { answers_due++; }
  int answers_awaited() const { return answers_due; }

 private:
  enum Discard { DISCARD_NONE, DISCARD_CSI, DISCARD_STRING };
  void decode(bool at_end);
  void take(const TermEvent& e);
  void feed_paste(const uint8_t* bytes, size_t n);
  void end_paste();
  void hand_over_paste();
  void out_of_memory();
  void settle(long now_ms);
  size_t discard_bytes(const uint8_t* bytes, size_t n);

  std::string held;        // bytes not decoded yet (an incomplete event)
  TermWait held_wait = TERM_WAIT_SEQUENCE;
  long last_byte_ms = 0;   // when the last byte arrived
  Discard discard = DISCARD_NONE;
  bool in_paste = false;
  std::string paste_text;     // converted text of the paste so far
  bool paste_dropped = false; // out of memory: this paste's text is skipped
  bool paste_pieces = false;  // a piece of this paste has been handed over
  std::string paste_marker;   // raw bytes that may begin the end marker
  TermPasteConverter paste_converter;
  std::deque<TermItem> items;
  bool shift_left = false, shift_right = false;
  int answers_due = 0;
};
