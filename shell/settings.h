// SPDX-License-Identifier: MIT
// The user's settings: built-in defaults, then the settings file, then the
// command line, read once at start. Only the entry layer reads them; what
// they change is handed down as plain values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum SettingsEncoding {
  ENCODING_PC,    // each byte one cell, its code page 437 glyph
  ENCODING_UTF8,  // the text is UTF-8
  ENCODING_AUTO,  // UTF-8 where the locale and the file are, pc otherwise
};

enum SettingsLineEnds {
  LINE_ENDS_LF,    // CR dropped and a Ctrl-Z ends a read; LF written
  LINE_ENDS_KEEP,  // a file is saved with the line ends it was loaded with
};

enum SettingsKeys {
  KEYS_PC,    // the PC key table alone
  KEYS_MORE,  // with the keys the PC table leaves unbound (help, go to line, ...)
};

enum SettingsStatus {
  STATUS_PC,    // the status row says the editor has started, and notes
  STATUS_FULL,  // the file, its state and the cursor's place, and what a command did
};

enum SettingsSyntax {
  SYNTAX_OFF,  // all text in the text colour
  SYNTAX_ON,   // C and C++ syntax in colour
};

enum SettingsQuit {
  QUIT_AT_ONCE,  // Esc quits at once
  QUIT_CONFIRM,  // with unsaved changes Esc asks first; Esc again quits
};

enum SettingsHistory {
  HISTORY_PC,    // F2 empties the undo history
  HISTORY_KEEP,  // the history lives across F2; undo and redo reach the saved text
};

enum SettingsSearch {
  SEARCH_PC,      // F7 from the start of the text; the box starts empty
  SEARCH_CURSOR,  // F7 from the cursor, Shift+F7 goes round; the box keeps the text
};

// The defaults are the PC behaviour.
struct Settings {
  int tab_width = 0;  // 0: a TAB is one cell; 1-16: tab stops every N columns
  SettingsEncoding encoding = ENCODING_PC;
  SettingsLineEnds line_ends = LINE_ENDS_LF;
  SettingsKeys keys = KEYS_PC;
  SettingsStatus status = STATUS_PC;
  SettingsQuit quit = QUIT_AT_ONCE;
  SettingsSyntax syntax = SYNTAX_OFF;
  SettingsHistory history = HISTORY_PC;
  SettingsSearch search = SEARCH_PC;
  bool modern = false;  // the last "modern" given was on
};

// Whether the text is shown as UTF-8: ENCODING_UTF8, or ENCODING_AUTO where
// the locale's character set is UTF-8 and the document is valid UTF-8 (an
// empty or plain ASCII one included). Without UTF-8 support in the build:
// never.
class CEditBuf;
bool encoding_is_utf8(SettingsEncoding encoding, bool locale_utf8, const CEditBuf& doc);
// The character set of the locale the environment names is UTF-8. The
// program's own locale is put back to "C" afterwards.
bool locale_is_utf8();
// Every byte of the document is valid UTF-8, read block by block.
bool document_is_utf8(const CEditBuf& doc);

// One setting as the user names it, for --help, the man page and messages.
struct SettingInfo {
  const char* name;           // "tab-width"
  const char* values;         // "0 to 16"
  const char* default_value;  // "0"
  const char* modern_value;   // "8"; null for "modern" itself
};

// Every setting, "modern" last; the table ends with the entry whose name is null.
extern const SettingInfo SETTINGS[];

// The entry for name, or null when there is no such setting.
const SettingInfo* find_setting(std::string_view name);

enum SettingResult {
  SETTING_OK,
  SETTING_UNKNOWN,    // no setting has that name
  SETTING_BAD_VALUE,  // not one of the setting's values; *s unchanged
  SETTING_NO_UTF8,    // encoding = utf-8 in a build without UTF-8 support; *s unchanged
};

// What a bad value message adds for SETTING_NO_UTF8.
extern const char NO_UTF8_SUPPORT[];  // "no UTF-8 support in this build"

// Sets one setting on *s. "modern = on" sets every setting to its modern
// value and "modern = off" every one to its default; settings given after
// it change it again.
SettingResult apply_setting(Settings* s, std::string_view name, std::string_view value);

// One --name=value of the command line, in argument order.
struct SettingArg {
  std::string name;
  std::string value;
};

// The settings file: $XDG_CONFIG_HOME/vellomar/vellomar.conf when
// XDG_CONFIG_HOME is an absolute path, else $HOME/.config/vellomar/vellomar.conf
// when HOME is one; "" (no file) otherwise. Null stands for unset.
std::string settings_file_path(const char* xdg_config_home, const char* home);

// The largest settings file read (a larger one is not read at all) and the
// longest line taken (a longer one is a bad line).
constexpr size_t SETTINGS_FILE_MAX = 64 * 1024;
constexpr size_t SETTINGS_LINE_MAX = 1024;

// What reading the file found wrong: the first fault and how many there
// were. Empty when count is 0.
struct SettingsFaults {
  int count = 0;
  std::string first;  // "NAME:3: unknown setting \"tabwidth\"" or "NAME: reason"
  void add(std::string fault);
  // The note for the status row, at most width characters: the first
  // fault, with "(+N more)" when there were more.
  std::string note(size_t width) const;
};

// Reads the lines of text onto *s in order: "name = value" (white space
// around both), blank lines and '#' comments, also after a value; a CR
// before the line break is dropped. A bad line (no '=', an unknown name, a
// bad value, a NUL byte, longer than SETTINGS_LINE_MAX) is left out and
// added to *faults as "shown_name:LINE: what is wrong".
void read_settings_text(Settings* s, std::string_view text, const std::string& shown_name,
                        SettingsFaults* faults);

// Reads the file at path as read_settings_text does. A missing file is no
// fault; one that cannot be read, is not a regular file or is larger than
// SETTINGS_FILE_MAX is one fault and sets nothing.
void read_settings_file(Settings* s, const std::string& path, const std::string& shown_name,
                        SettingsFaults* faults);

// The path as a message shows it: a leading $HOME/ as ~/, control bytes
// escaped.
std::string shown_settings_path(const std::string& path, const char* home);

// The settings at start: the defaults, the file the environment names,
// then args in order (already checked by the command line's reader). What
// was wrong in the file goes to *faults.
Settings load_settings(const std::vector<SettingArg>& args, SettingsFaults* faults);
