// SPDX-License-Identifier: MIT
#include "shell/rescue.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/assert.h"
#include "console/console.h"
#include "editbuf/editbuf.h"
#include "strings/printable.h"
#include "view/view.h"

// How many numbered names (NAME.save.1 ..) are tried after NAME.save.
constexpr int RESCUE_MAX_SUFFIX = 999;

static ZOrUvaz* rescued_view = nullptr;
static AssertHook replaced_assert_hook = nullptr;

std::string rescue_save(const CEditBuf& buf, const char* name) {
  std::string base = (name && *name) ? name : RESCUE_FALLBACK_NAME;
  base += ".save";
  for (int i = 0; i <= RESCUE_MAX_SUFFIX; i++) {
    std::string path = i == 0 ? base : base + "." + std::to_string(i);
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
    bool ok = ::fchmod(fd, 0600) == 0 && write_chain(fd, buf.first) && flush_written(fd);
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
  return view.buf && (view.buf->is_modified() || view.overwrite_unsaved);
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
  if (!written.empty())
    std::fprintf(stderr, "vellomar: unsaved changes written to %s\n", printable(written.c_str()).c_str());
  else if (needed)
    std::fputs("vellomar: unsaved changes could not be written anywhere\n", stderr);
}

void rescue_attach(ZOrUvaz* view) {
  if (view && !rescued_view) replaced_assert_hook = set_assert_hook(rescue_on_failed_check);
  if (!view && rescued_view) set_assert_hook(replaced_assert_hook);
  rescued_view = view;
  set_hangup_hook(view ? rescue_on_hangup : nullptr);
}
