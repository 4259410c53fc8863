// SPDX-License-Identifier: MIT
// The command line: --help, --version, the settings, "--", the document's
// path and the line (and column) to open it at.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "shell/settings.h"

enum OptionsAction {
  OPTIONS_RUN,      // edit the document
  OPTIONS_HELP,     // --help: the usage on standard output, status 0
  OPTIONS_VERSION,  // --version: "vellomar " and the version on standard output, status 0
  OPTIONS_ERROR,    // anything else starting with '-' or '+', or a setting's bad
                    // value: a message and the usage on standard error, status 2
};

struct Options {
  OptionsAction action = OPTIONS_RUN;
  char* path = nullptr;        // OPTIONS_RUN: the first operand; null without one
  std::string error;           // OPTIONS_ERROR: one line, without the program's name
  std::vector<SettingArg> settings;  // OPTIONS_RUN: each --name=value, checked, in order
  // OPTIONS_RUN: where the cursor starts. line: from 1 (0 counts as 1),
  // LINE_LAST for the last line, 0 also when none was asked for; column:
  // from 1, 0 when none was asked for.
  int line = 0;
  int column = 0;
};

constexpr int LINE_LAST = -1;  // Options::line: "+" alone, the document's last line

// Reads argv[1] on. An argument starting with '-' is an option wherever it
// stands, up to a "--", after which every argument is an operand; the first
// option other than a setting decides. A setting is --name=value with a name
// and value of SETTINGS; --modern alone is --modern=on. Before "--", +N
// (digits only; a number too large for an int is the last line too) sets
// the line and clears the column, "+" alone asks for the last line, and any
// other argument starting with '+' is an error; the last of them counts.
// The first operand is the path (an empty one included); later operands
// are ignored. Before "--" a path ending in :N or :N:C (digits, after a
// name that is not empty) that names no file (lstat fails with ENOENT or
// ENOTDIR) is split: argv's string is cut at the colon, and N (and C) set
// the line and column. Of NAME:N:C, NAME:N is tried first as a file name
// (then C is its line). After "--" every path is taken as it is.
Options parse_options(int argc, char** argv);

// Writes what the action asks for (the usage, the version, or the error and
// the usage) and returns the exit status; 1 (with a message on err) when
// out cannot be written. For OPTIONS_RUN nothing is written and the result
// is -1.
int report_options(const Options& options, FILE* out, FILE* err);

extern const char USAGE_TEXT[];

// The number of a run of digits from s up to end (all of it digits, at
// least one); one too large for an int is INT_MAX. -1: not such a run.
long digits_value(const char* s, const char* end);
