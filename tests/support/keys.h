// SPDX-License-Identifier: MIT
// Readable key names for tests, mapped to the KeyCodes a PC keyboard gives.
//
// parse_keys("S-Right S-Right C-Ins x Enter") gives the keys in order. Names:
//   Up Down Left Right Home End PgUp PgDn Ins Del (cursor block), with C- for
//   Ctrl; any name with S- is sent with Shift held (the KeyCode is the same).
//   F1..F10, S-F7; Enter KPEnter Esc A-Esc BS A-BS C-BS Tab Space
//   C-a .. C-z (Ctrl+letter); KP0 (keypad 0 in its digit state, 0x5230),
//   KPIns (0x5200), C-KPIns (0x9200), C-KP+ (0x9000)
//   0xHHHH: a raw KeyCode; any other single character: that character typed
//   (one UTF-8 character outside ASCII: KEY_TEXT with its bytes).
#pragma once

#include <string>
#include <vector>

#include "tests/support/memory_console.h"

std::vector<ScriptedKey> parse_keys(const char* names);
// The keys that type the text, '\n' as Enter.
std::vector<ScriptedKey> typed_keys(const std::string& text);
// The keys that type UTF-8 text with UTF-8 text input: as typed_keys for
// ASCII, one KEY_TEXT with its bytes for every other character (an invalid
// byte is a KEY_TEXT of its own).
std::vector<ScriptedKey> text_keys(const std::string& utf8);
// The length of the UTF-8 character at s (at most n bytes): 1 to 4, or 1
// for a byte that starts none.
int utf8_char_length(const char* s, size_t n);
// The KeyCode of one character as the main keyboard gives it (US layout).
KeyCode char_key(unsigned char c);
// True when Shift is held to type c on that keyboard.
bool char_shifted(unsigned char c);
// Bytes as hex pairs, each followed by a space ("1B 5B 41 "), for messages
// about what a terminal sent.
std::string hex_bytes(const std::string& bytes);
