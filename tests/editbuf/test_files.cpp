// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "editbuf/editbuf.h"
#include "editbuf/internal.h"
#include "tests/support/buffer_check.h"
#include "tests/support/files.h"

namespace {

using Lens = std::vector<int>;
const uid_t NOBODY = 65534;

// A fresh directory per test, open to an unprivileged user, removed after.
class Files : public testing::Test {
protected:
  void SetUp() override { chmod(dir.c_str(), 0777); }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  void write_file(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    ::write_file(path(name), bytes);
    chmod(path(name).c_str(), mode);
  }

  std::set<std::string> entries() const { return tmp.files(); }

  TempDir tmp{"vellomar-files"};
  std::string dir = tmp.path();
};

// Runs fn in a child process (as an unprivileged user when running as root,
// since root ignores permissions) and returns its result.
int in_child(const std::function<int()>& fn, bool unprivileged) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(60);  // a child that hangs fails its test instead of blocking the run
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

// Only a path that does not exist loads as nothing (0): every other failure
// is -1 with the reason in errno, so that the caller never takes an empty or
// cut copy for the file. The buffer is left as it was in every case.
TEST_F(Files, LoadFailuresLeaveTheBufferAndSayWhy) {
  write_file("plain", "text");
  write_file("secret", "secret", 0000);
  mkdir(path("dir").c_str(), 0755);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path("socket").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    const char* name;
    std::string file;
    int result, err;
  } cases[] = {
      {"missing", path("missing"), 0, ENOENT},
      {"missing directory", path("no/such/file"), 0, ENOENT},
      {"directory", path("dir"), -1, EISDIR},
      {"below a file", path("plain/x"), -1, ENOTDIR},
      {"socket", path("socket"), -1, ENXIO},
      {"read error at the first byte", "/proc/self/mem", -1, EIO},
  };
  for (const Case& c : cases) {
    CEditBuf buf("keep");
    errno = 0;
    EXPECT_EQ(buf.load(c.file.c_str()), c.result) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
    EXPECT_EQ(check_buffer(buf), "keep") << c.name;
  }
  close(sock);
  int r = in_child(
      [&] {
        CEditBuf buf("keep");
        int result = buf.load(path("secret").c_str());
        return (result == -1 ? 1 : 0) + (errno == EACCES ? 2 : 0) + (check_buffer(buf) == "keep" ? 4 : 0);
      },
      true);
  EXPECT_EQ(r, 7) << "a file this user may not read";
  rmdir(path("dir").c_str());
}

TEST_F(Files, LoadBeyondTheSizeLimitFailsAndChangesNothing) {
  SizeLimitGuard limit(300);
  write_file("big", std::string(301, 'x'));
  write_file("fits", std::string(298, 'x') + "\r\x1a");
  CEditBuf buf;
  EXPECT_EQ(buf.load(path("big").c_str()), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(block_lengths(buf), Lens{0});
  EXPECT_EQ(buf.load(path("fits").c_str()), 1) << "CR and Ctrl-Z bytes are not kept";
  EXPECT_EQ(buf.length(), 298);

  CEditBuf more("abc");
  EXPECT_EQ(more.load(path("fits").c_str()), -1) << "the document as a whole must fit";
  EXPECT_EQ(check_buffer(more), "abc");

  // A stream has no size to go by: its kept bytes are counted as they come.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string stream = std::string(300, 'y') + "\r\r\r";
  ASSERT_EQ(write(fds[1], stream.data(), stream.size()), ssize_t(stream.size()));
  close(fds[1]);
  CEditBuf piped;
  EXPECT_EQ(piped.load(("/dev/fd/" + std::to_string(fds[0])).c_str()), 1);
  EXPECT_EQ(piped.length(), 300);
  close(fds[0]);
}

// Bytes this process has read so far, from /proc/self/io.
long long bytes_read_so_far() {
  std::ifstream in("/proc/self/io");
  std::string key;
  long long value = -1;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A regular file too large for a position is refused from its size: not a
// byte of it is read (a sparse file of 3 GiB would otherwise be read into
// memory first).
TEST_F(Files, TooLargeRegularFileIsRefusedBeforeReading) {
  write_file("sparse", "");
  ASSERT_EQ(truncate(path("sparse").c_str(), 3LL << 30), 0);
  if (bytes_read_so_far() < 0) GTEST_SKIP() << "no /proc/self/io";
  SizeLimitGuard limit(1 << 20);  // bounds the damage where the file is read after all
  CEditBuf buf;
  long long before = bytes_read_so_far();
  EXPECT_EQ(buf.load(path("sparse").c_str()), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_LT(bytes_read_so_far() - before, 4096) << "the file was read";
  EXPECT_EQ(block_lengths(buf), Lens{0});
}

// Address space this process has mapped, from /proc/self/statm; -1 unknown.
long long mapped_bytes() {
  std::ifstream in("/proc/self/statm");
  long long pages = -1;
  if (!(in >> pages)) return -1;
  return pages * sysconf(_SC_PAGESIZE);
}

// Memory running out part way through a load fails it like a read error:
// -1 with ENOMEM, the buffer as it was and every block read so far freed.
// The file is sparse (its zeros cost no disk) and larger than the address
// space left to the child.
TEST_F(Files, LoadOutOfMemoryFailsAndKeepsNothing) {
  write_file("sparse", "");
  ASSERT_EQ(truncate(path("sparse").c_str(), 256LL << 20), 0);
  int r = in_child(
      [&] {
        CEditBuf buf("keep");
        size_t live = gap_pool_live();
        long long mapped = mapped_bytes();
        if (mapped < 0) return 90;
        rlimit lim{rlim_t(mapped + (64LL << 20)), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &lim) != 0) return 91;
        int result = buf.load(path("sparse").c_str());
        int err = errno;
        return (result == -1 ? 1 : 0) + (err == ENOMEM ? 2 : 0) + (check_buffer(buf) == "keep" ? 4 : 0) +
               (gap_pool_live() == live ? 8 : 0);
      },
      false);
  EXPECT_EQ(r, 15);
}

// A stop signal ends a load that would not end by itself: the load answers
// -1 with EINTR, keeps nothing, and the signal reaches its handler as the
// load returns. Run in a child, which owns its signal handlers.
volatile sig_atomic_t stop_seen = 0;
void note_stop(int) { stop_seen = 1; }

TEST_F(Files, StopSignalEndsALoadThatWouldNotEnd) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);
  // (name, source, signal)
  struct Case {
    const char* name;
    std::string source;
    int sig;
  } cases[] = {
      {"FIFO whose writer stays open, TERM", path("fifo"), SIGTERM},
      {"FIFO whose writer stays open, HUP", path("fifo"), SIGHUP},
      {"FIFO whose writer stays open, INT", path("fifo"), SIGINT},
      {"endless device, TERM", "/dev/zero", SIGTERM},
      {"endless device, QUIT", "/dev/zero", SIGQUIT},
      {"endless device, USR1", "/dev/zero", SIGUSR1},
      {"FIFO whose writer stays open, ALRM", path("fifo"), SIGALRM},
  };
  for (const Case& c : cases) {
    int r = in_child(
        [&] {
          signal(c.sig, note_stop);
          // A writer that never writes nor closes: this process itself.
          int writer = open(path("fifo").c_str(), O_RDWR);
          if (writer < 0) return 90;
          // Sent again and again until the load returns, in case one comes
          // before the load has begun.
          std::atomic<bool> done{false};
          pthread_t loader = pthread_self();
          std::thread sender([&] {
            while (!done) {
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              if (!done) pthread_kill(loader, c.sig);
            }
          });
          CEditBuf buf("keep");
          stop_seen = 0;
          int result = buf.load(c.source.c_str());
          int err = errno;
          bool seen = stop_seen;
          done = true;
          sender.join();
          return (result == -1 ? 1 : 0) + (err == EINTR ? 2 : 0) + (seen ? 4 : 0) +
                 (check_buffer(buf) == "keep" ? 8 : 0);
        },
        false);
    EXPECT_EQ(r, 15) << c.name;
  }
  // An ignored signal does not end it: the load goes on until the FIFO's
  // writer has written and closed.
  int r = in_child(
      [&] {
        signal(SIGTERM, SIG_IGN);
        // Held open through the load, so that the FIFO keeps what is
        // written even before the load has opened it.
        int keeper = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        int writer = open(path("fifo").c_str(), O_WRONLY);
        if (keeper < 0 || writer < 0) return 90;
        pthread_t loader = pthread_self();
        std::thread sender([loader, writer] {
          for (int i = 0; i < 3; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pthread_kill(loader, SIGTERM);
          }
          if (write(writer, "late\n", 5) != 5) return;
          close(writer);
        });
        CEditBuf buf;
        int result = buf.load(path("fifo").c_str());
        sender.join();
        close(keeper);
        return result == 1 && check_buffer(buf) == "late\n" ? 0 : 1;
      },
      false);
  EXPECT_EQ(r, 0) << "ignored TERM";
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

// A file size limit makes the write fail part way, like a full disk: with
// SIGXFSZ ignored the save fails with EFBIG, through the temporary file and
// in place (a second hard link) alike, and the file keeps its old bytes and
// length.
TEST_F(Files, FileSizeLimitFailsTheSaveAndLeavesTheTargetWhole) {
  for (bool linked : {false, true}) {
    write_file("doc", "old content");
    if (linked) {
      ASSERT_EQ(link(path("doc").c_str(), path("twin").c_str()), 0);
    }
    int r = in_child(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          rlimit lim{1000, 1000};
          setrlimit(RLIMIT_FSIZE, &lim);
          CEditBuf buf(std::string(5000, 'n').c_str());
          buf.erase(0, 1);
          int ok = buf.save(path("doc").c_str());
          int err = errno;
          return ok * 10 + (buf.undo_pos() == 0 ? 1 : 0) + (buf.is_modified() ? 2 : 0) + (err == EFBIG ? 4 : 0);
        },
        false);
    EXPECT_EQ(r, 7) << (linked ? "in place" : "by rename");
    EXPECT_EQ(read_file(path("doc")), "old content");
    std::set<std::string> expected{"doc"};
    if (linked) expected.insert("twin");
    EXPECT_EQ(entries(), expected) << "no temporary file is left";
    unlink(path("twin").c_str());
  }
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

// A filesystem mounted for one test at a new directory, unmounted and
// removed at the end (root only; ok is false where mounting is not allowed).
class Mount {
public:
  Mount(const std::string& at, const char* type, const char* options) : dir(at) {
    mkdir(dir.c_str(), 0777);
    ok = ::mount(type, dir.c_str(), type, 0, options) == 0;
  }
  ~Mount() {
    if (ok) umount2(dir.c_str(), MNT_DETACH);
    rmdir(dir.c_str());
  }
  std::string operator/(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
  bool ok = false;
};

// Text of about n bytes in numbered lines.
std::string lines_of(size_t n, const char* word) {
  std::string s;
  for (int i = 0; s.size() < n; i++) s += std::string(word) + " line " + std::to_string(i) + "\n";
  return s;
}

ino_t inode_of(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file with a second hard link is written in place. On a full disk the
// save fails before a byte changes, and with room it goes through, the two
// names still one file; a shorter document needs no new space at all.
TEST_F(Files, InPlaceSaveOnAFullFilesystemChangesNothing) {
  Mount small(path("small"), "tmpfs", "size=64k");
  if (!small.ok) GTEST_SKIP() << "cannot mount a small filesystem here";
  const std::string old = lines_of(54 * 1024, "old");
  std::ofstream(small / "doc", std::ios::binary) << old;
  ASSERT_EQ(link((small / "doc").c_str(), (small / "twin").c_str()), 0);

  CEditBuf buf;
  ASSERT_EQ(buf.load((small / "doc").c_str()), 1);
  const std::string paste = lines_of(12 * 1024, "pasted");
  buf.insert(0, CEditBuf(paste.c_str()));
  errno = 0;
  EXPECT_EQ(buf.save((small / "doc").c_str()), 0);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(read_file(small / "doc"), old) << "the file was changed";
  EXPECT_EQ(buf.undo_pos(), 0) << "history kept";
  EXPECT_TRUE(buf.is_modified());

  // Room for the smaller growth: saved, still one file under two names.
  buf.erase(0, int32_t(paste.size()));
  buf.insert(0, CEditBuf("// one more line\n"));
  ASSERT_EQ(buf.save((small / "doc").c_str()), 1);
  EXPECT_EQ(read_file(small / "twin"), "// one more line\n" + old);
  EXPECT_EQ(inode_of(small / "doc"), inode_of(small / "twin"));

  // A disk with no room left at all still takes a shorter document.
  {
    std::ofstream filler(small / "filler", std::ios::binary);
    std::string page(4096, 'f');
    while (filler.write(page.data(), page.size())) {
    }
  }
  buf.erase(0, 1000);
  ASSERT_EQ(buf.save((small / "doc").c_str()), 1);
  EXPECT_EQ(read_file(small / "twin"), ("// one more line\n" + old).substr(1000));
  unlink((small / "filler").c_str());
  unlink((small / "doc").c_str());
  unlink((small / "twin").c_str());
}

// ramfs cannot reserve space: the part beyond the old end is written first,
// and when that fails (here a file size limit, as a disk would) the file is
// cut back to what it was. Growing and shrinking work as anywhere else.
TEST_F(Files, InPlaceSaveWhereSpaceCannotBeReserved) {
  Mount ram(path("ram"), "ramfs", "");
  if (!ram.ok) GTEST_SKIP() << "cannot mount ramfs here";
  const std::string old = lines_of(3000, "old");
  std::ofstream(ram / "doc", std::ios::binary) << old;
  ASSERT_EQ(link((ram / "doc").c_str(), (ram / "twin").c_str()), 0);
  const std::string grown = lines_of(6000, "new");
  int r = in_child(
      [&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4000, 4000};
        setrlimit(RLIMIT_FSIZE, &lim);
        CEditBuf buf(grown.c_str());
        buf.erase(0, 1);
        int ok = buf.save((ram / "doc").c_str());
        return ok * 10 + (errno == EFBIG ? 1 : 0) + (buf.is_modified() ? 2 : 0);
      },
      false);
  EXPECT_EQ(r, 3) << "refused, EFBIG, flags kept";
  EXPECT_EQ(read_file(ram / "doc"), old) << "the file was changed";

  CEditBuf buf(grown.c_str());
  ASSERT_EQ(buf.save((ram / "doc").c_str()), 1);
  EXPECT_EQ(read_file(ram / "twin"), grown);
  buf.erase(10, int32_t(grown.size()) - 20);
  ASSERT_EQ(buf.save((ram / "doc").c_str()), 1);
  EXPECT_EQ(read_file(ram / "twin"), grown.substr(0, 10) + grown.substr(grown.size() - 10));
  EXPECT_EQ(inode_of(ram / "doc"), inode_of(ram / "twin"));
  unlink((ram / "doc").c_str());
  unlink((ram / "twin").c_str());
}

// A document kept with CR LF line ends writes more bytes than it holds: the
// file size limit and the space made ahead count those. With the limit one
// byte short the save fails and the file stays whole; at exactly the size it
// goes through, by rename, in place, and in place where space cannot be
// reserved (there the bytes past the old end, which start between the CR
// and the LF of a line end, are written first).
TEST_F(Files, CrLfSaveCountsTheBytesItWrites) {
  Mount ram(path("ram"), "ramfs", "");
  std::string old;
  for (char c : lines_of(3000, "old")) old += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string want = "x" + old + "y\r\n";
  for (int where = 0; where < 3; where++) {
    if (where == 2 && !ram.ok) continue;  // cannot mount ramfs here
    const std::string doc = where == 2 ? ram / "doc" : path("doc"), twin = where == 2 ? ram / "twin" : path("twin");
    for (rlim_t short_by : {1, 0}) {
      ::write_file(doc, old);
      if (where > 0) {
        ASSERT_EQ(link(doc.c_str(), twin.c_str()), 0);
      }
      int r = in_child(
          [&] {
            CEditBuf buf;
            if (buf.load(doc.c_str(), LineEndMode::keep) != 1 || !buf.save_crlf) return 50;
            buf.insert_bytes(0, "x", 1);
            buf.insert_bytes(buf.length(), "y\n", 2);
            if (buf.saved_size() != int64_t(want.size())) return 51;
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{want.size() - short_by, want.size() - short_by};
            setrlimit(RLIMIT_FSIZE, &lim);
            int ok = buf.save(doc.c_str());
            return ok * 10 + (errno == EFBIG ? 1 : 0);
          },
          false);
      SCOPED_TRACE((where == 0 ? "by rename" : where == 1 ? "in place" : "in place on ramfs") +
                   std::string(short_by ? ", one byte short" : ", exactly the size"));
      if (short_by) {
        EXPECT_EQ(r, 1) << "refused with EFBIG";
        EXPECT_EQ(read_file(doc), old) << "the file was changed";
      } else {
        EXPECT_EQ(r / 10, 1) << "not saved";
        EXPECT_EQ(read_file(doc), want);
        if (where > 0) {
          EXPECT_EQ(inode_of(doc), inode_of(twin));
        }
      }
      unlink(twin.c_str());
    }
    unlink(doc.c_str());
  }
}

// Moves a file's modification time on by one nanosecond and nothing else.
void touch_one_nanosecond(const std::string& file) {
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (++times[1].tv_nsec == 1000000000) times[1].tv_nsec = 0, times[1].tv_sec++;
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// What the path named at load (or the last save) against what it names at
// the save: each way another program can change or replace the file is
// reported once (may_overwrite false), and a second ask with nothing
// changed since lets the save go ahead.
TEST_F(Files, ChangesOnDiskSinceTheLoadAreReportedOnce) {
  struct Case {
    const char* name;
    std::function<void()> before;  // the files as the load finds them
    std::function<void()> change;  // what another program does after
    bool reported;
  } cases[] = {
      {"unchanged", [&] { write_file("doc", "old"); }, [] {}, false},
      {"same bytes written again, one nanosecond later", [&] { write_file("doc", "old"); },
       [&] { touch_one_nanosecond(path("doc")); }, true},
      {"grown", [&] { write_file("doc", "old"); },
       [&] {
         struct stat st;
         stat(path("doc").c_str(), &st);
         write_file("doc", "old+");
         timespec times[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, path("doc").c_str(), times, 0);  // the time as it was
       },
       true},
      {"replaced by rename", [&] { write_file("doc", "old"); },
       [&] {
         write_file("new", "old");
         rename(path("new").c_str(), path("doc").c_str());
       },
       true},
      {"replaced by a symlink", [&] { write_file("doc", "old"); },
       [&] {
         write_file("other", "old");
         unlink(path("doc").c_str());
         ASSERT_EQ(symlink(path("other").c_str(), path("doc").c_str()), 0);
       },
       true},
      {"symlink now pointing elsewhere",
       [&] {
         write_file("a", "old");
         write_file("b", "old");
         ASSERT_EQ(symlink(path("a").c_str(), path("doc").c_str()), 0);
       },
       [&] {
         unlink(path("doc").c_str());
         ASSERT_EQ(symlink(path("b").c_str(), path("doc").c_str()), 0);
       },
       true},
      {"symlink kept, its target edited",
       [&] {
         write_file("a", "old");
         ASSERT_EQ(symlink(path("a").c_str(), path("doc").c_str()), 0);
       },
       [&] { write_file("a", "new text"); }, true},
      {"made after a load that found nothing", [] {}, [&] { write_file("doc", ""); }, true},
      {"removed after the load: saving makes it again", [&] { write_file("doc", "old"); },
       [&] { unlink(path("doc").c_str()); }, false},
      {"symlink kept, its target removed",
       [&] {
         write_file("a", "old");
         ASSERT_EQ(symlink(path("a").c_str(), path("doc").c_str()), 0);
       },
       [&] { unlink(path("a").c_str()); }, false},
      {"dangling symlink put where the file was", [&] { write_file("doc", "old"); },
       [&] {
         unlink(path("doc").c_str());
         ASSERT_EQ(symlink(path("nowhere").c_str(), path("doc").c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    c.before();
    CEditBuf buf;
    ASSERT_GE(buf.load(path("doc").c_str()), 0) << c.name;
    c.change();
    EXPECT_EQ(buf.may_overwrite(path("doc").c_str()), !c.reported) << c.name;
    EXPECT_TRUE(buf.may_overwrite(path("doc").c_str())) << c.name << ": asked again";
    EXPECT_EQ(buf.save(path("doc").c_str()), 1) << c.name;
    EXPECT_TRUE(buf.may_overwrite(path("doc").c_str())) << c.name << ": after the save";
    for (const std::string& name : entries()) unlink(path(name).c_str());
  }
}

// The state reported is the one let through: a further change after the
// report is reported again, and a save takes a fresh stamp.
TEST_F(Files, ChangeAfterTheReportIsReportedAgain) {
  write_file("doc", "old");
  CEditBuf buf;
  ASSERT_EQ(buf.load(path("doc").c_str()), 1);
  touch_one_nanosecond(path("doc"));
  EXPECT_FALSE(buf.may_overwrite(path("doc").c_str()));
  touch_one_nanosecond(path("doc"));
  EXPECT_FALSE(buf.may_overwrite(path("doc").c_str())) << "changed again since the report";
  EXPECT_TRUE(buf.may_overwrite(path("doc").c_str()));
  ASSERT_EQ(buf.save(path("doc").c_str()), 1);
  touch_one_nanosecond(path("doc"));
  EXPECT_FALSE(buf.may_overwrite(path("doc").c_str())) << "changed after the save";
  CEditBuf unbound("text");
  EXPECT_TRUE(unbound.may_overwrite(path("doc").c_str())) << "a buffer never loaded nor saved";
}

// A save into a FIFO whose reader never reads cannot make progress: it
// gives up after save_stall_ms (ETIMEDOUT), or at once on a stop signal
// (EINTR, the signal delivered as save returns); history and the unsaved
// state stay either way.
TEST_F(Files, SaveThatCannotMakeProgressGivesUp) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);
  struct Case {
    const char* name;
    int sig;  // 0: none, the stall limit ends it
    int err;
  } cases[] = {
      {"stall", 0, ETIMEDOUT},
      {"TERM", SIGTERM, EINTR},
      {"USR1", SIGUSR1, EINTR},
  };
  for (const Case& c : cases) {
    int r = in_child(
        [&] {
          // Far more than a pipe holds.
          CEditBuf buf(std::string(300000, 'p').c_str());
          buf.erase(0, 1);
          int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
          if (reader < 0) return 90;
          save_stall_ms = c.sig ? 600000 : 200;
          std::atomic<bool> done{false};
          std::thread sender;
          if (c.sig) {
            signal(c.sig, note_stop);
            stop_seen = 0;
            pthread_t saver = pthread_self();
            sender = std::thread([&done, saver, sig = c.sig] {
              while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!done) pthread_kill(saver, sig);
              }
            });
          }
          int result = buf.save(path("fifo").c_str());
          int err = errno;
          bool seen = stop_seen;
          done = true;
          if (sender.joinable()) sender.join();
          return (result == 0 ? 1 : 0) + (err == c.err ? 2 : 0) + (!c.sig || seen ? 4 : 0) +
                 (buf.undo_pos() == 0 && buf.is_modified() ? 8 : 0);
        },
        false);
    EXPECT_EQ(r, 15) << c.name;
  }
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
