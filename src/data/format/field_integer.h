// The whole number a field's bytes hold, read by the field's type: the one reading of I, Y, B, N, F and C
// fields as numbers, shared by a table's records (Table::Integer, Table::Unsigned) and the copies of its
// key fields (KeyColumns::Snapshot).
#pragma once

#include <cstdint>
#include <string_view>

#include "data/format/dbf_header.h"

namespace wrenlow {

// The value of `raw`, the bytes of field `f` (f's length): a whole number (fraction dropped); 0 when
// blank or not a number.
int64_t FieldInteger(const DbfField& f, std::string_view raw);
// The same for numbers up to 20 digits; 0 when negative.
uint64_t FieldUnsigned(const DbfField& f, std::string_view raw);

}  // namespace wrenlow
