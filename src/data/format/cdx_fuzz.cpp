// Feeds arbitrary bytes to the .cdx decoder. The first byte picks the trail byte for every tag, so both
// character and binary key padding are exercised, and the second how many entries the decoder that works
// in parts takes per part: it must accept exactly what the whole decode accepts, with the same entries,
// and refuse the rest with the same message. A decoded file is encoded again and must decode to the same
// tags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/format/cdx_collector.h"
#include "data/format/cdx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t trail = (data[0] & 1) ? 0x00 : 0x20;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  wrenlow::CdxDecodeOptions options;
  options.file_name = "fuzz.cdx";
  options.trail_byte = [trail](const wrenlow::CdxTag&) { return trail; };
  wrenlow::CdxFile file;
  wrenlow::Status s = wrenlow::DecodeCdx(bytes, &file, options);
  wrenlow::CdxDecodeOptions in_parts = options;
  in_parts.part_entries = 1 + data[1];
  wrenlow::CdxCollector seen;
  wrenlow::Status streamed = wrenlow::DecodeCdx(bytes, &seen, in_parts);
  if (streamed.ToString() != s.ToString()) std::abort();
  if (s.ok()) {
    if (seen.file.tags.size() != file.tags.size()) std::abort();
    for (size_t i = 0; i < file.tags.size(); ++i) {
      if (!(seen.file.tags[i].entries == file.tags[i].entries)) std::abort();
    }
  }
  if (!s.ok()) {
    if (!s.IsCorruption() || !file.tags.empty()) std::abort();
    return 0;
  }
  // Whatever decodes must survive a round trip through the encoder, unless the tag breaks a rule the
  // encoder enforces and the decoder tolerates (odd names, options, long expressions).
  std::vector<wrenlow::CdxTagInput> inputs;
  for (const wrenlow::CdxTag& t : file.tags) {
    wrenlow::CdxTagInput in;
    in.name = t.name;
    in.key_expression = t.key_expression;
    in.for_expression = t.for_expression;
    in.options = t.options;
    in.descending = t.descending;
    in.trail_byte = t.trail_byte;
    in.entries = t.entries;
    inputs.push_back(std::move(in));
  }
  std::string encoded;
  if (!wrenlow::EncodeCdx(inputs, &encoded).ok()) return 0;
  wrenlow::CdxFile again;
  if (!wrenlow::DecodeCdx(encoded, &again, options).ok()) std::abort();
  if (again.tags.size() != file.tags.size()) std::abort();
  for (size_t i = 0; i < file.tags.size(); ++i) {
    std::string name = file.tags[i].name;  // the encoder stores names upper case
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!(again.tags[i].entries == file.tags[i].entries) || again.tags[i].name != name) std::abort();
  }
  return 0;
}
