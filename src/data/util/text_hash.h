// A quick hash of a short text, read eight bytes at a time, for the store's maps of texts to their numbers
// (the key-field copies, the name orders). Not for anything an outsider could choose to collide.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace wrenlow {

inline uint64_t TextHash64(std::string_view s) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
  }
  uint64_t w = 0;
  if (i < s.size()) std::memcpy(&w, s.data() + i, s.size() - i);
  h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 29);
}

}  // namespace wrenlow
