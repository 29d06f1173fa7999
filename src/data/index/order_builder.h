// Builds an in-memory order from key columns read out of a table (one value per record), sorting without
// comparisons where the keys allow it.
#pragma once

#include <cstdint>

#include "data/format/rec_no.h"
#include "data/index/key_order.h"

namespace wrenlow {

// The keys of records 1..count: record r's are k1[r - 1] and k2[r - 1] (every k2 is 0 when k2 is null);
// a record whose deleted[r - 1] is not 0 is left out (none when deleted is null).
struct OrderColumns {
  const uint64_t* k1 = nullptr;
  const uint64_t* k2 = nullptr;
  const uint8_t* deleted = nullptr;
  RecNo count = 0;
};

// Replaces the contents of `order` by the entries {k1, k2, r} of the records not deleted: exactly what
// KeyOrder::Build of the same entries makes (ascending keys, equal keys in record order). Keys already in
// order are taken as they stand; keys whose ranges fit 32 bits together are sorted by a stable radix
// sort; any others by comparison. A large order is written out on `threads` threads side by side.
void BuildOrderFromColumns(const OrderColumns& columns, KeyOrder* order, unsigned threads = 1);

}  // namespace wrenlow
