// SPDX-License-Identifier: MIT
// The settings: their values, the settings file's lines, where the file is,
// and the order of file and command line.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/options.h"
#include "editbuf/editbuf.h"
#include "shell/settings.h"
#include "tests/support/buffer_check.h"
#include "tests/support/files.h"

namespace {

// A value of the encoding other than the default: utf-8 where the build
// takes it.
#if VELLOMAR_HAVE_UTF8PROC
#define ENC_NAME "utf-8"
#else
// Without the library "utf-8" is refused, while "auto" is taken in both builds and still differs
// from the default "pc". It has to stay a string literal, because the tables below join it to
// their neighbours at compile time.
#define ENC_NAME "auto"
#endif

// "tab=8 enc=auto ends=keep status=full quit=confirm syntax=on modern" for a
// compact expectation; status, quit and syntax only where they are not the
// defaults.
std::string describe(const Settings& s) {
  // Indexed by the enum's value, so the names must stand in the enumerators' order. A new encoding
  // needs its name added here, or the lookup reads past the array's end.
  static const char* const ENC[] = {"pc", "utf-8", "auto"};
  static const char* const ENDS[] = {"lf", "keep"};
  std::string d = "tab=" + std::to_string(s.tab_width) + " enc=" + ENC[s.encoding] +
                  " ends=" + ENDS[s.line_ends];
  // From here on a part is added only when its setting is not at its default, so a new setting can
  // be added this way without touching the existing expectations.
  if (s.status == STATUS_FULL) d += " status=full";
  if (s.quit == QUIT_CONFIRM) d += " quit=confirm";
  if (s.syntax == SYNTAX_ON) d += " syntax=on";
  if (s.history == HISTORY_KEEP) d += " history=keep";
  if (s.search == SEARCH_CURSOR) d += " search=cursor";
  if (s.modern) d += " modern";
  // The keys setting is not part of this string, so a change to it does not show in any
  // expectation built on describe. KeysSetting checks that field directly.
  return d;
}

const char DEFAULTS[] = "tab=0 enc=pc ends=lf";
// The result of "modern = on" applied to the defaults. The trailing word stands for the modern
// flag itself, which stays set when a later line or option changes one of the other values.
const char MODERN[] = "tab=8 enc=auto ends=keep status=full quit=confirm syntax=on history=keep search=cursor modern";

TEST(Settings, DefaultsAreThePcBehaviour) { EXPECT_EQ(describe(Settings()), DEFAULTS); }

// One name and value handed to apply_setting on fresh settings. Where the result is not SETTING_OK
// the expected string is DEFAULTS, as a refused value must change nothing.
struct ValueCase {
  const char* name;
  const char* value;
  SettingResult result;
  const char* settings;  // after applying to the defaults
};

// The number rows fix both ends of the range, 0 and 16, and the first value past it, 17. "08" is
// read as decimal 8, not as octal, and a sign is refused even in "+4". The twenty nines do not fit
// in 64 bits and must be refused, not wrapped into range. Names and words are matched with their
// case, so "Tab-Width" is unknown and "Full" is a bad value.
const ValueCase VALUES[] = {
    {"tab-width", "0", SETTING_OK, "tab=0 enc=pc ends=lf"},
    {"tab-width", "1", SETTING_OK, "tab=1 enc=pc ends=lf"},
    {"tab-width", "16", SETTING_OK, "tab=16 enc=pc ends=lf"},
    {"tab-width", "08", SETTING_OK, "tab=8 enc=pc ends=lf"},
    {"tab-width", "17", SETTING_BAD_VALUE, DEFAULTS},
    {"tab-width", "-1", SETTING_BAD_VALUE, DEFAULTS},
    {"tab-width", "+4", SETTING_BAD_VALUE, DEFAULTS},
    {"tab-width", "4x", SETTING_BAD_VALUE, DEFAULTS},
    {"tab-width", "", SETTING_BAD_VALUE, DEFAULTS},
    {"tab-width", "99999999999999999999", SETTING_BAD_VALUE, DEFAULTS},
    {"encoding", "pc", SETTING_OK, "tab=0 enc=pc ends=lf"},
#if VELLOMAR_HAVE_UTF8PROC
    {"encoding", "utf-8", SETTING_OK, "tab=0 enc=utf-8 ends=lf"},
#else
    {"encoding", "utf-8", SETTING_NO_UTF8, DEFAULTS},
#endif
    {"encoding", "auto", SETTING_OK, "tab=0 enc=auto ends=lf"},
    {"encoding", "UTF-8", SETTING_BAD_VALUE, DEFAULTS},
    {"encoding", "utf8", SETTING_BAD_VALUE, DEFAULTS},
    {"encoding", "", SETTING_BAD_VALUE, DEFAULTS},
    {"line-ends", "lf", SETTING_OK, "tab=0 enc=pc ends=lf"},
    {"line-ends", "keep", SETTING_OK, "tab=0 enc=pc ends=keep"},
    {"line-ends", "crlf", SETTING_BAD_VALUE, DEFAULTS},
    {"status", "full", SETTING_OK, "tab=0 enc=pc ends=lf status=full"},
    {"status", "pc", SETTING_OK, DEFAULTS},
    {"status", "Full", SETTING_BAD_VALUE, DEFAULTS},
    {"status", "", SETTING_BAD_VALUE, DEFAULTS},
    {"quit", "confirm", SETTING_OK, "tab=0 enc=pc ends=lf quit=confirm"},
    {"quit", "at-once", SETTING_OK, DEFAULTS},
    {"quit", "at_once", SETTING_BAD_VALUE, DEFAULTS},
    {"quit", "ask", SETTING_BAD_VALUE, DEFAULTS},
    {"syntax", "on", SETTING_OK, "tab=0 enc=pc ends=lf syntax=on"},
    {"syntax", "off", SETTING_OK, DEFAULTS},
    {"syntax", "yes", SETTING_BAD_VALUE, DEFAULTS},
    {"history", "keep", SETTING_OK, "tab=0 enc=pc ends=lf history=keep"},
    {"history", "pc", SETTING_OK, DEFAULTS},
    {"history", "redo", SETTING_BAD_VALUE, DEFAULTS},
    {"search", "cursor", SETTING_OK, "tab=0 enc=pc ends=lf search=cursor"},
    {"search", "pc", SETTING_OK, DEFAULTS},
    {"search", "wrap", SETTING_BAD_VALUE, DEFAULTS},
    {"modern", "on", SETTING_OK, MODERN},
    {"modern", "off", SETTING_OK, DEFAULTS},
    {"modern", "yes", SETTING_BAD_VALUE, DEFAULTS},
    {"modern", "", SETTING_BAD_VALUE, DEFAULTS},
    {"tabwidth", "4", SETTING_UNKNOWN, DEFAULTS},
    {"Tab-Width", "4", SETTING_UNKNOWN, DEFAULTS},
    {"", "4", SETTING_UNKNOWN, DEFAULTS},
};

TEST(Settings, ValuesOfEachSetting) {
  for (const ValueCase& c : VALUES) {
    SCOPED_TRACE(std::string(c.name) + " = '" + c.value + "'");
    // Fresh settings for each row, so that a refused value is compared with the defaults and not
    // with what an earlier row left.
    Settings s;
    EXPECT_EQ(apply_setting(&s, c.name, c.value), c.result);
    EXPECT_EQ(describe(s), c.settings);
  }
}

TEST(Settings, TheTableAgreesWithTheValues) {
  // Each default and modern value is one of the setting's own; every
  // setting but "modern" has a modern value.
  int n = 0;
  // The table ends at an entry whose name is null; n counts the entries before it.
  for (const SettingInfo* i = SETTINGS; i->name; i++, n++) {
    SCOPED_TRACE(i->name);
    Settings s;
    EXPECT_EQ(apply_setting(&s, i->name, i->default_value), SETTING_OK);
    // Holds for "modern" as well: its default value puts every described setting back to its
    // default.
    EXPECT_EQ(describe(s), DEFAULTS);
    // Compares two truths, so it fails both when another setting lacks a modern value and when
    // "modern" is given one.
    EXPECT_EQ(i->modern_value == nullptr, std::string(i->name) == "modern");
    if (i->modern_value) {
      EXPECT_EQ(apply_setting(&s, i->name, i->modern_value), SETTING_OK);
    }
    // The pointer itself is compared: the lookup must give the table's own entry, which also fails
    // if two entries share a name.
    EXPECT_EQ(find_setting(i->name), i);
  }
  // Must be raised when a setting is added. It also catches a table that ends early, for which the
  // loop above would pass with fewer turns.
  EXPECT_EQ(n, 10);
  // The whole name has to match. The lookup does not trim, so white space in a settings file must
  // be removed before it is called.
  EXPECT_EQ(find_setting("modern "), nullptr);
}

// One settings file's text: what it sets and what it reports.
struct FileCase {
  const char* name;
  // A std::string and not a char pointer, because the NulByte row holds a zero byte in its middle.
  // That row gives its length, 15: 13 characters, the zero byte and the line feed.
  std::string text;
  const char* settings;
  int faults;
  const char* first;  // the first fault, after "conf:"
};

// 13 characters and 1024 spaces make 1037 bytes, over the limit although the setting itself is
// short and valid. It must be defined above FILES, which copies it while the globals are
// initialised in order.
const std::string LONG_LINE = "tab-width = 4" + std::string(SETTINGS_LINE_MAX, ' ');

const FileCase FILES[] = {
    {"Empty", "", DEFAULTS, 0, ""},
    {"CommentsAndBlankLines", "# settings\n\n   \n\t# indented\n", DEFAULTS, 0, ""},
    {"OneOfEach", "tab-width = 4\nencoding = " ENC_NAME "\nline-ends = keep\n",
     "tab=4 enc=" ENC_NAME " ends=keep", 0, ""},
    {"WhiteSpaceAround", "  tab-width\t=\t2  \n", "tab=2 enc=pc ends=lf", 0, ""},
    {"NoWhiteSpace", "tab-width=2", "tab=2 enc=pc ends=lf", 0, ""},
    {"CommentAfterTheValue", "tab-width = 4 # four\nencoding=auto#x\n",
     "tab=4 enc=auto ends=lf", 0, ""},
    {"CrLfLineEnds", "tab-width = 4\r\nline-ends = keep\r\n", "tab=4 enc=pc ends=keep", 0, ""},
    {"LastLineWithoutLf", "# x\ntab-width = 3", "tab=3 enc=pc ends=lf", 0, ""},
    {"LaterLineWins", "tab-width = 4\ntab-width = 2\n", "tab=2 enc=pc ends=lf", 0, ""},
    {"ModernThenAnOverride", "modern = on\ntab-width = 4\n", "tab=4 enc=auto ends=keep status=full quit=confirm syntax=on history=keep search=cursor modern",
     0, ""},
    {"AnOverrideThenModern", "tab-width = 4\nmodern = on\n", MODERN, 0, ""},
    {"ModernOffGoesBackToTheDefaults", "modern = on\nmodern = off\nline-ends = keep\n",
     "tab=0 enc=pc ends=keep", 0, ""},
    {"UnknownSetting", "# x\n\ntabwidth = 4\n", DEFAULTS, 1, "3: unknown setting \"tabwidth\""},
    {"BadValue", "tab-width = 17\n", DEFAULTS, 1,
     "1: bad value \"17\" for tab-width (0 to 16)"},
    {"BadLineKeepsThePreviousValue", "tab-width = 4\ntab-width = 4 5\n", "tab=4 enc=pc ends=lf",
     1, "2: bad value \"4 5\" for tab-width (0 to 16)"},
    {"EmptyValue", "encoding =\n", DEFAULTS, 1,
     "1: bad value \"\" for encoding (pc, utf-8 or auto)"},
    {"NoEquals", "tab-width 4\n", DEFAULTS, 1, "1: expected \"name = value\""},
    {"NoName", " = 4\n", DEFAULTS, 1, "1: expected \"name = value\""},
    {"ControlBytesEscaped", "enc\x1b[2Jding = pc\n", DEFAULTS, 1,
     "1: unknown setting \"enc\\x1b[2Jding\""},
    {"LoneCrInsideIsText", "encoding = pc\rx\n", DEFAULTS, 1,
     "1: bad value \"pc\\x0dx\" for encoding (pc, utf-8 or auto)"},
    {"NulByte", std::string("tab-width = 4\0\n", 15) + "encoding = auto\n",
     "tab=0 enc=auto ends=lf", 1, "1: NUL byte in the line"},
    {"LongLine", LONG_LINE + "\nencoding = auto\n", "tab=0 enc=auto ends=lf", 1,
     "1: line longer than 1024 bytes"},
    {"LongestLineTaken", "tab-width = 4" + std::string(SETTINGS_LINE_MAX - 13, ' '),
     "tab=4 enc=pc ends=lf", 0, ""},
    {"SeveralBadLinesCountedGoodOnesTaken",
     "tab-width = 4\nfoo = 1\nencoding = " ENC_NAME "\nbar\nline-ends = crlf\n",
     "tab=4 enc=" ENC_NAME " ends=lf", 3, "2: unknown setting \"foo\""},
};

class SettingsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileTest, Lines) {
  const FileCase& c = GetParam();
  Settings s;
  SettingsFaults faults;
  // "conf" is the label put before the line number in a fault, so no real file is needed here.
  read_settings_text(&s, c.text, "conf", &faults);
  EXPECT_EQ(describe(s), c.settings);
  EXPECT_EQ(faults.count, c.faults);
  // The row leaves out the label, which is added here. Without faults the first message must be
  // empty.
  EXPECT_EQ(faults.first, c.faults ? std::string("conf:") + c.first : "");
}

INSTANTIATE_TEST_SUITE_P(Text, SettingsFileTest, ::testing::ValuesIn(FILES),
                         [](const auto& info) { return std::string(info.param.name); });

// The number given to note is the room in characters. The count of the other faults takes its
// share first and the message gets what is left, so a narrow line still tells that there are more.
TEST(SettingsFaults, NoteCountsTheOthersAndKeepsTheCountInSight) {
  SettingsFaults f;
  EXPECT_EQ(f.note(79), "");
  f.add("a.conf:2: unknown setting \"x\"");
  EXPECT_EQ(f.note(79), "a.conf:2: unknown setting \"x\"");
  f.add("a.conf:5: unknown setting \"y\"");
  f.add("a.conf:6: unknown setting \"z\"");
  EXPECT_EQ(f.first, "a.conf:2: unknown setting \"x\"");
  // Three faults were added and one is shown, which leaves two.
  EXPECT_EQ(f.note(79), "a.conf:2: unknown setting \"x\" (+2 more)");
  // " (+2 more)" takes 10 of the 20 characters, so the message keeps its first 10, "a.conf:2: ".
  // Its last space and the suffix's first one give the two spaces in a row.
  EXPECT_EQ(f.note(20), "a.conf:2:  (+2 more)");
  // With less room than the suffix needs, the message goes altogether and the suffix is cut to its
  // first 5 characters.
  EXPECT_EQ(f.note(5), " (+2 ");
}

struct PathCase {
  const char* xdg;   // null: unset
  const char* home;  // null: unset
  const char* path;
};

TEST(SettingsFile, WhereItIs) {
  // XDG_CONFIG_HOME counts only when it is an absolute path; unset, empty or relative, it gives
  // way to HOME with ".config" added. HOME has to be absolute too, and when neither will do the
  // path is empty, meaning there is no settings file.
  const PathCase cases[] = {
      {"/x/conf", "/home/u", "/x/conf/vellomar/vellomar.conf"},
      {nullptr, "/home/u", "/home/u/.config/vellomar/vellomar.conf"},
      {"", "/home/u", "/home/u/.config/vellomar/vellomar.conf"},
      {"conf", "/home/u", "/home/u/.config/vellomar/vellomar.conf"},
      {"/x", nullptr, "/x/vellomar/vellomar.conf"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"rel", "home", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(settings_file_path(c.xdg, c.home), c.path);
  }
}

TEST(SettingsFile, ShownPath) {
  EXPECT_EQ(shown_settings_path("/home/u/.config/vellomar/vellomar.conf", "/home/u"),
            "~/.config/vellomar/vellomar.conf");
  EXPECT_EQ(shown_settings_path("/home/u/.config/v.conf", "/home/u/"), "~/.config/v.conf");
  // The home directory must match up to a slash: "/home/u" is also the start of "/home/uv", which
  // belongs to another directory and is shown in full.
  EXPECT_EQ(shown_settings_path("/home/uv/v.conf", "/home/u"), "/home/uv/v.conf");
  // With "/" as home every absolute path would begin with it, so nothing is shortened.
  EXPECT_EQ(shown_settings_path("/etc/v.conf", "/"), "/etc/v.conf");
  EXPECT_EQ(shown_settings_path("/etc/v.conf", nullptr), "/etc/v.conf");
  // A path comes from the environment and may hold control bytes. They are written as \x escapes,
  // so that showing the path cannot send the terminal a command.
  EXPECT_EQ(shown_settings_path("/t/\x1b]0;x\x07/v.conf", nullptr), "/t/\\x1b]0;x\\x07/v.conf");
}

// The file read from disk: what cannot be read is one fault and sets nothing.
TEST(SettingsFile, FilesThatCannotBeRead) {
  TempDir dir;
  struct Case {
    std::string path;
    int faults;
    std::string first;
  };
  std::string big = dir.file("big.conf");
  // The text is 14 bytes over the limit and begins with a valid setting. As the settings must stay
  // at the defaults, the file has to be refused whole and not read up to the limit.
  write_file(big, "tab-width = 4\n" + std::string(SETTINGS_FILE_MAX, '#'));
  std::string fifo = dir.file("fifo.conf");
  // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string plain = dir.file("plain");
  write_file(plain, "tab-width = 4\n");
  // A file or directory that does not exist is no fault, as having no settings file is normal. A
  // path that runs through a plain file is one, and its message is the system's own error text.
  const Case cases[] = {
      {dir.file("missing.conf"), 0, ""},
      {dir.file("nodir/vellomar.conf"), 0, ""},
      {dir.path(), 1, "F: is a directory"},
      {big, 1, "F: larger than 65536 bytes, not read"},
      {fifo, 1, "F: not a regular file"},
      {plain + "/vellomar.conf", 1, "F: Not a directory"},
      {"/dev/null", 1, "F: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Settings s;
    SettingsFaults faults;
    read_settings_file(&s, c.path, "F", &faults);
    EXPECT_EQ(describe(s), DEFAULTS);
    EXPECT_EQ(faults.count, c.faults);
    EXPECT_EQ(faults.first, c.first);
  }
  // The largest file that is read.
  std::string text = "tab-width = 4\n";
  while (text.size() < SETTINGS_FILE_MAX) text += "#" + std::string(62, ' ') + "\n";
  // The loop adds lines of 64 bytes to the first 14 until the limit is reached or passed: 1024 of
  // them give 65550 bytes. Cutting back to 65536 takes 14 bytes off the last comment, so the file
  // is exactly as large as allowed and each line stays far below the line limit.
  text.resize(SETTINGS_FILE_MAX);
  write_file(big, text);
  Settings s;
  SettingsFaults faults;
  read_settings_file(&s, big, "F", &faults);
  EXPECT_EQ(describe(s), "tab=4 enc=pc ends=lf");
  EXPECT_EQ(faults.count, 0);
}

// The file the environment names, then the command line in argument order.
class LoadSettingsTest : public ::testing::Test {
protected:
  // mkdir makes one level at a time, so ".config" must be there before config() can make the
  // directory inside it.
  void SetUp() override { ::mkdir((home.path() + "/.config").c_str(), 0700); }
  // The settings parse_options and load_settings give for args.
  std::string load(std::vector<std::string> args, SettingsFaults* faults) {
    // args is taken by value so that the program's name can be put first. The pointers in argv
    // lead into its strings, so the vector must not change after they are collected.
    args.insert(args.begin(), "vellomar");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Options o = parse_options(int(args.size()), argv.data());
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns a string.
    EXPECT_EQ(o.action, OPTIONS_RUN) << o.error;
    return describe(load_settings(o.settings, faults));
  }
  // dir is the directory that holds the file, not the one the environment names. Its parent must
  // exist already; if dir itself exists, the failed mkdir does no harm.
  void config(const std::string& dir, const std::string& text) {
    ::mkdir(dir.c_str(), 0700);
    write_file(dir + "/vellomar.conf", text);
  }
  // Declared before the guards, because members are initialised in this order and home_env takes
  // its value from home.path().
  TempDir home, xdg;
  EnvGuard home_env{"HOME", home.path().c_str()};
  // Null stands for unset, so that the variable of whoever runs the tests cannot lead to a real
  // settings file.
  EnvGuard xdg_env{"XDG_CONFIG_HOME", nullptr};
};

TEST_F(LoadSettingsTest, CommandLineAfterTheFile) {
  config(home.file(".config/vellomar"), "tab-width = 4\nencoding = " ENC_NAME "\n");
  SettingsFaults faults;
  struct Case {
    std::vector<std::string> args;
    const char* settings;
  };
  // The file gives tab-width 4 to every row. "--tab-width=2" replaces only that value, while
  // "--modern" replaces all it covers, the file's values and earlier options included.
  // "--modern=off" likewise ends at the defaults and not at what the file had set. After "--" the
  // argument is a file's name and changes nothing.
  const Case cases[] = {
      {{}, "tab=4 enc=" ENC_NAME " ends=lf"},
      {{"--tab-width=2", "a.c"}, "tab=2 enc=" ENC_NAME " ends=lf"},
      {{"--modern"}, MODERN},
      {{"--modern", "--tab-width=4"}, "tab=4 enc=auto ends=keep status=full quit=confirm syntax=on history=keep search=cursor modern"},
      {{"--tab-width=2", "--modern"}, MODERN},
      {{"--modern=on", "--modern=off"}, DEFAULTS},
      {{"--encoding=pc", "--encoding=auto"}, "tab=4 enc=auto ends=lf"},
      {{"a.c", "--line-ends=keep"}, "tab=4 enc=" ENC_NAME " ends=keep"},
      {{"--", "--tab-width=2"}, "tab=4 enc=" ENC_NAME " ends=lf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(load(c.args, &faults), c.settings);
  }
  // One object gathers the faults of all the rows, so this covers each of the loads above.
  EXPECT_EQ(faults.count, 0);
}

TEST_F(LoadSettingsTest, ModernInTheFileThenAnOptionWins) {
  config(home.file(".config/vellomar"), "modern = on\n");
  SettingsFaults faults;
  EXPECT_EQ(load({}, &faults), MODERN);
  // Only the encoding leaves the modern set; the other values from the file stay.
  EXPECT_EQ(load({"--encoding=pc"}, &faults), "tab=8 enc=pc ends=keep status=full quit=confirm syntax=on history=keep search=cursor modern");
  EXPECT_EQ(load({"--modern=off"}, &faults), DEFAULTS);
}

TEST_F(LoadSettingsTest, XdgConfigHomeBeforeHome) {
  // The bad second line marks this file: a fault is reported exactly when it is read.
  config(home.file(".config/vellomar"), "tab-width = 4\nbad line\n");
  config(xdg.file("vellomar"), "tab-width = 2\n");
  SettingsFaults faults;
  {
    EnvGuard env("XDG_CONFIG_HOME", xdg.path().c_str());
    EXPECT_EQ(load({}, &faults), "tab=2 enc=pc ends=lf");
    // No fault means that the file under HOME was not read as well: the two are alternatives and
    // are not merged.
    EXPECT_EQ(faults.count, 0);
  }
  for (const char* ignored : {"", "relative/dir"}) {
    EnvGuard env("XDG_CONFIG_HOME", ignored);
    // New for each turn, as only the first fault's text is kept and an old one would hide this
    // turn's.
    SettingsFaults f;
    EXPECT_EQ(load({}, &f), "tab=4 enc=pc ends=lf");
    EXPECT_EQ(f.first, "~/.config/vellomar/vellomar.conf:2: expected \"name = value\"");
  }
  // Without HOME or XDG_CONFIG_HOME there is no file.
  EnvGuard no_home("HOME", nullptr);
  SettingsFaults f;
  EXPECT_EQ(load({}, &f), DEFAULTS);
  EXPECT_EQ(f.count, 0);
}

// What the user reads lists every setting with its values, default and
// modern value.
void expect_every_setting(const std::string& text, const std::string& option_prefix) {
  // Driven by the table, so a setting added there without being documented fails here with no
  // change to the test.
  for (const SettingInfo* i = SETTINGS; i->name; i++) {
    SCOPED_TRACE(i->name);
    EXPECT_NE(text.find(option_prefix + i->name), std::string::npos);
    EXPECT_NE(text.find(i->values), std::string::npos);
    EXPECT_NE(text.find(std::string("default ") + i->default_value), std::string::npos);
    if (i->modern_value) {
      EXPECT_NE(text.find(std::string("modern ") + i->modern_value), std::string::npos);
    }
  }
}

TEST(SettingsDocumented, HelpAndManPage) {
  expect_every_setting(USAGE_TEXT, "--");
  const char* src = std::getenv("VELLOMAR_SOURCE_DIR");
  // Skips only the man page: the help text has been checked by now and needs no source directory.
  if (!src) GTEST_SKIP() << "VELLOMAR_SOURCE_DIR is not set";
  std::string man = read_file(std::string(src) + "/doc/vellomar.1.in");
  ASSERT_FALSE(man.empty());
  // The man page escapes its hyphens.
  std::string plain;
  // Drops a backslash only where a hyphen follows, so "tab\-width" becomes "tab-width" and other
  // escapes stay as they are.
  for (size_t i = 0; i < man.size(); i++)
    if (!(man[i] == '\\' && i + 1 < man.size() && man[i + 1] == '-')) plain += man[i];
  expect_every_setting(plain, "");
}

}  // namespace

TEST(Settings, KeysSetting) {
  Settings s;
  EXPECT_EQ(s.keys, KEYS_PC);
  EXPECT_EQ(apply_setting(&s, "keys", "more"), SETTING_OK);
  EXPECT_EQ(s.keys, KEYS_MORE);
  EXPECT_EQ(apply_setting(&s, "keys", "all"), SETTING_BAD_VALUE);
  // The refused value leaves the one set before it, not the default.
  EXPECT_EQ(s.keys, KEYS_MORE);
  EXPECT_EQ(apply_setting(&s, "keys", "pc"), SETTING_OK);
  EXPECT_EQ(s.keys, KEYS_PC);
  EXPECT_EQ(apply_setting(&s, "modern", "on"), SETTING_OK);
  // "modern" covers the keys too, which MODERN cannot show.
  EXPECT_EQ(s.keys, KEYS_MORE);
  EXPECT_EQ(apply_setting(&s, "modern", "off"), SETTING_OK);
  EXPECT_EQ(s.keys, KEYS_PC);
  SettingsFaults faults;
  read_settings_text(&s, "keys = more # F1 and the rest\nkeys = MORE\n", "conf", &faults);
  // The first line's value stands with its comment cut off. The second line is refused for its
  // capitals and does not undo it.
  EXPECT_EQ(s.keys, KEYS_MORE);
  EXPECT_EQ(faults.first, "conf:2: bad value \"MORE\" for keys (pc or more)");
}

// The encoding in effect: auto asks the locale's answer and every block of
// the document (a character cut by a block's end included).
TEST(Encoding, InEffect) {
  // The locale's answer is passed in as a flag, so the rows do not depend on the locales
  // installed. Only "auto" looks at it and at the text: "pc" is not UTF-8 even for valid text, and
  // "utf-8" holds even over the byte FF.
  struct Case {
    const char* name;
    SettingsEncoding encoding;
    bool locale_utf8;
    std::vector<std::string> blocks;
    bool utf8;
  } cases[] = {
      {"pc", ENCODING_PC, true, {"caf\xC3\xA9"}, false},
      {"utf-8 over invalid bytes", ENCODING_UTF8, false, {"\xFF"}, true},
      {"auto, valid", ENCODING_AUTO, true, {"caf\xC3\xA9 \xF0\x9F\x98\x80"}, true},
      {"auto, a character across blocks", ENCODING_AUTO, true, {"caf\xC3", "\xA9", "!"}, true},
      {"auto, empty", ENCODING_AUTO, true, {""}, true},
      {"auto, ASCII", ENCODING_AUTO, true, {"int main;\n"}, true},
      {"auto, invalid byte", ENCODING_AUTO, true, {"caf\xE9"}, false},
      {"auto, invalid in a later block", ENCODING_AUTO, true, {"ok", "ok", "\xC0\x80"}, false},
      {"auto, cut short at the end", ENCODING_AUTO, true, {"\xE2\x82"}, false},
      {"auto, a locale that is not UTF-8", ENCODING_AUTO, false, {"caf\xC3\xA9"}, false},
  };
  for (const Case& c : cases) {
    CEditBuf doc;
    // The split matters: in "caf\xC3" and "\xA9" neither block is valid alone, but together they
    // spell one character. A check of each block by itself would refuse the document. "\xE2\x82"
    // begins a three-byte character that no later block completes, so it is invalid.
    set_layout(doc, c.blocks);
#if VELLOMAR_HAVE_UTF8PROC
    EXPECT_EQ(encoding_is_utf8(c.encoding, c.locale_utf8, doc), c.utf8) << c.name;
#else
    // Without the library the answer is no for every row, the forced "utf-8" included.
    EXPECT_FALSE(encoding_is_utf8(c.encoding, c.locale_utf8, doc)) << c.name;
#endif
  }
}

// The locale is put back as it was: nothing else sees another one.
TEST(Encoding, LocaleLeftAsC) {
  // The answer depends on the machine and is dropped; only what the call leaves behind is checked.
  locale_is_utf8();
  // With a null locale setlocale only asks and changes nothing. "C" is the locale a program starts
  // in, so this holds as long as no earlier code in the process has set another.
  EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

TEST(Encoding, RefusedWithoutUtf8Support) {
  Settings s;
#if VELLOMAR_HAVE_UTF8PROC
  EXPECT_EQ(apply_setting(&s, "encoding", "utf-8"), SETTING_OK);
#else
  // A result of its own, distinct from a bad value, so that the message can say the build lacks
  // support instead of listing "utf-8" among the values to use.
  EXPECT_EQ(apply_setting(&s, "encoding", "utf-8"), SETTING_NO_UTF8);
  SettingsFaults faults;
  read_settings_text(&s, "encoding = utf-8\n", "conf", &faults);
  EXPECT_EQ(faults.first, "conf:1: bad value \"utf-8\" for encoding: no UTF-8 support in this build");
#endif
  // Accepted in both builds, so a settings file with "auto" works in either one.
  EXPECT_EQ(apply_setting(&s, "encoding", "auto"), SETTING_OK);
}
