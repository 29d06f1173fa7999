/*
 * Reads and writes the header of a .dbf table: the fixed 32 bytes, the field descriptors and, for
 * VFP types, the room for the backlink. ParseDbfHeader checks raw bytes in stages (type, lengths,
 * descriptors, record layout) and fills a DbfHeader that CheckDbfSize then measures against the
 * file's size. BuildDbfHeader goes the other way, and DbfCountBytes makes just the date and count.
 * Parsing and building must give out field offsets and null-flag bits in the same order, since
 * nothing in the descriptors records the bits.
 */
#include "data/format/dbf_header.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "data/format/dbf_format.h"
#include "data/util/byte_order.h"

namespace wrenlow {
namespace {

// The mask keeps the result to two digits, so type 0x8B prints as "0x8B" in an error message.
std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

// The last-update date of a header written at `now`: its calendar day in UTC.
void DateOf(std::chrono::system_clock::time_point now, uint8_t* yy, uint8_t* mm, uint8_t* dd) {
  using namespace std::chrono;
  // floor drops the time of day. Only the last two digits of the year are kept below, so 2024 is
  // stored as 24 and the century is lost.
  year_month_day ymd{floor<days>(now)};
  *yy = static_cast<uint8_t>(static_cast<int>(ymd.year()) % 100);
  *mm = static_cast<uint8_t>(static_cast<unsigned>(ymd.month()));
  *dd = static_cast<uint8_t>(static_cast<unsigned>(ymd.day()));
}

// The one width a type must have, or 0 when it may vary.
int FixedWidth(char type, bool vfp) {
  switch (type) {
    case 'L':
      return 1;
    case 'D':
    case 'T':
    case 'B':
    case 'Y':
      return 8;
    case 'I':
      return 4;
    default:
      (void)vfp;
      return 0;
  }
}

}  // namespace

bool DbfHeader::has_memo_fields() const {
  for (const auto& f : fields) {
    if (f.type == 'M' || f.type == 'G' || f.type == 'W' || f.type == 'P') return true;
  }
  return false;
}

// Maps the header's mark byte to a code page number. A mark not listed gives 0, which
// CodePageToUtf8 reads as 1252.
int DbfHeader::code_page() const {
  switch (code_page_mark) {
    case dbf::kCodePage437:
      return 437;
    case dbf::kCodePage850:
      return 850;
    case dbf::kCodePage1252:
      return 1252;
    case 0x04:
      return 10000;
    case 0x64:
      return 852;
    case 0x65:
      return 866;
    case 0x66:
      return 865;
    case 0x67:
      return 861;
    case 0x6A:
      return 737;
    case 0x6B:
      return 857;
    case 0x7D:
      return 1255;
    case 0x7E:
      return 1256;
    case dbf::kCodePage1250:
      return 1250;
    case 0xC9:
      return 1251;
    case 0xCA:
      return 1254;
    case 0xCB:
      return 1253;
    default:
      return 0;
  }
}

// `bytes` must start at the beginning of the file and hold the whole header; whether the records
// fit is left to CheckDbfSize. The result is built in a local and moved to *out at the very end,
// so a failure leaves the caller's header as it was.
Status ParseDbfHeader(std::string_view bytes, const std::string& file_name, DbfHeader* out) {
  const std::string& fn = file_name;
  if (bytes.size() < dbf::kHeaderSize) {
    return Status::Corruption(fn + ": the file is too short for a table header (" +
                              std::to_string(bytes.size()) + " bytes)");
  }
  DbfHeader h;
  h.type = static_cast<uint8_t>(bytes[dbf::kTypeOffset]);
  // Only the types that break out of this switch are parsed further. Known but unsupported formats
  // give NotSupported, and any other byte gives Corruption.
  switch (h.type) {
    case dbf::kTypeVfp:
    case dbf::kTypeVfpAutoinc:
    case dbf::kTypeVfpVarchar:
    case dbf::kTypeFox2Memo:
    case dbf::kTypePlain:
      break;
    case dbf::kTypeDbase3Memo:
    case dbf::kTypeDbase4Memo:
      return Status::NotSupported(fn +
                                  ": dBASE III/IV tables with memos in a .dbt file are not supported (type " +
                                  Hex2(h.type) + ")");
    case dbf::kTypeDbase7:
    case dbf::kTypeDbase7Memo:
      return Status::NotSupported(fn + ": dBASE 7 tables are not supported (type " + Hex2(h.type) + ")");
    default:
      return Status::Corruption(fn + ": not a FoxPro table (type byte " + Hex2(h.type) + ")");
  }
  h.year = static_cast<uint8_t>(bytes[1]);
  h.month = static_cast<uint8_t>(bytes[2]);
  h.day = static_cast<uint8_t>(bytes[3]);
  h.record_count = Le32(bytes.data() + dbf::kRecordCountOffset);
  h.header_length = Le16(bytes.data() + dbf::kHeaderLengthOffset);
  h.record_length = Le16(bytes.data() + dbf::kRecordLengthOffset);
  h.flags = static_cast<uint8_t>(bytes[dbf::kFlagsOffset]);
  h.code_page_mark = static_cast<uint8_t>(bytes[dbf::kCodePageOffset]);

  if (h.header_length < dbf::kHeaderSize + 1) {
    return Status::Corruption(fn + ": header length " + std::to_string(h.header_length) + " is too small");
  }
  // This bound is what lets the descriptor loop index `bytes` by header_length alone.
  if (h.header_length > bytes.size()) {
    return Status::Corruption(fn + ": header length " + std::to_string(h.header_length) +
                              " is larger than the file (" + std::to_string(bytes.size()) + " bytes)");
  }
  // Even a record without data has its deleted mark. CheckDbfSize also divides by this length, so
  // it must not be 0.
  if (h.record_length < 1) return Status::Corruption(fn + ": record length is 0");

  // Field descriptors run until the terminator byte, which must lie inside the header.
  size_t pos = dbf::kHeaderSize;
  bool terminated = false;
  while (pos < h.header_length) {
    if (static_cast<uint8_t>(bytes[pos]) == dbf::kHeaderTerminator) {
      terminated = true;
      break;
    }
    // A partial descriptor ends the loop with `terminated` still false, so it is reported as a
    // missing terminator. The terminator is looked for only where a descriptor would start; a 0x0D
    // inside one is plain data.
    if (pos + dbf::kFieldSize > h.header_length) break;
    const char* d = bytes.data() + pos;
    DbfField f;
    size_t nlen = 0;
    while (nlen < dbf::kFieldNameSize && d[nlen] != '\0') ++nlen;
    f.name.assign(d, nlen);
    f.type = d[dbf::kFieldTypeOffset];
    f.length = static_cast<uint8_t>(d[dbf::kFieldLengthOffset]);
    f.decimals = static_cast<uint8_t>(d[dbf::kFieldDecimalsOffset]);
    f.flags = h.is_vfp() ? static_cast<uint8_t>(d[dbf::kFieldFlagsOffset]) : 0;
    std::string where = fn + ": field " + std::to_string(h.fields.size() + 1) + " (" + f.name + ")";
    if (f.name.empty()) return Status::Corruption(where + " has no name");
    // The match is case-sensitive: a type of 'c' is not in the list and ends as NotSupported,
    // being a letter.
    static constexpr std::string_view kKnown = "CNFLDTIYBMGWPVQ0";
    if (kKnown.find(f.type) == std::string_view::npos) {
      // A letter is some other tool's type; any other byte is damage.
      bool letter = std::isalnum(static_cast<unsigned char>(f.type)) || f.type == '@' || f.type == '+';
      std::string what = where + " has the unknown type " + Hex2(static_cast<unsigned char>(f.type));
      return letter ? Status::NotSupported(what) : Status::Corruption(what);
    }
    if (f.type == '0' && !h.is_vfp())
      return Status::Corruption(where + " is a null-flags field outside a VFP table");
    h.fields.push_back(f);
    pos += dbf::kFieldSize;
  }
  if (!terminated)
    return Status::Corruption(fn + ": the field descriptors have no terminator inside the header");
  if (h.fields.empty()) return Status::Corruption(fn + ": the table has no fields");

  // Record length must match the fields. Non-VFP writers may store a C width above 255 in the decimals byte.
  auto total = [&h](bool wide_c) {
    // The sum starts at 1 for the deleted mark. With wide_c, a C field with length byte 44 and
    // decimals byte 1 counts as 44 + 256 = 300.
    long sum = 1;
    for (const auto& f : h.fields) sum += (wide_c && f.type == 'C') ? f.length + 256 * f.decimals : f.length;
    return sum;
  };
  // The plain reading is tried first, so a C field with a nonzero decimals byte keeps its narrow
  // width when the sum already matches. The wide reading is taken for all C fields or for none,
  // and only if it gives the exact record length.
  if (total(false) != h.record_length) {
    if (!h.is_vfp() && total(true) == h.record_length) {
      for (auto& f : h.fields) {
        if (f.type == 'C') {
          f.length += 256 * f.decimals;
          f.decimals = 0;
        }
      }
    } else {
      return Status::Corruption(fn + ": record length " + std::to_string(h.record_length) +
                                " does not match the fields (" + std::to_string(total(false)) + ")");
    }
  }

  // Data starts at offset 1, after the deleted mark. Bits are handed out in field order, the
  // variable-length bit before the null bit: a nullable V field first in the table takes bits 0
  // and 1, and a nullable C field after it takes bit 2.
  int offset = 1;
  int bit = 0;
  for (size_t i = 0; i < h.fields.size(); ++i) {
    DbfField& f = h.fields[i];
    std::string where = fn + ": field " + f.name;
    // Checked after the widening above, so a C field of width 256 (length byte 0, decimals byte 1)
    // is accepted.
    if (f.length == 0) return Status::Corruption(where + " has length 0");
    int fixed = FixedWidth(f.type, h.is_vfp());
    if (fixed != 0 && f.length != fixed) {
      return Status::Corruption(where + " of type " + std::string(1, f.type) + " has length " +
                                std::to_string(f.length));
    }
    if ((f.type == 'M' || f.type == 'G' || f.type == 'W' || f.type == 'P') &&
        f.length != dbf::kMemoPointerBinary && f.length != dbf::kMemoPointerText) {
      return Status::Corruption(where + ": a memo pointer of length " + std::to_string(f.length));
    }
    if ((f.type == 'N' || f.type == 'F') && f.length > 20) {
      return Status::Corruption(where + ": a number of width " + std::to_string(f.length));
    }
    f.offset = offset;
    offset += f.length;
    // The null-flags field takes up room in the record, so its offset was counted above, but it
    // never gets a flag bit of its own.
    if (f.type == '0') {
      if (h.null_flags_field >= 0) return Status::Corruption(fn + ": two null-flags fields");
      h.null_flags_field = static_cast<int>(i);
      continue;
    }
    if (h.is_vfp()) {
      if (f.type == 'V' || f.type == 'Q') f.varlen_bit = bit++;
      if (f.flags & dbf::kFieldNullable) f.null_bit = bit++;
    }
  }
  if (bit > 0) {
    if (h.null_flags_field < 0)
      return Status::Corruption(fn + ": nullable or variable fields but no null flags");
    // One byte holds eight flags, so nine flags need a field of at least two bytes.
    if (h.fields[h.null_flags_field].length * 8 < bit) {
      return Status::Corruption(fn + ": the null flags field is too short for " + std::to_string(bit) +
                                " flags");
    }
  }
  // The records start after the terminator, and in a VFP table after the backlink too.
  size_t min_header = pos + 1 + (h.is_vfp() ? dbf::kBacklinkSize : 0);
  // `pos` still stands on the terminator. For a VFP table with one field the minimum is 64 + 1 +
  // 263 = 328. A longer header is accepted, and its recorded length still decides where record 1
  // starts.
  if (h.header_length < min_header) {
    return Status::Corruption(fn + ": header length " + std::to_string(h.header_length) +
                              " is too small for " + std::to_string(h.fields.size()) + " fields (at least " +
                              std::to_string(min_header) + ")");
  }
  if (h.type == dbf::kTypePlain && h.has_memo_fields()) {
    return Status::NotSupported(
        fn + ": memo fields in a table of type 0x03 (memos in a .dbt file) are not supported");
  }
  *out = std::move(h);
  return Status::OK();
}

// Expects a header that ParseDbfHeader accepted. Bytes after the last counted record are no error;
// their number goes to *extra, which is set only on success.
Status CheckDbfSize(const DbfHeader& h, uint64_t file_size, const std::string& file_name, uint64_t* extra) {
  // The product is taken in 64 bits because a 32-bit count times a 16-bit length can overflow 32.
  // With a header of 328, 10 records of 25 bytes need 578.
  uint64_t need = h.header_length + static_cast<uint64_t>(h.record_count) * h.record_length;
  if (need > file_size) {
    // The comparison keeps the unsigned subtraction from wrapping when the file ends within the
    // header. In a 500-byte file of the example above, (500 - 328) / 25 gives 6 whole records.
    uint64_t holds = file_size > h.header_length ? (file_size - h.header_length) / h.record_length : 0;
    return Status::Corruption(file_name + ": record count " + std::to_string(h.record_count) +
                              " is larger than the file holds (" + std::to_string(holds) + ")");
  }
  *extra = file_size - need;
  return Status::OK();
}

// Returns the header bytes alone, without records, and also updates *h: date, header and record
// lengths, field offsets and flag bits are worked out here from the field list, replacing what the
// caller had. The type, count, flags and code page mark are written as given.
std::string BuildDbfHeader(DbfHeader* h, std::chrono::system_clock::time_point now) {
  size_t n = h->fields.size();
  bool vfp = h->is_vfp();
  size_t hdrlen = dbf::kHeaderSize + dbf::kFieldSize * n + 1 + (vfp ? dbf::kBacklinkSize : 0);
  // The zero fill supplies the name padding, the unused descriptor bytes and an empty backlink.
  std::string out(hdrlen, '\0');
  out[dbf::kTypeOffset] = static_cast<char>(h->type);
  DateOf(now, &h->year, &h->month, &h->day);
  out[1] = static_cast<char>(h->year);
  out[2] = static_cast<char>(h->month);
  out[3] = static_cast<char>(h->day);
  PutLe32(&out[dbf::kRecordCountOffset], h->record_count);
  int offset = 1;
  int bit = 0;
  for (size_t i = 0; i < n; ++i) {
    DbfField& f = h->fields[i];
    char* d = &out[dbf::kHeaderSize + dbf::kFieldSize * i];
    // At most 10 characters are copied, so the eleventh byte stays NUL and ends the name.
    std::memcpy(d, f.name.data(), std::min(f.name.size(), dbf::kFieldNameSize - 1));
    d[dbf::kFieldTypeOffset] = f.type;
    if (vfp) PutLe32(d + dbf::kFieldDisplacementOffset, static_cast<uint32_t>(offset));
    d[dbf::kFieldLengthOffset] = static_cast<char>(f.length);
    d[dbf::kFieldDecimalsOffset] = static_cast<char>(f.decimals);
    d[dbf::kFieldFlagsOffset] = static_cast<char>(f.flags);
    f.offset = offset;
    offset += f.length;
    if (f.type == '0') {
      h->null_flags_field = static_cast<int>(i);
    } else if (vfp) {
      // Same order as in ParseDbfHeader; a change to one must be made in both, or null flags would
      // be read from the wrong bits.
      if (f.type == 'V' || f.type == 'Q') f.varlen_bit = bit++;
      if (f.flags & dbf::kFieldNullable) f.null_bit = bit++;
    }
  }
  out[dbf::kHeaderSize + dbf::kFieldSize * n] = static_cast<char>(dbf::kHeaderTerminator);
  h->header_length = static_cast<uint16_t>(hdrlen);
  h->record_length = static_cast<uint16_t>(offset);
  // Both lengths are written after the loop because the record length is known only once every
  // field has been added up.
  PutLe16(&out[dbf::kHeaderLengthOffset], h->header_length);
  PutLe16(&out[dbf::kRecordLengthOffset], h->record_length);
  out[dbf::kFlagsOffset] = static_cast<char>(h->flags);
  out[dbf::kCodePageOffset] = static_cast<char>(h->code_page_mark);
  return out;
}

// The seven bytes are laid out as header bytes 1 to 7, date then count, so they can replace that
// stretch of an existing header in one write at dbf::kDateOffset.
std::string DbfCountBytes(uint32_t count, std::chrono::system_clock::time_point now) {
  std::string out(7, '\0');
  uint8_t yy, mm, dd;
  DateOf(now, &yy, &mm, &dd);
  out[0] = static_cast<char>(yy);
  out[1] = static_cast<char>(mm);
  out[2] = static_cast<char>(dd);
  // Index 3 here is header offset 4, dbf::kRecordCountOffset, as the type byte is left out.
  PutLe32(&out[3], count);
  return out;
}

}  // namespace wrenlow
