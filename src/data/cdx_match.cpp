#include "data/cdx_match.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#include "data/durable/file_system.h"
#include "data/format/cdx_file.h"
#include "data/format/cdx_key.h"
#include "data/format/code_page.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/tag_numbers.h"
#include "data/util/byte_order.h"
#include "data/util/prefetch.h"
#include "data/util/task_group.h"

namespace wrenlow {
namespace {

// Compares every entry handed to it with the key its record gives, and each tag's header with the
// schema's tag; one mismatch anywhere makes the whole file a mismatch.
class TableMatch : public CdxVisitor {
 public:
  TableMatch(const TableSchema& s, const Table& t, const std::vector<int>& map, const TagNumbers& columns)
      : s_(s), t_(t), map_(map), columns_(columns), n_(t.record_count()) {}

  bool matches() const { return matches_.load(std::memory_order_relaxed); }

  void Tags(const std::vector<CdxTag>& tags, const std::vector<size_t>& counts) override {
    bool ok = tags.size() == s_.tags.size();
    for (size_t i = 0; ok && i < tags.size(); ++i) {
      const SchemaTag& want = s_.tags[i];
      ok = TagHeaderIs(want, tags[i]) && tags[i].entries.key_length == TagKeyLength(want, t_, map_) &&
           counts[i] == n_;
    }
    matches_.store(ok, std::memory_order_relaxed);
  }

  bool WantsEntries(size_t) override { return matches(); }

  // Whether the upper-case name tags' entries are exactly their records' keys. A matching tag holds each
  // record's (record number, key) pair once, and as many entries as records; the sums of a strong 64-bit
  // hash over the tag's pairs and over the records' own pairs agree when the two sets are the same, and
  // differ otherwise (a stale, damaged, doubled or missing entry changes the sum) but for a chance of
  // about 2^-64. Summing needs no order, so the table is read once from its start to its end rather than
  // once per entry anywhere in it.
  bool RecordsMatch() const {
    std::vector<size_t> upper;
    for (size_t i = 0; i < s_.tags.size(); ++i) {
      if (s_.tags[i].kind == KeyKind::kUpperText2) upper.push_back(i);
    }
    if (upper.empty()) return true;
    constexpr uint32_t kSlices = 8;
    std::vector<std::vector<uint64_t>> slice_sums(kSlices, std::vector<uint64_t>(upper.size(), 0));
    auto run = [&](uint32_t slice) {
      const uint64_t from = uint64_t{n_} * slice / kSlices + 1, to = uint64_t{n_} * (slice + 1) / kSlices;
      std::string k;
      for (uint64_t r = from; r <= to; ++r) {
        for (size_t u = 0; u < upper.size(); ++u) {
          const SchemaTag& want = s_.tags[upper[u]];
          const std::string_view a = t_.Raw(static_cast<RecNo>(r), map_[static_cast<size_t>(want.field1)]),
                                 b = t_.Raw(static_cast<RecNo>(r), map_[static_cast<size_t>(want.field2)]);
          k.resize(a.size() + b.size());
          UpperCp1252Copy(a.data(), a.size(), k.data());
          UpperCp1252Copy(b.data(), b.size(), k.data() + a.size());
          slice_sums[slice][u] += EntryHash(static_cast<uint32_t>(r), k.data(), k.size());
        }
      }
    };
    if (n_ < 100000) {
      for (uint32_t slice = 0; slice < kSlices; ++slice) run(slice);
    } else {
      TaskGroup group;
      for (uint32_t slice = 0; slice < kSlices; ++slice) group.Run([&run, slice] { run(slice); });
      group.Wait();
    }
    for (size_t u = 0; u < upper.size(); ++u) {
      uint64_t total = 0;
      for (const auto& ss : slice_sums) total += ss[u];
      if (total != sums_[upper[u]].load(std::memory_order_relaxed)) return false;
    }
    return true;
  }

  void Entries(size_t tag, size_t, const char* keys, const uint32_t* recnos, size_t n) override {
    if (!matches()) return;
    const SchemaTag& want = s_.tags[tag];
    const size_t kl = TagKeyLength(want, t_, map_);
    // With every key its record's own, no record can be listed twice: its two entries would be equal,
    // and the decoder has checked that entries rise strictly. So (as each tag holds as many entries as
    // there are records) every record is listed exactly once.
    for (size_t i = 0; i < n; ++i) {
      if (recnos[i] < 1 || recnos[i] > n_) return Mismatch();
    }
    // The records of a tag's entries lie anywhere in the table: each is asked into the cache some
    // entries ahead of its comparison.
    constexpr size_t kAhead = 48;
    auto prefetch = [&](int field, size_t i) {
      if (i >= n) return;
      const DbfField& d = t_.fields()[static_cast<size_t>(map_[static_cast<size_t>(field)])];
      PrefetchBytes(t_.Record(recnos[i]).data() + d.offset, static_cast<size_t>(d.length));
    };
    const char* key = keys;
    switch (want.kind) {
      case KeyKind::kNumber:
      case KeyKind::kUnsigned:
        for (size_t i = 0; i < n; ++i, key += kl) {
          const uint64_t v = columns_.At(want.field1, recnos[i]);
          const double d = want.kind == KeyKind::kNumber ? static_cast<double>(OrderKeyToSigned(v))
                                                         : static_cast<double>(v);
          if (Be64(key) != CdxNumericKeyBits(d)) return Mismatch();
        }
        return;
      case KeyKind::kStrStr:
        for (size_t i = 0; i < n; ++i, key += kl) {
          char want_key[20];
          FormatStr10(columns_.Signed(want.field1, recnos[i]), want_key);
          FormatStr10(columns_.Signed(want.field2, recnos[i]), want_key + 10);
          if (std::memcmp(key, want_key, 20) != 0) return Mismatch();
        }
        return;
      case KeyKind::kStrText: {
        const int text = map_[static_cast<size_t>(want.field2)];
        for (size_t i = 0; i < kAhead; ++i) prefetch(want.field2, i);
        for (size_t i = 0; i < n; ++i, key += kl) {
          prefetch(want.field2, i + kAhead);
          char want_key[10];
          FormatStr10(columns_.Signed(want.field1, recnos[i]), want_key);
          const std::string_view raw = t_.Raw(recnos[i], text);
          if (std::memcmp(key, want_key, 10) != 0 || std::memcmp(key + 10, raw.data(), raw.size()) != 0)
            return Mismatch();
        }
        return;
      }
      case KeyKind::kUpperText2: {
        // Each entry's key and record number go into the tag's sum; the records' own keys are summed
        // after the decoding (RecordsMatch), reading the table once from its start to its end.
        if (tag >= sums_.size()) return Mismatch();
        uint64_t sum = 0;
        for (size_t i = 0; i < n; ++i, key += kl) sum += EntryHash(recnos[i], key, kl);
        sums_[tag].fetch_add(sum, std::memory_order_relaxed);
        return;
      }
    }
  }

 private:
  void Mismatch() { matches_.store(false, std::memory_order_relaxed); }

  // A 64-bit hash of a record number and a key: each word multiplied into the state (one multiply on
  // the chain from word to word, so that the keys of a table hash at the speed its records are read),
  // then a full avalanche, so that every byte and the record number move every bit of the result.
  static uint64_t EntryHash(uint32_t recno, const char* key, size_t len) {
    constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full;
    auto round = [](uint64_t h, uint64_t w) { return std::rotl(h ^ (w * kP2), 31) * kP1; };
    uint64_t h = round(0x9e3779b97f4a7c15ULL, (uint64_t{recno} << 16) ^ len);
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
      uint64_t w;
      std::memcpy(&w, key + i, 8);
      h = round(h, w);
    }
    uint64_t w = 0;
    std::memcpy(&w, key + i, len - i);
    h = round(h, w ^ (uint64_t{0xff} << 56));
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
  }

  const TableSchema& s_;
  const Table& t_;
  const std::vector<int>& map_;
  const TagNumbers& columns_;
  const uint32_t n_;
  std::atomic<bool> matches_{false};
  std::array<std::atomic<uint64_t>, 16> sums_{};  // per tag, of the upper-case name tags' entries
};

}  // namespace

Status MatchCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map,
                     const TagNumbers& columns, std::string_view bytes, FileView* view) {
  TableMatch match(s, t, map, columns);
  CdxDecodeOptions options = SchemaCdxOptions(s, t.paths().cdx.filename().string());
  if (view) options.done_with = [view](size_t from, size_t to) { view->Release(from, to - from); };
  WRENLOW_RETURN_IF_ERROR(DecodeCdx(bytes, &match, options));
  if (match.matches() && match.RecordsMatch()) return Status::OK();
  // The full check says what does not match.
  return CheckCdxBytes(s, t, map, bytes);
}

}  // namespace wrenlow
