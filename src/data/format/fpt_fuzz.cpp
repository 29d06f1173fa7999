// Fuzz target: the .fpt header parser and memo reads at every block the first bytes name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "data/format/fpt_memo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wrenlow::FptHeader h;
  if (!wrenlow::ParseFptHeader(bytes, "fuzz.fpt", &h).ok()) return 0;
  // Blocks to read: from the header's next-free field, a few fixed ones, and words taken from the file.
  uint64_t blocks[8] = {0, 1, h.header_blocks(), h.next_free, h.next_free ? h.next_free - 1u : 0u, 0, 0, 0};
  if (size >= 24) {
    uint32_t w[3];
    std::memcpy(w, data + 12, sizeof w);
    blocks[5] = w[0];
    blocks[6] = w[1];
    blocks[7] = w[2] % 4096;
  }
  for (uint64_t b : blocks) {
    std::string out = "unchanged";
    uint32_t type = 0;
    wrenlow::Status s = wrenlow::ReadMemo(bytes, h.block_size, b, "fuzz.fpt", &out, &type);
    if (!s.ok() && out != "unchanged") __builtin_trap();  // a failed read leaves *out alone
    if (s.ok() && out.size() > size) __builtin_trap();
    (void)wrenlow::MemoEndBlock(b, out.size(), h.block_size);
  }
  return 0;
}
