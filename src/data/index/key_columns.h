// Copies of some fields of every record of a table (the fields its .cdx keys are made from), one row per
// record, which the table keeps up to date with each change of its records.
//
// The rows live in blocks that are shared with snapshots. Take() costs one pointer per block, and a
// snapshot never changes afterwards: a block once handed to a snapshot is copied before the table's next
// change to it (only the first change of a block after a snapshot copies it). So a snapshot may be read on
// any thread while the table goes on changing on its own.
//
// A text field whose values repeat (surnames, first names) is kept as a 4-byte number of its text in a
// pool of the field's distinct texts, each held once; a pool only grows, and its texts never move, so a
// snapshot reads the texts it was taken with while later changes add to the pool.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/format/dbf_header.h"
#include "data/format/rec_no.h"
#include "data/util/text_hash.h"

namespace wrenlow {

class KeyColumns {
 public:
  // Rows per block: a change after a snapshot copies one block of this many rows.
  static constexpr uint32_t kBlockRows = 4096;

  class Snapshot;
  // Where the copied fields lie in a row and in the table's records.
  struct Layout {
    std::vector<int> table_fields;  // the table's field numbers, in row order
    std::vector<DbfField> fields;   // the table's descriptors, with offsets within the row
    std::vector<uint32_t> from;     // each field's offset in the table's records
    std::vector<int> pool;          // each field's pool, -1 for a field whose bytes are in the row
    uint32_t width = 0;             // bytes per row
  };
  // Texts per chunk of a pool.
  static constexpr uint32_t kPoolChunk = 4096;

  // The rows of the fields `table_fields` (indices into t.fields()) of every record of t; a large table's
  // rows are copied on several threads.
  // The records the copies are made from: `count` records of `record_length` bytes each, one after the
  // other from `first`, laid out as `fields` say (a Table hands its own, see Table::KeepKeyColumns).
  struct Records {
    const std::vector<DbfField>* fields = nullptr;
    const char* first = nullptr;
    size_t record_length = 0;
    uint32_t count = 0;
    const char* Record(RecNo r) const { return first + static_cast<size_t>(r - 1) * record_length; }
  };

  KeyColumns(const Records& t, std::vector<int> table_fields);
  KeyColumns(const KeyColumns&) = delete;
  KeyColumns& operator=(const KeyColumns&) = delete;
  ~KeyColumns();

  uint32_t rows() const { return rows_; }
  // Record r is now `record` (a whole record of the table); r is at most rows() + 1, which appends a row
  // (any other r is ignored).
  void Set(RecNo r, std::string_view record);
  // The rows as they are now, unchanged by later calls of Set.
  std::shared_ptr<const Snapshot> Take();

 private:
  std::shared_ptr<const Layout> layout_;
  uint32_t rows_ = 0;
  std::vector<std::shared_ptr<char[]>> blocks_;  // each kBlockRows rows wide, the last one part-filled
  // Per block, the value of epoch_ when it was made; a block made before the last Take is shared.
  std::vector<uint64_t> made_at_;
  uint64_t epoch_ = 0;
  // A quick hash of a field's text (word by word), for the maps of texts to their numbers.
  struct TextHash {
    size_t operator()(std::string_view s) const { return static_cast<size_t>(TextHash64(s)); }
  };

  using TextNumbers = std::unordered_map<std::string_view, uint32_t, TextHash>;
  // The distinct texts of a pooled field, numbered in the order they came; read only on this thread
  // (snapshots hold their own list of the chunks).
  struct Pool {
    uint32_t width = 0;
    uint32_t count = 0;
    std::vector<std::shared_ptr<char[]>> chunks;  // kPoolChunk texts each, the last one part-filled
    TextNumbers numbers;                          // views of the texts in the chunks
    uint32_t Number(std::string_view text);       // of `text`, added when new
  };
  std::vector<Pool> pools_;
  // Makes the layout and every row, pooling the fields marked in *pool_it; false (with the fields that
  // have too many values to pool unmarked) when it has to be done again.
  bool Fill(const Records& t, const std::vector<int>& table_fields, std::vector<char>* pool_it);
  char* Row(RecNo r);                        // of an existing row, its block unshared first
  std::shared_ptr<char[]> NewBlock() const;  // its bytes not yet set
};

// The copied rows as they were at one moment, read like the table's records through the copied fields:
// fields()[i] is the table's field table_fields()[i], its offset counted within the row.
class KeyColumns::Snapshot {
 public:
  uint32_t record_count() const { return rows_; }
  const std::vector<DbfField>& fields() const { return layout_->fields; }
  const std::vector<int>& table_fields() const { return layout_->table_fields; }
  std::string_view Raw(RecNo r, int field) const {
    const uint32_t i = r - 1;
    const DbfField& f = layout_->fields[static_cast<size_t>(field)];
    const char* at = blocks_[i / kBlockRows].get() + static_cast<size_t>(i % kBlockRows) * layout_->width +
                     static_cast<size_t>(f.offset);
    const int pool = layout_->pool[static_cast<size_t>(field)];
    if (pool >= 0) {
      uint32_t n;
      std::memcpy(&n, at, 4);
      at = pools_[static_cast<size_t>(pool)][n / kPoolChunk].get() +
           static_cast<size_t>(n % kPoolChunk) * static_cast<size_t>(f.length);
    }
    return std::string_view(at, static_cast<size_t>(f.length));
  }
  int64_t Integer(RecNo r, int field) const;    // as Table::Integer reads the table's field
  uint64_t Unsigned(RecNo r, int field) const;  // as Table::Unsigned reads it

 private:
  friend class KeyColumns;
  std::shared_ptr<const Layout> layout_;
  uint32_t rows_ = 0;
  std::vector<std::shared_ptr<const char[]>> blocks_;
  std::vector<std::vector<std::shared_ptr<const char[]>>> pools_;  // the chunks of each pool
};

}  // namespace wrenlow
