// SPDX-License-Identifier: MIT
// The input side without I/O: bytes fed with the time they arrived, the
// clock moved by the test (no real sleeps), keys and pastes read back. The
// reader in the backend does the same: feed what it reads, and call advance
// when the clock reaches deadline().
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/term_glyphs.h"
#include "terminal/term_keys.h"
#include "tests/support/keys.h"
#include "tests/support/failing_new.h"

namespace {

const std::string ESC = "\x1b";
const std::string CSI = "\x1b[";
const std::string PASTE_START = "\x1b[200~";
const std::string PASTE_END = "\x1b[201~";

// What came out, as one readable string: keys as "K4DE0" (and "+S" when
// Shift-held), pastes as "P[hex]", space separated.
struct Player {
  TermInput in;
  long now = 0;

  explicit Player(bool kitty = false, int esc_delay = TERM_ESC_DELAY_MS) {
    in.options.kitty = kitty;
    in.esc_delay_ms = esc_delay;
  }
  // The clock moves to t, settling every wait that runs out on the way,
  // then the bytes arrive.
  void at(long t, const std::string& bytes) {
    until(t);
    in.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
  }
  void until(long t) {
    for (long d = in.deadline(); d >= 0 && d <= t; d = in.deadline()) {
      now = d;
      in.advance(d);
    }
    now = t;
  }
  // Every wait runs out.
  void settle() { until(now + 100000); }
  std::string items() {
    std::string out;
    TermItem k;
    while (in.next(&k)) {
      if (!out.empty()) out += ' ';
      if (k.paste_dropped) {
        out += "P-dropped";
      } else if (k.paste) {
        out += "P[" + hex_bytes(in.pastes.front()) + "]";
        in.pastes.pop_front();
      } else {
        char b[16];
        std::snprintf(b, sizeof b, "K%04X%s", k.key, k.shift ? "+S" : "");
        out += b;
      }
    }
    return out;
  }
};

// One sequence, cut at every point, its tail arriving after each gap.
struct SplitRow {
  const char* what;
  std::string bytes;
  std::string expect;  // the items it gives (then "z" follows as K2C7A)
  bool legacy_only = false;
};

const SplitRow SPLIT_ROWS[] = {
    {"Shift+Right", CSI + "1;2C", "K4DE0+S"},
    {"Shift+Del", CSI + "3;2~", "K53E0+S"},
    {"Shift+Ins", CSI + "2;2~", "K52E0+S"},
    {"Up, kitty report", CSI + "1;1:1A", "K48E0"},
    {"F2, SS3", "\x1bOQ", "K3C00"},
    {"Shift+Up, SS3 with a modifier", "\x1bO2A", "K48E0+S"},
    {"Alt+Up, rxvt", ESC + CSI + "A", "K9800", true},  // under the protocol ESC ESC is broken off
    {"OSC", ESC + "]0;title\x07", ""},
    {"DCS", ESC + "P1$r2 q" + ESC + "\\", ""},
    {"e acute", "\xc3\xa9", "K0082"},
    {"box corner", "\xe2\x95\x94", "K00C9"},
};

// Gaps below the wait for a begun sequence: however the network cuts it,
// the sequence is one key (or nothing), never Esc or typed text.
TEST(TermInput, LateTailsBelowTheWaitGiveTheKey) {
  const long gaps[] = {0, 30, 99, 100, 150, 300, 600, 999};
  for (bool kitty : {false, true}) {
    for (const SplitRow& r : SPLIT_ROWS) {
      if (kitty && r.legacy_only) continue;
      for (size_t k = 1; k < r.bytes.size(); k++) {
        for (long gap : gaps) {
          // Outside the protocol a lone ESC (or ESC ESC) is a key after the
          // short wait: that cut is only waited out below it.
          TermDecodeOptions o;
          o.kitty = kitty;
          TermEvent head = term_decode(reinterpret_cast<const uint8_t*>(r.bytes.data()), int(k),
                                       false, o);
          if (head.wait == TERM_WAIT_ESC && gap >= TERM_ESC_DELAY_MS) continue;
          SCOPED_TRACE(std::string(r.what) + (kitty ? ", kitty" : "") + ", cut after " +
                       std::to_string(k) + ", gap " + std::to_string(gap));
          Player p(kitty);
          p.at(0, r.bytes.substr(0, k));
          p.at(gap, r.bytes.substr(k));
          p.at(gap + 2000, "z");
          std::string want = r.expect.empty() ? "K2C7A" : r.expect + " K2C7A";
          EXPECT_EQ(p.items(), want);
        }
      }
    }
  }
}

// A begun sequence whose end does not come within the wait is dropped
// whole; nothing of it is typed.
TEST(TermInput, ABegunSequenceIsDroppedAfterTheWait) {
  const std::string begun[] = {CSI, CSI + "1;", CSI + "1;2", "\x1bO", "\x1bO2", ESC + "]0;ti",
                               ESC + "P1$r", ESC + "_x",  "\xe2\x95", ESC + ESC + "[1"};
  for (bool kitty : {false, true}) {
    for (const std::string& s : begun) {
      SCOPED_TRACE(hex_bytes(s) + (kitty ? "kitty" : ""));
      Player p(kitty);
      p.at(0, s);
      p.until(TERM_SEQUENCE_WAIT_MS - 1);
      EXPECT_TRUE(p.in.pending());
      EXPECT_EQ(p.items(), "");
      p.until(TERM_SEQUENCE_WAIT_MS);
      EXPECT_FALSE(p.in.pending());
      EXPECT_EQ(p.in.deadline(), -1);
      EXPECT_EQ(p.items(), "");
      p.at(TERM_SEQUENCE_WAIT_MS + 5, "z");
      EXPECT_EQ(p.items(), "K2C7A");
    }
  }
  // The wait counts from the last byte that came: a sequence arriving in
  // slow pieces completes.
  Player p;
  p.at(0, CSI);
  p.at(800, "1;");
  p.at(1600, "2");
  p.at(2400, "C");
  EXPECT_EQ(p.items(), "K4DE0+S");
}

TEST(TermInput, LoneEsc) {
  {
    // Outside the protocol: Esc after the short wait, not before.
    Player p;
    p.at(0, ESC);
    EXPECT_EQ(p.in.deadline(), TERM_ESC_DELAY_MS);
    p.until(TERM_ESC_DELAY_MS - 1);
    EXPECT_EQ(p.items(), "");
    p.until(TERM_ESC_DELAY_MS);
    EXPECT_EQ(p.items(), "K011B");
    // ESC ESC: Alt+Esc after the same wait; a sequence after it within
    // the wait is rxvt's Alt with that key.
    p.at(500, ESC + ESC);
    p.until(500 + TERM_ESC_DELAY_MS);
    EXPECT_EQ(p.items(), "K0100");
    p.at(1000, ESC + ESC);
    p.at(1050, "[A");
    EXPECT_EQ(p.items(), "K9800");
  }
  {
    // ESCDELAY lengthens it.
    Player p(false, 300);
    p.at(0, "x" + ESC);
    p.at(200, "[C");
    p.at(250, ESC);
    p.until(549);
    EXPECT_EQ(p.items(), "K2D78 K4DE0");
    p.until(550);
    EXPECT_EQ(p.items(), "K011B");
  }
  {
    // The repro: x, 300 ms, ESC, 60 ms, the rest of Shift+Right. Under the
    // protocol the ESC waits for its sequence; outside it, 60 ms is within
    // the wait too.
    for (bool kitty : {false, true}) {
      Player p(kitty);
      p.at(0, "x");
      p.at(300, ESC);
      p.at(360, "[1;2C");
      p.settle();
      EXPECT_EQ(p.items(), "K2D78 K4DE0+S") << kitty;
    }
  }
  {
    // Under the protocol a bare ESC that nothing follows is dropped.
    Player p(true);
    p.at(0, ESC);
    p.until(TERM_SEQUENCE_WAIT_MS - 1);
    EXPECT_TRUE(p.in.pending());
    p.until(TERM_SEQUENCE_WAIT_MS);
    EXPECT_FALSE(p.in.pending());
    p.at(TERM_SEQUENCE_WAIT_MS + 10, CSI + "27u");
    EXPECT_EQ(p.items(), "K011B");  // Esc as the protocol sends it
  }
}

// However long, a sequence is swallowed up to its end, and what follows is
// read as usual. The bytes come whole and in reads of several sizes.
TEST(TermInput, OverlongSequencesAreSwallowedWhole) {
  const std::string long_digits(TERM_INPUT_MAX, '1');
  struct Row {
    const char* what;
    std::string bytes;
    std::string expect;
  } rows[] = {
      {"CSI u", CSI + long_digits + "u", ""},
      {"CSI ~", CSI + std::string(10000, '2') + ";2~", ""},
      {"CSI with a private marker", CSI + "?" + long_digits + "h", ""},
      {"rxvt Alt + CSI", ESC + CSI + long_digits + "A", ""},
      {"OSC to BEL", ESC + "]0;" + std::string(6000, 'a') + "\x07", ""},
      {"OSC to ST", ESC + "]52;c;" + std::string(6000, 'Q') + ESC + "\\", ""},
      {"DCS", ESC + "P" + std::string(6000, 'b') + ESC + "\\", ""},
      {"APC", ESC + "_" + std::string(6000, 'c') + ESC + "\\", ""},
      {"PM", ESC + "^" + std::string(6000, 'd') + ESC + "\\", ""},
      {"SOS", ESC + "X" + std::string(6000, 'e') + ESC + "\\", ""},
      {"OSC with UTF-8 and controls", ESC + "]2;" + std::string(3000, '\xc3') + std::string(3000, '\t') +
                                          "\x07", ""},
      // A byte that cannot occur inside ends it and is read as itself.
      {"CSI cut by Ctrl+A", CSI + long_digits + "\x01", "K1E01"},
      {"CSI cut by ESC", CSI + long_digits + CSI + "A", "K48E0"},
      {"CSI cut by UTF-8", CSI + long_digits + "\xc3\xa9", "K0082"},
      {"OSC cut by another sequence", ESC + "]0;" + std::string(6000, 'a') + CSI + "B", "K50E0"},
  };
  const size_t reads[] = {1, 7, 1000, 4095, 4096, 100000};
  for (const Row& r : rows) {
    for (size_t n : reads) {
      SCOPED_TRACE(std::string(r.what) + ", reads of " + std::to_string(n));
      Player p;
      for (size_t at = 0; at < r.bytes.size(); at += n) p.at(long(at / n), r.bytes.substr(at, n));
      p.at(long(r.bytes.size() / n) + 1, "z");
      p.settle();
      EXPECT_EQ(p.items(), r.expect.empty() ? "K2C7A" : r.expect + " K2C7A");
    }
  }
  // One whose end never comes is discarded until nothing has come for the
  // wait; then keys are keys again.
  Player p;
  p.at(0, ESC + "]0;" + std::string(5000, 'a'));
  p.at(900, std::string(5000, 'a'));
  p.until(900 + TERM_SEQUENCE_WAIT_MS - 1);
  EXPECT_TRUE(p.in.pending());
  p.until(900 + TERM_SEQUENCE_WAIT_MS);
  EXPECT_FALSE(p.in.pending());
  p.at(2000, "z");
  EXPECT_EQ(p.items(), "K2C7A");
}

// A key's own report decides its Shift; the live state only for a silent key
// where the terminal reports the Shift keys.
TEST(TermInput, ShiftFromTheKeysReport) {
  struct Row {
    const char* what;
    std::string bytes;
    bool live_reported;
    bool want;  // Shift held for the last key
  } rows[] = {
      {"Shift+Right, no Shift key seen", CSI + "1;2C", true, true},
      {"Shift+Del, no Shift key seen", CSI + "3;2~", true, true},
      {"Shift+Ins, no Shift key seen", CSI + "2;2~", true, true},
      {"Shift+Ins, no modifier keys reported", CSI + "2;2~", false, true},
      {"press, release and Shift+Right in one read",
       CSI + "57441;2u" + CSI + "57441;1:3u" + CSI + "1;2C", true, true},
      {"Shift down, plain Right", CSI + "57441;2u" + CSI + "C", true, false},
      {"Shift down, a silent key: live", CSI + "57441;2u" + "\r", true, true},
      {"Shift down and up, a silent key", CSI + "57447;2u" + CSI + "57447;1:3u" + "\r", true, false},
      {"Shift down, silent key, no live state", CSI + "57441;2u" + "\r", false, false},
      {"an upper-case letter implies Shift", "A", false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Player p(true);
    p.at(0, r.bytes);
    TermItem k, last;
    int n = 0;
    while (p.in.next(&k)) last = k, n++;
    ASSERT_GE(n, 1);
    EXPECT_EQ(term_shift_held(last, r.live_reported, p.in.shift_live()), r.want);
  }
  // A report without Shift mends a Shift release that never came.
  Player p(true);
  p.at(0, CSI + "57441;2u");
  EXPECT_TRUE(p.in.shift_live());
  p.at(10, CSI + "1;1C");
  EXPECT_FALSE(p.in.shift_live());
}

TEST(TermInput, TypeAheadInOneReadKeepsItsOrder) {
  Player p;
  p.at(0, "x" + CSI + "1;2C" + "\x7f" + ESC + "\x7f" + CSI + "57441;2u" + "\xc3\xa9" + CSI + "3~");
  EXPECT_EQ(p.items(), "K2D78 K4DE0+S K0E08 K0E00 K0082 K53E0");
}

TEST(TermInput, AnswersToTheStartUpQueries) {
  Player p;
  p.at(0, "a" + CSI + "?3u" + CSI + "?62;c" + "b");
  EXPECT_EQ(p.in.flags_answers, 1);
  EXPECT_EQ(p.in.flags, 3);
  EXPECT_EQ(p.in.attrs_answers, 1);
  EXPECT_EQ(p.items(), "K1E61 K3062");  // keys typed meanwhile are kept
}

// A start-up answer that comes late, its ESC cut off from the rest by the
// link, is still taken whole while it is awaited: the ESC waits longer
// then, and only then.
TEST(TermInput, LateAnswersAreNeverKeys) {
  const std::string answers = "[?0u" + CSI + "?62;c" + CSI + "?31u" + CSI + "?62;c";
  {
    // The query went out at 0 and its wait ended unanswered; the answer's
    // ESC comes at 1500, the rest 300 ms later.
    Player p;
    p.in.expect_answer();
    p.at(1500, ESC);
    p.until(1500 + TERM_ESC_DELAY_MS);
    EXPECT_EQ(p.items(), "");
    p.at(1800, answers);
    p.settle();
    EXPECT_EQ(p.items(), "");
    EXPECT_EQ(p.in.attrs_answers, 2);
    EXPECT_EQ(p.in.answers_awaited(), 0);
    // Nothing is awaited any more: a lone ESC is the Esc key after the
    // short wait again.
    p.at(5000, ESC);
    p.until(5000 + TERM_ESC_DELAY_MS);
    EXPECT_EQ(p.items(), "K011B");
  }
  {
    // The Esc key itself while an answer is awaited: after the longer wait.
    Player p;
    p.in.expect_answer();
    p.at(0, "x" + ESC);
    p.until(TERM_ANSWER_ESC_WAIT_MS - 1);
    EXPECT_EQ(p.items(), "K2D78");
    p.until(TERM_ANSWER_ESC_WAIT_MS);
    EXPECT_EQ(p.items(), "K011B");
    EXPECT_EQ(p.in.answers_awaited(), 1);
  }
  {
    // Two queries out: the first answer settles one, the ESC still waits
    // for the second; an ESCDELAY longer than that wait is kept.
    Player p(false, 3000);
    p.in.expect_answer();
    p.in.expect_answer();
    p.at(0, CSI + "?62;c");
    EXPECT_EQ(p.in.answers_awaited(), 1);
    p.at(10, ESC);
    p.until(10 + 2999);
    EXPECT_EQ(p.items(), "");
    p.until(10 + 3000);
    EXPECT_EQ(p.items(), "K011B");
  }
}

// Memory runs out while a paste is collected: that paste is dropped whole
// (one item says so), the rest of its bytes are skipped up to its end
// marker, and the input goes on: keys after it, and a later paste, come
// out as usual. However the bytes are cut into reads (of at most the
// backend's 64 KB).
TEST(TermInput, APasteThatRunsOutOfMemoryIsDroppedAndInputGoesOn) {
  const std::string big(1 << 20, 'a');
  const std::string bytes = "x" + PASTE_START + big + PASTE_END + "y";
  for (size_t read : {size_t(65536), size_t(65535), size_t(4096)}) {
    std::vector<std::string> reads;
    for (size_t at = 0; at < bytes.size(); at += read) reads.push_back(bytes.substr(at, read));
    Player p;
    fail_allocations_from = 256 * 1024;
    for (const std::string& r : reads) p.at(0, r);
    fail_allocations_from = 0;
    EXPECT_EQ(p.items(), "K2D78 P-dropped K1579") << "reads of " << read;
    EXPECT_FALSE(p.in.pending());
    p.at(10, PASTE_START + "int" + PASTE_END);
    EXPECT_EQ(p.items(), "P[69 6E 74 ]");
  }
  {
    // A paste without its end marker, dropped, ends after its wait.
    std::vector<std::string> reads = {PASTE_START};
    for (size_t at = 0; at < big.size(); at += 65536) reads.push_back(big.substr(at, 65536));
    Player p;
    fail_allocations_from = 256 * 1024;
    for (const std::string& r : reads) p.at(0, r);
    fail_allocations_from = 0;
    p.at(100, "bbb");
    p.until(100 + TERM_PASTE_WAIT_MS);
    EXPECT_EQ(p.items(), "P-dropped");
    p.at(5000, "z");
    EXPECT_EQ(p.items(), "K2C7A");
  }
}

std::string doc_hex(const std::string& s) { return "P[" + hex_bytes(s) + "]"; }

// A paste is one item of text, whatever it holds and however it is cut.
TEST(TermInput, PasteIsOneText) {
  const std::string text = "int f() {\r\n\tif (x)\r\t\treturn 1; " + ESC + "[A" + ESC +
                           "[201" + "\xc3\xa9\xe2\x82\xac\r}\r";
  const std::string doc = "int f() {\n\tif (x)\n\t\treturn 1; " + ESC + "[A" + ESC + "[201" +
                          "\x82\xe2\x82\xac\n}\n";
  const std::string stream = "a" + PASTE_START + text + PASTE_END + "b";
  const std::string want = "K1E61 " + doc_hex(doc) + " K3062";
  for (size_t i = 1; i < stream.size(); i++) {
    for (size_t j = i; j < stream.size(); j++) {
      SCOPED_TRACE("cut at " + std::to_string(i) + " and " + std::to_string(j));
      Player p;
      p.at(0, stream.substr(0, i));
      p.at(30, stream.substr(i, j - i));
      p.at(60, stream.substr(j));
      EXPECT_EQ(p.items(), want);
    }
  }
  // An empty paste gives nothing.
  Player p;
  p.at(0, PASTE_START + PASTE_END + "b");
  EXPECT_EQ(p.items(), "K3062");
}

TEST(TermInput, PasteWithoutItsEndMarker) {
  Player p;
  p.at(0, PASTE_START + "ab\rc");
  p.at(1500, "d" + ESC + "[20");  // still the paste: it keeps the wait going
  p.until(1500 + TERM_PASTE_WAIT_MS - 1);
  EXPECT_EQ(p.items(), "");
  EXPECT_TRUE(p.in.pending());
  p.until(1500 + TERM_PASTE_WAIT_MS);
  EXPECT_EQ(p.items(), doc_hex("ab\ncd" + ESC + "[20"));
  // Keys are keys again; a late end marker is dropped as an unknown sequence.
  p.at(4000, "x" + PASTE_END + "y");
  EXPECT_EQ(p.items(), "K2D78 K1579");
  // The end of input ends it too.
  Player q;
  q.at(0, PASTE_START + "ab");
  q.in.close();
  EXPECT_EQ(q.items(), doc_hex("ab"));
  EXPECT_FALSE(q.in.pending());
}

// A paste longer than a piece is handed over in pieces that together are
// the whole text; a CR LF or a character cut between two pieces stays one.
TEST(TermInput, LargePasteComesInPieces) {
  std::string text, doc;
  while (doc.size() < 2 * TERM_PASTE_PIECE + 200000) {
    text += "line\t\xc3\xa9 of text\r\n";
    doc += "line\t\x82 of text\n";
  }
  Player p;
  std::string stream = PASTE_START + text + PASTE_END;
  const size_t read = 65536 + 3;  // cuts land on every kind of byte
  for (size_t at = 0; at < stream.size(); at += read) p.at(0, stream.substr(at, read));
  std::string joined;
  int pieces = 0;
  TermItem k;
  while (p.in.next(&k)) {
    ASSERT_TRUE(k.paste);
    EXPECT_EQ(k.paste_goes_on, pieces > 0) << "only the first piece starts the paste";
    EXPECT_LE(p.in.pastes.front().size(), TERM_PASTE_PIECE + read);
    joined += p.in.pastes.front();
    p.in.pastes.pop_front();
    pieces++;
  }
  EXPECT_EQ(pieces, 3);
  EXPECT_TRUE(joined == doc) << joined.size() << " bytes, expected " << doc.size();
  // The next paste starts anew.
  p.at(0, PASTE_START + "x" + PASTE_END);
  ASSERT_TRUE(p.in.next(&k));
  EXPECT_TRUE(k.paste);
  EXPECT_FALSE(k.paste_goes_on);
}

std::string converted(const std::string& s) {
  TermPasteConverter c;
  std::string out;
  c.convert(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
  c.finish(out);
  return out;
}

TEST(PasteConverter, BytesToDocumentBytes) {
  struct Row {
    const char* what;
    std::string in, out;
  } rows[] = {
      {"CR LF, lone CR, LF", "a\r\nb\rc\nd", "a\nb\nc\nd"},
      {"CR CR LF", "a\r\r\nb", "a\n\nb"},
      {"tabs, NUL, ESC, DEL kept", std::string("\t\0\x1b\x7f", 4), std::string("\t\0\x1b\x7f", 4)},
      {"e acute", "\xc3\xa9", "\x82"},
      {"box drawing", "\xe2\x95\x94\xe2\x95\x90", "\xc9\xcd"},
      {"the tab's glyph", "\xe2\x97\x8b", "\x09"},
      {"a smiley", "\xe2\x98\xba", "\x01"},
      {"NBSP", "\xc2\xa0", "\xff"},
      {"euro sign: no byte, kept", "\xe2\x82\xac", "\xe2\x82\xac"},
      {"emoji: kept", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"the glyphs of LF and CR stay UTF-8", "\xe2\x97\x99\xe2\x99\xaa", "\xe2\x97\x99\xe2\x99\xaa"},
      {"malformed continuation", "\xc3(", "\xc3("},
      {"cut character then CR", "\xe2\x82\r", "\xe2\x82\n"},
      {"overlong", "\xc0\xaf", "\xc0\xaf"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"stray continuation", "\x80\xbf", "\x80\xbf"},
      {"cut at the end", "ab\xe2\x95", "ab\xe2\x95"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + ": " + hex_bytes(r.in));
    EXPECT_EQ(hex_bytes(converted(r.in)), hex_bytes(r.out));
    // Cut into two pieces anywhere, the same.
    for (size_t k = 1; k < r.in.size(); k++) {
      TermPasteConverter c;
      std::string out;
      c.convert(reinterpret_cast<const uint8_t*>(r.in.data()), k, out);
      c.convert(reinterpret_cast<const uint8_t*>(r.in.data()) + k, r.in.size() - k, out);
      c.finish(out);
      EXPECT_EQ(hex_bytes(out), hex_bytes(r.out)) << "cut after " << k;
    }
  }
  // Every code page 437 glyph pastes back as its byte (the copy of a
  // screen), except LF's and CR's; ASCII is itself.
  for (int b = 1; b < 256; b++) {
    uint32_t cp = TERM_CP437_UNICODE[b];
    if (b == 0x20 || b == '\n' || b == '\r') continue;
    std::string utf8;
    if (cp < 0x80) {
      utf8 = std::string(1, char(cp));
    } else if (cp < 0x800) {
      utf8 = {char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
    } else {
      utf8 = {char(0xE0 | cp >> 12), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
    }
    EXPECT_EQ(converted(utf8), std::string(1, char(b))) << b;
  }
}

TEST(TermInput, EscDelayFromTheEnvironment) {
  EXPECT_EQ(term_esc_delay(nullptr), TERM_ESC_DELAY_MS);
  EXPECT_EQ(term_esc_delay(""), TERM_ESC_DELAY_MS);
  EXPECT_EQ(term_esc_delay("abc"), TERM_ESC_DELAY_MS);
  EXPECT_EQ(term_esc_delay("25ms"), TERM_ESC_DELAY_MS);
  EXPECT_EQ(term_esc_delay("-5"), TERM_ESC_DELAY_MS);
  EXPECT_EQ(term_esc_delay("0"), 0);
  EXPECT_EQ(term_esc_delay("250"), 250);
  EXPECT_EQ(term_esc_delay("999999"), 10000);
}

}  // namespace
