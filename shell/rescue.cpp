#include "shell/rescue.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "editbuf/editbuf.h"
#include "console/console.h"
#include "view/view.h"

// How many numbered names (NAME.save.1 ..) are tried after NAME.save.
constexpr int RESCUE_MAX_SUFFIX = 999;

static ZOrUvaz* rescued_view = nullptr;

// Writes all n bytes, going on after short writes and interrupted calls.
static bool rescue_write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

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
    bool ok = ::fchmod(fd, 0600) == 0;
    for (const CGap* g = buf.first; g && ok; g = g->next) ok = rescue_write_all(fd, g->data, size_t(g->len));
    // A filesystem that cannot flush (EINVAL, ENOTSUP) still holds the bytes.
    ok = ok && (::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP || errno == ENOSYS);
    ok = (::close(fd) == 0) && ok;
    if (ok) return path;
    // A cut copy could pass for the whole document: leave none behind.
    ::unlink(path.c_str());
    return std::string();
  }
  return std::string();
}

bool rescue_needed(const ZOrUvaz& view) {
  return view.buf && (view.buf->is_modified() || view.overwrite_unsaved);
}

static void rescue_on_hangup() {
  ZOrUvaz* v = rescued_view;
  if (!v || !rescue_needed(*v)) return;
  rescue_save(*v->buf, v->file_name ? v->file_name->text : nullptr);
}

void rescue_attach(ZOrUvaz* view) {
  rescued_view = view;
  set_hangup_hook(view ? rescue_on_hangup : nullptr);
}
