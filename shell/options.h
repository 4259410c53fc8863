// SPDX-License-Identifier: MIT
// The command line: --help, --version, the settings, "--" and the document's path.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "shell/settings.h"

enum OptionsAction {
  OPTIONS_RUN,      // edit the document
  OPTIONS_HELP,     // --help: the usage on standard output, status 0
  OPTIONS_VERSION,  // --version: "vellomar " and the version on standard output, status 0
  OPTIONS_ERROR,    // anything else starting with '-', or a setting's bad value:
                    // a message and the usage on standard error, status 2
};

struct Options {
  OptionsAction action = OPTIONS_RUN;
  char* path = nullptr;        // OPTIONS_RUN: the first operand; null without one
  std::string error;           // OPTIONS_ERROR: one line, without the program's name
  std::vector<SettingArg> settings;  // OPTIONS_RUN: each --name=value, checked, in order
};

// Reads argv[1] on. An argument starting with '-' is an option wherever it
// stands, up to a "--", after which every argument is an operand; the first
// option other than a setting decides. A setting is --name=value with a name
// and value of SETTINGS; --modern alone is --modern=on. The first operand is
// the path (an empty one included); later operands are ignored.
Options parse_options(int argc, char** argv);

// Writes what the action asks for (the usage, the version, or the error and
// the usage) and returns the exit status; 1 (with a message on err) when
// out cannot be written. For OPTIONS_RUN nothing is written and the result
// is -1.
int report_options(const Options& options, FILE* out, FILE* err);

extern const char USAGE_TEXT[];
