// SPDX-License-Identifier: MIT
// The hangup rescue: what is written, where, and when nothing is.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <exception>
#include <new>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/files.h"

#include "editbuf/editbuf.h"
#include "console/assert.h"
#include "console/console.h"
#include "shell/rescue.h"
#include "tests/support/memory_console.h"
#include "view/view.h"

namespace {

int file_mode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

// Text longer than one block, so that the copy walks several.
std::string long_text() {
  std::string s;
  for (int i = 0; i < 200; i++) s += "line " + std::to_string(i) + "\tend\n";
  return s;
}

TEST(RescueSave, WritesEveryBlockToNameDotSaveWithMode0600) {
  TempDir dir;
  umask(0);  // the mode must not depend on the umask
  const std::string text = long_text();
  CEditBuf buf(text.c_str());
  CEditBuf extra("inserted ");
  buf.insert(300, extra);
  std::string expected = text;
  expected.insert(300, "inserted ");
  std::string written = rescue_save(buf, (dir / "doc.c").c_str());
  umask(022);
  EXPECT_EQ(written, dir / "doc.c.save");
  EXPECT_EQ(read_file(written), expected);
  EXPECT_EQ(file_mode(written), 0600);
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c.save"}));
}

// The copy is what F2 would have written: a document loaded with CR LF
// line ends keeps them, new lines included.
TEST(RescueSave, KeepsTheLineEndsASaveWouldWrite) {
  TempDir dir;
  write_file(dir / "doc.c", "int a;\r\nint b;\r\n");
  CEditBuf buf;
  ASSERT_EQ(buf.load((dir / "doc.c").c_str(), LineEndMode::keep), 1);
  buf.insert_bytes(0, "new\n", 4);
  std::string written = rescue_save(buf, (dir / "doc.c").c_str());
  EXPECT_EQ(read_file(written), "new\r\nint a;\r\nint b;\r\n");
}

TEST(RescueSave, NeverWritesOverAnExistingNameAndTakesTheNextNumber) {
  TempDir dir;
  write_file(dir / "doc.c.save", "old rescue");
  write_file(dir / "doc.c.save.1", "older rescue");
  // A dangling symlink is an existing name too, and is never followed.
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "doc.c.save.2").c_str()), 0);
  CEditBuf buf("new text\n");
  std::string written = rescue_save(buf, (dir / "doc.c").c_str());
  EXPECT_EQ(written, dir / "doc.c.save.3");
  EXPECT_EQ(read_file(written), "new text\n");
  EXPECT_EQ(read_file(dir / "doc.c.save"), "old rescue");
  EXPECT_EQ(read_file(dir / "doc.c.save.1"), "older rescue");
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c.save", "doc.c.save.1", "doc.c.save.2",
                                                "doc.c.save.3"}));
}

TEST(RescueSave, EmptyDocumentGivesAnEmptyCopy) {
  TempDir dir;
  CEditBuf buf;
  std::string written = rescue_save(buf, (dir / "empty").c_str());
  EXPECT_EQ(written, dir / "empty.save");
  EXPECT_EQ(read_file(written), "");
}

TEST(RescueSave, MissingDirectoryWritesNothing) {
  TempDir dir;
  CEditBuf buf("text");
  EXPECT_EQ(rescue_save(buf, (dir / "no/such/dir/doc.c").c_str()), "");
  EXPECT_TRUE(dir.files().empty());
}

TEST(RescueSave, FullFilesystemLeavesNoCutCopy) {
  TempDir dir;
  if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=8k") != 0)
    GTEST_SKIP() << "cannot mount a small filesystem here";
  std::string big(64 * 1024, 'x');
  CEditBuf buf(big.c_str());
  EXPECT_EQ(rescue_save(buf, (dir / "doc.c").c_str()), "");
  EXPECT_TRUE(dir.files().empty());
  ::umount(dir.path().c_str());
}

// The view as the tests hold it: final, so that the optional below plainly
// destroys the concrete type (ZOrUvaz's destructor is not virtual).
class RescuedView final : public ZOrUvaz {
public:
  using ZOrUvaz::ZOrUvaz;
};

// The hook as the terminal backend runs it, on a real view.
class RescueHook : public ::testing::Test {
protected:
  void SetUp() override {
    write_file(dir / "doc.c", "int main() {\n  return 0;\n}\n");
    view = &holder.emplace(Rect{0, 0, 80, 24}, (dir / "doc.c").c_str());
  }
  void TearDown() override {
    rescue_attach(nullptr);
    holder.reset();
  }
  // Attaches the view and runs the hook as a hangup would.
  void hang_up() {
    rescue_attach(view);
    run_hangup_hook();
  }
  TempDir dir;
  CMemoryConsole console;
  ScopedConsole scoped{&console};
  std::optional<RescuedView> holder;
  ZOrUvaz* view = nullptr;
};

TEST_F(RescueHook, UnchangedDocumentWritesNothing) {
  hang_up();
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c"}));
}

TEST_F(RescueHook, InsertedTextIsWrittenAndTheFileIsUntouched) {
  CEditBuf text("// note\n");
  view->buf->insert(0, text);
  hang_up();
  EXPECT_EQ(read_file(dir / "doc.c.save"), "// note\nint main() {\n  return 0;\n}\n");
  EXPECT_EQ(read_file(dir / "doc.c"), "int main() {\n  return 0;\n}\n");
  EXPECT_EQ(file_mode(dir / "doc.c.save"), 0600);
}

TEST_F(RescueHook, OverwriteMarksNoBlockButIsStillWritten) {
  *view->buf->char_at(0) = 'I';
  view->overwrite_unsaved = 1;
  ASSERT_FALSE(view->buf->is_modified());
  hang_up();
  EXPECT_EQ(read_file(dir / "doc.c.save"), "Int main() {\n  return 0;\n}\n");
}

TEST_F(RescueHook, SavedDocumentWritesNothing) {
  CEditBuf text("x");
  view->buf->insert(0, text);
  ASSERT_EQ(view->buf->save((dir / "doc.c").c_str()), 1);
  hang_up();
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c"}));
}

// With the history kept across saves, an undo back to the saved text
// leaves nothing to rescue; one past it does.
TEST_F(RescueHook, UndoToTheSavedTextWritesNothing) {
  view->buf->keep_history = true;
  view->buf->insert_bytes(0, "x", 1);
  ASSERT_EQ(view->buf->save((dir / "doc.c").c_str()), 1);
  view->buf->insert_bytes(5, "y", 1);
  EXPECT_TRUE(rescue_needed(*view));
  view->buf->undo();
  EXPECT_FALSE(rescue_needed(*view));
  hang_up();
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c"}));
  rescue_attach(view);
  view->buf->undo();  // past the saved text: it differs
  EXPECT_TRUE(rescue_needed(*view));
  hang_up();
  EXPECT_EQ(read_file(dir / "doc.c.save"), "int main() {\n  return 0;\n}\n");
}

TEST_F(RescueHook, DetachedViewWritesNothing) {
  CEditBuf text("x");
  view->buf->insert(0, text);
  rescue_attach(view);
  rescue_attach(nullptr);
  run_hangup_hook();
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c"}));
}

// The terminal's restore as a failed check runs it: says whether the copy
// is already there when it runs.
std::string expected_copy;
void fake_restore() {
  struct stat st;
  std::fprintf(stderr, "restore: copy %s\n", ::stat(expected_copy.c_str(), &st) == 0 ? "there" : "missing");
}

// A failed check writes the rescue copy of unsaved changes before the
// terminal is put back, says where, and still reports itself and ends with
// status 255. Unchanged documents get no copy; a broken chain gets none
// either (and no endless copy), and the message says so.
TEST_F(RescueHook, FailedCheckWritesTheCopyFirst) {
  // The child must share this test's directory: forked, not run afresh.
  const std::string old_style = ::testing::FLAGS_gtest_death_test_style;
  ::testing::FLAGS_gtest_death_test_style = "fast";
  expected_copy = dir / "doc.c.save";
  const std::string check = "Assertion failed: 1 == 2, file test_rescue\\.cpp, line [0-9]+\nABNORMAL TERMINATION\n$";
  auto fail_check = [this] {
    set_assert_hook(fake_restore);
    rescue_attach(view);
    VASSERT(1 == 2);
  };
  EXPECT_EXIT(fail_check(), ::testing::ExitedWithCode(255), "^restore: copy missing\n" + check);
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c"}));

  CEditBuf text("// note\n");
  view->buf->insert(0, text);
  EXPECT_EXIT(fail_check(), ::testing::ExitedWithCode(255),
              "^restore: copy there\nvellomar: unsaved changes written to " + dir.path() + "/doc\\.c\\.save\n" + check);
  EXPECT_EQ(read_file(dir / "doc.c.save"), "// note\nint main() {\n  return 0;\n}\n");
  EXPECT_EQ(file_mode(dir / "doc.c.save"), 0600);
  EXPECT_EQ(read_file(dir / "doc.c"), "int main() {\n  return 0;\n}\n");
  ::unlink((dir / "doc.c.save").c_str());

  // A chain that runs in a loop, as a broken one might.
  CGap* tail = view->buf->first;
  while (tail->next) tail = tail->next;
  EXPECT_EXIT(
      {
        tail->next = view->buf->first;
        fail_check();
      },
      ::testing::ExitedWithCode(255), "^restore: copy missing\nvellomar: unsaved changes could not be written anywhere\n" + check);
  EXPECT_EQ(dir.files(), (std::set<std::string>{"doc.c"}));
  ::testing::FLAGS_gtest_death_test_style = old_style;
}

#if defined(__SANITIZE_ADDRESS__)
#define RESCUE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RESCUE_TEST_ASAN 1
#endif
#endif

// Takes every byte of address space there is, then asks for more: the
// bad_alloc leaves a function that may not throw, so the program ends in
// std::terminate with no memory left. Under AddressSanitizer, which cannot
// run with its address space limited, the bad_alloc is thrown alone.
void* volatile oom_held = nullptr;  // keeps the allocations from being elided
void run_out_of_memory() noexcept {
#ifndef RESCUE_TEST_ASAN
  struct rlimit lim;
  getrlimit(RLIMIT_AS, &lim);
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  statm >> pages;
  lim.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + (16LL << 20));
  setrlimit(RLIMIT_AS, &lim);
  for (size_t size : {size_t(1) << 20, size_t(1) << 14, size_t(256), size_t(16)})
    while (void* p = std::malloc(size)) {
      *static_cast<void**>(p) = oom_held;
      oom_held = p;
    }
  for (;;) oom_held = new void*[2]{oom_held, nullptr};
#else
  // Thrown from elsewhere, so that the compiler does not refuse the throw
  // it can see will end in terminate.
  std::rethrow_exception(std::make_exception_ptr(std::bad_alloc()));
#endif
}

// Where the program cannot go on after memory has run out, the copy is
// written whole from the memory kept for it, then the terminal is put back,
// then the lines say what happened and where the copy is, and the program
// aborts.
TEST_F(RescueHook, OutOfMemoryWritesTheCopyBeforeAborting) {
  const std::string old_style = ::testing::FLAGS_gtest_death_test_style;
  ::testing::FLAGS_gtest_death_test_style = "fast";
  expected_copy = dir / "doc.c.save";
  std::string text = long_text();
  view->buf->insert_bytes(0, text.data(), int32_t(text.size()));
  EXPECT_EXIT(
      {
        set_assert_hook(fake_restore);
        rescue_attach(view);
        run_out_of_memory();
      },
      ::testing::KilledBySignal(SIGABRT),
      "^restore: copy there\nvellomar: out of memory\nvellomar: unsaved changes written to " + dir.path() +
          "/doc\\.c\\.save\n$");
  EXPECT_EQ(read_file(dir / "doc.c.save"), text + "int main() {\n  return 0;\n}\n");
  EXPECT_EQ(read_file(dir / "doc.c"), "int main() {\n  return 0;\n}\n");
  ::testing::FLAGS_gtest_death_test_style = old_style;
}

// The save and the rescue copy share one writer: every byte of a long
// document, and a refusal (with no copy left) when the chain is not whole.
TEST(RescueSave, BrokenChainLeavesNoCopy) {
  TempDir dir;
  CEditBuf buf(long_text().c_str());
  buf.first->next->len = GAP_SIZE + 1;
  EXPECT_EQ(rescue_save(buf, (dir / "doc.c").c_str()), "");
  EXPECT_TRUE(dir.files().empty());
  buf.first->next->len = GAP_SIZE;
}

// A name too long for NAME.save keeps its start, cut where a UTF-8
// character begins, and the whole suffix; one that fits is kept whole.
TEST(RescueSave, TooLongNamesAreShortenedKeepingTheSuffix) {
  struct Case {
    const char* what;
    std::string name;
    bool numbered;  // NAME.save exists already
    std::string want;
  } cases[] = {
      {"fits exactly", std::string(250, 'a'), false, std::string(250, 'a') + ".save"},
      {"one byte over", std::string(251, 'a'), false, std::string(250, 'a') + ".save"},
      {"longest name", std::string(255, 'a'), false, std::string(250, 'a') + ".save"},
      {"longest name, numbered", std::string(255, 'b'), true, std::string(248, 'b') + ".save.1"},
      {"cut inside a 2-byte character", std::string(249, 'c') + "\xc3\xa9x", false,
       std::string(249, 'c') + ".save"},
      {"cut inside a 4-byte character", std::string(248, 'd') + "\xf0\x9f\x98\x80", false,
       std::string(248, 'd') + ".save"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CEditBuf buf("kept\n");
    if (c.numbered) write_file(dir / (c.name.substr(0, 250) + ".save"), "other");
    EXPECT_EQ(rescue_save(buf, (dir / c.name).c_str()), dir / c.want) << c.what;
    EXPECT_EQ(read_file(dir / c.want), "kept\n") << c.what;
    if (c.numbered) {
      EXPECT_EQ(read_file(dir / (c.name.substr(0, 250) + ".save")), "other") << c.what;
    }
  }
}

TEST(RescueSave, FallsBackToTheWorkingAndTheHomeDirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "home").c_str(), 0700), 0);
  char old_cwd[4096];
  ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
  const char* h = std::getenv("HOME");
  std::string old_home = h ? h : "";
  ASSERT_EQ(::chdir((dir / "work").c_str()), 0);
  ::setenv("HOME", (dir / "home").c_str(), 1);
  CEditBuf buf("kept\n");
  std::string missing = dir / "no/such/doc.c";
  EXPECT_EQ(rescue_save_anywhere(buf, (dir / "doc.c").c_str()), dir / "doc.c.save");
  EXPECT_EQ(rescue_save_anywhere(buf, missing.c_str()), "./doc.c.save");
  EXPECT_EQ(read_file(dir / "work/doc.c.save"), "kept\n");
  ::unlink((dir / "work/doc.c.save").c_str());
  ASSERT_EQ(::rmdir((dir / "work").c_str()), 0);  // the working directory is gone
  EXPECT_EQ(rescue_save_anywhere(buf, missing.c_str()), dir / "home/doc.c.save");
  EXPECT_EQ(read_file(dir / "home/doc.c.save"), "kept\n");
  ::unsetenv("HOME");
  errno = 0;
  EXPECT_EQ(rescue_save_anywhere(buf, missing.c_str()), "") << "nowhere left";
  EXPECT_EQ(errno, ENOENT) << "the reason it could not go beside the file";
  EXPECT_EQ(::chdir(old_cwd), 0);
  ::setenv("HOME", old_home.c_str(), 1);
  ::unlink((dir / "home/doc.c.save").c_str());
  ::rmdir((dir / "home").c_str());
}

}  // namespace
