// Fuzz target: arbitrary bytes as a .dbf. First the header parser and the size check on the bytes; then,
// when those accept it, the whole table opened from a file (beside a small valid memo file, so that memo
// pointers are followed) and every value of the first records read as text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "data/durable/file_system.h"
#include "data/format/dbf_header.h"
#include "data/format/fpt_memo.h"
#include "data/table.h"

namespace {

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("wrenlow-dbf-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    // A memo file with two memos: "first memo" at block 8 and a longer one after it.
    std::string fpt = wrenlow::BuildFptHeader(11, 64);
    fpt += wrenlow::BuildMemoBlock(1, "first memo");
    fpt.resize(9 * 64, '\0');
    fpt += wrenlow::BuildMemoBlock(1, std::string(100, 'm'));
    fpt.resize(11 * 64, '\0');
    std::ofstream(d / "t.fpt", std::ios::binary | std::ios::trunc) << fpt;
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wrenlow::DbfHeader h;
  if (!wrenlow::ParseDbfHeader(bytes, "fuzz.dbf", &h).ok()) return 0;
  uint64_t extra = 0;
  if (!wrenlow::CheckDbfSize(h, size, "fuzz.dbf", &extra).ok()) return 0;
  // Every field of every counted record lies inside the file.
  for (uint32_t r = 1; r <= h.record_count; ++r) {
    if (h.RecordOffset(r) + h.record_length > size) __builtin_trap();
  }
  for (const wrenlow::DbfField& f : h.fields) {
    if (f.offset < 1 || f.length < 0 || f.offset + f.length > h.record_length) __builtin_trap();
  }
  (void)h.code_page();
  (void)h.has_memo_fields();

  const std::filesystem::path dbf = Dir() / "t.dbf";
  std::ofstream(dbf, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(size));
  std::unique_ptr<wrenlow::Table> t;
  if (!wrenlow::Table::OpenFile(wrenlow::FileSystem::Default(), dbf, wrenlow::Table::Mode::kReadOnly, &t)
           .ok()) {
    return 0;
  }
  std::string value;
  const uint32_t n = t->record_count() < 200 ? t->record_count() : 200;
  for (uint32_t r = 1; r <= n; ++r) {
    (void)t->IsDeleted(r);
    for (int f = 0; f < static_cast<int>(t->fields().size()); ++f) {
      (void)t->Value(r, f, &value);
      (void)t->IsNull(r, f);
      (void)t->Integer(r, f);
      (void)t->Unsigned(r, f);
    }
  }
  return 0;
}
