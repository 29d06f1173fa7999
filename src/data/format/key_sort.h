// The records of a table in the order of their index keys, found without holding every key at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wrenlow {

// How the keys of a table's records are made. key_of writes the key of record `recno` (key_length bytes)
// to `out`; touch, when set, starts loading what key_of will read for `recno`, and is called a few records
// ahead where records are visited out of their order. Both are called from several threads at once.
struct RecordKeys {
  std::function<void(uint32_t recno, char* out)> key_of;
  std::function<void(uint32_t recno)> touch;
  // When set, a number for each record that orders the records exactly as their keys do (equal numbers
  // for equal keys); the records are then sorted on it alone.
  std::function<uint64_t(uint32_t recno)> rank;
};

// The records 1..n in ascending (key, record number) order, keys compared as unsigned bytes; empty when
// they are in that order already. The records are sorted on 12 key bytes at a time (16 bytes a record
// while it sorts); only records whose first bytes tie have their keys made again for the bytes after.
// Works on up to `threads` threads.
std::vector<uint32_t> SortRecordsByKey(uint32_t n, size_t key_length, const RecordKeys& keys,
                                       unsigned threads = 1);

}  // namespace wrenlow
