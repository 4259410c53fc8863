// SPDX-License-Identifier: MIT
// The command line: what each argument list asks for, and what is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/options.h"
#include "shell/version.h"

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
     {"--tab-width=16", "--encoding=utf-8", "--encoding=auto", "--line-ends=keep",
      "--line-ends=lf"},
     OPTIONS_RUN, "tab-width=16;encoding=utf-8;encoding=auto;line-ends=keep;line-ends=lf;",
     nullptr},
    {"AfterDashDashAFile", {"--", "--modern"}, OPTIONS_RUN, "", nullptr},
    {"HelpStillDecides", {"--modern", "--help"}, OPTIONS_HELP, "", nullptr},
    {"BadValue", {"--tab-width=17", "a.c"}, OPTIONS_ERROR, "",
     "bad value '17' for '--tab-width' (0 to 16)"},
    {"BadValueBeforeHelp", {"--encoding=utf8", "--help"}, OPTIONS_ERROR, "",
     "bad value 'utf8' for '--encoding' (pc, utf-8 or auto)"},
    {"EmptyValue", {"--line-ends="}, OPTIONS_ERROR, "",
     "bad value '' for '--line-ends' (lf or keep)"},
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
  EXPECT_EQ(r.out.rfind("Usage: vellomar [FILE]\n", 0), 0u);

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
