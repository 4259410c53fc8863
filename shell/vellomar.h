// SPDX-License-Identifier: MIT
// The program's entry logic, independent of the console backend.
#pragma once

#include <string>

#include "shell/settings.h"

class CEditBuf;

// The document opened without an argument: one directory up.
extern const char DEFAULT_DOCUMENT[];  // "../vellomar.cpp"

// Loads the document at path into a new buffer, before anything is drawn:
// the buffer (empty for a file that does not exist yet), or null with
// *reason saying why it cannot be edited: the load's error ("file too
// large", "interrupted", "Cannot allocate memory", strerror's text), or that
// path is the terminal the editor runs in, which would read the keys as the
// file's text. line_ends is how the file's line ends are read and kept.
CEditBuf* load_document(const char* path, std::string* reason,
                        SettingsLineEnds line_ends = LINE_ENDS_LF);

// The line a failed load ends the program with, without its line break:
// "vellomar: PATH: reason", the path with its control bytes escaped.
std::string load_failure_line(const char* path, const std::string& reason);

// Builds the view over buf (loaded from path by load_document; owned from
// here on), runs the refresh/read/dispatch loop until Esc, sets text mode 3
// and destroys the view. The console backend must be installed. What was
// wrong in the settings file shows on the status row until the first key,
// as a failed save's note does. The cursor starts on line `line` (from 1;
// LINE_LAST or a line past the end: the last line) and column `column`
// (from 1; past the line's end: just after its last character), that line
// in the window's first row as a found text's is; line and column 0: at
// the start, as always.
int vellomar_run(const char* path, CEditBuf* buf, const Settings& settings = Settings(),
                 const SettingsFaults& faults = SettingsFaults(), int line = 0, int column = 0);

// The settings of the running editor (vellomar_run's); the defaults outside it.
const Settings& vellomar_settings();

// load_document, then vellomar_run; a failed load prints its line on
// standard error and gives status 1. argv[1] is the path (without one,
// DEFAULT_DOCUMENT); later arguments are ignored.
int vellomar_main(int argc, char** argv);
