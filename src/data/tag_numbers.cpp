#include "data/tag_numbers.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "data/format/decimal_text.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/util/task_group.h"

namespace wrenlow {
namespace {

// From this many records the columns are read in runs side by side.
constexpr uint32_t kParallelRecords = 50000;
constexpr uint32_t kRuns = 8;
// How many records ahead the one being read their cache lines are asked for.
constexpr RecNo kAhead = 16;

}  // namespace

void TagNumbers::Build(const TableSchema& s, const Table& t, const std::vector<int>& map) {
  Clear();
  columns_.resize(s.fields.size());
  // Which fields the tags take as numbers, and how: an unsigned tag reads its field as Table::Unsigned.
  std::vector<int> kind(s.fields.size(), 0);  // 0: none, 1: signed, 2: unsigned
  for (const SchemaTag& tag : s.tags) {
    switch (tag.kind) {
      case KeyKind::kNumber:
      case KeyKind::kStrText:
        kind[tag.field1] = 1;
        break;
      case KeyKind::kUnsigned:
        kind[tag.field1] = 2;
        break;
      case KeyKind::kStrStr:
        kind[tag.field1] = 1;
        kind[tag.field2] = 1;
        break;
      case KeyKind::kUpperText2:
        break;
    }
  }
  const uint32_t n = t.record_count();
  std::vector<int> fields;
  for (size_t f = 0; f < kind.size(); ++f) {
    if (kind[f] != 0) {
      fields.push_back(static_cast<int>(f));
      if (n > 0) columns_[f] = std::make_unique_for_overwrite<uint64_t[]>(n);
    }
  }
  if (n == 0) return;
  deleted_ = std::make_unique_for_overwrite<uint8_t[]>(n);
  struct Source {
    uint32_t offset, length;
    int index;
    int kind;
    bool text;  // decimal text, read here directly; other types as Table reads them
    uint64_t* out;
  };
  std::vector<Source> sources;
  for (int f : fields) {
    const int index = map[static_cast<size_t>(f)];
    const DbfField& d = t.fields()[static_cast<size_t>(index)];
    const bool text = d.type == 'N' || d.type == 'F' || (kind[f] == 2 && d.type == 'C');
    sources.push_back({static_cast<uint32_t>(d.offset), static_cast<uint32_t>(d.length), index, kind[f], text,
                       columns_[static_cast<size_t>(f)].get()});
  }
  // The bytes of a record that are read (the deleted mark and the fields), as spans of the record, so
  // that the cache lines of a record a few ahead can be asked for while this one is read: the records
  // are far apart, and the wait for memory is most of the cost.
  std::vector<std::pair<uint32_t, uint32_t>> spans{{0, 1}};  // [first byte, end)
  for (const Source& src : sources) spans.emplace_back(src.offset, src.offset + src.length);
  std::sort(spans.begin(), spans.end());
  std::vector<uint32_t> ahead;  // bytes to ask for: every line of each span is touched by one of them
  uint32_t span_from = spans[0].first, span_end = spans[0].second;
  auto add_span = [&ahead](uint32_t from, uint32_t end) {
    for (uint32_t at = from; at < end; at += 64) ahead.push_back(at);
    ahead.push_back(end - 1);
  };
  for (const auto& [from, end] : spans) {
    if (from > span_end) {
      add_span(span_from, span_end);
      span_from = from;
    }
    span_end = std::max(span_end, end);
  }
  add_span(span_from, span_end);
  const size_t stride = t.Record(1).size();
  // Record by record, all fields of one record together: each record is brought into the cache once.
  uint8_t* deleted = deleted_.get();
  auto read = [&t, &sources, &ahead, stride, deleted](RecNo from, RecNo to) {
    uint8_t any = 0;
    for (RecNo r = from; r <= to; ++r) {
      const char* rec = t.Record(r).data();
#if defined(__GNUC__) || defined(__clang__)
      if (r + kAhead <= to) {
        for (uint32_t at : ahead) __builtin_prefetch(rec + kAhead * stride + at);
      }
#endif
      const uint8_t gone = rec[0] == '*' ? 1 : 0;
      deleted[r - 1] = gone;
      any |= gone;
      for (const Source& src : sources) {
        uint64_t v;
        if (src.text) {
          const std::string_view raw(rec + src.offset, src.length);
          uint64_t plain;
          if (src.length == 10 && ParseTenDigits(raw.data(), &plain)) {
            v = src.kind == 1 ? OrderKeySigned(static_cast<int64_t>(plain)) : plain;
          } else if (src.kind == 1) {
            v = OrderKeySigned(ParseWhole(raw));
          } else {
            bool neg, over;
            const uint64_t u = ParseDigits(raw, &neg, &over);
            v = (neg || over) ? 0 : u;
          }
        } else {
          v = src.kind == 1 ? OrderKeySigned(t.Integer(r, src.index)) : t.Unsigned(r, src.index);
        }
        src.out[r - 1] = v;
      }
    }
    return any != 0;
  };
  if (n < kParallelRecords) {
    any_deleted_ = read(1, n);
    return;
  }
  bool any[kRuns] = {};
  TaskGroup workers;
  for (uint32_t run = 0; run < kRuns; ++run) {
    const RecNo from = static_cast<RecNo>(static_cast<uint64_t>(n) * run / kRuns) + 1;
    const RecNo to = static_cast<RecNo>(static_cast<uint64_t>(n) * (run + 1) / kRuns);
    if (from <= to) workers.Run([&read, &any, run, from, to] { any[run] = read(from, to); });
  }
  workers.Wait();
  for (bool a : any) any_deleted_ |= a;
}

}  // namespace wrenlow
