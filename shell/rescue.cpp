// SPDX-License-Identifier: MIT
#include "shell/rescue.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "console/assert.h"
#include "console/console.h"
#include "editbuf/editbuf.h"
#include "strings/printable.h"
#include "view/view.h"

// How many numbered names (NAME.save.1 ..) are tried after NAME.save.
constexpr int RESCUE_MAX_SUFFIX = 999;

// Memory kept from attach on, for a copy made after memory has run out:
// the buffer the copy is written through, and a spare block released
// first, which gives back room for the names and the messages.
constexpr size_t RESCUE_SPARE_BYTES = 256 * 1024;

static ZOrUvaz* rescued_view = nullptr;
static AssertHook replaced_assert_hook = nullptr;
static std::terminate_handler replaced_terminate = nullptr;
static char* rescue_buffer = nullptr;  // WRITE_CHAIN_BUFFER bytes while attached
static char* rescue_spare = nullptr;

// The i-th name tried for the copy of path: path.save, then path.save.i.
// A last component that would pass NAME_MAX is shortened, keeping its start
// (cut where a UTF-8 character begins) and the whole suffix.
static std::string rescue_name(const std::string& path, int i) {
  std::string suffix = i == 0 ? ".save" : ".save." + std::to_string(i);
  size_t slash = path.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t room = NAME_MAX - suffix.size();
  if (path.size() - start <= room) return path + suffix;
  size_t cut = start + room;
  while (cut > start && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) cut--;
  return path.substr(0, cut) + suffix;
}

std::string rescue_save(const CEditBuf& buf, const char* name) {
  std::string base = (name && *name) ? name : RESCUE_FALLBACK_NAME;
  for (int i = 0; i <= RESCUE_MAX_SUFFIX; i++) {
    std::string path = rescue_name(base, i);
    // O_EXCL also refuses a symlink at the name, dangling or not, so nothing
    // that already exists is ever written through.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (errno == EINTR) {
        i--;
        continue;
      }
      return std::string();
    }
    // The mode is exactly 0600 whatever the umask.
    bool ok = ::fchmod(fd, 0600) == 0 && write_chain(fd, buf.first, rescue_buffer, buf.save_crlf) && flush_written(fd);
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok) return path;
    // A cut copy could pass for the whole document: leave none behind.
    ::unlink(path.c_str());
    errno = err;
    return std::string();
  }
  errno = EEXIST;
  return std::string();
}

std::string rescue_save_anywhere(const CEditBuf& buf, const char* name) {
  std::string path = (name && *name) ? name : RESCUE_FALLBACK_NAME;
  std::string written = rescue_save(buf, path.c_str());
  if (!written.empty()) return written;
  int err = errno;
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty()) last = RESCUE_FALLBACK_NAME;
  if (last != path && "./" + last != path) {
    written = rescue_save(buf, ("./" + last).c_str());
    if (!written.empty()) return written;
  }
  const char* home = std::getenv("HOME");
  if (home && *home) {
    written = rescue_save(buf, (std::string(home) + "/" + last).c_str());
    if (!written.empty()) return written;
  }
  errno = err;  // the reason the copy could not go beside the file
  return std::string();
}

bool rescue_needed(const ZOrUvaz& view) {
  return view.buf && (view.buf->differs_from_saved() || view.overwrite_unsaved);
}

static std::string rescue_view() {
  ZOrUvaz* v = rescued_view;
  if (!v || !rescue_needed(*v)) return std::string();
  return rescue_save_anywhere(*v->buf, v->file_name ? v->file_name->text : nullptr);
}

static void rescue_on_hangup() { rescue_view(); }

// A failed check: the copy first (the document may be inconsistent, but
// write_chain stops at a chain that is not whole), then the terminal back,
// then where the copy is, ahead of the check's own lines.
static void rescue_on_failed_check() {
  AssertHook restore = replaced_assert_hook;
  // A failure while the copy is written still puts the terminal back.
  set_assert_hook(restore);
  ZOrUvaz* v = rescued_view;
  bool needed = v && rescue_needed(*v);
  std::string written = rescue_view();
  set_assert_hook(nullptr);
  if (restore) restore();
  rescue_report(written, needed);
}

void rescue_report(const std::string& written, bool needed) {
  if (!written.empty())
    std::fprintf(stderr, "vellomar: unsaved changes written to %s\n", printable(written.c_str()).c_str());
  else if (needed)
    std::fputs("vellomar: unsaved changes could not be written anywhere\n", stderr);
}

// The program cannot go on (memory ran out where nothing catches it, or an
// exception escaped): the copy first, from the memory kept for it, then the
// terminal back, then what happened and where the copy is, then abort.
[[noreturn]] static void rescue_on_terminate() {
  delete[] rescue_spare;
  rescue_spare = nullptr;
  set_hangup_hook(nullptr);
  AssertHook restore = replaced_assert_hook;
  set_assert_hook(restore);  // a failed check from here on still restores
  bool out_of_memory = false;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    } catch (...) {
    }
  }
  ZOrUvaz* v = rescued_view;
  bool needed = v && rescue_needed(*v);
  std::string written;
  try {
    written = rescue_view();
  } catch (...) {
    written.clear();
  }
  set_assert_hook(nullptr);
  if (restore) restore();
  std::fputs(out_of_memory ? "vellomar: out of memory\n" : "vellomar: internal error\n", stderr);
  try {
    rescue_report(written, needed);
  } catch (...) {
    if (!written.empty()) std::fputs("vellomar: unsaved changes written to a rescue copy\n", stderr);
  }
  std::abort();
}

void rescue_attach(ZOrUvaz* view) {
  if (view && !rescued_view) {
    replaced_assert_hook = set_assert_hook(rescue_on_failed_check);
    replaced_terminate = std::set_terminate(rescue_on_terminate);
    if (!rescue_buffer) rescue_buffer = new char[WRITE_CHAIN_BUFFER];
    if (!rescue_spare) rescue_spare = new char[RESCUE_SPARE_BYTES];
  }
  if (!view && rescued_view) {
    set_assert_hook(replaced_assert_hook);
    std::set_terminate(replaced_terminate);
    delete[] rescue_buffer;
    rescue_buffer = nullptr;
    delete[] rescue_spare;
    rescue_spare = nullptr;
  }
  rescued_view = view;
  set_hangup_hook(view ? rescue_on_hangup : nullptr);
}
