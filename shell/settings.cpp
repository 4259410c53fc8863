// SPDX-License-Identifier: MIT
#include "shell/settings.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "editbuf/editbuf.h"
#include "shell/options.h"
#include "strings/printable.h"
#if VELLOMAR_HAVE_UTF8PROC
#include "strings/utf8.h"
#endif

#ifndef VELLOMAR_HAVE_UTF8PROC
// A default of 0 lets the name stand in ordinary expressions, as in apply_setting and
// encoding_is_utf8; the preprocessor alone would already take an undefined name as 0.
#define VELLOMAR_HAVE_UTF8PROC 0
#endif

// The modern and default values are written here once: "modern = on" and
// "modern = off" apply them by name.
const SettingInfo SETTINGS[] = {
    {"tab-width", "0 to 16", "0", "8"},
    {"encoding", "pc, utf-8 or auto", "pc", "auto"},
    {"line-ends", "lf or keep", "lf", "keep"},
    {"keys", "pc or more", "pc", "more"},
    {"status", "pc or full", "pc", "full"},
    {"quit", "at-once or confirm", "at-once", "confirm"},
    {"syntax", "off or on", "off", "on"},
    {"history", "pc or keep", "pc", "keep"},
    {"search", "pc or cursor", "pc", "cursor"},
    {"modern", "on or off", "off", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Shared by take_setting and read_line, so a refused utf-8 reads the same from the command line
// and from the file.
const char NO_UTF8_SUPPORT[] = "no UTF-8 support in this build";

// Exact, case-sensitive match. The row of null pointers ends the walk, so it has to stay last in
// SETTINGS.
const SettingInfo* find_setting(std::string_view name) {
  for (const SettingInfo* i = SETTINGS; i->name; i++)
    if (name == i->name) return i;
  return nullptr;
}

namespace {

// A decimal number of digits alone, at most limit; -1 otherwise.
int small_number(std::string_view v, int limit) {
  // With a limit of 16, "16" gives 16, "008" gives 8 and "17" gives -1. A huge number arrives as
  // INT_MAX and fails the same test, and the -1 for an empty or non-digit value passes through
  // unchanged.
  long n = digits_value(v.data(), v.data() + v.size());
  return n > limit ? -1 : int(n);
}

// Every setting but "modern" to its modern value (modern) or its default.
void apply_all(Settings* s, bool modern) {
  // Goes back through apply_setting, which calls this function for "modern". The null modern_value
  // in that row skips it, and so keeps the two from calling each other without end.
  for (const SettingInfo* i = SETTINGS; i->name; i++)
    if (i->modern_value) apply_setting(s, i->name, modern ? i->modern_value : i->default_value);
  s->modern = modern;
}

}  // namespace

// Each value is checked before anything is stored, so a result other than SETTING_OK leaves *s as
// it was. A new setting needs a branch here and a row in SETTINGS, with the same spellings in
// both: apply_all feeds the table's values back through this function and ignores the result.
SettingResult apply_setting(Settings* s, std::string_view name, std::string_view value) {
  if (name == "tab-width") {
    int n = small_number(value, 16);
    if (n < 0) return SETTING_BAD_VALUE;
    s->tab_width = n;
  } else if (name == "encoding") {
    // In a build without UTF-8 support "utf-8" is refused but "auto" is accepted, so modern = on
    // works there as well; encoding_is_utf8 later resolves auto to false.
    if (value == "pc")
      s->encoding = ENCODING_PC;
    else if (value == "utf-8" && !VELLOMAR_HAVE_UTF8PROC)
      return SETTING_NO_UTF8;
    else if (value == "utf-8")
      s->encoding = ENCODING_UTF8;
    else if (value == "auto")
      s->encoding = ENCODING_AUTO;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "line-ends") {
    if (value == "lf")
      s->line_ends = LINE_ENDS_LF;
    else if (value == "keep")
      s->line_ends = LINE_ENDS_KEEP;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "keys") {
    if (value == "pc")
      s->keys = KEYS_PC;
    else if (value == "more")
      s->keys = KEYS_MORE;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "status") {
    if (value == "pc")
      s->status = STATUS_PC;
    else if (value == "full")
      s->status = STATUS_FULL;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "quit") {
    if (value == "at-once")
      s->quit = QUIT_AT_ONCE;
    else if (value == "confirm")
      s->quit = QUIT_CONFIRM;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "syntax") {
    if (value == "off")
      s->syntax = SYNTAX_OFF;
    else if (value == "on")
      s->syntax = SYNTAX_ON;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "history") {
    if (value == "pc")
      s->history = HISTORY_PC;
    else if (value == "keep")
      s->history = HISTORY_KEEP;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "search") {
    if (value == "pc")
      s->search = SEARCH_PC;
    else if (value == "cursor")
      s->search = SEARCH_CURSOR;
    else
      return SETTING_BAD_VALUE;
  } else if (name == "modern") {
    if (value != "on" && value != "off") return SETTING_BAD_VALUE;
    // This overwrites the other settings, so order matters: tab-width = 4 and then modern = on
    // ends at 8, the other way round at 4.
    apply_all(s, value == "on");
  } else {
    return SETTING_UNKNOWN;
  }
  return SETTING_OK;
}

// A variable that is unset, empty or not an absolute path is passed over, so a relative
// XDG_CONFIG_HOME falls back to HOME. The empty result, when neither will do, makes load_settings
// skip the file.
std::string settings_file_path(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/')
    return std::string(xdg_config_home) + "/vellomar/vellomar.conf";
  if (home && home[0] == '/') return std::string(home) + "/.config/vellomar/vellomar.conf";
  return "";
}

// Just the first fault's text is kept, while the count covers them all, for the "(+N more)" in
// note.
void SettingsFaults::add(std::string fault) {
  if (count++ == 0) first = std::move(fault);
}

// Fits the faults into width bytes. With three faults, " (+2 more)" takes 10 bytes, so at width 40
// the first fault is cut to 30. If width is smaller than the count text, the fault goes entirely
// and the final substr cuts the count as well.
std::string SettingsFaults::note(size_t width) const {
  if (count == 0) return "";
  std::string more = count > 1 ? " (+" + std::to_string(count - 1) + " more)" : "";
  std::string text = first;
  // The count stays in sight when the first fault is cut.
  if (text.size() + more.size() > width) text.resize(width > more.size() ? width - more.size() : 0);
  return (text + more).substr(0, width);
}

namespace {

std::string_view trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  // A blank string has to leave here: substr with npos as its start would throw.
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// "\"text\"" with the bytes of text made printable; text holds no NUL.
std::string quoted(std::string_view text) {
  std::string q = "\"";
  // The copy into a std::string supplies the ending NUL that printable needs and a view does not
  // have.
  q += printable(std::string(text).c_str());
  q += '"';
  return q;
}

// What is wrong with one line, or "" for a good one (which is applied).
std::string read_line(Settings* s, std::string_view line) {
  // The length is tested on the raw line, so comments, blanks and a '\r' count towards it.
  if (line.size() > SETTINGS_LINE_MAX)
    return "line longer than " + std::to_string(SETTINGS_LINE_MAX) + " bytes";
  // Has to come before any text is quoted, since quoted passes a C string and would lose what
  // follows a NUL.
  if (line.find('\0') != std::string_view::npos) return "NUL byte in the line";
  // Accepts files with CRLF line ends; one '\r' is taken off, and any other stays part of the
  // text.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // No value holds a '#': one starts a comment wherever it stands.
  line = trimmed(line.substr(0, line.find('#')));
  if (line.empty()) return "";
  size_t eq = line.find('=');
  std::string_view name = trimmed(line.substr(0, eq));
  // Has to come before the value is taken: with no '=', eq + 1 wraps to 0 and the whole line would
  // pass as the value. "= 8" is refused here too, for its empty name.
  if (eq == std::string_view::npos || name.empty()) return "expected \"name = value\"";
  std::string_view value = trimmed(line.substr(eq + 1));
  switch (apply_setting(s, name, value)) {
    case SETTING_UNKNOWN:
      return "unknown setting " + quoted(name);
    case SETTING_BAD_VALUE:
      // find_setting cannot give null here, as SETTING_BAD_VALUE comes only from names that are
      // also in SETTINGS.
      return "bad value " + quoted(value) + " for " + std::string(name) + " (" +
             find_setting(name)->values + ")";
    case SETTING_NO_UTF8:
      return "bad value " + quoted(value) + " for " + std::string(name) + ": " + NO_UTF8_SUPPORT;
    default:
      return "";
  }
}

}  // namespace

// A faulty line is recorded and the next one is still read, so one mistake does not lose the
// settings after it. Lines apply in file order, and a later one for the same setting wins.
void read_settings_text(Settings* s, std::string_view text, const std::string& shown_name,
                        SettingsFaults* faults) {
  int number = 0;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // The last line may lack its '\n'. A '\n' at the very end starts no further line, so "a\nb\n"
    // is two lines; empty lines in between do count, which keeps the reported numbers in step with
    // an editor.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    number++;
    std::string fault = read_line(s, line);
    if (!fault.empty()) faults->add(shown_name + ":" + std::to_string(number) + ": " + fault);
  }
}

namespace {

// The file's bytes, or false with *reason; *missing when there is no file.
bool read_whole(const std::string& path, std::string* text, std::string* reason, bool* missing) {
  // Non-blocking, so that a FIFO put in the file's place cannot hold the
  // start up.
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved first, because the stat below may overwrite errno before the reason is made from it.
    int err = errno;
    // A directory on the way that this user may not search (a HOME that is
    // not theirs, as under sudo or setpriv) hides whether there is a file:
    // taken as none. A file that is there but cannot be read is a fault.
    struct stat seen;
    *missing = err == ENOENT || (err == EACCES && stat(path.c_str(), &seen) != 0);
    *reason = std::strerror(err);
    return false;
  }
  struct stat st;
  bool ok = false;
  // Asks about the open descriptor and not the path, so the answer holds for the very file that is
  // read, even if the name is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    *reason = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *reason = "is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    *reason = "not a regular file";
  } else {
    // One byte beyond the bound tells a file that grew past it.
    text->resize(SETTINGS_FILE_MAX + 1);
    size_t got = 0;
    ok = true;
    // A read may return fewer bytes than asked for, so this goes on until end of file, an error or
    // a full buffer. A full buffer means the file is past the bound, whatever its size was at the
    // start.
    while (got < text->size()) {
      ssize_t n = read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *reason = std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      got += size_t(n);
    }
    // Cuts off the unused tail, whose zero bytes would otherwise be reported as a NUL in the last
    // line.
    text->resize(got);
    if (ok && got > SETTINGS_FILE_MAX) {
      *reason = "larger than " + std::to_string(SETTINGS_FILE_MAX) + " bytes, not read";
      ok = false;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

// A missing file is normal and adds no fault; the defaults simply stay. A file that cannot be read
// adds one fault without a line number and applies nothing.
void read_settings_file(Settings* s, const std::string& path, const std::string& shown_name,
                        SettingsFaults* faults) {
  std::string text, reason;
  bool missing = false;
  if (read_whole(path, &text, &reason, &missing))
    read_settings_text(s, text, shown_name, faults);
  else if (!missing)
    faults->add(shown_name + ": " + reason);
}

std::string shown_settings_path(const std::string& path, const char* home) {
  std::string shown = path;
  if (home) {
    std::string h = home;
    while (!h.empty() && h.back() == '/') h.pop_back();
    // The '/' is part of the comparison, so a home of /home/u does not shorten /home/u2/x. The
    // append starts at that slash: /home/u/.config/f becomes ~/.config/f. A home of "/" is empty
    // by now and shortens nothing.
    if (!h.empty() && path.compare(0, h.size() + 1, h + "/") == 0) shown = std::string("~").append(path, h.size());
  }
  return printable(shown.c_str());
}

Settings load_settings(const std::vector<SettingArg>& args, SettingsFaults* faults) {
  Settings s;
  const char* home = std::getenv("HOME");
  std::string path = settings_file_path(std::getenv("XDG_CONFIG_HOME"), home);
  if (!path.empty()) read_settings_file(&s, path, shown_settings_path(path, home), faults);
  // Applied after the file, so the command line wins; a --modern there also replaces what the file
  // set one by one. The result is not looked at, since take_setting keeps just the arguments that
  // passed this same check.
  for (const SettingArg& a : args) apply_setting(&s, a.name, a.value);
  return s;
}

bool locale_is_utf8() {
  // Takes the character type locale from the environment, without which nl_langinfo would describe
  // the locale in force before. This changes state of the whole process, so it is meant for a
  // moment when no other thread depends on the locale.
  if (!setlocale(LC_CTYPE, "")) return false;
  const char* set = nl_langinfo(CODESET);
  // Compared before the locale is set again, because setlocale may overwrite the string
  // nl_langinfo returned. LC_CTYPE is then left at "C", not at whatever was in force before the
  // call.
  const bool utf8 = set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
  setlocale(LC_CTYPE, "C");
  return utf8;
}

bool document_is_utf8(const CEditBuf& doc) {
#if VELLOMAR_HAVE_UTF8PROC
  Utf8Check check;
  // One check runs through the blocks in order and gives its verdict only after the last, because
  // a character's bytes may be split between two blocks.
  for (const CGap* g = doc.first; g; g = g->next) utf8_check(check, g->data, size_t(g->len));
  return utf8_check_end(check);
#else
  (void)doc;
  return false;
#endif
}

bool encoding_is_utf8(SettingsEncoding encoding, bool locale_utf8, const CEditBuf& doc) {
  if (!VELLOMAR_HAVE_UTF8PROC || encoding == ENCODING_PC) return false;
  // An explicit utf-8 holds whatever the locale or the bytes are. For auto the locale is tested
  // first, which spares a walk through the whole document when it already rules UTF-8 out.
  return encoding == ENCODING_UTF8 || (locale_utf8 && document_is_utf8(doc));
}
