// SPDX-License-Identifier: MIT
// Shared by the text buffer benchmarks: a stopwatch and a large text of
// C-like source lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

inline double bench_seconds(const std::function<void()>& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// bytes of source lines; one line kind in eight ends with CR LF, as files
// edited on other systems do (with crlf false, every line ends with LF).
inline std::string bench_c_source(size_t bytes, bool crlf = true) {
  static const char* lines[] = {
      "  for (int i = 0; i < count; i++) {\r\n",
      "    total += values[i] * weight;  // accumulate\n",
      "  }\n",
      "static const char* name = \"vellomar\";\n",
      "\n",
      "#include <stdio.h>\n",
      "int compute(int a, int b) { return a * b + offset; }\n",
      "    if (ptr == NULL) return -1;\n",
  };
  std::string text;
  text.reserve(bytes + 64);
  for (size_t i = 0; text.size() < bytes; i++) {
    size_t k = (i * 7 + i / 3) % 8;
    text += k == 0 && !crlf ? "  for (int i = 0; i < count; i++) {\n" : lines[k];
  }
  text.resize(bytes);
  return text;
}
