#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "editbuf/editbuf.h"
#include "tests/support/buffer_check.h"
#include "tests/support/files.h"

namespace {

using Lens = std::vector<int>;
const uid_t NOBODY = 65534;

// A fresh directory per test, open to an unprivileged user, removed after.
class Files : public testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vellomar-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    chmod(dir.c_str(), 0777);
  }
  void TearDown() override {
    chmod(dir.c_str(), 0777);
    for (const std::string& name : entries()) unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  void write_file(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    ::write_file(path(name), bytes);
    chmod(path(name).c_str(), mode);
  }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
      }
      closedir(d);
    }
    return names;
  }

  std::string dir;
};

// Runs fn in a child process (as an unprivileged user when running as root,
// since root ignores permissions) and returns its result.
int in_child(const std::function<int()>& fn, bool unprivileged) {
  pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(99);
    }
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(Files, LoadReadingRules) {
  const std::string z = "\x1a";
  std::string s256(256, 'x'), s300;
  for (int i = 0; i < 300; i++) s300 += (i % 30 == 29) ? '\r' : 'y';
  struct Case {
    const char* name;
    std::string bytes, want;
    Lens lens;
  } cases[] = {
      {"CR LF", "a\r\nb", "a\nb", {0, 3}},
      {"empty", "", "", {0}},
      {"256 bytes", s256, s256, {0, 256}},
      {"300 bytes with 10 CRs", s300, std::string(290, 'y'), {0, 256, 34}},
      {"Ctrl-Z at the end", "abc" + z, "abc", {0, 3}},
      {"Ctrl-Z in the middle", "abc" + z + "def", "abcdef", {0, 3, 3}},
      {"Ctrl-Z first", z + "abc", "abc", {0, 3}},
      {"only CRs before Ctrl-Z", "\r\r" + z + "ab", "ab", {0, 2}},
      {"Ctrl-Z at a 256 boundary", s256 + z + "tail", s256 + "tail", {0, 256, 4}},
      {"Ctrl-Z twice", "ab" + z + z + "cd", "abcd", {0, 2, 2}},
      {"CR at a 256 boundary", s256 + "\rq", s256 + "q", {0, 256, 1}},
      {"NUL bytes", std::string("a\0b\n\0", 5), std::string("a\0b\n\0", 5), {0, 5}},
  };
  for (const Case& c : cases) {
    write_file("in", c.bytes);
    CEditBuf buf;
    EXPECT_EQ(buf.load(path("in").c_str()), 1) << c.name;
    EXPECT_EQ(check_buffer(buf), c.want) << c.name;
    EXPECT_EQ(block_lengths(buf), c.lens) << c.name;
    EXPECT_FALSE(buf.is_modified()) << c.name;
    EXPECT_EQ(buf.undo_pos(), -1) << c.name;
  }
}

TEST_F(Files, LoadOfAFileThatDoesNotOpenLeavesTheBuffer) {
  CEditBuf buf("keep");
  EXPECT_EQ(buf.load(path("missing").c_str()), 0);
  EXPECT_EQ(buf.load(dir.c_str()), 0) << "a directory";
  EXPECT_EQ(check_buffer(buf), "keep");
}

TEST_F(Files, LoadBeyondTheSizeLimitFailsAndChangesNothing) {
  SizeLimitGuard limit(300);
  write_file("big", std::string(301, 'x'));
  write_file("fits", std::string(300, 'x') + "\r\r\x1a");
  CEditBuf buf;
  EXPECT_EQ(buf.load(path("big").c_str()), -1);
  EXPECT_EQ(block_lengths(buf), Lens{0});
  EXPECT_EQ(buf.load(path("fits").c_str()), 1) << "CR and Ctrl-Z bytes are not kept, so not counted";
  EXPECT_EQ(buf.length(), 300);

  CEditBuf more("abc");
  EXPECT_EQ(more.load(path("fits").c_str()), -1) << "the document as a whole must fit";
  EXPECT_EQ(check_buffer(more), "abc");
}

TEST_F(Files, UneditedRoundTripKeepsEveryByte) {
  std::string bytes;
  for (int i = 0; i < 3000; i++) bytes += static_cast<char>(i % 256 == 13 || i % 256 == 26 ? 'q' : i % 256);
  write_file("in", bytes);
  CEditBuf buf;
  ASSERT_EQ(buf.load(path("in").c_str()), 1);
  ASSERT_EQ(buf.save(path("out").c_str()), 1);
  EXPECT_EQ(read_file(path("out")), bytes);
  ASSERT_EQ(buf.save(path("in").c_str()), 1);
  EXPECT_EQ(read_file(path("in")), bytes);
}

TEST_F(Files, SaveWritesLineFeedsAndEndsTheHistory) {
  write_file("doc", "a\r\nb\r\n", 0640);
  CEditBuf buf;
  ASSERT_EQ(buf.load(path("doc").c_str()), 1);
  buf.insert(0, CEditBuf("x"));
  buf.erase(1, 1);
  EXPECT_TRUE(buf.is_modified());
  ASSERT_EQ(buf.save(path("doc").c_str()), 1);
  EXPECT_EQ(read_file(path("doc")), "x\nb\n");
  EXPECT_EQ(buf.undo_pos(), -1);
  EXPECT_FALSE(buf.is_modified());
  buf.undo();
  EXPECT_EQ(check_buffer(buf), "x\nb\n") << "nothing to undo after a save";
  struct stat st;
  ASSERT_EQ(stat(path("doc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "permission bits kept";
  EXPECT_EQ(entries(), std::set<std::string>{"doc"}) << "no temporary file left";
}

TEST_F(Files, NewFileGetsOwnerReadWriteOnly) {
  mode_t old = umask(0);
  CEditBuf buf("new\n");
  EXPECT_EQ(buf.save(path("created").c_str()), 1);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path("created").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(path("created")), "new\n");
  EXPECT_EQ(entries(), std::set<std::string>{"created"});
}

TEST_F(Files, SaveKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  write_file("theirs", "old");
  ASSERT_EQ(chown(path("theirs").c_str(), NOBODY, NOBODY), 0);
  CEditBuf buf("new");
  ASSERT_EQ(buf.save(path("theirs").c_str()), 1);
  struct stat st;
  ASSERT_EQ(stat(path("theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, NOBODY);
  EXPECT_EQ(st.st_gid, NOBODY);
  EXPECT_EQ(read_file(path("theirs")), "new");
}

// The failing saves: each returns 0, keeps the history and the flags, leaves
// the old content and no temporary file.
TEST_F(Files, FailedSavesKeepHistoryAndOldContent) {
  write_file("readonly", "old", 0444);
  int r = in_child(
      [&] {
        CEditBuf buf("new");
        buf.insert(0, CEditBuf("x"));
        int ok = buf.save(path("readonly").c_str());
        return ok * 10 + (buf.undo_pos() == 0 ? 1 : 0) + (buf.is_modified() ? 2 : 0);
      },
      true);
  EXPECT_EQ(r, 3) << "read-only file: 0, history and flags kept";
  EXPECT_EQ(read_file(path("readonly")), "old");

  CEditBuf full("new");
  full.insert(0, CEditBuf("x"));
  EXPECT_EQ(full.save("/dev/full"), 0) << "a full device";
  EXPECT_EQ(full.undo_pos(), 0);
  EXPECT_TRUE(full.is_modified());

  CEditBuf nowhere("x");
  EXPECT_EQ(nowhere.save(path("no/such/dir/file").c_str()), 0);
  EXPECT_EQ(entries(), std::set<std::string>{"readonly"});
}

TEST_F(Files, WriteErrorDuringTheTemporaryFileLeavesTheTargetWhole) {
  write_file("doc", "old content");
  int r = in_child(
      [&] {
        // A file size limit makes the write fail part way, like a full disk.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
        CEditBuf buf(std::string(5000, 'n').c_str());
        buf.erase(0, 1);
        int ok = buf.save(path("doc").c_str());
        return ok * 10 + (buf.undo_pos() == 0 ? 1 : 0) + (buf.is_modified() ? 2 : 0);
      },
      false);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(read_file(path("doc")), "old content");
  EXPECT_EQ(entries(), std::set<std::string>{"doc"});
}

TEST_F(Files, DirectoryWithoutWritePermission) {
  write_file("doc", "old", 0666);
  chmod(dir.c_str(), 0555);
  int r = in_child(
      [&] {
        CEditBuf buf("new text");
        int in_place = buf.save(path("doc").c_str());
        CEditBuf other("x");
        int created = other.save(path("fresh").c_str());
        return in_place * 10 + created;
      },
      true);
  chmod(dir.c_str(), 0777);
  EXPECT_EQ(r, 10) << "the existing file is written in place; no new file can be made";
  EXPECT_EQ(read_file(path("doc")), "new text");
  EXPECT_EQ(entries(), std::set<std::string>{"doc"});
}

TEST_F(Files, SymlinksAndHardLinksStayWhatTheyAre) {
  write_file("target", "old");
  ASSERT_EQ(symlink("target", path("link").c_str()), 0);
  CEditBuf via_link("through the link");
  ASSERT_EQ(via_link.save(path("link").c_str()), 1);
  struct stat st;
  ASSERT_EQ(lstat(path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(path("target")), "through the link");

  ASSERT_EQ(link(path("target").c_str(), path("hard").c_str()), 0);
  CEditBuf hard("both names");
  ASSERT_EQ(hard.save(path("hard").c_str()), 1);
  EXPECT_EQ(read_file(path("target")), "both names");

  ASSERT_EQ(symlink("not-yet", path("dangling").c_str()), 0);
  CEditBuf fresh("made");
  ASSERT_EQ(fresh.save(path("dangling").c_str()), 1);
  EXPECT_EQ(read_file(path("not-yet")), "made");
  EXPECT_EQ(entries(), (std::set<std::string>{"dangling", "hard", "link", "not-yet", "target"}));
}

TEST_F(Files, FifosWithoutAPeerDoNotHang) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);
  CEditBuf buf("keep");
  buf.insert(0, CEditBuf("x"));
  EXPECT_EQ(buf.save(path("fifo").c_str()), 0) << "no reader: nothing can reach the file";
  EXPECT_EQ(buf.undo_pos(), 0);
  CEditBuf empty;
  EXPECT_EQ(empty.load(path("fifo").c_str()), 1) << "no writer reads as an empty file";
  EXPECT_EQ(block_lengths(empty), Lens{0});
}

}  // namespace
