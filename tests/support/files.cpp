// SPDX-License-Identifier: MIT
#include "tests/support/files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Gives tests whole-file access, scratch directories, generated line documents and scoped
// environment changes. TempDir and EnvGuard act in their constructors and undo it in their
// destructors, so cleanup follows scope.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts even when its target is gone.
  return lstat(path.c_str(), &st) == 0;
}

TempDir::TempDir(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir = tmpl;
}

std::set<std::string> TempDir::files() const {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may have taken rights away; give them back before removing.
  std::filesystem::permissions(dir, std::filesystem::perms::all, ec);
  std::filesystem::remove_all(dir, ec);
}

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    s += 'L';
    // Two digits keep each line at four bytes, as in "L37" and LF; this holds for i up to 99.
    s += char('0' + i / 10);
    s += char('0' + i % 10);
    s += '\n';
  }
  return s;
}

std::string named_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

EnvGuard::EnvGuard(const char* name, const char* value) : name(name) {
  const char* old = std::getenv(name);
  had = old != nullptr;
  // Copied, because setenv or unsetenv may invalidate what getenv returned; had tells an unset
  // variable from an empty one.
  if (had) saved = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

EnvGuard::~EnvGuard() {
  if (had)
    setenv(name, saved.c_str(), 1);
  else
    unsetenv(name);
}
