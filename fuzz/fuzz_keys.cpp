// SPDX-License-Identifier: MIT
// The terminal key decoder on arbitrary bytes.
//
// The first input byte picks the options (terminal family, erase byte), the
// second how the rest is cut into reads. The bytes are decoded twice: all at
// once, and read by read as the backend gets them (a sequence cut by a read
// waits for the next one). Both must give the same events, every event must
// take between 1 and the bytes there are, and the decoder never asks for more
// once it is told that nothing more is coming.
//
// Then the input side (TermInput) gets the same bytes: in the same reads at
// one moment, it gives the same keys and pastes as fed whole; in reads with
// random gaps between them (waits running out on the way) it never loses
// track: each item took bytes, and after the end of input nothing waits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/term_keys.h"

namespace {

struct Event {
  int kind, length;
  KeyCode key;
  bool shift;
  int side;
  bool pressed;
  int flags;
  bool operator==(const Event& o) const {
    return kind == o.kind && length == o.length && key == o.key && shift == o.shift &&
           side == o.side && pressed == o.pressed && flags == o.flags;
  }
};

Event event_of(const TermEvent& e) {
  return {int(e.kind), e.length, e.key, e.shift, e.shift_side, e.pressed, e.flags};
}

// Decodes bytes[from .. avail) as far as it goes; `at_end` for the last read.
// Returns the new start.
size_t decode_available(const uint8_t* bytes, size_t from, size_t avail, bool at_end,
                        const TermDecodeOptions& opt, std::vector<Event>& out) {
  while (from < avail) {
    int len = int(avail - from);
    TermEvent e = term_decode(bytes + from, len, at_end, opt);
    if (e.kind == TERM_EV_NEED_MORE) {
      CHECK(!at_end);
      CHECK(e.length == 0);
      break;
    }
    CHECK(e.length >= 1 && e.length <= len);
    out.push_back(event_of(e));
    from += size_t(e.length);
  }
  return from;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  TermDecodeOptions opt;
  opt.kind = TermKind(data[0] % 3);
  opt.erase_byte = (data[0] & 0x10) ? 0x08 : 0x7F;
  opt.kitty = data[0] & 0x20;
  unsigned cut = data[1];
  const uint8_t* bytes = data + 2;
  size_t n = size - 2;

  std::vector<Event> whole;
  size_t at = decode_available(bytes, 0, n, false, opt, whole);
  at = decode_available(bytes, at, n, true, opt, whole);
  CHECK(at == n);

  // The same bytes in reads of 1 .. 16 bytes, the sizes taken from `cut`.
  std::vector<Event> split;
  size_t from = 0, avail = 0;
  unsigned seed = cut;
  while (avail < n) {
    seed = seed * 1103515245u + 12345u;
    avail += 1 + (seed >> 16) % 16;
    if (avail > n) avail = n;
    from = decode_available(bytes, from, avail, false, opt, split);
  }
  from = decode_available(bytes, from, n, true, opt, split);
  CHECK(from == n);
  CHECK(split == whole);

  // The input side: whole, in the same reads, and in reads with gaps.
  auto items_of = [](TermInput& in) {
    std::vector<std::pair<TermItem, std::string>> out;
    TermItem k;
    while (in.next(&k)) {
      std::string text;
      if (k.paste) {
        CHECK(!in.pastes.empty());
        text = in.pastes.front();
        in.pastes.pop_front();
      }
      out.push_back({k, text});
    }
    return out;
  };
  auto same = [](const std::vector<std::pair<TermItem, std::string>>& a,
                 const std::vector<std::pair<TermItem, std::string>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
      const TermItem &x = a[i].first, &y = b[i].first;
      if (x.paste != y.paste || x.key != y.key || x.shift != y.shift ||
          x.mods_known != y.mods_known || a[i].second != b[i].second)
        return false;
    }
    return true;
  };
  TermInput whole_in;
  whole_in.options = opt;
  whole_in.feed(bytes, n, 0);
  whole_in.close();
  CHECK(!whole_in.pending() && whole_in.deadline() == -1);
  auto whole_items = items_of(whole_in);
  CHECK(whole_items.size() <= n);

  TermInput split_in;
  split_in.options = opt;
  seed = cut;
  for (size_t at = 0; at < n;) {
    seed = seed * 1103515245u + 12345u;
    size_t k = 1 + (seed >> 16) % 16;
    if (k > n - at) k = n - at;
    split_in.feed(bytes + at, k, 0);
    at += k;
  }
  split_in.close();
  CHECK(same(items_of(split_in), whole_items));

  TermInput timed;
  timed.options = opt;
  long now = 0;
  seed = cut ^ 0x5a5a;
  size_t taken = 0;
  for (size_t at = 0; at < n;) {
    seed = seed * 1103515245u + 12345u;
    size_t k = 1 + (seed >> 16) % 16;
    if (k > n - at) k = n - at;
    now += long((seed >> 8) % 2600);
    for (long d = timed.deadline(); d >= 0 && d <= now; d = timed.deadline()) timed.advance(d);
    timed.feed(bytes + at, k, now);
    at += k;
    taken += items_of(timed).size();
  }
  timed.close();
  CHECK(!timed.pending() && timed.deadline() == -1);
  taken += items_of(timed).size();
  CHECK(taken <= n);

  for (uint32_t cp = uint32_t(n) * 2654435761u % 0x110000, i = 0; i < 4; i++, cp = (cp * 31 + 7) % 0x110000) {
    int b = term_cp437_from_unicode(cp);
    CHECK(b >= -1 && b <= 255);
  }
  return 0;
}
