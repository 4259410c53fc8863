// SPDX-License-Identifier: MIT
#include "shell/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "shell/version.h"
#include "strings/printable.h"

// Turns the command line into an Options, then prints what is due when there is nothing to edit.
// parse_options walks argv once and leaves settings to take_setting, +N to plus_line and a
// position after the file name to take_position; report_options then turns the result into output
// and an exit status. Settings are only checked here and kept as text, and load_settings applies
// them after the settings file. The path stays a pointer into argv, and its string may be cut in
// place at a colon, so argv has to be writable and outlive the Options.
const char USAGE_TEXT[] =
    "Usage: vellomar [+N] [FILE]\n"
    "       vellomar [--modern] [--SETTING=VALUE]... [+N] [FILE[:N[:C]]]\n"
    "       vellomar --help | --version\n"
    "Edit FILE (without one, ../vellomar.cpp) full-screen in the terminal.\n"
    "F2 saves; Esc quits at once, without saving.\n"
    "\n"
    "  +N         start on line N (from 1; past the end: the last line)\n"
    "  +          start on the last line\n"
    "  FILE:N, FILE:N:C\n"
    "             start on line N (and column C, from 1) of FILE, where no file\n"
    "             is named FILE:N or FILE:N:C itself\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end of the options: a FILE after it may start with '-' or '+'\n"
    "             and is taken whole, colons and all\n"
    "\n"
    "Settings, read from ~/.config/vellomar/vellomar.conf (or\n"
    "$XDG_CONFIG_HOME/vellomar/vellomar.conf) as lines SETTING = VALUE, then\n"
    "from the command line; the later wins:\n"
    "  --tab-width=N      0 to 16 (default 0, modern 8)\n"
    "  --encoding=E       pc, utf-8 or auto (default pc, modern auto): pc shows\n"
    "                     each byte as its code page 437 glyph; utf-8 shows UTF-8\n"
    "                     characters in their width and moves and deletes whole\n"
    "                     characters; auto is utf-8 where the locale is UTF-8 and\n"
    "                     the file is valid UTF-8, pc otherwise\n"
#if !VELLOMAR_HAVE_UTF8PROC
    "                     (no UTF-8 support in this build: utf-8 is refused and\n"
    "                     auto is pc)\n"
#endif
    "  --line-ends=L      lf or keep (default lf, modern keep)\n"
    "  --keys=K           pc or more (default pc, modern more): more adds F1 help,\n"
    "                     Ctrl+G go to line, Ctrl+S save, Ctrl+Q quit, Ctrl+Z\n"
    "                     undo, Ctrl+D redo, Ctrl+R replace and Ctrl+letter\n"
    "                     keys for those some terminals keep\n"
    "  --status=S         pc or full (default pc, modern full): full shows the\n"
    "                     file, unsaved changes, line and column, the modes\n"
    "  --quit=Q           at-once or confirm (default at-once, modern confirm):\n"
    "                     confirm has Esc ask first when changes are not saved\n"
    "  --syntax=S         off or on (default off, modern on): on shows keywords,\n"
    "                     type words, literals, comments and preprocessor lines\n"
    "                     in colours of their own\n"
    "  --history=H        pc or keep (default pc, modern keep): keep has F2 keep\n"
    "                     the undo history; undo and redo reach the saved text\n"
    "  --search=S         pc or cursor (default pc, modern cursor): cursor has F7\n"
    "                     search from the cursor and Shift+F7 go round the end\n"
    "  --modern[=on|off]  on or off (default off): on puts every setting above at\n"
    "                     its modern value, off at its default\n";

long digits_value(const char* s, const char* end) {
  // Without this test an empty run, as in "name:", would count as the number 0.
  if (s == end) return -1;
  long v = 0;
  for (; s < end; s++) {
    if (*s < '0' || *s > '9') return -1;
    v = v * 10 + (*s - '0');
    // Clamped at each digit rather than after the loop, so the next multiplication starts from
    // INT_MAX at most, however many digits follow. Later characters are still checked: a long
    // number ending in a letter gives -1.
    if (v > INT_MAX) v = INT_MAX;
  }
  return v;
}

namespace {

// A --name[=value] that names a setting: true with the setting added to
// *settings when its value is good, false with *error set when it is not;
// false and no error when a is no setting.
bool take_setting(const char* a, std::vector<SettingArg>* settings, std::string* error) {
  if (std::strncmp(a, "--", 2) != 0) return false;
  std::string name = a + 2;
  size_t eq = name.find('=');
  // The value is copied before name is cut at the '=', since the cut drops it. "--keys=more" gives
  // the name "keys" and the value "more"; "--keys=" has an empty value, which is then refused as
  // bad, not as missing.
  std::string value = eq == std::string::npos ? "" : name.substr(eq + 1);
  if (eq != std::string::npos) name.resize(eq);
  const SettingInfo* info = find_setting(name);
  if (!info) return false;
  std::string option = "'--" + name + "' (" + info->values + ")";
  if (eq == std::string::npos) {
    if (name != "modern") {
      *error = "missing value for " + option;
      return false;
    }
    value = "on";
  }
  // The value is tried on a scratch Settings that is thrown away, so the command line and the
  // settings file share one set of rules. What is kept is the text, because applying it has to
  // wait until the file has been read.
  Settings check;
  const SettingResult r = apply_setting(&check, name, value);
  if (r != SETTING_OK) {
    *error = "bad value '" + printable(value.c_str()) + "' for " +
             (r == SETTING_NO_UTF8 ? "'--" + name + "': " + NO_UTF8_SUPPORT : option);
    return false;
  }
  settings->push_back({name, value});
  return true;
}

// "+N" or "+": true with *line set (LINE_LAST for "+"); false for any other
// argument starting with '+'.
bool plus_line(const char* a, int* line) {
  // LINE_LAST is -1, the same number digits_value returns for a bad run, so the next line looks at
  // a[1] again to tell "+" from "+x".
  long v = a[1] == 0 ? LINE_LAST : digits_value(a + 1, a + std::strlen(a));
  if (a[1] != 0 && v < 0) return false;
  *line = int(v);
  return true;
}

// No file, directory or link has this name (one in a directory that cannot
// be searched may: that name is kept whole).
bool names_nothing(const char* path) {
  struct stat st;
  // lstat and not stat, so a dangling link still counts as a name. Errors other than these two
  // leave it unknown whether the file exists, and the name is then not split.
  return lstat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The path's last ":digits" part: the colon, or null.
char* number_suffix(char* path, char* end) {
  // Walks back to just after the last colon before end. For "a.c:12" it stops at the '1' and
  // returns the colon at index 3; with no colon it reaches path and gives null. Passing an earlier
  // colon as end finds the number before that one.
  char* colon = end;
  while (colon > path && colon[-1] != ':') colon--;
  if (colon == path || digits_value(colon, end) < 0) return nullptr;
  return colon - 1;
}

// Splits PATH:N or PATH:N:C where the whole name is no file's (see
// parse_options), cutting the string at the colon.
void take_position(char* path, Options* o) {
  if (!names_nothing(path)) return;
  char* end = path + std::strlen(path);
  char* last = number_suffix(path, end);
  // A colon at the very start would leave an empty name, so ":12" stays whole.
  if (!last || last == path) return;
  char* before = number_suffix(path, last);
  // NAME:N:C, unless NAME:N is a file's name: then C is the line in it.
  if (before && before != path) {
    *last = 0;
    bool whole_n = !names_nothing(path);
    *last = ':';
    if (!whole_n) {
      o->line = int(digits_value(before + 1, last));
      o->column = int(digits_value(last + 1, end));
      *before = 0;
      return;
    }
  }
  o->line = int(digits_value(last + 1, end));
  o->column = 0;
  *last = 0;
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options o;
  bool options_end = false;
  for (int i = 1; i < argc; i++) {
    char* a = argv[i];
    // A lone "-" comes here too and ends as an unknown option; it is not taken as a path.
    if (!options_end && a[0] == '-') {
      if (std::strcmp(a, "--") == 0) {
        options_end = true;
        continue;
      }
      std::string error;
      if (std::strcmp(a, "--help") == 0) {
        o.action = OPTIONS_HELP;
      } else if (std::strcmp(a, "--version") == 0) {
        o.action = OPTIONS_VERSION;
      } else if (take_setting(a, &o.settings, &error)) {
        continue;
      } else {
        o.action = OPTIONS_ERROR;
        // An empty error means take_setting did not know the name at all; otherwise it has already
        // said what is wrong with the value.
        o.error = error.empty() ? "unknown option '" + printable(a) + "'" : error;
      }
      // Help, version and errors drop what earlier arguments set, so a caller never sees half a
      // command line beside an action other than OPTIONS_RUN.
      o.path = nullptr;
      o.settings.clear();
      o.line = o.column = 0;
      return o;
    }
    if (!options_end && a[0] == '+') {
      int line = 0;
      if (!plus_line(a, &line)) {
        o = Options();
        o.action = OPTIONS_ERROR;
        o.error = "bad line number '" + printable(a) + "' (+N: digits only, from 1)";
        return o;
      }
      o.line = line;
      o.column = 0;
      continue;
    }
    // Tests the pointer, not the text, so an empty first operand also fills the place and later
    // ones are ignored.
    if (!o.path) {
      o.path = a;
      if (!options_end) take_position(a, &o);
    }
  }
  return o;
}

namespace {

// A help or version text that did not reach its reader is a failure.
int written(FILE* out, FILE* err) {
  // The flush comes first because buffered text may fail only when it is really written, for
  // example on a full disk. ferror then catches a failure from an earlier write that the flush
  // itself no longer reports.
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
      // The message goes through %s because it can quote the user's argument, where a '%' must not
      // be read as a format.
      std::fprintf(err, "vellomar: %s\n%s", o.error.c_str(), USAGE_TEXT);
      return 2;
    default:
      return -1;
  }
}
