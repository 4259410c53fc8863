// SPDX-License-Identifier: MIT
// Key decoder tables: each row is the bytes one terminal sends for one key
// and the KeyCode + Shift the PC keyboard gives for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "terminal/term_keys.h"
#include "tests/support/keys.h"

namespace {

// Feeds byte strings to term_decode and checks the event it reports: its kind, key code, Shift and
// the number of bytes taken. Table rows go through check_rows, which decodes each sequence whole,
// cut short at every length and with a byte after it. The other tests call the decode helper or
// term_decode directly, and decode_all walks a stream by moving on by each event's length. The
// tests hand over the unread bytes from their start on each call, so an answer of
// TERM_EV_NEED_MORE means asking again with more bytes or with at_end set.
struct KeyRow {
  const char* what;
  // A std::string and not a C string, because Ctrl+Space is a single zero byte: a C string would
  // hold it as empty, and the byte count would be lost.
  std::string bytes;
  // For typed characters the high byte is the scan code and the low byte the character: v is
  // 0x2F76, scan code 0x2F and character 0x76. Alt+a is 0x1E00, the scan code of the A key with no
  // character.
  KeyCode key;
  // The Shift key, not the case of the letter: with CapsLock, CSI 97;65u gives the capital 0x1E41
  // and shift false. The modifier parameter is one more than the sum of its bits, so 65 is
  // CapsLock (64) alone and 2 is Shift (1) alone.
  bool shift;
  // The same bytes can mean different keys on different terminals: SS3 p is 0x5230 for the default
  // kind but 0x5200 for rxvt. Rows that leave this out are decoded as xterm.
  TermKind kind = TERM_KIND_XTERM;
};

// With at_end false an unfinished sequence gives TERM_EV_NEED_MORE; with true the decoder must
// settle on what it has. Options not set here keep their defaults, among them the erase byte,
// which decides what 7F and 08 mean.
TermEvent decode(const std::string& s, bool at_end = false, TermKind kind = TERM_KIND_XTERM,
                 bool kitty = false) {
  TermDecodeOptions o;
  o.kind = kind;
  o.kitty = kitty;
  // The length goes along with the pointer, so a zero byte counts as input and does not end it.
  return term_decode(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()), at_end, o);
}

// Every event the bytes hold, decoding as the backend does once input stops.
std::vector<TermEvent> decode_all(const std::string& s, TermKind kind = TERM_KIND_XTERM) {
  std::vector<TermEvent> out;
  size_t at = 0;
  while (at < s.size()) {
    // The whole remainder is passed with at_end set, so an unfinished tail must come back as an
    // event and not as a request for more.
    TermEvent e = decode(s.substr(at), true, kind);
    EXPECT_NE(e.kind, TERM_EV_NEED_MORE);
    EXPECT_GT(e.length, 0);
    // The EXPECT above only records a failure and goes on. Without this break an event of length 0
    // would leave the position where it is and the loop would not end.
    if (e.length <= 0) break;
    out.push_back(e);
    at += size_t(e.length);
  }
  return out;
}

// The prefixes are kept apart from what follows because a hex escape takes in every hex digit
// after it: ESC and a written as one literal would read as the single escape 1ba. They must also
// stay above the tables, since objects of one source file are initialized in the order of their
// definitions and the rows are built from these strings.
const std::string ESC = "\x1b";
const std::string CSI = "\x1b[";
const std::string SS3 = "\x1bO";

// The 37 keys of the key table, each in its legacy form(s) and as a kitty report.
const std::vector<KeyRow> TABLE_KEYS = {
    {"KP Enter, keypad mode", SS3 + "M", 0xE00D, false},
    {"KP Enter, kitty", CSI + "57414u", 0xE00D, false},
    {"Ctrl+Del", CSI + "3;5~", 0x93E0, false},
    {"Ctrl+Del, rxvt", CSI + "3^", 0x93E0, false, TERM_KIND_RXVT},
    {"Ctrl+Ins", CSI + "2;5~", 0x92E0, false},
    {"Ctrl+Ins, rxvt", CSI + "2^", 0x92E0, false, TERM_KIND_RXVT},
    {"Ctrl+KP Ins, keypad mode", SS3 + "5p", 0x9200, false},
    {"Ctrl+KP Ins, kitty", CSI + "57425;5u", 0x9200, false},
    {"Ctrl+KP Ins, kitty NumLock on", CSI + "57399;133u", 0x9200, false},
    {"Ctrl+Down", CSI + "1;5B", 0x91E0, false},
    {"Ctrl+Down, rxvt", SS3 + "b", 0x91E0, false, TERM_KIND_RXVT},
    {"Ctrl+KP+, keypad mode", SS3 + "5k", 0x9000, false},
    {"Ctrl+KP+, kitty", CSI + "57413;5u", 0x9000, false},
    {"Ctrl+Up", CSI + "1;5A", 0x8DE0, false},
    {"Ctrl+Up, rxvt", SS3 + "a", 0x8DE0, false, TERM_KIND_RXVT},
    {"Ctrl+Shift+Up", CSI + "1;6A", 0x8DE0, true},
    {"Ctrl+PgUp", CSI + "5;5~", 0x84E0, false},
    {"Ctrl+PgUp, rxvt", CSI + "5^", 0x84E0, false, TERM_KIND_RXVT},
    {"Ctrl+Home", CSI + "1;5H", 0x77E0, false},
    {"Ctrl+Home, rxvt", CSI + "7^", 0x77E0, false, TERM_KIND_RXVT},
    {"Ctrl+PgDn", CSI + "6;5~", 0x76E0, false},
    {"Ctrl+End", CSI + "1;5F", 0x75E0, false},
    {"Ctrl+End, rxvt", CSI + "8^", 0x75E0, false, TERM_KIND_RXVT},
    {"Ctrl+Right", CSI + "1;5C", 0x74E0, false},
    {"Ctrl+Right, rxvt", SS3 + "c", 0x74E0, false, TERM_KIND_RXVT},
    {"Ctrl+Left", CSI + "1;5D", 0x73E0, false},
    {"Ctrl+Left, kitty press event", CSI + "1;5:1D", 0x73E0, false},
    {"Shift+F7", CSI + "18;2~", 0x5A00, true},
    {"Shift+F7, rxvt", CSI + "31~", 0x5A00, true, TERM_KIND_RXVT},
    {"Shift+F7, Linux console", CSI + "33~", 0x5A00, true, TERM_KIND_LINUX},
    {"Del", CSI + "3~", 0x53E0, false},
    {"Shift+Del", CSI + "3;2~", 0x53E0, true},
    {"Shift+Del, rxvt", CSI + "3$", 0x53E0, true, TERM_KIND_RXVT},
    {"Ins", CSI + "2~", 0x52E0, false},
    {"Shift+Ins", CSI + "2;2~", 0x52E0, true},
    {"Shift+Ins, rxvt", CSI + "2$", 0x52E0, true, TERM_KIND_RXVT},
    {"KP0 digit, tmux keypad mode", SS3 + "p", 0x5230, false},
    {"KP0 digit, kitty NumLock on", CSI + "57399;129u", 0x5230, false},
    {"Shift+KP Ins NumLock off, kitty", CSI + "57425;2u", 0x5230, true},
    {"KP Ins, kitty", CSI + "57425u", 0x5200, false},
    {"KP Ins, rxvt keypad mode", SS3 + "p", 0x5200, false, TERM_KIND_RXVT},
    {"Shift+KP0 NumLock on, kitty", CSI + "57425;130u", 0x5200, true},
    {"PgDn", CSI + "6~", 0x51E0, false},
    {"Shift+PgDn", CSI + "6;2~", 0x51E0, true},
    {"Down", CSI + "B", 0x50E0, false},
    {"Down, cursor mode", SS3 + "B", 0x50E0, false},
    {"Shift+Down", CSI + "1;2B", 0x50E0, true},
    {"Shift+Down, rxvt", CSI + "b", 0x50E0, true, TERM_KIND_RXVT},
    {"End", CSI + "F", 0x4FE0, false},
    {"End, cursor mode", SS3 + "F", 0x4FE0, false},
    {"End, tmux", CSI + "4~", 0x4FE0, false},
    {"End, rxvt", CSI + "8~", 0x4FE0, false, TERM_KIND_RXVT},
    {"Shift+End, rxvt", CSI + "8$", 0x4FE0, true, TERM_KIND_RXVT},
    {"Right", CSI + "C", 0x4DE0, false},
    {"Shift+Right", CSI + "1;2C", 0x4DE0, true},
    {"Shift+Right, kitty press event", CSI + "1;2:1C", 0x4DE0, true},
    {"Left", CSI + "D", 0x4BE0, false},
    {"Shift+Left, rxvt", CSI + "d", 0x4BE0, true, TERM_KIND_RXVT},
    {"PgUp", CSI + "5~", 0x49E0, false},
    {"Up", CSI + "A", 0x48E0, false},
    {"Up, cursor mode", SS3 + "A", 0x48E0, false},
    {"Shift+Up", CSI + "1;2A", 0x48E0, true},
    {"Shift+Alt+Up gives the Alt code", CSI + "1;4A", 0x9800, true},
    {"Home", CSI + "H", 0x47E0, false},
    {"Home, tmux", CSI + "1~", 0x47E0, false},
    {"Home, rxvt", CSI + "7~", 0x47E0, false, TERM_KIND_RXVT},
    {"Home, cursor mode", SS3 + "H", 0x47E0, false},
    {"Shift+Home", CSI + "1;2H", 0x47E0, true},
    {"F7", CSI + "18~", 0x4100, false},
    {"F2", SS3 + "Q", 0x3C00, false},
    {"F2, kitty", CSI + "Q", 0x3C00, false},
    {"F2, rxvt", CSI + "12~", 0x3C00, false, TERM_KIND_RXVT},
    {"F2, Linux console", CSI + "[B", 0x3C00, false, TERM_KIND_LINUX},
    {"Ctrl+B", "\x02", 0x3002, false},
    {"Ctrl+B, kitty", CSI + "98;5u", 0x3002, false},
    {"Ctrl+C", "\x03", 0x2E03, false},
    {"Ctrl+C, kitty", CSI + "99;5u", 0x2E03, false},
    {"Ctrl+K", "\x0b", 0x250B, false},
    {"Ctrl+K, kitty", CSI + "107;5u", 0x250B, false},
    {"Ctrl+A", "\x01", 0x1E01, false},
    {"Ctrl+Shift+A, kitty", CSI + "97;6u", 0x1E01, true},
    {"Enter", "\r", 0x1C0D, false},
    {"Enter, kitty all keys", CSI + "13u", 0x1C0D, false},
    {"Ctrl+U", "\x15", 0x1615, false},
    {"Ctrl+U, kitty", CSI + "117;5u", 0x1615, false},
    {"Ctrl+Y", "\x19", 0x1519, false},
    {"Ctrl+Y, kitty", CSI + "121;5u", 0x1519, false},
    {"Backspace", "\x7f", 0x0E08, false},
    {"Backspace, kitty", CSI + "127u", 0x0E08, false},
    {"Alt+Backspace", ESC + "\x7f", 0x0E00, false},
    {"Alt+Backspace, kitty", CSI + "127;3u", 0x0E00, false},
    {"Alt+Backspace, modifyOtherKeys", CSI + "27;3;127~", 0x0E00, false},
};

// Samples of what the typing rule sees.
const std::vector<KeyRow> TYPED_KEYS = {
    {"v", "v", 0x2F76, false},
    {"V", "V", 0x2F56, true},
    {"v, kitty all keys", CSI + "118u", 0x2F76, false},
    {"V, kitty all keys", CSI + "118;2u", 0x2F56, true},
    {"V, kitty with text", CSI + "118:86;2;86u", 0x2F56, true},
    {"A with CapsLock, kitty", CSI + "97;65u", 0x1E41, false},
    {"1", "1", 0x0231, false},
    {"!", "!", 0x0221, true},
    {"!, kitty", CSI + "49;2u", 0x0221, true},
    {"space", " ", 0x3920, false},
    {"Ctrl+V", "\x16", 0x2F16, false},
    {"Ctrl+Space", std::string(1, '\0'), 0x0300, false},
    {"Ctrl+Backspace", "\x08", 0x0E7F, false},
    {"Ctrl+Backspace, kitty", CSI + "127;5u", 0x0E7F, false},
    {"Tab", "\t", 0x0F09, false},
    {"Tab, kitty", CSI + "9u", 0x0F09, false},
    {"Shift+Tab", CSI + "Z", 0x0F00, true},
    {"Shift+Tab, Linux console", ESC + "\t", 0x0F00, true, TERM_KIND_LINUX},
    {"Alt+a", ESC + "a", 0x1E00, false},
    {"Alt+A", ESC + "A", 0x1E00, true},
    {"Alt+a, kitty", CSI + "97;3u", 0x1E00, false},
    {"Ctrl+Alt+a", ESC + "\x01", 0x1E00, false},
    {"Alt+1", ESC + "1", 0x7800, false},
    {"Alt+Up, rxvt", ESC + CSI + "A", 0x9800, false, TERM_KIND_RXVT},
    {"Esc, kitty", CSI + "27u", 0x011B, false},
    {"Alt+Esc, kitty", CSI + "27;3u", 0x0100, false},
    {"KP2 digit, keypad mode", SS3 + "r", 0x5032, false},
    {"KP2 digit, kitty", CSI + "57401;129u", 0x5032, false},
    {"KP Up NumLock off, kitty", CSI + "57419u", 0x4800, false},
    {"KP5 NumLock off", CSI + "E", 0x4C00, false},
    {"KP /", SS3 + "o", 0xE02F, false},
    {"KP *, kitty", CSI + "57411u", 0x372A, false},
    {"F1", SS3 + "P", 0x3B00, false},
    {"Shift+F1", CSI + "1;2P", 0x5400, true},
    {"F11", CSI + "23~", 0x8500, false},
    {"F11, rxvt (not Shift+F1)", CSI + "23~", 0x8500, false, TERM_KIND_RXVT},
    {"Ctrl+F7, rxvt", CSI + "18^", 0x6400, false, TERM_KIND_RXVT},
    {"e acute, UTF-8", "\xc3\xa9", 0x0082, false},
    {"box corner, UTF-8", "\xe2\x95\x94", 0x00C9, false},
    {"NBSP, UTF-8", "\xc2\xa0", 0x00FF, false},
    {"e acute, kitty", CSI + "233u", 0x0082, false},
    {"e acute, kitty with text", CSI + "101;;233u", 0x0082, false},
};

void check_rows(const std::vector<KeyRow>& rows) {
  for (const KeyRow& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ": " + hex_bytes(r.bytes));
    // Decoded with at_end false: a complete sequence must be recognized at once, without waiting
    // to see whether more comes. Esc as a lone byte would not pass here, as it needs the wait.
    TermEvent e = decode(r.bytes, false, r.kind);
    // A failed ASSERT returns from check_rows, so the rows after it are not tried; the EXPECT
    // checks below let the loop go on. ASSERT also needs the function to return void.
    ASSERT_EQ(e.kind, TERM_EV_KEY);
    EXPECT_EQ(e.key, r.key) << std::hex << e.key;
    EXPECT_EQ(e.shift, r.shift);
    EXPECT_EQ(e.length, int(r.bytes.size()));
    // Split over two reads: every shorter part asks for more, so a split
    // sequence never turns into Esc or typed text.
    for (size_t k = 1; k < r.bytes.size(); k++) {
      // Ctrl+Del, ESC [3;5~, is six bytes, so its first one to five bytes are tried. For a key of
      // one byte the loop does not run.
      EXPECT_EQ(decode(r.bytes.substr(0, k), false, r.kind).kind, TERM_EV_NEED_MORE)
          << "after " << k;
    }
    // Followed by more input, the key takes exactly its own bytes.
    TermEvent more = decode(r.bytes + "x", false, r.kind);
    EXPECT_EQ(more.key, r.key);
    EXPECT_EQ(more.length, int(r.bytes.size()));
  }
}

TEST(KeyDecoder, EveryKeyOfTheKeyTable) { check_rows(TABLE_KEYS); }

TEST(KeyDecoder, TypingRuleSamples) { check_rows(TYPED_KEYS); }

// Against the US keyboard's rows (tests/support/keys.cpp): each character
// comes with the scan code of its key, and Shift where the key needs it.
TEST(KeyDecoder, EveryPrintableCharacterTypesItself) {
  // Space (0x20) to tilde (0x7E). 0x7F is left out because it is no printable character: it
  // decodes as Backspace.
  for (int c = 0x20; c < 0x7F; c++) {
    TermEvent e = decode(std::string(1, char(c)));
    ASSERT_EQ(e.kind, TERM_EV_KEY) << c;
    EXPECT_EQ(e.key, char_key(uint8_t(c))) << std::hex << "character " << c << ": " << e.key;
    EXPECT_EQ(e.shift, char_shifted(uint8_t(c))) << "character " << c;
  }
}

TEST(KeyDecoder, EscAloneWaitsThenIsEsc) {
  TermEvent wait = decode(ESC);
  EXPECT_EQ(wait.kind, TERM_EV_NEED_MORE);
  // The wait field tells how long more input may take. A bare ESC may be the key or the start of a
  // sequence, so it gets its own kind of wait, apart from the one for a sequence already begun.
  EXPECT_EQ(wait.wait, TERM_WAIT_ESC);
  TermEvent e = decode(ESC, true);
  EXPECT_EQ(e.kind, TERM_EV_KEY);
  EXPECT_EQ(e.key, 0x011B);
  EXPECT_EQ(e.length, 1);
  // ESC ESC is Alt+Esc after the same wait.
  EXPECT_EQ(decode(ESC + ESC).wait, TERM_WAIT_ESC);
  EXPECT_EQ(decode(ESC + ESC, true).key, 0x0100);
  EXPECT_EQ(decode(ESC + "x", true).key, 0x2D00);
  // ESC [, ESC O and the string introducers have begun a sequence: they
  // wait long, and one that never goes on is dropped, not read as Alt+[.
  for (const char* intro : {"[", "O", "]", "P", "_", "^", "X"}) {
    SCOPED_TRACE(intro);
    EXPECT_EQ(decode(ESC + intro).wait, TERM_WAIT_SEQUENCE);
    // Both bytes go in one event. If only the ESC were taken, the introducer would be decoded next
    // as a typed character, such as [ or O.
    TermEvent dropped = decode(ESC + intro, true);
    EXPECT_EQ(dropped.kind, TERM_EV_NOTHING);
    EXPECT_EQ(dropped.length, 2);
  }
}

TEST(KeyDecoder, UnderTheKittyProtocolABareEscIsNeverEsc) {
  TermEvent wait = decode(ESC, false, TERM_KIND_XTERM, true);
  EXPECT_EQ(wait.kind, TERM_EV_NEED_MORE);
  // Here Esc arrives as CSI 27u, so a bare ESC can only be the start of something longer and gets
  // the wait of a begun sequence. When the input ends it is dropped and gives no key.
  EXPECT_EQ(wait.wait, TERM_WAIT_SEQUENCE);
  TermEvent dropped = decode(ESC, true, TERM_KIND_XTERM, true);
  EXPECT_EQ(dropped.kind, TERM_EV_NOTHING);
  EXPECT_EQ(dropped.length, 1);
  // A second ESC breaks the first off and starts anew: no Alt+Esc (which
  // would end the program).
  TermEvent broken = decode(ESC + ESC + "[27u", false, TERM_KIND_XTERM, true);
  // Settled at once although at_end is false, and only the first ESC is taken. The ESC [27u behind
  // it stays whole for the next call, which then reads it as Esc.
  EXPECT_EQ(broken.kind, TERM_EV_NOTHING);
  EXPECT_EQ(broken.length, 1);
  // Esc itself, and an ESC prefix with a key (Alt+Backspace from a
  // terminal that knows the protocol only in part), are as ever.
  EXPECT_EQ(decode(CSI + "27u", false, TERM_KIND_XTERM, true).key, 0x011B);
  EXPECT_EQ(decode(ESC + "\x7f", false, TERM_KIND_XTERM, true).key, 0x0E00);
}

// Every control sequence says which modifiers were held; plain bytes, text
// and ESC-prefixed keys do not.
TEST(KeyDecoder, WhichReportsCarryModifiers) {
  // Shift and knowing about Shift are separate: a typed X gives shift true, taken from the
  // character, but mods_known false. CSI C has no modifier parameter and still counts as known,
  // with Shift up.
  struct Row {
    std::string bytes;
    bool shift, known;
  } rows[] = {
      {CSI + "1;2C", true, true},  {CSI + "C", false, true},     {CSI + "3;2~", true, true},
      {CSI + "2;2~", true, true},  {CSI + "2~", false, true},    {SS3 + "A", false, true},
      {CSI + "97;2u", true, true}, {CSI + "120u", false, true},  {"x", false, false},
      {"X", true, false},          {"\r", false, false},         {ESC + "\x7f", false, false},
      {"\xc3\xa9", false, false},  {CSI + "1;2:2D", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex_bytes(r.bytes));
    TermEvent e = decode(r.bytes);
    ASSERT_EQ(e.kind, TERM_EV_KEY);
    EXPECT_EQ(e.shift, r.shift);
    EXPECT_EQ(e.mods_known, r.known);
  }
}

TEST(KeyDecoder, EventTypesOutsideOneToThreeAreIgnored) {
  // The number after the colon is the event type: 1 press, 2 repeat, 3 release. The rows with
  // 57441 are the Shift key itself, which must then give no Shift event either; each report is
  // still consumed to its last byte.
  for (const std::string& s : {CSI + "97;1:0u", CSI + "97;1:4u", CSI + "1;2:0C", CSI + "1;2:5C",
                               CSI + "3;1:9~", CSI + "57441;2:4u", CSI + "57441;2:0u"}) {
    SCOPED_TRACE(hex_bytes(s));
    TermEvent e = decode(s);
    EXPECT_EQ(e.kind, TERM_EV_NOTHING);
    EXPECT_EQ(e.length, int(s.size()));
  }
  EXPECT_EQ(decode(CSI + "97;1:2u").key, 0x1E61);  // a repeat types again
}

TEST(KeyDecoder, PasteStart) {
  TermEvent e = decode(CSI + "200~x");
  EXPECT_EQ(e.kind, TERM_EV_PASTE_START);
  // ESC [200~ is six bytes. The x is left in the buffer, so the pasted text is not part of this
  // event.
  EXPECT_EQ(e.length, 6);
}

TEST(KeyDecoder, ReportsAndShiftKeys) {
  TermEvent e = decode(CSI + "?0u");
  EXPECT_EQ(e.kind, TERM_EV_KITTY_FLAGS);
  // The question mark sets this report apart from a key: CSI 13u is Enter, while CSI ?31u carries
  // the protocol flags now on. An answer of 0 is still a flags report.
  EXPECT_EQ(decode(CSI + "?31u").flags, 31);
  EXPECT_EQ(decode(CSI + "?62;c").kind, TERM_EV_DEVICE_ATTRS);
  EXPECT_EQ(decode(CSI + "?1;2c").kind, TERM_EV_DEVICE_ATTRS);

  // Side 1 is code 57441 and side 2 is 57447. Whether the key is down comes from the event type
  // and not from the modifier: types 1 (also when left out) and 2 mean down, and 3 means up with
  // modifier 2 as well as 1.
  struct ShiftRow {
    std::string bytes;
    int side;
    bool pressed;
  } shift_rows[] = {
      {CSI + "57441u", 1, true},   {CSI + "57441;2:3u", 1, false}, {CSI + "57441;1:3u", 1, false},
      {CSI + "57447;2u", 2, true}, {CSI + "57447;2:2u", 2, true},  {CSI + "57447;1:3u", 2, false},
  };
  for (const ShiftRow& r : shift_rows) {
    SCOPED_TRACE(hex_bytes(r.bytes));
    TermEvent s = decode(r.bytes);
    ASSERT_EQ(s.kind, TERM_EV_SHIFT_KEY);
    EXPECT_EQ(s.shift_side, r.side);
    EXPECT_EQ(s.pressed, r.pressed);
  }
}

// Sequences that name no PC key, or that are broken: swallowed whole.
TEST(KeyDecoder, UnknownAndMalformedGiveNoKey) {
  struct Row {
    const char* what;
    std::string bytes;
    // Not in every row the full size. Bad UTF-8 loses only its first byte (1 of the 3 in the
    // surrogate), and ESC [1;5 followed by 01 loses 5 of 6, so the control byte is decoded next on
    // its own.
    int length;  // bytes swallowed
  } rows[] = {
      {"unknown final", CSI + "5z", 4},
      {"cursor position report", CSI + "12;40R", 8},
      {"focus in", CSI + "I", 3},
      {"paste end outside a paste", CSI + "201~", 6},
      {"unknown tilde number", CSI + "99~", 5},
      {"OSC colour answer", ESC + "]11;rgb:0000/0000/0000\x07", 24},
      {"DCS answer", ESC + "P1$r2 q" + ESC + "\\", 10},
      {"DECRQM answer", CSI + "?2026;2$y", 11},
      {"ANSI mode answer", CSI + "4;2$y", 7},
      {"key release", CSI + "97;1:3u", 9},
      {"cursor key release", CSI + "1;1:3A", 8},
      {"function key release", CSI + "18;1:3~", 9},
      {"Super+a", CSI + "97;9u", 7},
      {"Meta+Up", CSI + "1;9A", 6},
      {"F13", CSI + "57376u", 8},
      {"left Ctrl alone", CSI + "57442;5u", 10},
      {"Caps Lock", CSI + "57358u", 8},
      {"tmux keypad number", CSI + "1106354;5u", 12},
      {"Ctrl+1 (no PC code)", CSI + "49;5u", 7},
      {"Alt+keypad digit", CSI + "57401;131u", 12},
      {"private marker in the middle", CSI + "1?A", 5},
      {"intermediate then digit", CSI + " 1A", 5},
      {"character without a glyph", "\xe2\x82\xac", 3},
      {"kitty char without a glyph", CSI + "8364u", 7},
      {"Alt+e acute", ESC + "\xc3\xa9", 3},
      {"stray continuation byte", "\x80", 1},
      {"invalid lead byte", "\xff", 1},
      {"overlong slash", "\xc0\xaf", 1},
      {"surrogate", "\xed\xa0\x80", 1},
      {"control byte inside CSI", CSI + "1;5\x01", 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ": " + hex_bytes(r.bytes));
    // With at_end false, so each of these must be given up at once; an answer that asks for more
    // would hold back the keys behind it.
    TermEvent e = decode(r.bytes);
    EXPECT_EQ(e.kind, TERM_EV_NOTHING);
    EXPECT_EQ(e.length, r.length);
  }
}

TEST(KeyDecoder, TruncatedSequencesWaitThenGiveNoKey) {
  // A cut UTF-8 character waits like a cut escape sequence, not with the wait of a lone ESC. In
  // the last entry the leading ESC belongs to the sequence after it, so all five bytes are dropped
  // together.
  const std::string cut[] = {CSI + "1;5", CSI + "18;2",    CSI + "?1;2", SS3 + "5",        "\xc3",
                             "\xe2\x95",  ESC + "]11;rgb", CSI + "[",    ESC + ESC + "[1;"};
  for (const std::string& s : cut) {
    SCOPED_TRACE(hex_bytes(s));
    EXPECT_EQ(decode(s).kind, TERM_EV_NEED_MORE);
    EXPECT_EQ(decode(s).wait, TERM_WAIT_SEQUENCE);
    TermEvent e = decode(s, true);
    EXPECT_EQ(e.kind, TERM_EV_NOTHING);
    EXPECT_EQ(e.length, int(s.size()));
  }
}

TEST(KeyDecoder, GarbageNeverBecomesTypedText) {
  // A broken sequence stops at a control byte; what follows is decoded anew.
  std::vector<TermEvent> ev = decode_all(CSI + "1;5" + ESC + "[A" + "\x7f");
  // The first event takes the five bytes ESC [1;5 and stops before the next ESC. ESC [A is then
  // Up, and 7F is Backspace.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].kind, TERM_EV_NOTHING);
  EXPECT_EQ(ev[1].key, 0x48E0);
  EXPECT_EQ(ev[2].key, 0x0E08);
  // A run of parameter bytes longer than any real sequence is dropped, not typed.
  std::string longer = CSI + std::string(100, '1') + "A";
  ev = decode_all(longer);
  // How many events the run is cut into is left open. What counts is that neither the digits nor
  // the final A come out as a key.
  for (const TermEvent& e : ev) EXPECT_NE(e.kind, TERM_EV_KEY) << hex_bytes(longer);
}

// Random streams rich in sequence bytes: read in random pieces (as a
// terminal delivers them), they give the same events as read whole, and
// every event takes at least one byte.
TEST(KeyDecoder, PiecesGiveTheSameEventsAsTheWhole) {
  // Characters listed more than once are drawn more often: ESC three times and [ twice, so that
  // many streams hold sequences. The zero byte is added separately because building a string from
  // a literal stops at the first zero.
  const std::string alphabet = std::string("\x1b\x1b\x1b[[O0123456789;;:~u$^@ABCDHPZabcqp?> ") +
                               "\x7f\x08\r\t\x07\\]P\xc3\xa9\xe2\x95\x94\x80\xff" +
                               std::string(1, '\0');
  // A fixed seed gives the same streams in every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&]() {
    // Unsigned arithmetic, so the overflow wraps and is well defined. The result is bits 16 to 30,
    // a value from 0 to 32767, because the low bits of such a generator repeat after short
    // periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 3000; round++) {
    std::string stream;
    int n = 1 + int(next() % 40);
    for (int i = 0; i < n; i++) stream += alphabet[next() % alphabet.size()];
    SCOPED_TRACE(hex_bytes(stream));
    std::vector<TermEvent> whole;
    {
      size_t at = 0;
      while (at < stream.size()) {
        TermEvent e = decode(stream.substr(at), false);
        // The end is announced only when the decoder asks for more. The loop over pieces sets
        // at_end from the start once the last piece is in, so equal results also show that the
        // flag does not change how a complete sequence is read.
        if (e.kind == TERM_EV_NEED_MORE) e = decode(stream.substr(at), true);
        ASSERT_NE(e.kind, TERM_EV_NEED_MORE);
        // At least one byte, so that the loop moves on, and below no more than were handed over.
        ASSERT_GE(e.length, 1);
        ASSERT_LE(size_t(e.length), stream.size() - at);
        whole.push_back(e);
        at += size_t(e.length);
      }
    }
    std::vector<TermEvent> pieces;
    std::string buffer;
    size_t fed = 0;
    while (fed < stream.size() || !buffer.empty()) {
      if (fed < stream.size()) {
        size_t k = 1 + next() % 6;
        buffer += stream.substr(fed, k);
        // substr stops at the end of the stream, and the count must do the same. With 38 of 40
        // bytes fed and k = 6, two bytes are added; a count of 44 would not equal the size, at_end
        // would stay false, and an unfinished tail would keep the outer loop running for good.
        fed = std::min(stream.size(), fed + k);
      }
      bool at_end = fed == stream.size();
      while (!buffer.empty()) {
        TermEvent e = decode(buffer, at_end);
        // The unfinished bytes stay in the buffer, and the next piece is added behind them. After
        // the last piece at_end is true, so the tail has to be settled.
        if (e.kind == TERM_EV_NEED_MORE) break;
        pieces.push_back(e);
        buffer.erase(0, size_t(e.length));
      }
    }
    // An ASSERT, because the loop below indexes both lists by the size of one. Equal lengths,
    // event by event, mean that both readings cut the stream at the same places.
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); i++) {
      EXPECT_EQ(pieces[i].kind, whole[i].kind) << i;
      EXPECT_EQ(pieces[i].key, whole[i].key) << i;
      EXPECT_EQ(pieces[i].length, whole[i].length) << i;
    }
  }
}

TEST(KeyDecoder, BackspaceFollowsTheEraseByte) {
  TermDecodeOptions o;
  // The reverse of the default seen in the tables, where 7F is Backspace (0x0E08) and 08 is
  // Ctrl+Backspace (0x0E7F). The byte named here becomes Backspace and the other one takes the
  // Ctrl code.
  o.erase_byte = 0x08;
  const uint8_t bs = 0x08, del = 0x7F;
  EXPECT_EQ(term_decode(&bs, 1, false, o).key, 0x0E08);
  EXPECT_EQ(term_decode(&del, 1, false, o).key, 0x0E7F);
}

TEST(KeyDecoder, TermNames) {
  EXPECT_EQ(term_kind_from_name("rxvt-unicode-256color"), TERM_KIND_RXVT);
  EXPECT_EQ(term_kind_from_name("linux"), TERM_KIND_LINUX);
  EXPECT_EQ(term_kind_from_name("tmux-256color"), TERM_KIND_XTERM);
  // A null name is what getenv returns when TERM is not set. It is accepted and gives the same
  // kind as a name without rules of its own.
  EXPECT_EQ(term_kind_from_name(nullptr), TERM_KIND_XTERM);
}

TEST(KeyDecoder, Cp437FromUnicode) {
  EXPECT_EQ(term_cp437_from_unicode(0x20), 0x20);
  EXPECT_EQ(term_cp437_from_unicode(0x41), 0x41);
  EXPECT_EQ(term_cp437_from_unicode(0x2302), 0x7F);
  EXPECT_EQ(term_cp437_from_unicode(0x00E9), 0x82);
  EXPECT_EQ(term_cp437_from_unicode(0x03B2), 0xE1);  // the font's other beta
  // -1 lies outside the byte range, so it cannot be taken for a character. This is the code point
  // of the bytes E2 82 AC, which the decoder swallows without a key.
  EXPECT_EQ(term_cp437_from_unicode(0x20AC), -1);
}

}  // namespace
