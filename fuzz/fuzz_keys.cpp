// The terminal key decoder on arbitrary bytes.
//
// The first input byte picks the options (terminal family, erase byte), the
// second how the rest is cut into reads. The bytes are decoded twice: all at
// once, and read by read as the backend gets them (a sequence cut by a read
// waits for the next one). Both must give the same events, every event must
// take between 1 and the bytes there are, and the decoder never asks for more
// once it is told that nothing more is coming.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

  for (uint32_t cp = uint32_t(n) * 2654435761u % 0x110000, i = 0; i < 4; i++, cp = (cp * 31 + 7) % 0x110000) {
    int b = term_cp437_from_unicode(cp);
    CHECK(b >= -1 && b <= 255);
  }
  return 0;
}
