// SPDX-License-Identifier: MIT
#include "console/clusters.h"

#include <new>
#include <string>
#include <unordered_map>
#include <deque>

namespace {

// Gives each distinct byte string a number: its index in the deque, which the map finds again from
// the bytes. Both are only added to together, so looking up an id is plain indexing.
struct ClusterTable {
  std::deque<std::string> bytes;                      // by id; never moved once added
  std::unordered_map<std::string_view, uint32_t> ids;  // views into `bytes`' strings
};

ClusterTable& table() {
  static ClusterTable* t = new ClusterTable;  // never freed: ids live as long as the program
  return *t;
}

}  // namespace

uint32_t cluster_id(const char* p, int n) {
  if (n < 1 || n > CLUSTER_MAX_BYTES) return CLUSTER_NONE;
  ClusterTable& t = table();
  std::string_view key(p, size_t(n));
  if (auto it = t.ids.find(key); it != t.ids.end()) return it->second;
  if (t.bytes.size() >= CLUSTER_IDS) return CLUSTER_NONE;
  try {
    t.bytes.emplace_back(key);
    uint32_t id = uint32_t(t.bytes.size() - 1);
    try {
      // The key must view the stored string, not the caller's buffer, which may change after the
      // call.
      t.ids.emplace(std::string_view(t.bytes.back()), id);
    } catch (...) {
      // Otherwise the string would keep an id that no lookup by bytes could find.
      t.bytes.pop_back();
      throw;
    }
    return id;
  } catch (const std::bad_alloc&) {
    return CLUSTER_NONE;
  }
}

std::string_view cluster_bytes(uint32_t id) {
  const ClusterTable& t = table();
  return id < t.bytes.size() ? std::string_view(t.bytes[id]) : std::string_view();
}
