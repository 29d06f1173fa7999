/*
 * Decodes the binary types I, Y and B from little-endian bytes, which must be present in full, and
 * leaves other types to the decimal text reader.
 */
#include "data/format/field_integer.h"

#include <cmath>
#include <cstring>

#include "data/format/decimal_text.h"
#include "data/util/byte_order.h"

namespace wrenlow {

int64_t FieldInteger(const DbfField& f, std::string_view raw) {
  switch (f.type) {
    case 'I':
      return static_cast<int32_t>(Le32(raw.data()));
    case 'Y':
      // Stored in ten-thousandths: 127500 is 12.75 and gives 12.
      return static_cast<int64_t>(Le64(raw.data())) / 10000;
    case 'B': {
      double d;
      uint64_t bits = Le64(raw.data());
      std::memcpy(&d, &bits, 8);
      // Written as a negation so that NaN also gives 0; the limit stays below 2^63, beyond which
      // the cast is undefined.
      if (!(std::fabs(d) < 9.2e18)) return 0;
      return static_cast<int64_t>(d);
    }
    default:
      return ParseWhole(raw);
  }
}

uint64_t FieldUnsigned(const DbfField& f, std::string_view raw) {
  if (f.type != 'N' && f.type != 'F' && f.type != 'C') {
    int64_t v = FieldInteger(f, raw);
    return v < 0 ? 0 : static_cast<uint64_t>(v);
  }
  bool neg, over;
  // Bypasses FieldInteger, which gives 0 for text above the signed maximum, such as
  // 9223372036854775808.
  uint64_t v = ParseDigits(raw, &neg, &over);
  return (neg || over) ? 0 : v;
}

}  // namespace wrenlow
