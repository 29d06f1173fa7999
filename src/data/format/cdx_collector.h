// A CdxVisitor that keeps what it is handed: the tags and all their entries, as DecodeCdx(bytes, CdxFile*)
// returns them. For tests and tools that want the streaming decoder's view of a file whole.
#pragma once

#include <cstring>
#include <vector>

#include "data/format/cdx_file.h"

namespace wrenlow {

class CdxCollector : public CdxVisitor {
 public:
  void Tags(const std::vector<CdxTag>& tags, const std::vector<size_t>& counts) override {
    file.tags = tags;
    for (size_t i = 0; i < tags.size(); ++i) {
      CdxEntries& e = file.tags[i].entries;
      e.keys.assign(counts[i] * e.key_length, '\0');
      e.recnos.assign(counts[i], 0);
    }
  }
  void Entries(size_t tag, size_t first, const char* keys, const uint32_t* recnos, size_t n) override {
    CdxEntries& e = file.tags[tag].entries;
    std::memcpy(e.keys.data() + first * e.key_length, keys, n * e.key_length);
    std::memcpy(e.recnos.data() + first, recnos, n * sizeof(uint32_t));
  }

  CdxFile file;
};

}  // namespace wrenlow
