// The numeric fields that a table's index tags are made of, read from every record once. At open the
// in-memory orders are built from them and the table's .cdx is checked against them, so that no field is
// parsed twice. Not copyable; a few bytes per record and field while it lives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/format/rec_no.h"
#include "data/index/key_order.h"

namespace wrenlow {

class Table;
struct TableSchema;

class TagNumbers {
 public:
  TagNumbers() = default;
  TagNumbers(const TagNumbers&) = delete;
  TagNumbers& operator=(const TagNumbers&) = delete;

  // Reads, from every record of t (deleted ones included), each schema field that a tag of s takes as a
  // number, and which records are deleted; a large table in runs side by side. `map` is BindFields' map
  // of s onto t.
  void Build(const TableSchema& s, const Table& t, const std::vector<int>& map);
  void Clear() {
    std::vector<std::unique_ptr<uint64_t[]>>().swap(columns_);
    deleted_.reset();
    any_deleted_ = false;
  }

  bool Has(int field) const {
    return field >= 0 && static_cast<size_t>(field) < columns_.size() && columns_[field] != nullptr;
  }
  // Schema field `field` of record r (1 <= r <= the table's count; Has(field)): as the order keys hold it,
  // OrderKeySigned of Table::Integer, or Table::Unsigned for a field an unsigned tag takes.
  uint64_t At(int field, RecNo r) const { return columns_[field][r - 1]; }
  // The field's value as Table::Integer reads it (for a signed field).
  int64_t Signed(int field, RecNo r) const { return OrderKeyToSigned(At(field, r)); }
  // The whole column of schema field `field` (Has(field)): record r's value at [r - 1].
  const uint64_t* Column(int field) const { return columns_[field].get(); }
  // Per record (at [r - 1]) 1 when it is deleted, else 0; null when no record is.
  const uint8_t* Deleted() const { return any_deleted_ ? deleted_.get() : nullptr; }

 private:
  // By schema field, one number per record (not set to anything before they are read); null when no
  // tag takes the field, or the table has no records.
  std::vector<std::unique_ptr<uint64_t[]>> columns_;
  std::unique_ptr<uint8_t[]> deleted_;  // per record, as Deleted() gives it
  bool any_deleted_ = false;
};

}  // namespace wrenlow
