// SPDX-License-Identifier: MIT
// The entry logic: the path, the loop, the way out, and the rescue hook.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"

#include "console/console.h"
#include "editbuf/editbuf.h"
#include "shell/options.h"
#include "shell/vellomar.h"
#include "tests/support/memory_console.h"
#include "view/view.h"

namespace {

// A console that counts screen refreshes by the cursor placements around
// each key read, and can run the hangup hook at a chosen read.
class LoopConsole : public CMemoryConsole {
public:
  using CMemoryConsole::CMemoryConsole;
  KeyCode read_key() override {
    if (reads + 1 == hang_up_at_read) run_hangup_hook();
    if (on_read) on_read(reads + 1);
    status_rows.push_back(row_text(rows - 1, 0, columns));
    status_attrs.push_back(row_attrs(rows - 1));
    return CMemoryConsole::read_key();
  }
  std::string row_attrs(int row) const {
    std::string a;
    for (int c = 0; c < columns; c++) a += char(attr_at(c, row));
    return a;
  }
  void set_cursor_pos(int column, int row) override {
    placements++;
    CMemoryConsole::set_cursor_pos(column, row);
  }
  int hang_up_at_read = -1;
  int placements = 0;
  std::function<void(int)> on_read;       // run before read n (from 1)
  std::vector<std::string> status_rows;   // the status row at each read
  std::vector<std::string> status_attrs;  // its attributes, one byte per cell
};

class MainLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    install_console(&console);
  }
  void TearDown() override {
    install_console(nullptr);
  }
  std::string file(const std::string& name, const std::string& text) {
    std::string p = dir + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return vellomar_main(int(args.size()), argv.data());
  }

  TempDir tmp{"vellomar-loop"};
  std::string dir = tmp.path();
  LoopConsole console{80, 25};
};

TEST_F(MainLoopTest, EscAsTheFirstKeyDrawsOnceAndLeavesTheFileAlone) {
  std::string p = file("a.c", "int main() {}\n");
  console.push_keys("Esc");
  run({"vellomar", p});
  EXPECT_EQ(console.reads, 1);
  EXPECT_EQ(console.placements, 1);  // one refresh
  EXPECT_EQ(console.row_trimmed(0), "int main() {}");
  EXPECT_EQ(console.row_trimmed(24), "ZOrUvaz has started");
  EXPECT_EQ(console.video_mode_calls, std::vector<int>{3});
  EXPECT_EQ(read_file(p), "int main() {}\n");
}

// The line and column the command line asks for: the line in the window's
// first row, the cursor on the column; past the end, the last line; past
// the line's end, just after its last character.
TEST_F(MainLoopTest, StartsOnTheLineAndColumnAskedFor) {
  std::string text;
  for (int i = 1; i <= 60; i++) text += "line " + std::to_string(i) + "\n";
  text += std::string(200, 'w') + "\n";  // line 61; line 62 is the empty one after it
  std::string p = file("a.c", text);
  const struct {
    int line, column;
    const char* top;  // window row 0
    int col, row;     // the cursor on screen
  } cases[] = {
      {0, 0, "line 1", 0, 0},          {1, 1, "line 1", 0, 0},
      {30, 0, "line 30", 0, 0},        {30, 3, "line 30", 2, 0},
      {30, 7, "line 30", 6, 0},        {30, 99, "line 30", 7, 0},
      {0, 5, "line 1", 4, 0},          {1000, 0, "", 0, 0},
      {LINE_LAST, 4, "", 0, 0},        {61, 150, nullptr, 79, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " column " << c.column);
    std::string reason;
    CEditBuf* buf = load_document(p.c_str(), &reason);
    ASSERT_NE(buf, nullptr) << reason;
    std::string top;
    int col = -1, row = -1;
    console.on_read = [&](int n) {
      if (n != 1) return;
      top = console.row_trimmed(0);
      col = console.cursor_col, row = console.cursor_row;
    };
    console.reads = 0;
    console.push_keys("Esc");
    vellomar_run(p.c_str(), buf, Settings(), SettingsFaults(), c.line, c.column);
    if (c.top)
      EXPECT_EQ(top, c.top);
    else
      EXPECT_EQ(top, std::string(80, 'w'));  // scrolled sideways to column 150
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(row, c.row);
  }
}

// Only the scan code of Esc counts.
TEST_F(MainLoopTest, WhichKeysEndTheLoop) {
  struct Case {
    KeyCode key;
    bool ends;
  };
  const Case cases[] = {{0x011B, true}, {0x0100, true}, {0x0161, true},
                        {0x1A1B, false}, {0x001B, false}, {0x1E61, false}};
  for (const Case& c : cases) {
    console.keys.clear();
    console.reads = 0;
    console.video_mode_calls.clear();
    console.push_key(c.key);
    console.push_keys("Esc");
    run({"vellomar", dir + "/none.c"});
    EXPECT_EQ(console.reads, c.ends ? 1 : 2) << std::hex << "key 0x" << c.key;
    EXPECT_EQ(console.keys_left(), c.ends ? 1u : 0u) << std::hex << "key 0x" << c.key;
    EXPECT_EQ(console.video_mode_calls, std::vector<int>{3});
  }
}

TEST_F(MainLoopTest, UnsavedEditsAreDroppedAtEsc) {
  std::string p = file("a.c", "abc\n");
  console.push_keys("x y Enter Esc");
  run({"vellomar", p});
  EXPECT_EQ(console.row_trimmed(0), "xy");
  EXPECT_EQ(console.row_trimmed(1), "abc");
  EXPECT_EQ(read_file(p), "abc\n");
  EXPECT_EQ(console.placements, 4);  // a refresh before every key read
}

TEST_F(MainLoopTest, F2SavesUnderThePathGiven) {
  std::string p = dir + "/new.c";
  console.push_keys("h i F2 Esc");
  run({"vellomar", p});
  EXPECT_EQ(read_file(p), "hi");
}

// A paste is inserted whole, not handed to the key table as a key.
TEST_F(MainLoopTest, APasteIsInsertedAsText) {
  std::string p = file("a.c", "end\n");
  console.push_keys("x");
  console.push_paste("\tint y;\n");
  console.push_keys("F2 Esc");
  run({"vellomar", p});
  EXPECT_EQ(read_file(p), "x\tint y;\nend\n");
  EXPECT_EQ(console.placements, 4);  // one refresh for the paste as for a key
}

TEST_F(MainLoopTest, OnlyTheFirstArgumentIsThePath) {
  std::string a = file("a.c", "first\n"), b = file("b.c", "second\n");
  console.push_keys("Esc");
  run({"vellomar", a, b, "c.c"});
  EXPECT_EQ(console.row_trimmed(0), "first");
}

TEST_F(MainLoopTest, WithoutAnArgumentTheFileOneDirectoryUpIsOpened) {
  file("vellomar.cpp", "// the default\n");
  ASSERT_EQ(mkdir((dir + "/work").c_str(), 0700), 0);
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir((dir + "/work").c_str()), 0);
  console.push_keys("Esc");
  run({"vellomar"});
  ASSERT_EQ(chdir(old), 0);
  EXPECT_STREQ(DEFAULT_DOCUMENT, "../vellomar.cpp");
  EXPECT_EQ(console.row_trimmed(0), "// the default");
}

// A document that cannot be loaded whole ends the run before the console
// is touched: one line naming it (its control bytes escaped), status 1.
TEST_F(MainLoopTest, AFailedLoadIsOneLineAndNothingDrawn) {
  struct Case {
    std::string path, line;
  } cases[] = {
      {dir, "vellomar: " + dir + ": Is a directory\n"},
      {dir + "/a\x1b[2Jb/x.c", "vellomar: " + dir + "/a\\x1b[2Jb/x.c: Not a directory\n"},
  };
  file("a\x1b[2Jb", "");
  for (const Case& c : cases) {
    console.push_keys("Esc");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"vellomar", c.path}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(console.reads, 0);
    EXPECT_EQ(console.row_trimmed(24), "");
    EXPECT_EQ(console.video_mode_calls, std::vector<int>{});
    console.keys.clear();
  }
}

TEST_F(MainLoopTest, MissingFileGivesAnEmptyWindow) {
  console.push_keys("Esc");
  run({"vellomar", dir + "/missing.c"});
  for (int r = 0; r < 24; r++) EXPECT_EQ(console.row_trimmed(r), "") << "row " << r;
  EXPECT_EQ(console.attr_at(0, 0), ATTR_TEXT);
  EXPECT_EQ(console.row_trimmed(24), "ZOrUvaz has started");
  EXPECT_EQ(console.cursor_col, 0);
  EXPECT_EQ(console.cursor_row, 0);
}

TEST_F(MainLoopTest, AnEmptyArgumentIsUsedAsThePath) {
  console.push_keys("x F2 Esc");  // the save cannot happen: no name
  run({"vellomar", ""});
  EXPECT_EQ(console.row_trimmed(0), "x");
}

TEST_F(MainLoopTest, EscAsAPrefixsSecondKeyDoesNotEndTheProgram) {
  console.push_keys("C-k Esc C-b Esc x Esc");
  run({"vellomar", dir + "/none.c"});
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_EQ(console.row_trimmed(0), "x");
}

TEST_F(MainLoopTest, TheScreenSizeIsReadOnce) {
  LoopConsole tall(80, 50);
  install_console(&tall);
  tall.push_keys("Esc");
  run({"vellomar", dir + "/none.c"});
  EXPECT_EQ(tall.row_trimmed(49), "ZOrUvaz has started");
  EXPECT_EQ(tall.attr_at(0, 48), ATTR_TEXT);
  install_console(&console);
}

// While the loop runs, a hangup writes the unsaved document beside its file;
// once the program is past the loop, nothing is attached.
TEST_F(MainLoopTest, HangupDuringTheLoopKeepsTheEdits) {
  std::string p = file("a.c", "abc\n");
  console.push_keys("x Esc");
  console.hang_up_at_read = 2;  // after x was typed
  run({"vellomar", p});
  EXPECT_EQ(read_file(p + ".save"), "xabc\n");
  EXPECT_EQ(read_file(p), "abc\n");
  EXPECT_EQ(set_hangup_hook(nullptr), nullptr);
}

TEST_F(MainLoopTest, TheHookIsDetachedAfterTheLoop) {
  std::string p = file("a.c", "abc\n");
  console.push_keys("x Esc");
  run({"vellomar", p});
  run_hangup_hook();  // the view is gone: nothing may be written
  struct stat st;
  EXPECT_NE(stat((p + ".save").c_str(), &st), 0);
}

// The status row as the user sees it while each key is awaited.
std::string row_of(const std::string& text, int width) {
  std::string r = text.substr(0, size_t(width));
  return r + std::string(size_t(width) - r.size(), ' ');
}

// The key reader runs out of memory collecting a paste: it drops it, the
// loop says so on the status row and goes on with the document as it was.
TEST_F(MainLoopTest, APasteDroppedForWantOfMemoryIsANote) {
  std::string p = file("a.c", "end\n");
  bool thrown = false;
  console.on_read = [&](int n) {
    if (n == 2 && !thrown) {
      thrown = true;
      throw std::bad_alloc();
    }
  };
  console.push_keys("x y F2 Esc");
  EXPECT_EQ(run({"vellomar", p}), 0);
  console.on_read = nullptr;
  EXPECT_EQ(read_file(p), "xyend\n");
  // The read that threw noted no status row: the note is up at the next.
  ASSERT_EQ(console.status_rows.size(), 4u);
  EXPECT_EQ(console.status_rows[1], row_of("Out of memory: the paste was dropped", 80));
  EXPECT_EQ(console.status_rows[2], row_of("ZOrUvaz has started", 80));
}

// A bad line of the settings file shows on the status row from the first
// screen until the first key; the settings are the entry's while it runs.
TEST_F(MainLoopTest, SettingsFaultIsANoteAtStart) {
  std::string p = file("a.c", "int a;\n");
  SettingsFaults faults;
  faults.add("~/.config/vellomar/vellomar.conf:3: unknown setting \"tabwidth\"");
  faults.add("~/.config/vellomar/vellomar.conf:4: unknown setting \"x\"");
  Settings settings;
  settings.tab_width = 8;
  std::vector<int> tab_widths;
  console.on_read = [&](int) { tab_widths.push_back(vellomar_settings().tab_width); };
  console.push_keys("x F2 Esc");
  std::string reason;
  CEditBuf* buf = load_document(p.c_str(), &reason);
  ASSERT_NE(buf, nullptr) << reason;
  EXPECT_EQ(vellomar_run(p.c_str(), buf, settings, faults), 0);
  console.on_read = nullptr;
  EXPECT_EQ(read_file(p), "xint a;\n") << "the editor runs as ever";
  const std::string status = row_of("ZOrUvaz has started", 80);
  const std::string note =
      row_of("~/.config/vellomar/vellomar.conf:3: unknown setting \"tabwidth\" (+1 more)", 80);
  EXPECT_EQ(console.status_rows, (std::vector<std::string>{note, status, status}));
  ASSERT_EQ(console.status_attrs.size(), 3u);
  EXPECT_EQ(console.status_attrs[0], std::string(80, char(ATTR_NOTE)));
  EXPECT_EQ(console.status_attrs[1], std::string(80, char(ATTR_STATUS)));
  EXPECT_EQ(tab_widths, (std::vector<int>{8, 8, 8}));
  EXPECT_EQ(vellomar_settings().tab_width, 0) << "the defaults outside the run";
}

// A fault longer than the window is cut to it with the count kept at its
// end, on the PC's 80 columns as on a wider window.
TEST_F(MainLoopTest, LongSettingsFaultKeepsItsCountInTheWindow) {
  std::string p = file("a.c", "int a;\n");
  SettingsFaults faults;
  const std::string first = "~/.config/vellomar/vellomar.conf:3: unknown setting \"" + std::string(300, 'q') + "\"";
  faults.add(first);
  faults.add("~/.config/vellomar/vellomar.conf:4: unknown setting \"x\"");
  for (int width : {80, 200}) {
    SCOPED_TRACE(testing::Message() << width << " columns");
    LoopConsole wide(width, 25);
    install_console(&wide);
    wide.push_keys("Esc");
    std::string reason;
    CEditBuf* buf = load_document(p.c_str(), &reason);
    ASSERT_NE(buf, nullptr) << reason;
    vellomar_run(p.c_str(), buf, Settings(), faults);
    ASSERT_EQ(wide.status_rows.size(), 1u);
    EXPECT_EQ(wide.status_rows[0], first.substr(0, size_t(width) - 10) + " (+1 more)");
    install_console(&console);
  }
}

TEST_F(MainLoopTest, GoodSaveChangesNothingOnScreen) {
  std::string p = file("a.c", "abc\n");
  std::vector<std::vector<Cell>> screens;
  console.on_read = [&](int) { screens.push_back(console.screen); };
  console.push_keys("x F2 Esc");
  run({"vellomar", p});
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[2], screens[1]);
  EXPECT_EQ(read_file(p), "xabc\n");
}

// Esc after an F2 that could not write the file keeps the document in the
// rescue copy: beside the file, else in the working directory, else in the
// home directory; one line on standard error says where. Esc without a
// failed save, or after a later good one, writes nothing.
class EscRescueTest : public MainLoopTest {
protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    const char* h = std::getenv("HOME");
    old_home = h ? h : "";
    ASSERT_EQ(mkdir((dir + "/work").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/home").c_str(), 0700), 0);
    ASSERT_EQ(chdir((dir + "/work").c_str()), 0);
    setenv("HOME", (dir + "/home").c_str(), 1);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_cwd), 0);
    setenv("HOME", old_home.c_str(), 1);
    MainLoopTest::TearDown();
  }
  // Runs the keys on path; returns what the program wrote to stderr.
  std::string run_keys(const std::string& path, const char* keys) {
    console.push_keys(keys);
    testing::internal::CaptureStderr();
    run({"vellomar", path});
    return testing::internal::GetCapturedStderr();
  }
  int mode_of(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
  // Every rescue copy under the test's directory.
  std::vector<std::string> rescue_copies() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.path().string().find(".save") != std::string::npos) out.push_back(e.path().string());
    return out;
  }
  char old_cwd[PATH_MAX];
  std::string old_home;
};

// A failed F2 puts a note on the status row, in its own attribute and cut
// to the window, while the next key is awaited; after that key the usual
// text is back. A good F2 changes nothing on screen.
TEST_F(EscRescueTest, FailedSaveShowsANoteUntilTheNextKey) {
  const std::string note = "Not saved: doc.c: No such file or directory";
  for (int width : {80, 30}) {
    LoopConsole c(width, 25);
    install_console(&c);
    c.push_keys("x F2 Right F2 Esc");
    run({"vellomar", dir + "/no/such/doc.c"});
    install_console(&console);
    EXPECT_EQ(read_file(dir + "/work/doc.c.save"), "x") << "the rescue copy at Esc";
    std::filesystem::remove(dir + "/work/doc.c.save");
    const std::string status = row_of("ZOrUvaz has started", width);
    const std::vector<std::string> rows = {status, status, row_of(note, width), status,
                                           row_of(note, width)};
    EXPECT_EQ(c.status_rows, rows) << "width " << width;
    ASSERT_EQ(c.status_attrs.size(), 5u);
    EXPECT_EQ(c.status_attrs[1], std::string(size_t(width), char(ATTR_STATUS)));
    EXPECT_EQ(c.status_attrs[2], std::string(size_t(width), char(ATTR_NOTE)));
    EXPECT_EQ(c.status_attrs[3], std::string(size_t(width), char(ATTR_STATUS)));
  }
}

// A new window size while the note is up draws it on the new last row; the
// next key still ends it.
TEST_F(EscRescueTest, NoteSurvivesAResize) {
  console.on_read = [&](int n) {
    if (n == 3) console.resize(60, 30);
  };
  console.push_keys("x F2 Right Esc");
  run({"vellomar", dir + "/no/such/doc.c"});
  console.on_read = nullptr;
  ASSERT_EQ(console.status_rows.size(), 4u);
  EXPECT_EQ(console.status_rows[2], row_of("Not saved: doc.c: No such file or directory", 60));
  EXPECT_EQ(console.status_attrs[2], std::string(60, char(ATTR_NOTE)));
  EXPECT_EQ(console.status_rows[3], row_of("ZOrUvaz has started", 60));
  EXPECT_EQ(console.status_attrs[3], std::string(60, char(ATTR_STATUS)));
  std::filesystem::remove(dir + "/work/doc.c.save");
}

TEST_F(EscRescueTest, BesideTheFile) {
  // A FIFO without a reader cannot be written; its directory takes the copy.
  std::string p = dir + "/doc.c";
  ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
  std::string err = run_keys(p, "h i F2 Esc");
  EXPECT_EQ(read_file(p + ".save"), "hi");
  EXPECT_EQ(mode_of(p + ".save"), 0600);
  EXPECT_EQ(err, "vellomar: unsaved changes written to " + p + ".save\n");
}

TEST_F(EscRescueTest, InTheWorkingDirectoryWhenTheFilesDirectoryIsMissing) {
  std::string err = run_keys(dir + "/no/such/doc.c", "h i F2 Esc");
  EXPECT_EQ(read_file(dir + "/work/doc.c.save"), "hi");
  EXPECT_EQ(mode_of(dir + "/work/doc.c.save"), 0600);
  EXPECT_EQ(err, "vellomar: unsaved changes written to ./doc.c.save\n");
}

TEST_F(EscRescueTest, InTheHomeDirectoryWhenTheWorkingDirectoryIsGoneToo) {
  ASSERT_EQ(rmdir((dir + "/work").c_str()), 0);  // still the working directory
  std::string err = run_keys(dir + "/no/such/doc.c", "h i F2 Esc");
  EXPECT_EQ(read_file(dir + "/home/doc.c.save"), "hi");
  EXPECT_EQ(mode_of(dir + "/home/doc.c.save"), 0600);
  EXPECT_EQ(err, "vellomar: unsaved changes written to " + dir + "/home/doc.c.save\n");
}

TEST_F(EscRescueTest, NothingWrittenWithoutAFailedSave) {
  struct Case {
    const char* name;
    const char* keys;
  } cases[] = {
      {"edits, no F2", "h i Esc"},
      {"F2 failed, then a good one, then more edits", "h F2 i F2 j Esc"},
  };
  for (const Case& c : cases) {
    std::string p = dir + "/sub/doc.c";
    // The directory appears before the second F2, so that one can write.
    console.on_read = [&](int n) {
      if (n == 4) mkdir((dir + "/sub").c_str(), 0700);
    };
    std::string err = run_keys(p, c.keys);
    console.on_read = nullptr;
    EXPECT_EQ(err, "") << c.name;
    EXPECT_EQ(rescue_copies(), std::vector<std::string>{}) << c.name;
    std::filesystem::remove_all(dir + "/sub");
  }
}

// Where no rescue copy can be written at all, Esc only warns; the Esc right
// after it quits, with status 1, and gives the changes up. Any other key in
// between starts over, and each Esc tries to write the copy again.
TEST_F(EscRescueTest, WithNoPlaceForTheCopyEscWarnsAndOnlyTheNextEscQuits) {
  const std::string note = "No rescue copy could be written; Esc again quits and loses the changes";
  const std::string status = row_of("ZOrUvaz has started", 80);
  const std::string failed = row_of("Not saved: doc.c: No such file or directory", 80);
  struct Case {
    const char* name;
    const char* keys;
    int home_at_read;  // the home directory appears before this read; 0: never
    int status;
    std::vector<std::string> rows;  // the status row at each read from the fourth
    const char* err;
  } cases[] = {
      {"Esc Esc", "h i F2 Esc Esc", 0, 1, {failed, row_of(note, 80)},
       "vellomar: unsaved changes could not be written anywhere\n"},
      {"a key between", "h i F2 Esc Left Esc Esc", 0, 1,
       {failed, row_of(note, 80), status, row_of(note, 80)},
       "vellomar: unsaved changes could not be written anywhere\n"},
      {"a place found at the second Esc", "h i F2 Esc Esc", 5, 0, {failed, row_of(note, 80)},
       "vellomar: unsaved changes written to HOME/doc.c.save\n"},
  };
  ASSERT_EQ(rmdir((dir + "/work").c_str()), 0);  // still the working directory
  ASSERT_EQ(rmdir((dir + "/home").c_str()), 0);
  for (const Case& c : cases) {
    LoopConsole lc(80, 25);
    install_console(&lc);
    lc.on_read = [&](int n) {
      if (n == c.home_at_read) mkdir((dir + "/home").c_str(), 0700);
    };
    lc.push_keys(c.keys);
    testing::internal::CaptureStderr();
    int got = run({"vellomar", dir + "/no/such/doc.c"});
    std::string err = testing::internal::GetCapturedStderr();
    install_console(&console);
    EXPECT_EQ(got, c.status) << c.name;
    EXPECT_EQ(lc.keys_left(), 0u) << c.name;
    std::string expected_err = c.err;
    size_t at = expected_err.find("HOME");
    if (at != std::string::npos) expected_err.replace(at, 4, dir + "/home");
    EXPECT_EQ(err, expected_err) << c.name;
    ASSERT_GE(lc.status_rows.size(), 3u) << c.name;
    EXPECT_EQ(std::vector<std::string>(lc.status_rows.begin() + 3, lc.status_rows.end()), c.rows)
        << c.name;
    if (c.home_at_read) {
      EXPECT_EQ(read_file(dir + "/home/doc.c.save"), "hi") << c.name;
    }
    std::filesystem::remove_all(dir + "/home");
  }
}

// quit = confirm: with unsaved changes Esc first asks on the status row;
// only an Esc right after it quits. Without changes Esc quits at once. A
// failed save's rescue copy is still written by the Esc that quits.
TEST_F(EscRescueTest, ConfirmAsksBeforeChangesAreDropped) {
  const std::string ask = row_of("Changes not saved: F2 saves them, Esc again quits without saving", 80);
  const std::string status = row_of("ZOrUvaz has started", 80);
  const std::string failed = row_of("Not saved: doc.c: No such file or directory", 80);
  struct Case {
    const char* name;
    const char* file;  // under the test's directory
    const char* keys;
    std::vector<std::string> rows;  // the status row at each read
    const char* saved;              // the file afterwards
    const char* err;
  } cases[] = {
      {"no changes", "doc.c", "Right Esc", {status, status}, "abc\n", ""},
      {"Esc Esc", "doc.c", "x Esc Esc", {status, status, ask}, "abc\n", ""},
      {"Alt+Esc too", "doc.c", "x A-Esc A-Esc", {status, status, ask}, "abc\n", ""},
      {"a key between", "doc.c", "x Esc y Esc Esc", {status, status, ask, status, ask}, "abc\n", ""},
      {"saved first", "doc.c", "x F2 Esc", {status, status, status}, "xabc\n", ""},
      {"F2 at the question", "doc.c", "x Esc F2 Esc", {status, status, ask, status}, "xabc\n", ""},
      {"an overwrite", "doc.c", "Ins x Esc Esc", {status, status, status, ask}, "abc\n", ""},
      {"a failed save", "no/such/doc.c", "x F2 Esc Esc", {status, status, failed, ask}, nullptr,
       "vellomar: unsaved changes written to ./doc.c.save\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = dir + "/" + c.file;
    if (c.saved) file(c.file, "abc\n");
    LoopConsole lc(80, 25);
    install_console(&lc);
    lc.push_keys(c.keys);
    Settings settings;
    settings.quit = QUIT_CONFIRM;
    std::string reason;
    CEditBuf* buf = load_document(p.c_str(), &reason);
    if (!buf) buf = new CEditBuf();
    testing::internal::CaptureStderr();
    EXPECT_EQ(vellomar_run(p.c_str(), buf, settings, SettingsFaults()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    install_console(&console);
    EXPECT_EQ(lc.keys_left(), 0u);
    EXPECT_EQ(lc.status_rows, c.rows);
    if (c.saved) {
      EXPECT_EQ(read_file(p), c.saved);
    } else {
      EXPECT_EQ(read_file(dir + "/work/doc.c.save"), "x");
    }
    std::filesystem::remove(dir + "/work/doc.c.save");
  }
}

// The setting reaches the view: the full status row from the first screen.
TEST_F(MainLoopTest, StatusFullIsHandedToTheView) {
  std::string p = file("a.c", "int a;\n");
  console.push_keys("x Esc");
  Settings settings;
  settings.status = STATUS_FULL;
  std::string reason;
  CEditBuf* buf = load_document(p.c_str(), &reason);
  ASSERT_NE(buf, nullptr) << reason;
  EXPECT_EQ(vellomar_run(p.c_str(), buf, settings, SettingsFaults()), 0);
  ASSERT_EQ(console.status_rows.size(), 2u);
  EXPECT_EQ(console.status_rows[0].substr(0, 4), "a.c ");
  EXPECT_EQ(console.status_rows[1].substr(0, 6), "a.c * ");
  EXPECT_NE(console.status_rows[1].find("Ln 1, Col 2  Ins"), std::string::npos);
}

}  // namespace

// With keys = more, Ctrl+Q ends the run as Esc does and Ctrl+S saves;
// with the PC table both do nothing and the run goes on to the Esc.
TEST_F(MainLoopTest, CtrlQQuitsAndCtrlSSavesWithMoreKeys) {
  for (SettingsKeys keys : {KEYS_MORE, KEYS_PC}) {
    SCOPED_TRACE(keys == KEYS_MORE ? "more" : "pc");
    std::string p = file("a.c", "int a;\n");
    Settings settings;
    settings.keys = keys;
    console.push_keys("x C-s C-q y F2 Esc");
    std::string reason;
    CEditBuf* buf = load_document(p.c_str(), &reason);
    ASSERT_NE(buf, nullptr) << reason;
    EXPECT_EQ(vellomar_run(p.c_str(), buf, settings, SettingsFaults()), 0);
    EXPECT_EQ(read_file(p), keys == KEYS_MORE ? "xint a;\n" : "xyint a;\n");
    EXPECT_EQ(console.keys_left(), keys == KEYS_MORE ? 3u : 0u);
    console.keys.clear();
  }
}

// encoding = utf-8 reaches the view: the first screen shows the wide
// character as one, and a column asked for inside it is its start.
TEST_F(MainLoopTest, Utf8IsHandedToTheView) {
#if VELLOMAR_HAVE_UTF8PROC
  std::string p = file("a.c", "\xE4\xB8\xADx\n");
  Settings settings;
  settings.encoding = ENCODING_UTF8;
  std::string reason;
  CEditBuf* buf = load_document(p.c_str(), &reason);
  ASSERT_NE(buf, nullptr) << reason;
  int col = -1;
  Cell first = 0;
  console.on_read = [&](int n) {
    if (n != 1) return;
    col = console.cursor_col;
    first = console.cell(0, 0);
  };
  console.reads = 0;
  console.push_keys("Esc");
  vellomar_run(p.c_str(), buf, settings, SettingsFaults(), 1, 2);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(cell_kind(first), CELL_UNICODE_WIDE);
  EXPECT_EQ(cell_value(first), 0x4E2Du);
#endif
}
