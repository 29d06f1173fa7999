#include "data/index/key_columns.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "data/format/field_integer.h"
#include "data/util/task_group.h"

namespace wrenlow {
namespace {

// From this many records the first copy is made on several threads, each a run of whole blocks.
constexpr uint32_t kParallelRows = 100000;
constexpr uint32_t kRuns = 4;

}  // namespace

// A text field this wide or wider is pooled when its values repeat enough.
constexpr int kPooledWidth = 12;

uint32_t KeyColumns::Pool::Number(std::string_view text) {
  auto it = numbers.find(text);
  if (it != numbers.end()) return it->second;
  if (count % kPoolChunk == 0)
    chunks.push_back(std::make_shared_for_overwrite<char[]>(static_cast<size_t>(kPoolChunk) * width));
  char* at = chunks.back().get() + static_cast<size_t>(count % kPoolChunk) * width;
  std::memcpy(at, text.data(), width);
  numbers.emplace(std::string_view(at, width), count);
  return count++;
}

KeyColumns::KeyColumns(const Records& t, std::vector<int> table_fields) {
  rows_ = t.count;
  // Wide text fields are pooled unless their values are too many to gain from it (more than one in 16
  // records); such a field is found while the rows are made, and they are made again with its bytes.
  std::vector<char> pool_it(table_fields.size(), 0);
  for (size_t i = 0; i < table_fields.size(); ++i) {
    const DbfField& f = (*t.fields)[static_cast<size_t>(table_fields[i])];
    pool_it[i] = f.type == 'C' && f.length >= kPooledWidth;
  }
  while (!Fill(t, table_fields, &pool_it)) {
  }
}

bool KeyColumns::Fill(const Records& t, const std::vector<int>& table_fields, std::vector<char>* pool_it) {
  auto layout = std::make_shared<Layout>();
  layout->pool.assign(table_fields.size(), -1);
  pools_.clear();
  for (size_t i = 0; i < table_fields.size(); ++i) {
    DbfField f = (*t.fields)[static_cast<size_t>(table_fields[i])];
    layout->from.push_back(static_cast<uint32_t>(f.offset));
    f.offset = static_cast<int>(layout->width);
    if ((*pool_it)[i]) {
      layout->pool[i] = static_cast<int>(pools_.size());
      pools_.emplace_back().width = static_cast<uint32_t>(f.length);
      layout->width += 4;
    } else {
      layout->width += static_cast<uint32_t>(f.length);
    }
    layout->fields.push_back(std::move(f));
  }
  layout->table_fields = table_fields;
  layout_ = std::move(layout);
  const Layout& l = *layout_;

  const size_t nblocks = (static_cast<size_t>(rows_) + kBlockRows - 1) / kBlockRows;
  blocks_.assign(nblocks, nullptr);
  made_at_.assign(nblocks, epoch_);
  const uint32_t limit = std::max<uint32_t>(256, rows_ / 16);
  // The rows are made in runs of whole blocks side by side in one pass over the records; a pooled field's
  // rows first get numbers of the run's own (a map of views of the table's bytes), which are turned into
  // the pool's numbers once every run's texts are in the pool.
  const uint32_t runs = rows_ >= kParallelRows ? kRuns : 1;
  std::vector<std::vector<std::vector<std::string_view>>> texts(
      runs, std::vector<std::vector<std::string_view>>(pools_.size()));
  std::vector<char> too_many(pools_.size(), 0);
  auto fill = [&](uint32_t run) {
    const size_t first = nblocks * run / runs, last = nblocks * (run + 1) / runs;
    std::vector<TextNumbers> seen(pools_.size());
    // The text and number of the record before, per pool: neighbours often share a name.
    std::vector<std::pair<std::string_view, uint32_t>> previous(pools_.size());
    for (size_t b = first; b < last; ++b) {
      std::shared_ptr<char[]> block = NewBlock();
      const RecNo from = static_cast<RecNo>(b * kBlockRows) + 1;
      const RecNo to = std::min<RecNo>(rows_, from + kBlockRows - 1);
      char* out = block.get();
      for (RecNo r = from; r <= to; ++r) {
        const char* rec = t.Record(r);
        for (size_t i = 0; i < l.fields.size(); ++i) {
          const size_t length = static_cast<size_t>(l.fields[i].length);
          const int p = l.pool[i];
          if (p < 0) {
            std::memcpy(out, rec + l.from[i], length);
            out += length;
            continue;
          }
          const std::string_view text(rec + l.from[i], length);
          auto& before = previous[static_cast<size_t>(p)];
          if (before.first.size() != length || std::memcmp(before.first.data(), text.data(), length) != 0) {
            auto& mine = seen[static_cast<size_t>(p)];
            auto it = mine.find(text);
            if (it == mine.end()) {
              auto& list = texts[run][static_cast<size_t>(p)];
              it = mine.emplace(text, static_cast<uint32_t>(list.size())).first;
              list.push_back(text);
              if (list.size() > limit) return;  // not pooled after all: the rows are made again
            }
            before = {text, it->second};
          }
          std::memcpy(out, &before.second, 4);
          out += 4;
        }
      }
      blocks_[b] = std::move(block);
    }
  };
  auto in_runs = [runs](const auto& task) {
    if (runs == 1) {
      task(0u);
      return;
    }
    TaskGroup workers;
    for (uint32_t i = 0; i < runs; ++i) workers.Run([&task, i] { task(i); });
    workers.Wait();
  };
  in_runs(fill);
  for (size_t p = 0; p < pools_.size(); ++p) {
    for (uint32_t run = 0; run < runs; ++run) {
      if (texts[run][p].size() > limit) too_many[p] = 1;
    }
  }
  // Each run's texts into the pools, in the order the runs met them.
  std::vector<std::vector<std::vector<uint32_t>>> to_pool(runs,
                                                          std::vector<std::vector<uint32_t>>(pools_.size()));
  for (size_t p = 0; p < pools_.size(); ++p) {
    for (uint32_t run = 0; run < runs && !too_many[p]; ++run) {
      for (std::string_view text : texts[run][p]) to_pool[run][p].push_back(pools_[p].Number(text));
    }
    if (pools_[p].count > limit) too_many[p] = 1;
  }
  bool again = false;
  for (size_t i = 0; i < l.fields.size(); ++i) {
    if (l.pool[i] >= 0 && too_many[static_cast<size_t>(l.pool[i])]) {
      (*pool_it)[i] = 0;
      again = true;
    }
  }
  if (again) return false;
  in_runs([&](uint32_t run) {
    const size_t first = nblocks * run / runs, last = nblocks * (run + 1) / runs;
    for (size_t b = first; b < last; ++b) {
      const RecNo from = static_cast<RecNo>(b * kBlockRows) + 1;
      const RecNo to = std::min<RecNo>(rows_, from + kBlockRows - 1);
      char* row = blocks_[b].get();
      for (RecNo r = from; r <= to; ++r, row += l.width) {
        for (size_t i = 0; i < l.fields.size(); ++i) {
          const int p = l.pool[i];
          if (p < 0) continue;
          char* at = row + l.fields[i].offset;
          uint32_t n;
          std::memcpy(&n, at, 4);
          n = to_pool[run][static_cast<size_t>(p)][n];
          std::memcpy(at, &n, 4);
        }
      }
    }
  });
  return true;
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
    const size_t length = static_cast<size_t>(l.fields[i].length);
    if (l.pool[i] >= 0) {
      const uint32_t n = pools_[static_cast<size_t>(l.pool[i])].Number(record.substr(l.from[i], length));
      std::memcpy(out, &n, 4);
      out += 4;
    } else {
      std::memcpy(out, record.data() + l.from[i], length);
      out += length;
    }
  }
}

std::shared_ptr<const KeyColumns::Snapshot> KeyColumns::Take() {
  auto snap = std::make_shared<Snapshot>();
  snap->layout_ = layout_;
  snap->rows_ = rows_;
  snap->blocks_.assign(blocks_.begin(), blocks_.end());
  for (const Pool& pool : pools_) snap->pools_.emplace_back(pool.chunks.begin(), pool.chunks.end());
  ++epoch_;  // every block is shared now
  return snap;
}

int64_t KeyColumns::Snapshot::Integer(RecNo r, int field) const {
  return FieldInteger(layout_->fields[static_cast<size_t>(field)], Raw(r, field));
}

uint64_t KeyColumns::Snapshot::Unsigned(RecNo r, int field) const {
  return FieldUnsigned(layout_->fields[static_cast<size_t>(field)], Raw(r, field));
}

}  // namespace wrenlow
