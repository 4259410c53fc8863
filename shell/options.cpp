// SPDX-License-Identifier: MIT
#include "shell/options.h"

#include <cstring>

#include "shell/version.h"
#include "strings/printable.h"

const char USAGE_TEXT[] =
    "Usage: vellomar [FILE]\n"
    "       vellomar --help | --version\n"
    "Edit FILE (without one, ../vellomar.cpp) full-screen in the terminal.\n"
    "F2 saves; Esc quits at once, without saving.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end of the options: a FILE after it may start with '-'\n";


Options parse_options(int argc, char** argv) {
  Options o;
  bool options_end = false;
  for (int i = 1; i < argc; i++) {
    char* a = argv[i];
    if (!options_end && a[0] == '-') {
      if (std::strcmp(a, "--") == 0) {
        options_end = true;
        continue;
      }
      if (std::strcmp(a, "--help") == 0) {
        o.action = OPTIONS_HELP;
      } else if (std::strcmp(a, "--version") == 0) {
        o.action = OPTIONS_VERSION;
      } else {
        o.action = OPTIONS_ERROR;
        o.error = "unknown option '" + printable(a) + "'";
      }
      o.path = nullptr;
      return o;
    }
    if (!o.path) o.path = a;
  }
  return o;
}

namespace {

// A help or version text that did not reach its reader is a failure.
int written(FILE* out, FILE* err) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  std::fputs("vellomar: cannot write to standard output\n", err);
  return 1;
}

}  // namespace

int report_options(const Options& o, FILE* out, FILE* err) {
  switch (o.action) {
    case OPTIONS_HELP:
      std::fputs(USAGE_TEXT, out);
      return written(out, err);
    case OPTIONS_VERSION:
      std::fprintf(out, "vellomar %s\n", vellomar_version());
      return written(out, err);
    case OPTIONS_ERROR:
      std::fprintf(err, "vellomar: %s\n%s", o.error.c_str(), USAGE_TEXT);
      return 2;
    default:
      return -1;
  }
}
