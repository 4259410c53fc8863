// Loading and saving documents.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "editbuf/editbuf.h"

int64_t doc_size_limit = INT32_MAX;

static constexpr size_t IO_CHUNK = 64 * 1024;  // bytes per read or write call
static constexpr char CR = 13;
static constexpr char CTRL_Z = 26;

// Blocks built by a load before they join the document: the document stays
// as it was when the load fails.
struct PendingChain {
  CGap* head = nullptr;
  CGap* tail = nullptr;

  void add(CGap* g) {
    g->prev = tail;
    if (tail)
      tail->next = g;
    else
      head = g;
    tail = g;
  }
  void destroy() {
    for (CGap* g = head; g;) {
      CGap* next = g->next;
      delete g;
      g = next;
    }
    head = tail = nullptr;
  }
};

// Opens without waiting for the other end of a FIFO (a FIFO without a writer
// reads as empty, one without a reader does not open), then makes the
// descriptor blocking again for the transfer.
static int open_no_wait(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    int fl = fcntl(fd, F_GETFL);
    if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

static ssize_t read_retry(int fd, char* buf, size_t n) {
  ssize_t r;
  do r = ::read(fd, buf, n);
  while (r < 0 && errno == EINTR);
  return r;
}

// Text-mode reading: CR bytes are dropped; a Ctrl-Z is dropped and ends the
// block being filled; a block ends when it holds GAP_SIZE kept bytes. Loading
// always runs to the end of the file (or a read error), so no byte after a
// Ctrl-Z is lost.
int32_t CEditBuf::load(const char* path) {
  int fd = open_no_wait(path, O_RDONLY, 0);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  int64_t total = length();
  PendingChain chain;
  char block[GAP_SIZE];
  int32_t fill = 0;
  char* buf = new char[IO_CHUNK];
  bool too_large = false;
  auto finish_block = [&]() {
    if (fill > 0) chain.add(new CGap(block, fill));
    fill = 0;
  };
  for (;;) {
    ssize_t got = read_retry(fd, buf, IO_CHUNK);
    if (got <= 0) break;  // end of file, or a read error: the bytes so far stay
    for (ssize_t i = 0; i < got; i++) {
      char c = buf[i];
      if (c == CR) continue;
      if (c == CTRL_Z) {
        finish_block();
        continue;
      }
      if (++total > doc_size_limit) {
        too_large = true;
        break;
      }
      block[fill++] = c;
      if (fill == GAP_SIZE) finish_block();
    }
    if (too_large) break;
  }
  delete[] buf;
  ::close(fd);
  if (too_large) {
    chain.destroy();
    return -1;
  }
  finish_block();
  if (chain.head) {
    if (!first) {
      first = chain.head;
    } else {
      last->next = chain.head;
      chain.head->prev = last;
    }
    last = chain.tail;
  }
  return 1;
}

static bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes every block to fd, gathered into large writes; false on any error.
static bool write_blocks(const CEditBuf& buf, int fd) {
  char* out = new char[IO_CHUNK];
  size_t used = 0;
  bool ok = true;
  for (const CGap* g = buf.first; g && ok; g = g->next) {
    if (used + static_cast<size_t>(g->len) > IO_CHUNK) {
      ok = write_all(fd, out, used);
      used = 0;
    }
    std::memcpy(out + used, g->data, g->len);
    used += g->len;
  }
  if (ok) ok = write_all(fd, out, used);
  delete[] out;
  return ok;
}

// Flushes fd to its device. Devices and pipes that cannot be flushed are
// not an error: there is nothing more to wait for.
static bool flush_fd(int fd, bool regular) {
  if (fsync(fd) == 0) return true;
  return !regular && (errno == EINVAL || errno == EROFS || errno == ENOTSUP);
}

static bool close_fd(int fd) {
  // close is not retried on EINTR: the descriptor is gone either way.
  return ::close(fd) == 0 || errno == EINTR;
}

static std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

static void sync_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: the rename itself has already succeeded
  ::close(fd);
}

// Replaces target through a temporary file in its directory. Answers 1 on
// success, 0 on a write failure (nothing left behind), and -1 when the
// temporary file cannot stand in for the target (the caller writes in place).
static int save_by_rename(const CEditBuf& buf, const std::string& target, const struct stat* old) {
  std::string dir = directory_of(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::string tmp_name(tmpl);
  int fd = mkostemp(tmp_name.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) return -1;
  if (old) {
    // The owner first: changing it may clear set-id bits that fchmod restores.
    struct stat now;
    if (fstat(fd, &now) != 0 ||
        ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
         fchown(fd, old->st_uid, old->st_gid) != 0)) {
      ::close(fd);
      ::unlink(tmp_name.c_str());
      return -1;
    }
    if (fchmod(fd, old->st_mode & 07777) != 0) {
      ::close(fd);
      ::unlink(tmp_name.c_str());
      return -1;
    }
  }
  bool ok = write_blocks(buf, fd);
  ok = ok && flush_fd(fd, true);
  ok = close_fd(fd) && ok;
  ok = ok && ::rename(tmp_name.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp_name.c_str());
    return 0;
  }
  sync_directory(dir);
  return 1;
}

static int save_in_place(const CEditBuf& buf, const std::string& target, bool create) {
  int fd = open_no_wait(target.c_str(), O_WRONLY | O_TRUNC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return 0;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool ok = write_blocks(buf, fd);
  ok = ok && flush_fd(fd, regular);
  ok = close_fd(fd) && ok;
  return ok ? 1 : 0;
}

// Chooses how to write: by rename where that keeps the file what it is,
// otherwise in place. Answers 1 only when every byte reached the file.
static int write_document(const CEditBuf& buf, const char* path) {
  std::string target = path;
  // A symlink is followed: its target is the file that is replaced.
  struct stat lst;
  if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    // A link to a file not yet made: opening through it creates the file.
    if (!realpath(path, resolved)) return save_in_place(buf, target, true);
    target = resolved;
  }
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return 0;
    int result = save_by_rename(buf, target, nullptr);
    return result < 0 ? save_in_place(buf, target, true) : result;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return save_in_place(buf, target, false);
  // The file must be writable by this user; replacing it by rename would
  // otherwise get round its permissions.
  int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (probe < 0) return 0;
  ::close(probe);
  int result = save_by_rename(buf, target, &st);
  return result < 0 ? save_in_place(buf, target, false) : result;
}

int32_t CEditBuf::save(const char* path) {
  if (!path || !*path) return 0;
  if (write_document(*this, path) != 1) return 0;
  for (CGap* g = first; g; g = g->next) g->flags &= static_cast<uint8_t>(~GAP_MODIFIED);
  clear_undo();
  return 1;
}
