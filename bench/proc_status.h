// The benchmarks' memory figures, read from /proc/self/status (Linux; 0 elsewhere).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace wrenlow::bench {

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; 0 where there is none.
inline uint64_t ProcStatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) == 0)
      return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
  }
  return 0;
}

}  // namespace wrenlow::bench
