// SPDX-License-Identifier: MIT
// Loading, saving, searching and copying out a large C source file, each
// printed beside a baseline measured in the same run. VELLOMAR_BENCH_MB sets
// the file size (default 100); the file lives in a temporary directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/bench_text.h"
#include "editbuf/editbuf.h"

namespace {

// Upper limit on the bytes asked of one read or write in the baselines; at the default size, 100
// << 20 bytes, that means at least 1600 calls.
constexpr size_t CHUNK = 64 * 1024;

// fn returns the seconds it measured itself, so setup it does outside its own timer is not
// counted. The minimum is kept because other load on the machine can only lengthen a run.
double best_of(int runs, const std::function<double()>& fn) {
  double best = 1e9;
  for (int i = 0; i < runs; i++) {
    double t = fn();
    if (t < best) best = t;
  }
  return best;
}

// write may take fewer bytes than asked, so p and n move by what it reports, not by the size
// requested. With n at 0 it succeeds without a call.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n < CHUNK ? n : CHUNK);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Takes seconds and prints milliseconds: t 0.25 against base 0.1 shows 250.000 ms, 100.000 ms and
// ratio 2.50.
void report(const char* what, double t, const char* base_name, double base) {
  std::printf("%-34s %9.3f ms   %-22s %8.3f ms   ratio %5.2f\n", what, t * 1e3, base_name,
              base * 1e3, t / base);
}

}  // namespace

int main() {
  size_t mb = 100;
  if (const char* env = std::getenv("VELLOMAR_BENCH_MB")) mb = std::strtoul(env, nullptr, 10);
  const size_t n = mb << 20;
  // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir_tmpl[] = "/tmp/vellomar-bench-XXXXXX";
  if (!mkdtemp(dir_tmpl)) return 1;
  const std::string dir = dir_tmpl, file = dir + "/big.c", lf_file = dir + "/lf.c",
                    crlf_file = dir + "/crlf.c", late_file = dir + "/late.c", out = dir + "/saved.c",
                    plain = dir + "/plain.c";
  {
    // The texts live only inside this block, so their memory is released before the first
    // measurement.
    const std::string lf_text = bench_c_source(n, false);
    std::string crlf_text;
    // Leaves room for one added CR per 16 bytes; with shorter lines the string simply grows.
    crlf_text.reserve(n + n / 16);
    for (char c : lf_text) {
      if (c == '\n') crlf_text += '\r';
      crlf_text += c;
    }
    const struct {
      const std::string& path;
      std::string text;
    } files[] = {
        {file, bench_c_source(n, true)},
        {lf_file, lf_text},
        {crlf_file, crlf_text},
        {late_file, crlf_text + "\n"},  // CR LF text but for its last line break
    };
    for (const auto& f : files) {
      int fd = open(f.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || !write_all(fd, f.text.data(), f.text.size())) return 1;
      close(fd);
    }
  }
  std::printf("file: %zu MB of C source (some CR LF line ends; others with LF alone, with CR LF alone, "
              "and with CR LF but for the last line end)\n", mb);

  // Baseline: the file into one buffer with plain reads.
  double read_base = best_of(3, [&] {
    return bench_seconds([&] {
      int fd = open(file.c_str(), O_RDONLY);
      char* mem = static_cast<char*>(std::malloc(n));
      size_t got = 0;
      // Once got reaches n the request is 0 bytes, read returns 0 and the loop ends.
      for (ssize_t r; (r = read(fd, mem + got, n - got < CHUNK ? n - got : CHUNK)) > 0;)
        got += static_cast<size_t>(r);
      close(fd);
      std::free(mem);
    });
  });
  CEditBuf* doc = nullptr;
  // Deleting the last document and constructing an empty one happen outside the timer, so load
  // alone is measured. The document of the final run stays in doc.
  double load_lf = best_of(3, [&] {
    delete doc;
    doc = new CEditBuf();
    return bench_seconds([&] { doc->load(lf_file.c_str()); });
  });
  report("load (LF line ends)", load_lf, "plain reads", read_base);
  double load = best_of(3, [&] {
    delete doc;
    doc = new CEditBuf();
    return bench_seconds([&] { doc->load(file.c_str()); });
  });
  report("load (some CR LF line ends)", load, "plain reads", read_base);

  // Keep mode, each beside the lf mode on the same file.
  auto load_of = [&](const std::string& path, LineEndMode mode) {
    return best_of(3, [&] {
      delete doc;
      doc = new CEditBuf();
      return bench_seconds([&] { doc->load(path.c_str(), mode); });
    });
  };
  const double crlf_lf = load_of(crlf_file, LineEndMode::lf);
  report("load keep (CR LF line ends)", load_of(crlf_file, LineEndMode::keep), "lf mode, same file", crlf_lf);
  // Keeps the CR LF document for the save below; without clearing doc, the next load_of would
  // delete it.
  CEditBuf* crlf_doc = doc;
  doc = nullptr;
  report("load keep (LF line ends)", load_of(lf_file, LineEndMode::keep), "lf mode, same file", load_lf);
  report("load keep (some CR LF line ends)", load_of(file, LineEndMode::keep), "lf mode, same file", load);
  report("load keep (CR LF but the last LF)", load_of(late_file, LineEndMode::keep), "lf mode, same file",
         load_of(late_file, LineEndMode::lf));
  // The two load_of calls above may be evaluated in either order, so doc could hold either mode's
  // result. Load the mixed file afresh for the measurements that follow.
  delete doc;
  doc = new CEditBuf();
  doc->load(file.c_str());

  const int32_t len = doc->length();
  CStr flat_str = doc->range_text(0, len);
  // Points into flat_str, which has to stay alive through the write, memmem and memcpy baselines.
  const char* flat = flat_str.text;

  double write_base = best_of(2, [&] {
    return bench_seconds([&] {
      int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      write_all(fd, flat, static_cast<size_t>(len));
      fsync(fd);
      close(fd);
    });
  });
  double save = best_of(2, [&] { return bench_seconds([&] { doc->save(out.c_str()); }); });
  report("save (with fsync)", save, "write + fsync", write_base);
  double save_crlf = best_of(2, [&] { return bench_seconds([&] { crlf_doc->save(out.c_str()); }); });
  // The baseline is still the write of flat, which comes from the other file, so the byte counts
  // behind this ratio can differ.
  report("save keep (CR LF, with fsync)", save_crlf, "write + fsync", write_base);
  delete crlf_doc;

  const char* absent = "no_such_identifier_anywhere";
  volatile const void* sink = nullptr;
  double memmem_base = best_of(3, [&] {
    return bench_seconds([&] { sink = memmem(flat, static_cast<size_t>(len), absent, std::strlen(absent)); });
  });
  int32_t found = 0;
  double search = best_of(3, [&] { return bench_seconds([&] { found = doc->find_text(0, absent); }); });
  report("find_text of an absent pattern", search, "memmem on a flat copy", memmem_base);

  double copy_base = best_of(3, [&] {
    return bench_seconds([&] {
      // Allocated anew in each run, so the cost of obtaining memory counts here as it does for
      // range_text.
      char* dst = static_cast<char*>(std::malloc(static_cast<size_t>(len)));
      std::memcpy(dst, flat, static_cast<size_t>(len));
      sink = dst + dst[len / 2];
      std::free(dst);
    });
  });
  double range = best_of(3, [&] {
    return bench_seconds([&] {
      // The result goes out of scope inside the timer, matching the free in the baseline.
      CStr all = doc->range_text(0, len);
      sink = all.text + all.len;
    });
  });
  report("range_text of the whole document", range, "memcpy", copy_base);
  (void)sink;
  std::printf("document: %d bytes, absent pattern result %d\n", len, found);

  delete doc;
  // rmdir removes only an empty directory, so each file created above needs its unlink before it.
  unlink(file.c_str());
  unlink(lf_file.c_str());
  unlink(crlf_file.c_str());
  unlink(late_file.c_str());
  unlink(out.c_str());
  unlink(plain.c_str());
  rmdir(dir.c_str());
  return 0;
}
