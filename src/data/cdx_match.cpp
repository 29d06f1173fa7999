#include "data/cdx_match.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "data/byte_order.h"
#include "data/cdx_file.h"
#include "data/cdx_key.h"
#include "data/code_page.h"
#include "data/file_system.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/tag_numbers.h"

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
      const char* p = t_.Record(recnos[i]).data() + d.offset;
#if defined(__GNUC__) || defined(__clang__)
      __builtin_prefetch(p);
      __builtin_prefetch(p + d.length - 1);
#else
      (void)p;
#endif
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
        static const auto kUpper = [] {
          std::array<unsigned char, 256> u{};
          for (int c = 0; c < 256; ++c) u[c] = static_cast<unsigned char>(UpperCp1252(static_cast<char>(c)));
          return u;
        }();
        const int first = map_[static_cast<size_t>(want.field1)],
                  second = map_[static_cast<size_t>(want.field2)];
        // The entries are taken in the order of their records, so that the records are read from the
        // table's start to its end instead of anywhere (each run is long enough for that to matter).
        std::vector<uint64_t> by_record(n);
        for (size_t i = 0; i < n; ++i) by_record[i] = (uint64_t{recnos[i]} << 32) | i;
        std::sort(by_record.begin(), by_record.end());
        for (size_t j = 0; j < n; ++j) {
          const size_t i = static_cast<uint32_t>(by_record[j]);
          if (j + kAhead < n) prefetch(want.field1, static_cast<uint32_t>(by_record[j + kAhead]));
          const std::string_view a = t_.Raw(recnos[i], first), b = t_.Raw(recnos[i], second);
          const unsigned char* k = reinterpret_cast<const unsigned char*>(key + i * kl);
          unsigned diff = 0;
          for (char c : a) diff |= kUpper[static_cast<unsigned char>(c)] ^ *k++;
          for (char c : b) diff |= kUpper[static_cast<unsigned char>(c)] ^ *k++;
          if (diff != 0) return Mismatch();
        }
        return;
      }
    }
  }

 private:
  void Mismatch() { matches_.store(false, std::memory_order_relaxed); }

  const TableSchema& s_;
  const Table& t_;
  const std::vector<int>& map_;
  const TagNumbers& columns_;
  const uint32_t n_;
  std::atomic<bool> matches_{false};
};

}  // namespace

Status MatchCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map,
                     const TagNumbers& columns, std::string_view bytes, FileView* view) {
  TableMatch match(s, t, map, columns);
  CdxDecodeOptions options = SchemaCdxOptions(s, t.paths().cdx.filename().string());
  if (view) options.done_with = [view](size_t from, size_t to) { view->Release(from, to - from); };
  WRENLOW_RETURN_IF_ERROR(DecodeCdx(bytes, &match, options));
  if (match.matches()) return Status::OK();
  // The full check says what does not match.
  return CheckCdxBytes(s, t, map, bytes);
}

}  // namespace wrenlow
