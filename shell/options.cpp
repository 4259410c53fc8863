// SPDX-License-Identifier: MIT
#include "shell/options.h"

#include <cstring>

#include "shell/version.h"
#include "strings/printable.h"

const char USAGE_TEXT[] =
    "Usage: vellomar [FILE]\n"
    "       vellomar [--modern] [--SETTING=VALUE]... [FILE]\n"
    "       vellomar --help | --version\n"
    "Edit FILE (without one, ../vellomar.cpp) full-screen in the terminal.\n"
    "F2 saves; Esc quits at once, without saving.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end of the options: a FILE after it may start with '-'\n"
    "\n"
    "Settings, read from ~/.config/vellomar/vellomar.conf (or\n"
    "$XDG_CONFIG_HOME/vellomar/vellomar.conf) as lines SETTING = VALUE, then\n"
    "from the command line; the later wins:\n"
    "  --tab-width=N      0 to 16 (default 0, modern 8)\n"
    "  --encoding=E       pc, utf-8 or auto (default pc, modern auto)\n"
    "  --line-ends=L      lf or keep (default lf, modern keep)\n"
    "  --modern[=on|off]  on or off (default off): on puts every setting above at\n"
    "                     its modern value, off at its default\n";

namespace {

// A --name[=value] that names a setting: true with the setting added to
// *settings when its value is good, false with *error set when it is not;
// false and no error when a is no setting.
bool take_setting(const char* a, std::vector<SettingArg>* settings, std::string* error) {
  if (std::strncmp(a, "--", 2) != 0) return false;
  std::string name = a + 2;
  size_t eq = name.find('=');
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
  Settings check;
  if (apply_setting(&check, name, value) != SETTING_OK) {
    *error = "bad value '" + printable(value.c_str()) + "' for " + option;
    return false;
  }
  settings->push_back({name, value});
  return true;
}

}  // namespace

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
      std::string error;
      if (std::strcmp(a, "--help") == 0) {
        o.action = OPTIONS_HELP;
      } else if (std::strcmp(a, "--version") == 0) {
        o.action = OPTIONS_VERSION;
      } else if (take_setting(a, &o.settings, &error)) {
        continue;
      } else {
        o.action = OPTIONS_ERROR;
        o.error = error.empty() ? "unknown option '" + printable(a) + "'" : error;
      }
      o.path = nullptr;
      o.settings.clear();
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
