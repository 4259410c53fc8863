// SPDX-License-Identifier: MIT
// The command line: what each argument list asks for, and what is written.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/options.h"
#include "shell/version.h"
#include "tests/support/files.h"

namespace {

// The arguments after the program's name, parsed; the path points into the
// strings kept here.
class CommandLine {
public:
  explicit CommandLine(const std::vector<std::string>& args) : store{"vellomar"} {
    store.insert(store.end(), args.begin(), args.end());
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    options = parse_options(int(store.size()), argv.data());
  }
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  Options options;

private:
  std::vector<std::string> store;
  std::vector<char*> argv;
};

struct OptionsCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  OptionsAction action;
  const char* path;   // OPTIONS_RUN: expected path, null for none
  const char* error;  // OPTIONS_ERROR: the message
};

const OptionsCase CASES[] = {
    {"NoArgument", {}, OPTIONS_RUN, nullptr, nullptr},
    {"File", {"main.c"}, OPTIONS_RUN, "main.c", nullptr},
    {"LaterOperandsIgnored", {"a.c", "b.c", "c.c"}, OPTIONS_RUN, "a.c", nullptr},
    {"EmptyPathKept", {""}, OPTIONS_RUN, "", nullptr},
    {"Help", {"--help"}, OPTIONS_HELP, nullptr, nullptr},
    {"Version", {"--version"}, OPTIONS_VERSION, nullptr, nullptr},
    {"HelpAfterTheFile", {"main.c", "--help"}, OPTIONS_HELP, nullptr, nullptr},
    {"FirstOptionDecides", {"--version", "--help"}, OPTIONS_VERSION, nullptr, nullptr},
    {"UnknownBeforeHelp", {"-x", "--help"}, OPTIONS_ERROR, nullptr, "unknown option '-x'"},
    {"DashDashEndsOptions", {"--", "-x.c"}, OPTIONS_RUN, "-x.c", nullptr},
    {"DashDashThenHelpIsAFile", {"--", "--help"}, OPTIONS_RUN, "--help", nullptr},
    {"DashDashAfterTheFile", {"a.c", "--", "-b"}, OPTIONS_RUN, "a.c", nullptr},
    {"SecondDashDashIsAFile", {"--", "--"}, OPTIONS_RUN, "--", nullptr},
    {"DashDashAlone", {"--"}, OPTIONS_RUN, nullptr, nullptr},
    {"ShortOption", {"-h"}, OPTIONS_ERROR, nullptr, "unknown option '-h'"},
    {"LongOption", {"--helpme"}, OPTIONS_ERROR, nullptr, "unknown option '--helpme'"},
    {"OptionWithValue", {"--help=all"}, OPTIONS_ERROR, nullptr, "unknown option '--help=all'"},
    {"LoneDash", {"-"}, OPTIONS_ERROR, nullptr, "unknown option '-'"},
    {"ControlBytesEscaped", {"-\x1b]0;x\x07"}, OPTIONS_ERROR, nullptr, "unknown option '-\\x1b]0;x\\x07'"},
    {"UnknownAfterTheFile", {"a.c", "-x"}, OPTIONS_ERROR, nullptr, "unknown option '-x'"},
};

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, Parse) {
  const OptionsCase& c = GetParam();
  CommandLine line(c.args);
  const Options& o = line.options;
  EXPECT_EQ(o.action, c.action);
  if (c.path)
    EXPECT_STREQ(o.path, c.path);
  else
    EXPECT_EQ(o.path, nullptr);
  EXPECT_EQ(o.error, c.error ? c.error : "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, OptionsTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings on the command line: checked as they are read, kept in order,
// and no option of their own to decide what the program does.
struct SettingOptionsCase {
  const char* name;
  std::vector<std::string> args;
  OptionsAction action;
  const char* settings;  // OPTIONS_RUN: "name=value;..." in argument order
  const char* error;     // OPTIONS_ERROR: the message
};

const SettingOptionsCase SETTING_CASES[] = {
    {"OneSetting", {"--tab-width=4", "a.c"}, OPTIONS_RUN, "tab-width=4;", nullptr},
    {"InArgumentOrder", {"--modern", "a.c", "--tab-width=0", "--encoding=pc"}, OPTIONS_RUN,
     "modern=on;tab-width=0;encoding=pc;", nullptr},
    {"ModernOnAndOff", {"--modern=on", "--modern=off"}, OPTIONS_RUN, "modern=on;modern=off;",
     nullptr},
    {"EverySettingAndValue",
#if VELLOMAR_HAVE_UTF8PROC
     {"--tab-width=16", "--encoding=utf-8", "--encoding=auto", "--line-ends=keep",
      "--line-ends=lf"},
     OPTIONS_RUN, "tab-width=16;encoding=utf-8;encoding=auto;line-ends=keep;line-ends=lf;",
     nullptr},
#else
     {"--tab-width=16", "--encoding=pc", "--encoding=auto", "--line-ends=keep", "--line-ends=lf"},
     OPTIONS_RUN, "tab-width=16;encoding=pc;encoding=auto;line-ends=keep;line-ends=lf;", nullptr},
    {"NoUtf8Support", {"--encoding=utf-8"}, OPTIONS_ERROR, "",
     "bad value 'utf-8' for '--encoding': no UTF-8 support in this build"},
#endif
    {"Keys", {"--keys=more", "--keys=pc"}, OPTIONS_RUN, "keys=more;keys=pc;", nullptr},
    {"AfterDashDashAFile", {"--", "--modern"}, OPTIONS_RUN, "", nullptr},
    {"HelpStillDecides", {"--modern", "--help"}, OPTIONS_HELP, "", nullptr},
    {"BadValue", {"--tab-width=17", "a.c"}, OPTIONS_ERROR, "",
     "bad value '17' for '--tab-width' (0 to 16)"},
    {"BadValueBeforeHelp", {"--encoding=utf8", "--help"}, OPTIONS_ERROR, "",
     "bad value 'utf8' for '--encoding' (pc, utf-8 or auto)"},
    {"EmptyValue", {"--line-ends="}, OPTIONS_ERROR, "",
     "bad value '' for '--line-ends' (lf or keep)"},
    {"BadKeys", {"--keys=emacs"}, OPTIONS_ERROR, "", "bad value 'emacs' for '--keys' (pc or more)"},
    {"BadModern", {"--modern=yes"}, OPTIONS_ERROR, "",
     "bad value 'yes' for '--modern' (on or off)"},
    {"MissingValue", {"--tab-width", "4"}, OPTIONS_ERROR, "",
     "missing value for '--tab-width' (0 to 16)"},
    {"ValueEscaped", {"--encoding=[2J"}, OPTIONS_ERROR, "",
     "bad value '\\x1b[2J' for '--encoding' (pc, utf-8 or auto)"},
    {"UnknownSetting", {"--tabwidth=4"}, OPTIONS_ERROR, "", "unknown option '--tabwidth=4'"},
    {"SingleDash", {"-tab-width=4"}, OPTIONS_ERROR, "", "unknown option '-tab-width=4'"},
    {"NoName", {"--=4"}, OPTIONS_ERROR, "", "unknown option '--=4'"},
};

class SettingOptionsTest : public ::testing::TestWithParam<SettingOptionsCase> {};

TEST_P(SettingOptionsTest, Parse) {
  const SettingOptionsCase& c = GetParam();
  CommandLine line(c.args);
  const Options& o = line.options;
  EXPECT_EQ(o.action, c.action);
  std::string settings;
  for (const SettingArg& a : o.settings) settings += a.name + "=" + a.value + ";";
  EXPECT_EQ(settings, c.settings);
  EXPECT_EQ(o.error, c.error ? c.error : "");
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingOptionsTest, ::testing::ValuesIn(SETTING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The line and column forms, in a directory holding "a:3", "a:b.c" and
// "exists.c"; '@' in an argument or a path stands for the directory and a
// slash.
struct PositionCase {
  const char* name;
  std::vector<std::string> args;
  const char* path;  // null: none; OPTIONS_ERROR expected when error is set
  int line, column;
  const char* error;
};

const PositionCase POSITION_CASES[] = {
    {"PlusBeforeTheFile", {"+5", "@x.c"}, "@x.c", 5, 0, nullptr},
    {"PlusAfterTheFile", {"@x.c", "+5"}, "@x.c", 5, 0, nullptr},
    {"PlusAlone", {"+", "@x.c"}, "@x.c", LINE_LAST, 0, nullptr},
    {"PlusZero", {"+0", "@x.c"}, "@x.c", 0, 0, nullptr},
    {"PlusLeadingZeros", {"+007", "@x.c"}, "@x.c", 7, 0, nullptr},
    {"PlusTooLarge", {"+99999999999999999999", "@x.c"}, "@x.c", INT_MAX, 0, nullptr},
    {"LastPlusCounts", {"+5", "+9", "@x.c"}, "@x.c", 9, 0, nullptr},
    {"PlusWithoutAFile", {"+5"}, nullptr, 5, 0, nullptr},
    {"PlusNotDigits", {"+5x", "@x.c"}, nullptr, 0, 0, "bad line number '+5x' (+N: digits only, from 1)"},
    {"PlusNegative", {"+-3"}, nullptr, 0, 0, "bad line number '+-3' (+N: digits only, from 1)"},
    {"PlusWord", {"@x.c", "+abc"}, nullptr, 0, 0, "bad line number '+abc' (+N: digits only, from 1)"},
    {"PlusAfterDashDashIsAFile", {"--", "+5"}, "+5", 0, 0, nullptr},
    {"PlusBeforeDashDashCounts", {"+5", "--", "+7"}, "+7", 5, 0, nullptr},
    {"HelpDropsTheLine", {"+5", "--help"}, nullptr, 0, 0, nullptr},
    {"MissingFileLine", {"@missing.c:12"}, "@missing.c", 12, 0, nullptr},
    {"MissingFileLineColumn", {"@missing.c:12:7"}, "@missing.c", 12, 7, nullptr},
    {"ExistingFileLine", {"@exists.c:4"}, "@exists.c", 4, 0, nullptr},
    {"ExistingFileLineColumn", {"@exists.c:4:2"}, "@exists.c", 4, 2, nullptr},
    {"LineZeroColumn", {"@exists.c:0:3"}, "@exists.c", 0, 3, nullptr},
    {"FileCalledLikeAPosition", {"@a:3"}, "@a:3", 0, 0, nullptr},
    {"ItsLineAfterIt", {"@a:3:9"}, "@a:3", 9, 0, nullptr},
    {"ColonInTheName", {"@a:b.c"}, "@a:b.c", 0, 0, nullptr},
    {"ColonInTheNameAndALine", {"@a:b.c:6"}, "@a:b.c", 6, 0, nullptr},
    {"MissingColonName", {"@c:d.c"}, "@c:d.c", 0, 0, nullptr},
    {"NotDigits", {"@x.c:5x"}, "@x.c:5x", 0, 0, nullptr},
    {"EmptyNumber", {"@x.c:"}, "@x.c:", 0, 0, nullptr},
    {"EmptyName", {":5"}, ":5", 0, 0, nullptr},
    {"SignedNumber", {"@x.c:+5"}, "@x.c:+5", 0, 0, nullptr},
    {"InAMissingDirectory", {"@none/x.c:3"}, "@none/x.c", 3, 0, nullptr},
    {"PlusThenPosition", {"+3", "@x.c:8"}, "@x.c", 8, 0, nullptr},
    {"PositionThenPlus", {"@x.c:8:2", "+3"}, "@x.c", 3, 0, nullptr},
    {"AfterDashDashTakenWhole", {"--", "@x.c:8"}, "@x.c:8", 0, 0, nullptr},
    {"LaterOperandNotSplit", {"@x.c", "@y.c:4"}, "@x.c", 0, 0, nullptr},
};

class PositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionTest, Parse) {
  const PositionCase& c = GetParam();
  TempDir dir("vellomar-options");
  for (const char* name : {"a:3", "a:b.c", "exists.c"}) write_file(dir / name, "x\n");
  auto in_dir = [&](std::string s) {
    size_t at = s.find('@');
    return at == std::string::npos ? s : s.replace(at, 1, dir.path() + "/");
  };
  std::vector<std::string> store = {"vellomar"};
  for (const std::string& a : c.args) store.push_back(in_dir(a));
  std::vector<char*> argv;
  for (std::string& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  Options o = parse_options(int(store.size()), argv.data());
  if (c.error) {
    EXPECT_EQ(o.action, OPTIONS_ERROR);
    EXPECT_EQ(o.error, c.error);
    return;
  }
  EXPECT_EQ(o.error, "");
  if (c.path)
    EXPECT_EQ(o.path ? std::string(o.path) : "(none)", in_dir(c.path));
  else
    EXPECT_EQ(o.path, nullptr);
  EXPECT_EQ(o.line, c.line);
  EXPECT_EQ(o.column, c.column);
}

INSTANTIATE_TEST_SUITE_P(Forms, PositionTest, ::testing::ValuesIn(POSITION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// What report_options writes to each stream, and the status.
struct Report {
  int status;
  std::string out, err;
};

Report report(const Options& o, bool out_full = false) {
  FILE* out = out_full ? std::fopen("/dev/full", "w") : std::tmpfile();
  FILE* err = std::tmpfile();
  Report r;
  r.status = report_options(o, out, err);
  auto slurp = [](FILE* f) {
    std::string s;
    std::rewind(f);
    int ch;
    while ((ch = std::fgetc(f)) != EOF) s += char(ch);
    return s;
  };
  if (!out_full) r.out = slurp(out);
  r.err = slurp(err);
  std::fclose(out);
  std::fclose(err);
  return r;
}

TEST(OptionsReport, HelpVersionAndErrors) {
  Options help;
  help.action = OPTIONS_HELP;
  Report r = report(help);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, USAGE_TEXT);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: vellomar [+N] [FILE]\n", 0), 0u);

  Options version;
  version.action = OPTIONS_VERSION;
  r = report(version);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("vellomar ") + VELLOMAR_VERSION + "\n");
  EXPECT_EQ(r.err, "");

  Options error;
  error.action = OPTIONS_ERROR;
  error.error = "unknown option '-x'";
  r = report(error);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("vellomar: unknown option '-x'\n") + USAGE_TEXT);

  Options run;
  r = report(run);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out + r.err, "");
}

TEST(OptionsReport, HelpThatCannotBeWrittenFails) {
  for (OptionsAction a : {OPTIONS_HELP, OPTIONS_VERSION}) {
    Options o;
    o.action = a;
    Report r = report(o, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vellomar: cannot write to standard output\n");
  }
}

}  // namespace
