// Asking the processor to load memory ahead of its use.
#pragma once

#include <cstddef>

namespace wrenlow {

// Asks the processor to start loading `len` bytes at `p` into the cache, so that the misses of a record
// that spans several cache lines overlap instead of coming one after another.
inline void PrefetchBytes(const char* p, size_t len) {
#if defined(__GNUC__) || defined(__clang__)
  for (size_t at = 0; at < len; at += 64) __builtin_prefetch(p + at);
  if (len) __builtin_prefetch(p + len - 1);
#else
  (void)p;
  (void)len;
#endif
}

}  // namespace wrenlow
