// SPDX-License-Identifier: MIT
// Text input in UTF-8: typed characters as KEY_TEXT with their code point,
// pastes kept as the bytes the terminal sent, and the in-memory console's
// scripted UTF-8 keys and lines, which behave as the terminal's do.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/clusters.h"
#include "terminal/term_keys.h"
#include "tests/support/keys.h"
#include "tests/support/memory_console.h"

namespace {

const std::string ESC = "\x1b";
const std::string CSI = "\x1b[";

// What the input gives for the bytes, all waits run out: keys as "K1E61",
// typed text as "T+E9", pastes as "P[hex]".
std::string items(const std::string& bytes, bool utf8) {
  TermInput in;
  in.options.utf8_text = utf8;
  in.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
  in.close();
  std::string out;
  TermItem k;
  while (in.next(&k)) {
    if (!out.empty()) out += ' ';
    char b[24];
    if (k.paste) {
      out += "P[" + hex_bytes(in.pastes.front()) + "]";
      in.pastes.pop_front();
      continue;
    }
    if (k.key == KEY_TEXT)
      std::snprintf(b, sizeof b, "T+%X", unsigned(k.text));
    else
      std::snprintf(b, sizeof b, "K%04X", k.key);
    out += b;
  }
  return out;
}

TEST(TextInput, TypedCharactersAndKeys) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* utf8;  // with UTF-8 text input
    const char* pc;    // without
  } rows[] = {
      {"ASCII keeps its key codes", "a", "K1E61", "K1E61"},
      {"e acute", "\xc3\xa9", "T+E9", "K0082"},
      {"a box corner with a code page 437 byte", "\xe2\x95\x94", "T+2554", "K00C9"},
      {"a CJK character", "\xe4\xb8\xad", "T+4E2D", ""},
      {"an emoji", "\xf0\x9f\x98\x80", "T+1F600", ""},
      {"a combining mark", "\xcc\x81", "T+301", ""},
      {"a C1 control is no text", "\xc2\x85", "", ""},
      {"e acute, kitty", CSI + "233u", "T+E9", "K0082"},
      {"e acute, kitty with its text", CSI + "101;;233u", "T+E9", "K0082"},
      {"Shift+e acute, kitty", CSI + "233:201;2u", "T+C9", "K0090"},
      {"Ctrl+e acute gives no key", CSI + "233;5u", "", ""},
      {"Alt+e acute gives no key", ESC + "\xc3\xa9", "", ""},
      {"Alt+x", ESC + "x", "K2D00", "K2D00"},
      {"Ctrl+Right", CSI + "1;5C", "K74E0", "K74E0"},
      {"F7", CSI + "18~", "K4100", "K4100"},
      {"Latin-1 bytes are dropped", "\xe9t\xe9", "K1474", "K1474"},
      {"a cut character is dropped, what follows stays", "\xe4\xb8x", "K2D78", "K2D78"},
      {"a surrogate in a kitty report", CSI + "55296u", "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(items(r.bytes, true), r.utf8) << r.what;
    EXPECT_EQ(items(r.bytes, false), r.pc) << r.what;
  }
  // A character cut between two reads waits for its end.
  const std::string emoji = "\xf0\x9f\x98\x80";
  for (size_t cut = 1; cut < emoji.size(); cut++) {
    TermInput in;
    in.options.utf8_text = true;
    in.feed(reinterpret_cast<const uint8_t*>(emoji.data()), cut, 0);
    EXPECT_FALSE(in.has_item());
    in.feed(reinterpret_cast<const uint8_t*>(emoji.data() + cut), emoji.size() - cut, 10);
    TermItem k;
    ASSERT_TRUE(in.next(&k)) << cut;
    EXPECT_EQ(k.key, KEY_TEXT);
    EXPECT_EQ(k.text, 0x1F600u);
  }
}

TEST(TextInput, PastesKeepTheBytesTheTerminalSent) {
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  // CR LF and a lone CR become LF; everything else stays, invalid bytes
  // included; without UTF-8 text input é becomes its code page 437 byte.
  const std::string text = "a\r\nb\xc3\xa9\r\xe4\xb8\xad\xff\t\xe2\x95\x94";
  EXPECT_EQ(items(start + text + end, true),
            "P[" + hex_bytes("a\nb\xc3\xa9\n\xe4\xb8\xad\xff\t\xe2\x95\x94") + "]");
  EXPECT_EQ(items(start + text + end, false),
            "P[" + hex_bytes("a\nb\x82\n\xe4\xb8\xad\xff\t\xc9") + "]");
  // A CR LF cut between two reads is one line break.
  TermInput in;
  in.options.utf8_text = true;
  const std::string first = start + "x\r", second = "\ny" + end;
  in.feed(reinterpret_cast<const uint8_t*>(first.data()), first.size(), 0);
  in.feed(reinterpret_cast<const uint8_t*>(second.data()), second.size(), 5);
  TermItem k;
  ASSERT_TRUE(in.next(&k));
  ASSERT_TRUE(k.paste);
  EXPECT_EQ(in.pastes.front(), "x\ny");
}

TEST(TextInput, ScriptedKeysCarryTheirBytes) {
  CMemoryConsole con;
  ScopedConsole use(&con);
  set_text_input(1);
  con.push_text("a\xc3\xa9\xf0\x9f\x98\x80");
  con.push_keys("\xe4\xb8\xad Right");
  struct {
    KeyCode key;
    const char* text;
  } want[] = {{0x1E61, ""},   {KEY_TEXT, "\xc3\xa9"},  {KEY_TEXT, "\xf0\x9f\x98\x80"},
              {KEY_TEXT, "\xe4\xb8\xad"}, {0x4DE0, ""}};
  for (const auto& w : want) {
    EXPECT_EQ(read_key(), w.key);
    const char* bytes = nullptr;
    int n = read_pasted_text(&bytes);
    EXPECT_EQ(std::string(bytes, size_t(n)), w.key == KEY_TEXT ? w.text : "");
  }
}

// read_line with UTF-8 text: bytes in buf, Unicode cells on the screen,
// Backspace removing a whole character, max counting bytes.
TEST(TextInput, MemoryConsoleLineTakesWholeCharacters) {
  CMemoryConsole con;
  ScopedConsole use(&con);
  set_text_input(1);
  for (int c = 0; c < 80; c++) con.screen[size_t(c)] = make_cell('.', 0x70);
  char buf[LINE_INPUT_MAX + 1];
  // é, 中, a BS that takes 中, then e + U+0301 (one character), 文.
  con.push_text_line("\xc3\xa9\xe4\xb8\xad\b" "e\xcc\x81\xe6\x96\x87");
  // The keys: text_keys takes "\b" as a byte; Backspace itself is 0x0E08.
  con.lines.back()[2] = 0x0E08;
  con.set_cursor_pos(0, 0);
  int n = read_console_line(buf, LINE_INPUT_MAX);
  EXPECT_EQ(std::string(buf, size_t(n)), "\xc3\xa9" "e\xcc\x81\xe6\x96\x87");
  EXPECT_EQ(con.cell(0, 0), make_kind_cell(CELL_UNICODE, 0xE9, 0x70));
#if VELLOMAR_HAVE_UTF8PROC
  EXPECT_EQ(con.cell(1, 0), make_kind_cell(CELL_CLUSTER, cluster_id("e\xcc\x81", 3), 0x70));
  EXPECT_EQ(con.cell(2, 0), make_kind_cell(CELL_UNICODE_WIDE, 0x6587, 0x70));
  EXPECT_EQ(con.cell(3, 0), make_kind_cell(CELL_WIDE_TAIL, 0, 0x70));
  EXPECT_EQ(con.cell(4, 0), make_cell('.', 0x70));  // 中's cells were put back
  EXPECT_EQ(con.cursor_col, 4);
  // A Backspace after a mark takes the whole character.
  con.push_text_line("a\xcc\x81");
  con.lines.back().push_back(0x0E08);
  con.set_cursor_pos(0, 1);
  n = read_console_line(buf, LINE_INPUT_MAX);
  EXPECT_EQ(n, 0);
#endif
  // max counts bytes: 文 (3 bytes) does not fit in the 2 left of 4.
  con.push_text_line("ab\xe6\x96\x87" "c");
  con.set_cursor_pos(0, 2);
  n = read_console_line(buf, 4);
  EXPECT_EQ(std::string(buf, size_t(n)), "abc");
  // Without UTF-8 text input a KEY_TEXT types nothing.
  set_text_input(0);
  con.push_text_line("x\xc3\xa9");
  con.set_cursor_pos(0, 3);
  n = read_console_line(buf, LINE_INPUT_MAX);
  EXPECT_EQ(std::string(buf, size_t(n)), "x");
}

}  // namespace
