// The number of a record: its physical position in its .dbf, counted from 1; 0 names no record (the blank
// record a failed lookup returns). Kept apart from records.h so that the index orders, which hold record
// numbers, do not include the seven tables' records.
#pragma once

#include <cstdint>

namespace wrenlow {

using RecNo = uint32_t;

}  // namespace wrenlow
