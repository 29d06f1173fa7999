#include "data/key_columns.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "data/table.h"
#include "data/task_group.h"

namespace wrenlow {
namespace {

// From this many records the first copy is made on several threads, each a run of whole blocks.
constexpr uint32_t kParallelRows = 100000;
constexpr uint32_t kRuns = 4;

}  // namespace

KeyColumns::KeyColumns(const Table& t, std::vector<int> table_fields) {
  auto layout = std::make_shared<Layout>();
  for (int index : table_fields) {
    DbfField f = t.fields()[static_cast<size_t>(index)];
    layout->from.push_back(static_cast<uint32_t>(f.offset));
    f.offset = static_cast<int>(layout->width);
    layout->width += static_cast<uint32_t>(f.length);
    layout->fields.push_back(std::move(f));
  }
  layout->table_fields = std::move(table_fields);
  layout_ = std::move(layout);

  rows_ = t.record_count();
  const size_t nblocks = (static_cast<size_t>(rows_) + kBlockRows - 1) / kBlockRows;
  blocks_.resize(nblocks);
  made_at_.assign(nblocks, epoch_);
  const Layout& l = *layout_;
  auto fill = [this, &t, &l](size_t first, size_t last) {
    for (size_t b = first; b < last; ++b) {
      std::shared_ptr<char[]> block = NewBlock();
      const RecNo from = static_cast<RecNo>(b * kBlockRows) + 1;
      const RecNo to = std::min<RecNo>(rows_, from + kBlockRows - 1);
      char* out = block.get();
      for (RecNo r = from; r <= to; ++r) {
        const char* rec = t.Record(r).data();
        for (size_t i = 0; i < l.fields.size(); ++i) {
          std::memcpy(out, rec + l.from[i], static_cast<size_t>(l.fields[i].length));
          out += l.fields[i].length;
        }
      }
      blocks_[b] = std::move(block);
    }
  };
  if (rows_ >= kParallelRows) {
    TaskGroup workers;
    for (uint32_t i = 0; i < kRuns; ++i) {
      workers.Run([&fill, nblocks, i] { fill(nblocks * i / kRuns, nblocks * (i + 1) / kRuns); });
    }
    workers.Wait();
  } else {
    fill(0, nblocks);
  }
}

KeyColumns::~KeyColumns() = default;

std::shared_ptr<char[]> KeyColumns::NewBlock() const {
  // Rows beyond the last one are never read: the block is not filled first.
  return std::make_shared_for_overwrite<char[]>(static_cast<size_t>(kBlockRows) * layout_->width);
}

char* KeyColumns::Row(RecNo r) {
  const size_t b = (r - 1) / kBlockRows;
  if (made_at_[b] != epoch_) {
    // A snapshot may hold this block: the change goes to a copy of it.
    std::shared_ptr<char[]> copy = NewBlock();
    const size_t used = std::min<size_t>(kBlockRows, rows_ - b * kBlockRows);  // rows_ counts row r already
    std::memcpy(copy.get(), blocks_[b].get(), used * layout_->width);
    blocks_[b] = std::move(copy);
    made_at_[b] = epoch_;
  }
  return blocks_[b].get() + static_cast<size_t>((r - 1) % kBlockRows) * layout_->width;
}

void KeyColumns::Set(RecNo r, std::string_view record) {
  // Not a row nor the next one: left out, so that rows() no longer matches the table's count and the
  // copies are made afresh before the next snapshot.
  if (r < 1 || r > rows_ + 1) return;
  if (r == rows_ + 1) {
    if (rows_ % kBlockRows == 0) {
      blocks_.push_back(NewBlock());
      made_at_.push_back(epoch_);
    }
    ++rows_;
  }
  char* out = Row(r);
  const Layout& l = *layout_;
  for (size_t i = 0; i < l.fields.size(); ++i) {
    std::memcpy(out, record.data() + l.from[i], static_cast<size_t>(l.fields[i].length));
    out += l.fields[i].length;
  }
}

std::shared_ptr<const KeyColumns::Snapshot> KeyColumns::Take() {
  auto snap = std::make_shared<Snapshot>();
  snap->layout_ = layout_;
  snap->rows_ = rows_;
  snap->blocks_.assign(blocks_.begin(), blocks_.end());
  ++epoch_;  // every block is shared now
  return snap;
}

int64_t KeyColumns::Snapshot::Integer(RecNo r, int field) const {
  return Table::IntegerOf(layout_->fields[static_cast<size_t>(field)], Raw(r, field));
}

uint64_t KeyColumns::Snapshot::Unsigned(RecNo r, int field) const {
  return Table::UnsignedOf(layout_->fields[static_cast<size_t>(field)], Raw(r, field));
}

}  // namespace wrenlow
