// The entry logic: the path, the loop, the way out, and the rescue hook.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"

#include "console/console.h"
#include "shell/vellomar.h"
#include "tests/support/memory_console.h"

namespace {

// A console that counts screen refreshes by the cursor placements around
// each key read, and can run the hangup hook at a chosen read.
class LoopConsole : public CMemoryConsole {
public:
  using CMemoryConsole::CMemoryConsole;
  KeyCode read_key() override {
    if (reads + 1 == hang_up_at_read) run_hangup_hook();
    return CMemoryConsole::read_key();
  }
  void set_cursor_pos(int column, int row) override {
    placements++;
    CMemoryConsole::set_cursor_pos(column, row);
  }
  int hang_up_at_read = -1;
  int placements = 0;
};

class MainLoopTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vellomar-loop-XXXXXX";
    dir = mkdtemp(tmpl);
    install_console(&console);
  }
  void TearDown() override {
    install_console(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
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

  std::string dir;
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

}  // namespace
