// The header of a .dbf file: parsing it from bytes (bounds-checked, for files from any source) and building
// one for a new table.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace wrenlow {

struct DbfField {
  std::string name;  // as stored (VFP stores upper case)
  char type = 'C';   // C N F L D T I Y B M G W P V Q 0 (the hidden _NullFlags)
  int length = 0;    // bytes in the record
  int decimals = 0;
  uint8_t flags = 0;    // VFP field flags (dbf::kField*)
  int offset = 0;       // of the field inside the record; the deleted mark is byte 0
  int null_bit = -1;    // bit in _NullFlags that marks the value null, or -1
  int varlen_bit = -1;  // V/Q: bit in _NullFlags telling the last byte holds the length, or -1
};

struct DbfHeader {
  uint8_t type = 0x30;
  uint8_t year = 0, month = 1, day = 1;  // last update, as stored
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t flags = 0;
  uint8_t code_page_mark = 0x03;
  std::vector<DbfField> fields;
  int null_flags_field = -1;  // index of _NullFlags in fields, or -1

  bool is_vfp() const { return type == 0x30 || type == 0x31 || type == 0x32; }
  // Memo pointers are 4-byte binary (VFP) or 10 decimal digits (FoxPro 2.x); decided per field by its width.
  bool has_memo_fields() const;
  // The code page the mark stands for (1252, 437, 850, 1250, ...; 0 when unmarked).
  int code_page() const;
  // Offset of record r (1-based).
  uint64_t RecordOffset(uint32_t r) const {
    return header_length + static_cast<uint64_t>(r - 1) * record_length;
  }
};

// Parses the header at the start of `bytes` (the whole file, or at least its header). Refuses, naming
// `file_name`: a short or inconsistent header, bad field descriptors, record length not matching the fields
// (Corruption); dBASE 7 tables and tables whose memos live in a .dbt (NotSupported); anything that is not an
// xBase table (Corruption). Does not look at the records.
Status ParseDbfHeader(std::string_view bytes, const std::string& file_name, DbfHeader* out);

// Checks the record count against the file's size. *extra is the number of bytes past the last counted
// record (a trailing end-of-file byte included); a count larger than the file holds is Corruption.
Status CheckDbfSize(const DbfHeader& h, uint64_t file_size, const std::string& file_name, uint64_t* extra);

// A new VFP header (type, flags, code page and count from `h`, dated the day of `now` in UTC) for h.fields,
// whose names, types, lengths, decimals and flags are given; offsets, header and record length and the
// date are filled into *h.
std::string BuildDbfHeader(DbfHeader* h, std::chrono::system_clock::time_point now);

// The bytes 1..7 of the header (date and record count) for `count` records, dated the day of `now` in UTC.
std::string DbfCountBytes(uint32_t count, std::chrono::system_clock::time_point now);

}  // namespace wrenlow
