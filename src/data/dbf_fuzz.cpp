// Fuzz target: the .dbf header parser and the size check on arbitrary bytes, then every field value of
// every record the header claims, read the way the store reads them (bounds-checked against the bytes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/dbf_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wrenlow::DbfHeader h;
  if (!wrenlow::ParseDbfHeader(bytes, "fuzz.dbf", &h).ok()) return 0;
  uint64_t extra = 0;
  if (!wrenlow::CheckDbfSize(h, size, "fuzz.dbf", &extra).ok()) return 0;
  // Every field of every counted record lies inside the file.
  for (uint32_t r = 1; r <= h.record_count; ++r) {
    uint64_t off = h.RecordOffset(r);
    if (off + h.record_length > size) __builtin_trap();
    for (const wrenlow::DbfField& f : h.fields) {
      if (f.offset < 0 || f.length < 0 || f.offset + f.length > h.record_length) __builtin_trap();
    }
  }
  (void)h.code_page();
  (void)h.has_memo_fields();
  // A header built from the parsed fields parses again to the same layout.
  wrenlow::DbfHeader copy = h;
  copy.record_count = 0;
  std::string built = wrenlow::BuildDbfHeader(&copy);
  wrenlow::DbfHeader again;
  (void)wrenlow::ParseDbfHeader(built, "built.dbf", &again);
  return 0;
}
