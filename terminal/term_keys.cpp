// SPDX-License-Identifier: MIT
// The key decoder: byte sequences to a key press, then the press to the PC
// KeyCode through the BIOS tables below.
//
// Forms understood (ESC = 0x1B, CSI = ESC [, SS3 = ESC O):
//   single bytes          printable ASCII, control bytes (Ctrl+letter), 7F/08
//   UTF-8                 a character with a code page 437 byte, else dropped; with
//                         UTF-8 text input any character (KEY_TEXT)
//   ESC x                 Alt+x (also ESC + a whole sequence, as rxvt sends Alt)
//   CSI [1;m] A..H P..S Z cursor keys, F1-F4, Shift+Tab (m: modifier parameter)
//   CSI n[;m] ~ ^ $ @     editing block and function keys (^ $ @: rxvt modifiers)
//   CSI [ A..E            the Linux console's F1-F5
//   SS3 [m] x             application cursor keys, F1-F4, application keypad
//   CSI code;m:e;text u   kitty keyboard reports (and tmux's extended keys)
//   CSI 27;m;code ~       xterm modifyOtherKeys
//   CSI ? flags u, CSI ? ... c   answers to the start-up queries
//   CSI 200 ~                    the start of a bracketed paste
// Everything else that has the shape of a control sequence or string
// (CSI, SS3, DCS, OSC, APC, PM, SOS) is swallowed whole.
#include "terminal/term_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "terminal/term_glyphs.h"

namespace {

enum : int { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };
// Modifier bits of the kitty / xterm parameter beyond Shift, Alt and Ctrl.
constexpr int MOD_FOREIGN = 8 | 16 | 32;  // Super, Hyper, Meta: no PC key has them
constexpr int MOD_CAPS = 64, MOD_NUM = 128;

// The key a sequence names, before the modifiers make a KeyCode of it.
enum PressKind {
  P_NONE,
  P_CURSOR,  // index: CURSOR_* (the separate editing and cursor block)
  P_FKEY,    // index 1..12
  P_KEYPAD,  // index 0..9 the digit keys, 10 the decimal point; digit = digit state
  P_KP_OP,   // index: KP_DIV, KP_MUL, KP_SUB, KP_ADD, KP_ENTER
  P_ENTER,
  P_TAB,
  P_BS,
  P_ESC,
  P_CHAR,  // ch: the character as typed (already shifted)
};
enum {
  CURSOR_INS,
  CURSOR_DEL,
  CURSOR_HOME,
  CURSOR_END,
  CURSOR_PGUP,
  CURSOR_PGDN,
  CURSOR_UP,
  CURSOR_DOWN,
  CURSOR_LEFT,
  CURSOR_RIGHT
};
enum { KP_DIV, KP_MUL, KP_SUB, KP_ADD, KP_ENTER };

struct Press {
  PressKind kind = P_NONE;
  int index = 0;
  bool digit = false;
  uint32_t ch = 0;
  int mods = 0;
};

// BIOS codes: plain (Shift gives the same code), Ctrl, Alt.
struct CursorCodes {
  KeyCode plain, ctrl, alt;
};
const CursorCodes CURSOR_CODES[10] = {
    {0x52E0, 0x92E0, 0xA200}, {0x53E0, 0x93E0, 0xA300}, {0x47E0, 0x77E0, 0x9700},
    {0x4FE0, 0x75E0, 0x9F00}, {0x49E0, 0x84E0, 0x9900}, {0x51E0, 0x76E0, 0xA100},
    {0x48E0, 0x8DE0, 0x9800}, {0x50E0, 0x91E0, 0xA000}, {0x4BE0, 0x73E0, 0x9B00},
    {0x4DE0, 0x74E0, 0x9D00},
};

// F1..F12: plain, Shift, Ctrl, Alt scan codes (the character byte is 0).
const uint8_t FKEY_SCANS[12][4] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

// Keypad digit keys 0-9 and the decimal point: scan code, Ctrl code. In the
// digit state the character is the digit, in the cursor state it is 0; Alt
// gives no key.
const uint8_t KEYPAD_SCANS[11] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x53};
const KeyCode KEYPAD_CTRL[11] = {0x9200, 0x7500, 0x9100, 0x7600, 0x7300, 0x8F00,
                                 0x7400, 0x7700, 0x8D00, 0x8400, 0x9300};
const char KEYPAD_CHARS[] = "0123456789.";
const CursorCodes KP_OP_CODES[5] = {
    {0xE02F, 0x9500, 0xA400}, {0x372A, 0x9600, 0x3700}, {0x4A2D, 0x8E00, 0x4A00},
    {0x4E2B, 0x9000, 0x4E00}, {0xE00D, 0xE00A, 0xA600},
};

// The main keyboard, US layout: scan code, unshifted and shifted character.
struct MainKey {
  uint8_t scan;
  char plain, shifted;
};
const MainKey MAIN_KEYS[] = {
    {0x29, '`', '~'},  {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'},
    {0x06, '5', '%'},  {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('},
    {0x0B, '0', ')'},  {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x2B, '\\', '|'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},  {0x39, ' ', ' '}, {0x1E, 'a', 'A'},  {0x30, 'b', 'B'}, {0x2E, 'c', 'C'},
    {0x20, 'd', 'D'},  {0x12, 'e', 'E'}, {0x21, 'f', 'F'},  {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x17, 'i', 'I'},  {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x32, 'm', 'M'},
    {0x31, 'n', 'N'},  {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x10, 'q', 'Q'}, {0x13, 'r', 'R'},
    {0x1F, 's', 'S'},  {0x14, 't', 'T'}, {0x16, 'u', 'U'},  {0x2F, 'v', 'V'}, {0x11, 'w', 'W'},
    {0x2D, 'x', 'X'},  {0x15, 'y', 'Y'}, {0x2C, 'z', 'Z'},
};

const MainKey* main_key(uint32_t ch, bool* shifted) {
  for (const MainKey& k : MAIN_KEYS) {
    if (uint32_t(uint8_t(k.plain)) == ch) {
      *shifted = false;
      return &k;
    }
    if (uint32_t(uint8_t(k.shifted)) == ch) {
      *shifted = true;
      return &k;
    }
  }
  return nullptr;
}

// Ctrl with a main key: letters give 01-1A; of the rest only these have codes.
KeyCode ctrl_main_code(const MainKey& k) {
  if (k.plain >= 'a' && k.plain <= 'z') return KeyCode(k.scan << 8 | (k.plain - 'a' + 1));
  switch (k.plain) {
    case '2':
      return 0x0300;
    case '6':
      return 0x071E;
    case '-':
      return 0x0C1F;
    case '[':
      return 0x1A1B;
    case ']':
      return 0x1B1D;
    case '\\':
      return 0x2B1C;
    case ' ':
      return 0x3920;
    default:
      return 0;
  }
}

// Alt with a main key: the digit row and - = have scan codes of their own.
KeyCode alt_main_code(const MainKey& k) {
  if (k.plain == ' ') return 0x3920;
  if (k.scan >= 0x02 && k.scan <= 0x0D) return KeyCode((k.scan - 0x02 + 0x78) << 8);
  return KeyCode(k.scan << 8);
}

// The KeyCode of a press; false when the PC keyboard has no code for it.
bool press_code(const Press& p, KeyCode* out) {
  int m = p.mods;
  bool alt = m & MOD_ALT, ctrl = m & MOD_CTRL, shift = m & MOD_SHIFT;
  KeyCode k = 0;
  switch (p.kind) {
    case P_NONE:
      return false;
    case P_CURSOR: {
      const CursorCodes& c = CURSOR_CODES[p.index];
      k = alt ? c.alt : ctrl ? c.ctrl : c.plain;
      break;
    }
    case P_FKEY:
      k = KeyCode(FKEY_SCANS[p.index - 1][alt ? 3 : ctrl ? 2 : shift ? 1 : 0] << 8);
      break;
    case P_KEYPAD:
      if (alt) return false;
      if (ctrl)
        k = KEYPAD_CTRL[p.index];
      else
        k = KeyCode(KEYPAD_SCANS[p.index] << 8 | (p.digit ? KEYPAD_CHARS[p.index] : 0));
      break;
    case P_KP_OP: {
      const CursorCodes& c = KP_OP_CODES[p.index];
      k = alt ? c.alt : ctrl ? c.ctrl : c.plain;
      break;
    }
    case P_ENTER:
      k = alt ? 0x1C00 : ctrl ? 0x1C0A : 0x1C0D;
      break;
    case P_TAB:
      k = alt ? 0xA500 : ctrl ? 0x9400 : shift ? 0x0F00 : 0x0F09;
      break;
    case P_BS:
      k = alt ? 0x0E00 : ctrl ? 0x0E7F : 0x0E08;
      break;
    case P_ESC:
      k = alt ? 0x0100 : 0x011B;
      break;
    case P_CHAR: {
      if (p.ch >= 0x80) {
        if (alt || ctrl) return false;
        int b = term_cp437_from_unicode(p.ch);
        if (b < 0) return false;
        k = KeyCode(b);
        break;
      }
      bool shifted = false;
      const MainKey* mk = main_key(p.ch, &shifted);
      if (!mk) return false;
      if (alt)
        k = alt_main_code(*mk);
      else if (ctrl)
        k = ctrl_main_code(*mk);
      else
        k = KeyCode(mk->scan << 8 | p.ch);
      break;
    }
  }
  if (k == 0) return false;
  *out = k;
  return true;
}

TermEvent nothing(int length) {
  TermEvent e;
  e.kind = TERM_EV_NOTHING;
  e.length = length;
  return e;
}

TermEvent need_more(TermWait wait = TERM_WAIT_SEQUENCE) {
  TermEvent e;
  e.kind = TERM_EV_NEED_MORE;
  e.wait = wait;
  return e;
}

// mods_known: the bytes were a report with a modifier field (see TermEvent).
// A character outside ASCII typed without Alt or Ctrl also carries its code
// point (TermEvent::text), for term_decode to hand over as KEY_TEXT.
TermEvent key_event(const Press& p, int length, bool mods_known = true) {
  KeyCode k;
  if (!press_code(p, &k)) {
    TermEvent e = nothing(length);
    if (p.kind == P_CHAR && p.ch >= 0x80 && !(p.mods & (MOD_ALT | MOD_CTRL))) {
      e.text = p.ch;
      e.shift = p.mods & MOD_SHIFT;
      e.mods_known = mods_known;
    }
    return e;
  }
  TermEvent e;
  if (p.kind == P_CHAR && p.ch >= 0x80) e.text = p.ch;
  e.kind = TERM_EV_KEY;
  e.length = length;
  e.key = k;
  e.shift = p.mods & MOD_SHIFT;
  e.mods_known = mods_known;
  return e;
}

// Event types of the kitty protocol: 1 press, 2 repeat, 3 release.
bool known_event_type(long event) { return event >= 1 && event <= 3; }

// A character typed as it is (already shifted): its Shift state is implied.
Press char_press(uint32_t ch, int mods) {
  Press p;
  p.kind = P_CHAR;
  p.ch = ch;
  p.mods = mods;
  bool shifted = false;
  if (ch < 0x80 && ch != ' ' && main_key(ch, &shifted) && shifted) p.mods |= MOD_SHIFT;
  return p;
}

// One byte below 0x80 on its own.
Press byte_press(uint8_t b, const TermDecodeOptions& o) {
  Press p;
  if (b == o.erase_byte) {
    p.kind = P_BS;
  } else if (b == 0x7F || b == 0x08) {
    p.kind = P_BS;  // the other erase byte: Ctrl+Backspace
    p.mods = MOD_CTRL;
  } else if (b == 0x09) {
    p.kind = P_TAB;
  } else if (b == 0x0D) {
    p.kind = P_ENTER;
  } else if (b == 0x1B) {
    p.kind = P_ESC;
  } else if (b == 0x00) {
    p = char_press('2', MOD_CTRL);
  } else if (b <= 0x1A) {
    p = char_press('a' + b - 1, MOD_CTRL);  // 0A is Ctrl+J
  } else if (b < 0x20) {
    static const char REST[] = "\\]6-";  // 1C 1D 1E 1F
    p = char_press(uint8_t(REST[b - 0x1C]), MOD_CTRL);
  } else {
    p = char_press(b, 0);
  }
  return p;
}

// The modifier parameter (1 + bits); -1 when it holds a key the PC lacks.
int param_mods(int param) {
  int bits = param > 0 ? param - 1 : 0;
  if (bits & MOD_FOREIGN) return -1;
  return bits;
}

// Parsed control sequence: ESC [ prefix? params intermediates final.
struct Csi {
  char prefix = 0;  // one of < = > ? or 0
  int count = 0;    // parameters seen (an empty list counts as none)
  // Parameter i, sub-parameter j (the kitty protocol separates them with ':').
  long value[8][3] = {};
  bool present[8][3] = {};
  bool intermediate = false;
  uint8_t final = 0;
  long get(int i, int j = 0, long dflt = 0) const {
    return (i < count && present[i][j]) ? value[i][j] : dflt;
  }
};

constexpr int MAX_SEQUENCE = 64;  // longer control sequences are taken as garbage

// Parses CSI from bytes[start] (just after ESC [). Returns the length of the
// whole sequence, 0 when incomplete, or -n when malformed (swallow n bytes).
// A malformed sequence still runs to its final byte, so that none of it is
// left over to be read as typed text; only a control or non-ASCII byte ends
// it early (and starts what follows).
int parse_csi(const uint8_t* b, int len, int start, bool rxvt, Csi* c) {
  int i = start;
  int pi = 0, si = 0;
  bool any = false, bad = false;
  if (i < len && (b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?'))
    c->prefix = char(b[i++]);
  for (; i < len; i++) {
    uint8_t x = b[i];
    if (i >= MAX_SEQUENCE) bad = true;
    if (x >= '0' && x <= '9') {
      if (c->intermediate) bad = true;
      if (pi < 8 && si < 3) {
        if (c->value[pi][si] < 100000000) c->value[pi][si] = c->value[pi][si] * 10 + (x - '0');
        c->present[pi][si] = true;
      }
      any = true;
    } else if (x == ';') {
      if (c->intermediate) bad = true;
      pi++, si = 0, any = true;
    } else if (x == ':') {
      if (c->intermediate) bad = true;
      si++, any = true;
    } else if (x >= 0x3C && x <= 0x3F) {
      bad = true;  // a private marker after the first byte
    } else if (x == '$' && rxvt && !c->prefix && any && !c->intermediate && !bad) {
      // rxvt ends Shift+key with '$' where xterm has '~'. Elsewhere '$' is
      // an intermediate byte, as in mode reports (CSI 2026;2$y).
      c->final = x;
      c->count = pi + 1;
      return i + 1;
    } else if (x >= 0x20 && x <= 0x2F) {
      c->intermediate = true;
    } else if (x >= 0x40 && x <= 0x7E) {
      if (bad) return -(i + 1);
      c->final = x;
      c->count = any ? pi + 1 : 0;
      return i + 1;
    } else {
      return -i;  // a control byte or a non-ASCII byte breaks the sequence off
    }
  }
  return 0;
}

// CSI n ~ numbers: the editing block and the function keys.
Press tilde_press(long n, const TermDecodeOptions& o) {
  Press p;
  switch (n) {
    case 1:
    case 7:
      p.kind = P_CURSOR, p.index = CURSOR_HOME;
      return p;
    case 2:
      p.kind = P_CURSOR, p.index = CURSOR_INS;
      return p;
    case 3:
      p.kind = P_CURSOR, p.index = CURSOR_DEL;
      return p;
    case 4:
    case 8:
      p.kind = P_CURSOR, p.index = CURSOR_END;
      return p;
    case 5:
      p.kind = P_CURSOR, p.index = CURSOR_PGUP;
      return p;
    case 6:
      p.kind = P_CURSOR, p.index = CURSOR_PGDN;
      return p;
    default:
      break;
  }
  // F1..F12 as xterm, rxvt and the console number them plainly.
  static const int PLAIN[][2] = {{11, 1}, {12, 2}, {13, 3}, {14, 4},  {15, 5},  {17, 6},
                                 {18, 7}, {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}};
  for (auto& e : PLAIN)
    if (e[0] == n) {
      p.kind = P_FKEY, p.index = e[1];
      return p;
    }
  // Shifted function keys that have numbers of their own: rxvt counts from
  // Shift+F3 = 25 (its Shift+F1/F2 collide with F11/F12, read as those), the
  // Linux console and old xterm setups from Shift+F1 = 25.
  static const int RXVT_SHIFT[][2] = {{25, 3}, {26, 4}, {28, 5}, {29, 6},
                                      {31, 7}, {32, 8}, {33, 9}, {34, 10}};
  static const int CONSOLE_SHIFT[][2] = {{25, 1}, {26, 2}, {28, 3}, {29, 4},
                                         {31, 5}, {32, 6}, {33, 7}, {34, 8}};
  const auto& table = o.kind == TERM_KIND_RXVT ? RXVT_SHIFT : CONSOLE_SHIFT;
  for (auto& e : table)
    if (e[0] == n) {
      p.kind = P_FKEY, p.index = e[1], p.mods = MOD_SHIFT;
      return p;
    }
  return p;
}

// A kitty functional or text key code to a press (mods not yet applied).
// Returns false for codes that name no PC key.
bool kitty_code_press(long code, bool shift, bool numlock, Press* p) {
  switch (code) {
    case 27:
      p->kind = P_ESC;
      return true;
    case 13:
      p->kind = P_ENTER;
      return true;
    case 9:
      p->kind = P_TAB;
      return true;
    case 127:
    case 8:
      p->kind = P_BS;
      return true;
    default:
      break;
  }
  if (code >= 57399 && code <= 57409) {  // KP_0 .. KP_9, KP_DECIMAL
    p->kind = P_KEYPAD;
    p->index = int(code - 57399);
    p->digit = !shift;  // Shift with NumLock on gives the cursor function
    return true;
  }
  if (code >= 57410 && code <= 57414) {
    static const int OPS[] = {KP_DIV, KP_MUL, KP_SUB, KP_ADD, KP_ENTER};
    p->kind = P_KP_OP;
    p->index = OPS[code - 57410];
    return true;
  }
  if (code >= 57417 && code <= 57427) {  // KP_LEFT .. KP_BEGIN: the cursor functions
    static const int NAV[] = {4, 6, 8, 2, 9, 3, 7, 1, 0, 10, 5};
    p->kind = P_KEYPAD;
    p->index = NAV[code - 57417];
    p->digit = shift && !numlock;  // Shift with NumLock off gives the digit
    return true;
  }
  if (code >= 0xE000 && code <= 0xF8FF) return false;  // other functional keys
  if (code < 0x20 || code > 0x10FFFF) return false;
  p->kind = P_CHAR;
  p->ch = uint32_t(code);
  return true;
}

// The shifted form of an unshifted US key character.
uint32_t us_shifted(uint32_t ch) {
  bool shifted;
  const MainKey* k = ch < 0x80 ? main_key(ch, &shifted) : nullptr;
  return (k && !shifted) ? uint32_t(uint8_t(k->shifted)) : ch;
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u  (also xterm's
// CSI 27 ; mods ; code ~, with code_param/mods_param telling where they are).
TermEvent kitty_report(const Csi& c, int code_param, int mods_param, int text_param, int length) {
  long code = c.get(code_param, 0);
  long mparam = c.get(mods_param, 0, 1);
  long event = c.get(mods_param, 1, 1);
  int bits = mparam > 0 ? int(mparam - 1) : 0;
  bool shift = bits & MOD_SHIFT;
  if (!known_event_type(event)) return nothing(length);
  if (code == 57441 || code == 57447) {
    TermEvent e;
    e.kind = TERM_EV_SHIFT_KEY;
    e.length = length;
    e.shift_side = code == 57441 ? 1 : 2;
    e.pressed = event != 3;
    return e;
  }
  if (event == 3) return nothing(length);  // releases of other keys
  int mods = param_mods(int(mparam));
  if (mods < 0) return nothing(length);
  Press p;
  if (!kitty_code_press(code, shift, bits & MOD_NUM, &p)) return nothing(length);
  p.mods = mods & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
  if (p.kind == P_CHAR) {
    long text = text_param >= 0 ? c.get(text_param, 0, 0) : 0;
    if (p.mods & (MOD_CTRL | MOD_ALT)) {
      // The physical key decides; the base-layout key is the US one.
      long base = c.get(code_param, 2, 0);
      if (base >= 0x20 && base < 0x80) p.ch = uint32_t(base);
    } else if (text >= 0x20) {
      p.ch = uint32_t(text);
    } else if (shift && c.get(code_param, 1, 0) >= 0x20) {
      p.ch = uint32_t(c.get(code_param, 1, 0));
    } else {
      if (shift) p.ch = us_shifted(p.ch);
      bool letter = (p.ch >= 'a' && p.ch <= 'z') || (p.ch >= 'A' && p.ch <= 'Z');
      if (letter && (bits & MOD_CAPS)) p.ch ^= 0x20;
    }
  }
  return key_event(p, length);
}

// The final letters that name the same key after CSI 1;m and after SS3:
// the cursor keys, keypad 5 and F1-F4.
bool letter_final_press(uint8_t f, Press& p) {
  static const struct {
    char final;
    PressKind kind;
    int index;
  } LETTERS[] = {
      {'A', P_CURSOR, CURSOR_UP},   {'B', P_CURSOR, CURSOR_DOWN}, {'C', P_CURSOR, CURSOR_RIGHT},
      {'D', P_CURSOR, CURSOR_LEFT}, {'H', P_CURSOR, CURSOR_HOME}, {'F', P_CURSOR, CURSOR_END},
      {'E', P_KEYPAD, 5},           {'P', P_FKEY, 1},             {'Q', P_FKEY, 2},
      {'R', P_FKEY, 3},             {'S', P_FKEY, 4},
  };
  for (const auto& l : LETTERS) {
    if (l.final == char(f)) {
      p.kind = l.kind;
      p.index = l.index;
      return true;
    }
  }
  return false;
}

TermEvent csi_event(const Csi& c, int length, const TermDecodeOptions& o, int add_mods) {
  if (c.prefix == '?' && c.final == 'u') {
    TermEvent e;
    e.kind = TERM_EV_KITTY_FLAGS;
    e.length = length;
    e.flags = int(c.get(0, 0, 0));
    return e;
  }
  if (c.prefix == '?' && c.final == 'c') {
    TermEvent e;
    e.kind = TERM_EV_DEVICE_ATTRS;
    e.length = length;
    return e;
  }
  if (c.prefix || c.intermediate) return nothing(length);
  if (c.final == 'u') return kitty_report(c, 0, 1, 2, length);
  if (c.final == '~' && c.get(0) == 27 && c.count >= 3) return kitty_report(c, 2, 1, -1, length);
  if (c.final == '~' && c.count == 1 && c.get(0) == 200) {
    TermEvent e;
    e.kind = TERM_EV_PASTE_START;
    e.length = length;
    return e;
  }

  long event = c.get(1, 1, 1);
  // Releases of cursor and function keys, and event types the protocol
  // does not define.
  if (event == 3 || !known_event_type(event)) return nothing(length);
  int mods = param_mods(int(c.get(1, 0, 1)));
  if (mods < 0) return nothing(length);
  mods = (mods & (MOD_SHIFT | MOD_ALT | MOD_CTRL)) | add_mods;
  Press p;
  if (letter_final_press(c.final, p)) {
    p.mods = mods;
    return key_event(p, length);
  }
  switch (c.final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      p = tilde_press(c.get(0), o);
      if (c.final == '^') mods |= MOD_CTRL;
      if (c.final == '$') mods |= MOD_SHIFT;
      if (c.final == '@') mods |= MOD_CTRL | MOD_SHIFT;
      p.mods |= mods;
      return key_event(p, length);
    }
    case 'G':
      p.kind = P_KEYPAD, p.index = 5;
      break;  // keypad 5, NumLock off, on the Linux console
    case 'Z':
      p.kind = P_TAB, mods |= MOD_SHIFT;
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt Shift+cursor
      if (c.count) return nothing(length);
      static const int DIRS[] = {CURSOR_UP, CURSOR_DOWN, CURSOR_RIGHT, CURSOR_LEFT};
      p.kind = P_CURSOR, p.index = DIRS[c.final - 'a'], mods |= MOD_SHIFT;
      break;
    }
    default:
      return nothing(length);
  }
  p.mods = mods;
  return key_event(p, length);
}

// SS3 [modifier] final, from bytes[2].
TermEvent ss3_event(const uint8_t* b, int len, bool at_end, const TermDecodeOptions& o,
                    int add_mods) {
  int i = 2;
  int mparam = 0;
  while (i < len && b[i] >= '0' && b[i] <= '9' && i < 6) mparam = mparam * 10 + (b[i++] - '0');
  if (i >= len) return at_end ? nothing(len) : need_more();
  uint8_t f = b[i];
  int length = i + 1;
  if (f < 0x40 || f > 0x7E) return nothing(i);
  int mods = param_mods(mparam ? mparam : 1);
  if (mods < 0) return nothing(length);
  Press p;
  p.mods = (mods & (MOD_SHIFT | MOD_ALT | MOD_CTRL)) | add_mods;
  if (letter_final_press(f, p)) return key_event(p, length);
  switch (f) {
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt Ctrl+cursor
      static const int DIRS[] = {CURSOR_UP, CURSOR_DOWN, CURSOR_RIGHT, CURSOR_LEFT};
      p.kind = P_CURSOR, p.index = DIRS[f - 'a'], p.mods |= MOD_CTRL;
      break;
    }
    case 'j':
      p.kind = P_KP_OP, p.index = KP_MUL;
      break;
    case 'k':
      p.kind = P_KP_OP, p.index = KP_ADD;
      break;
    case 'm':
      p.kind = P_KP_OP, p.index = KP_SUB;
      break;
    case 'o':
      p.kind = P_KP_OP, p.index = KP_DIV;
      break;
    case 'M':
      p.kind = P_KP_OP, p.index = KP_ENTER;
      break;
    default:
      if ((f >= 'p' && f <= 'y') || f == 'n') {
        // Application keypad digits. urxvt sends them only with NumLock off
        // (with it on, digits come as text), so there they are the cursor
        // functions; tmux and xterm send them for the digits.
        p.kind = P_KEYPAD;
        p.index = f == 'n' ? 10 : f - 'p';
        p.digit = o.kind != TERM_KIND_RXVT;
        break;
      }
      return nothing(length);
  }
  return key_event(p, length);
}

// DCS, OSC, APC, PM and SOS strings: up to ST (ESC \) or, for OSC, BEL.
TermEvent string_event(const uint8_t* b, int len, bool at_end) {
  for (int i = 2; i < len; i++) {
    if (b[i] == 0x07) return nothing(i + 1);
    if (b[i] == 0x1B) {
      if (i + 1 >= len) break;
      return nothing(b[i + 1] == '\\' ? i + 2 : i);
    }
  }
  return at_end ? nothing(len) : need_more();
}

// Length of a UTF-8 character from its lead byte, 0 if it cannot lead one.
int utf8_length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// A UTF-8 character at b; sets *cp and returns its length, 0 when more bytes
// are needed, -n when the n bytes are no character.
int decode_utf8(const uint8_t* b, int len, uint32_t* cp) {
  int n = utf8_length(b[0]);
  if (!n) return -1;
  uint32_t v = b[0] & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    if (i >= len) return 0;
    if ((b[i] & 0xC0) != 0x80) return -i;
    // Overlong forms and surrogates show in the second byte.
    if (i == 1) {
      if (b[0] == 0xE0 && b[1] < 0xA0) return -1;
      if (b[0] == 0xED && b[1] >= 0xA0) return -1;
      if (b[0] == 0xF0 && b[1] < 0x90) return -1;
      if (b[0] == 0xF4 && b[1] >= 0x90) return -1;
    }
    v = v << 6 | (b[i] & 0x3F);
  }
  *cp = v;
  return n;
}

TermEvent utf8_event(const uint8_t* b, int len, bool at_end, int mods, int prefix) {
  uint32_t cp = 0;
  int n = decode_utf8(b, len, &cp);
  if (n == 0) return at_end ? nothing(prefix + len) : need_more();
  if (n < 0) return nothing(prefix - n);
  return key_event(char_press(cp, mods), prefix + n, false);
}

// add_mods: modifiers an ESC before the sequence added (Alt).
TermEvent escape_event(const uint8_t* b, int len, bool at_end, const TermDecodeOptions& o,
                       int add_mods) {
  if (len == 1) {
    // Inside the kitty protocol Esc is CSI 27 u: a bare ESC only ever starts
    // a sequence, and one that never goes on is dropped.
    if (o.kitty) return at_end ? nothing(1) : need_more(TERM_WAIT_SEQUENCE);
    if (!at_end) return need_more(TERM_WAIT_ESC);
    Press p;
    p.kind = P_ESC;
    return key_event(p, 1, false);
  }
  uint8_t x = b[1];
  if (x == '[') {
    if (len >= 3 && b[2] == '[') {  // the Linux console's F1-F5: CSI [ A .. E
      if (len == 3) return at_end ? nothing(3) : need_more();
      if (b[3] < 'A' || b[3] > 'E') return nothing(b[3] >= 0x40 && b[3] <= 0x7E ? 4 : 3);
      Press p;
      p.kind = P_FKEY, p.index = b[3] - 'A' + 1;
      return key_event(p, 4);
    }
    Csi c;
    int n = parse_csi(b, len, 2, o.kind == TERM_KIND_RXVT, &c);
    if (n < 0) return nothing(-n);
    // Once ESC [ has come this is a sequence (never Alt+[): one whose end
    // does not come is dropped whole.
    if (n == 0) return at_end ? nothing(len) : need_more();
    return csi_event(c, n, o, add_mods);
  }
  if (x == 'O') return ss3_event(b, len, at_end, o, add_mods);
  if (x == 'P' || x == ']' || x == '_' || x == '^' || x == 'X') return string_event(b, len, at_end);
  if (x == 0x1B) {
    // Inside the kitty protocol the first ESC is a sequence broken off by
    // the second, which starts anew.
    if (o.kitty) return nothing(1);
    // ESC ESC: Alt+Esc, or Alt with a whole sequence (rxvt: ESC ESC [ A).
    if (len == 2 && !at_end) return need_more(TERM_WAIT_ESC);
    if (len > 2 && (b[2] == '[' || b[2] == 'O')) {
      TermEvent inner = escape_event(b + 1, len - 1, at_end, o, MOD_ALT);
      if (inner.kind != TERM_EV_NEED_MORE) inner.length += 1;
      return inner;
    }
    Press p;
    p.kind = P_ESC;
    p.mods = MOD_ALT;
    return key_event(p, 2, false);
  }
  if (x >= 0x80) return utf8_event(b + 1, len - 1, at_end, MOD_ALT, 1);
  if (o.kind == TERM_KIND_LINUX && x == 0x09) {  // the console's Shift+Tab
    Press p;
    p.kind = P_TAB, p.mods = MOD_SHIFT;
    return key_event(p, 2);
  }
  Press p = byte_press(x, o);
  p.mods |= MOD_ALT;
  return key_event(p, 2, false);
}

}  // namespace

TermKind term_kind_from_name(const char* term) {
  if (!term) return TERM_KIND_XTERM;
  if (std::strncmp(term, "rxvt", 4) == 0) return TERM_KIND_RXVT;
  if (std::strcmp(term, "linux") == 0) return TERM_KIND_LINUX;
  return TERM_KIND_XTERM;
}

int term_cp437_from_unicode(uint32_t cp) {
  // Alternate glyphs that fonts give the same cells.
  switch (cp) {
    case 0x03B2:
      return 0xE1;
    case 0x03BC:
      return 0xE6;
    case 0x2205:
      return 0xED;
    case 0x2208:
      return 0xEE;
    case 0x22C5:
      return 0xF9;
    default:
      break;
  }
  if (cp >= 0x20 && cp < 0x7F) return int(cp);
  // The other cells by code point, sorted once: pastes look up every
  // character. 0x00 shares the space's glyph; the space is the byte for U+0020.
  struct Entry {
    uint32_t cp;
    int byte;
  };
  static const std::vector<Entry> table = [] {
    std::vector<Entry> t;
    for (int b = 1; b < 256; b++)
      if (!(b < 0x20 && TERM_CP437_UNICODE[b] == 0x20)) t.push_back({TERM_CP437_UNICODE[b], b});
    std::stable_sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.cp < b.cp; });
    return t;
  }();
  auto it = std::lower_bound(table.begin(), table.end(), cp,
                             [](const Entry& e, uint32_t v) { return e.cp < v; });
  return it != table.end() && it->cp == cp ? it->byte : -1;
}

namespace {

TermEvent decode_event(const uint8_t* b, int len, bool at_end, const TermDecodeOptions& o) {
  if (b[0] == 0x1B) return escape_event(b, len, at_end, o, 0);
  if (b[0] < 0x80) return key_event(byte_press(b[0], o), 1, false);
  return utf8_event(b, len, at_end, 0, 0);
}

}  // namespace

TermEvent term_decode(const uint8_t* b, int len, bool at_end, const TermDecodeOptions& o) {
  TermEvent e = decode_event(b, len, at_end, o);
  if (e.text == 0) return e;
  // A typed character outside ASCII: its code page 437 byte (or nothing),
  // or with text input in UTF-8 the character itself. The C1 controls and
  // surrogates (a kitty report can name them) are no text.
  uint32_t cp = e.text;
  e.text = 0;
  if (!o.utf8_text) return e;
  if ((cp >= 0x80 && cp < 0xA0) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    e.kind = TERM_EV_NOTHING;
    return e;
  }
  e.kind = TERM_EV_KEY;
  e.key = KEY_TEXT;
  e.text = cp;
  return e;
}

int term_utf8_char(const uint8_t* b, int len, uint32_t* cp) {
  if (len <= 0) return 0;
  if (b[0] < 0x80) {
    *cp = b[0];
    return 1;
  }
  int n = decode_utf8(b, len, cp);
  return n > 0 ? n : 0;
}

int term_esc_delay(const char* value) {
  if (!value || !*value) return TERM_ESC_DELAY_MS;
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  if (*end || ms < 0) return TERM_ESC_DELAY_MS;
  return ms > 10000 ? 10000 : int(ms);
}

bool term_shift_held(const TermItem& key, bool live_reported, bool live_state) {
  if (key.mods_known || !live_reported) return key.shift;
  return live_state;
}

// --- Pasted text ---

void TermPasteConverter::convert(const uint8_t* b, size_t n, std::string& out) {
  if (utf8) {
    // The bytes as they came, but for the line breaks.
    for (size_t i = 0; i < n; i++) {
      uint8_t x = b[i];
      bool lf_after_cr = x == '\n' && after_cr;
      after_cr = x == '\r';
      if (!lf_after_cr) out += x == '\r' ? '\n' : char(x);
    }
    return;
  }
  for (size_t i = 0; i < n; i++) {
    uint8_t x = b[i];
    if (need > 0) {
      // A continuation byte, and for the second byte of a character the
      // ranges that rule out overlong forms and surrogates.
      bool ok = (x & 0xC0) == 0x80;
      if (ok && held_len == 1) {
        uint8_t lead = held[0];
        if ((lead == 0xE0 && x < 0xA0) || (lead == 0xED && x >= 0xA0) ||
            (lead == 0xF0 && x < 0x90) || (lead == 0xF4 && x >= 0x90))
          ok = false;
      }
      if (ok) {
        held[held_len++] = x;
        code = code << 6 | (x & 0x3F);
        if (--need == 0) {
          int c = term_cp437_from_unicode(code);
          if (c >= 0 && c != '\n' && c != '\r')
            out += char(c);
          else
            out.append(reinterpret_cast<const char*>(held), size_t(held_len));
          held_len = 0;
        }
        continue;
      }
      // Malformed: the bytes so far stay as they are; x starts afresh.
      out.append(reinterpret_cast<const char*>(held), size_t(held_len));
      held_len = need = 0;
    }
    if (x == '\r') {
      out += '\n';
      after_cr = true;
      continue;
    }
    bool lf_after_cr = x == '\n' && after_cr;
    after_cr = false;
    if (lf_after_cr) continue;
    if (x < 0x80) {
      out += char(x);
      continue;
    }
    int len = utf8_length(x);
    if (!len) {
      out += char(x);  // a byte that starts no character: kept
      continue;
    }
    held[0] = x;
    held_len = 1;
    need = len - 1;
    code = x & (0x7F >> len);
  }
}

void TermPasteConverter::finish(std::string& out) {
  out.append(reinterpret_cast<const char*>(held), size_t(held_len));
  held_len = need = 0;
  code = 0;
  after_cr = false;
}

// --- The input side ---

namespace {
const char PASTE_END[] = "\x1b[201~";
constexpr size_t PASTE_END_LEN = 6;
}  // namespace

bool TermInput::next(TermItem* item) {
  if (items.empty()) return false;
  *item = items.front();
  items.pop_front();
  return true;
}

long TermInput::deadline() const {
  if (in_paste) return last_byte_ms + TERM_PASTE_WAIT_MS;
  if (discard != DISCARD_NONE) return last_byte_ms + TERM_SEQUENCE_WAIT_MS;
  if (held.empty()) return -1;
  if (held_wait != TERM_WAIT_ESC) return last_byte_ms + TERM_SEQUENCE_WAIT_MS;
  int esc_wait = esc_delay_ms;
  if (answers_due > 0 && esc_wait < TERM_ANSWER_ESC_WAIT_MS) esc_wait = TERM_ANSWER_ESC_WAIT_MS;
  return last_byte_ms + esc_wait;
}

void TermInput::feed(const uint8_t* bytes, size_t n, long now_ms) {
  if (n == 0) return;
  last_byte_ms = now_ms;
  try {
    if (in_paste) {
      feed_paste(bytes, n);  // what follows the end marker goes to held
    } else {
      held.append(reinterpret_cast<const char*>(bytes), n);
    }
    decode(false);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

void TermInput::out_of_memory() {
  std::string().swap(paste_text);
  paste_converter = TermPasteConverter();
  if (in_paste) {
    paste_dropped = true;  // skipped up to its end marker
  } else {
    // Bytes of keys, at most an incomplete sequence: nothing worth a note.
    std::string().swap(held);
    discard = DISCARD_NONE;
  }
}

void TermInput::advance(long now_ms) {
  // Once more after a failure: the paste is skipped then, nothing is held.
  for (int tries = 0; tries < 2; tries++) {
    try {
      settle(now_ms);
      return;
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
  }
}

void TermInput::settle(long now_ms) {
  for (long d = deadline(); d >= 0 && d <= now_ms; d = deadline()) {
    if (in_paste) {
      end_paste();
    } else if (discard != DISCARD_NONE) {
      discard = DISCARD_NONE;
      held.clear();  // at most an ESC that might have begun the terminator
    } else {
      decode(true);
    }
    decode(false);
  }
}

void TermInput::close() {
  for (int tries = 0; tries < 2; tries++) {
    try {
      while (pending()) {
        if (in_paste) end_paste();
        if (discard != DISCARD_NONE) {
          discard = DISCARD_NONE;
          held.clear();
        }
        decode(true);
      }
      return;
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
  }
}

// Bytes of a sequence being discarded; returns how many belong to it and
// ends the discarding when its end is among them.
size_t TermInput::discard_bytes(const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    uint8_t x = b[i];
    if (discard == DISCARD_CSI) {
      if (x >= 0x20 && x <= 0x3F) continue;
      if (x >= 0x40 && x <= 0x7E) {
        discard = DISCARD_NONE;
        return i + 1;
      }
      discard = DISCARD_NONE;  // a byte that cannot occur inside: it starts what follows
      return i;
    }
    // A string: up to ST (ESC \) or BEL; an ESC before anything else ends
    // it and starts what follows.
    if (x == 0x07) {
      discard = DISCARD_NONE;
      return i + 1;
    }
    if (x == 0x1B) {
      if (i + 1 >= n) return i;  // kept: the next byte decides
      discard = DISCARD_NONE;
      return b[i + 1] == '\\' ? i + 2 : i;
    }
  }
  return n;
}

void TermInput::decode(bool at_end) {
  size_t used = 0;
  while (used < held.size()) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(held.data()) + used;
    size_t len = held.size() - used;
    if (discard != DISCARD_NONE) {
      size_t k = discard_bytes(b, len);
      used += k;
      if (discard != DISCARD_NONE) break;
      continue;
    }
    TermEvent e = term_decode(b, int(len), at_end, options);
    if (e.kind == TERM_EV_NEED_MORE) {
      if (len < TERM_INPUT_MAX) {
        held_wait = e.wait;
        break;
      }
      // Too long to hold: from here on it is discarded up to its end. Only
      // a CSI or a string can grow this long (ESC ESC [: rxvt's Alt).
      size_t at = b[1] == 0x1B ? 1 : 0;
      discard = b[at + 1] == '[' ? DISCARD_CSI : DISCARD_STRING;
      size_t k = discard_bytes(b + at + 2, len - at - 2);
      used += at + 2 + k;
      continue;
    }
    used += size_t(e.length);
    take(e);
    at_end = false;  // the wait ran out for the first event only
    if (in_paste) {
      // The rest is the paste's text, which feed_paste takes from here.
      std::string rest = held.substr(used);
      held.clear();
      used = 0;
      feed_paste(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
      if (in_paste) return;
    }
  }
  held.erase(0, used);
}

void TermInput::take(const TermEvent& e) {
  switch (e.kind) {
    case TERM_EV_KEY: {
      TermItem k;
      k.key = e.key;
      k.text = e.text;
      k.shift = e.shift;
      k.mods_known = e.mods_known;
      items.push_back(k);
      // A report without Shift mends a Shift release that never came (the
      // window lost the focus while Shift was down).
      if (e.mods_known && !e.shift) shift_left = shift_right = false;
      break;
    }
    case TERM_EV_SHIFT_KEY:
      (e.shift_side == 1 ? shift_left : shift_right) = e.pressed;
      break;
    case TERM_EV_KITTY_FLAGS:
      flags_answers++;
      flags = e.flags;
      break;
    case TERM_EV_DEVICE_ATTRS:
      attrs_answers++;
      if (answers_due > 0) answers_due--;
      break;
    case TERM_EV_PASTE_START:
      paste_converter = TermPasteConverter();
      paste_converter.utf8 = options.utf8_text;
      in_paste = true;
      paste_pieces = false;
      paste_text.clear();
      paste_marker.clear();
      break;
    default:
      break;
  }
}

// Paste bytes: converted as they come, except a tail that may be the start
// of the end marker. What follows the end marker goes back to held.
void TermInput::feed_paste(const uint8_t* bytes, size_t n) {
  std::string data;
  const uint8_t* b = bytes;
  size_t len = n;
  if (!paste_marker.empty()) {
    data = paste_marker;
    data.append(reinterpret_cast<const char*>(bytes), n);
    paste_marker.clear();
    b = reinterpret_cast<const uint8_t*>(data.data());
    len = data.size();
  }
  const uint8_t* end = nullptr;
  for (const uint8_t* p = b; (p = static_cast<const uint8_t*>(std::memchr(p, 0x1B, size_t(b + len - p))));
       p++) {
    size_t left = size_t(b + len - p);
    if (left >= PASTE_END_LEN ? std::memcmp(p, PASTE_END, PASTE_END_LEN) == 0
                              : std::memcmp(p, PASTE_END, left) == 0) {
      end = p;
      break;
    }
  }
  if (!end) {
    if (paste_dropped) return;
    paste_converter.convert(b, len, paste_text);
    if (paste_text.size() >= TERM_PASTE_PIECE) hand_over_paste();
    return;
  }
  size_t before = size_t(end - b);
  if (!paste_dropped) paste_converter.convert(b, before, paste_text);
  size_t left = len - before;
  if (left < PASTE_END_LEN) {
    paste_marker.assign(reinterpret_cast<const char*>(end), left);  // the marker may go on
    return;
  }
  end_paste();
  held.append(reinterpret_cast<const char*>(end + PASTE_END_LEN), left - PASTE_END_LEN);
}

void TermInput::hand_over_paste() {
  if (paste_text.empty()) return;
  TermItem k;
  k.paste = true;
  k.paste_goes_on = paste_pieces;
  paste_pieces = true;
  items.push_back(k);
  pastes.push_back(std::move(paste_text));
  paste_text.clear();
}

void TermInput::end_paste() {
  in_paste = false;
  if (paste_dropped) {
    paste_dropped = false;
    paste_marker.clear();
    TermItem k;
    k.paste = true;
    k.paste_dropped = true;
    k.paste_goes_on = paste_pieces;
    items.push_back(k);
    return;
  }
  // A marker that never finished is text after all.
  paste_converter.convert(reinterpret_cast<const uint8_t*>(paste_marker.data()),
                          paste_marker.size(), paste_text);
  paste_marker.clear();
  paste_converter.finish(paste_text);
  hand_over_paste();
}
