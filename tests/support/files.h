// SPDX-License-Identifier: MIT
// File and text helpers shared by the tests: whole-file reads and writes, a
// scratch directory that cleans up after itself, the numbered-lines
// documents, and a scoped document size limit.
#pragma once

#include <cstdint>
#include <set>
#include <string>

// The file's bytes, zero bytes included; empty when it cannot be read.
std::string read_file(const std::string& path);
// Replaces the file's content with bytes (creating it with mode 0644).
void write_file(const std::string& path, const std::string& bytes);
// True when the path names an existing directory entry.
bool file_exists(const std::string& path);

// A fresh directory under /tmp, removed with everything in it when the
// object goes (also after a failed test).
class TempDir {
public:
  explicit TempDir(const char* prefix = "vellomar-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string operator/(const std::string& name) const { return file(name); }
  // The names of the entries directly in it.
  std::set<std::string> files() const;

private:
  std::string dir;
};

// n copies of a character.
inline std::string rep(char c, int n) { return std::string(size_t(n), c); }

// Lines "L00" .. of four bytes each (line i starts at 4 * i), ending in LF.
std::string numbered_lines(int n);
// Lines "line 0" .. "line n-1", each ending in LF.
std::string named_lines(int n = 100);

// Sets doc_size_limit for one scope and puts the old value back.
class SizeLimitGuard {
public:
  explicit SizeLimitGuard(int64_t limit);
  ~SizeLimitGuard();
  SizeLimitGuard(const SizeLimitGuard&) = delete;
  SizeLimitGuard& operator=(const SizeLimitGuard&) = delete;

private:
  int64_t saved;
};

// Sets an environment variable (null: unsets it) for one scope and puts the
// old value back after.
class EnvGuard {
public:
  EnvGuard(const char* name, const char* value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

private:
  const char* name;
  bool had;
  std::string saved;
};
