// A sorted index order held in memory: entries (k1, k2, record number) kept in ascending order in chunks of
// about a thousand, so that an insert or erase moves little memory and a lookup is two binary searches.
// Keys are unsigned 64-bit images of the values (see OrderKey*); equal keys stay in record-number order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <vector>

#include "data/format/rec_no.h"
#include "data/util/task_group.h"

namespace wrenlow {

struct OrderEntry {
  uint64_t k1 = 0, k2 = 0;
  RecNo recno = 0;
  friend bool operator<(const OrderEntry& a, const OrderEntry& b) {
    return std::tie(a.k1, a.k2, a.recno) < std::tie(b.k1, b.k2, b.recno);
  }
  friend bool operator==(const OrderEntry& a, const OrderEntry& b) {
    return a.k1 == b.k1 && a.k2 == b.k2 && a.recno == b.recno;
  }
};

// The image of a signed number that sorts like the number.
inline uint64_t OrderKeySigned(int64_t v) { return static_cast<uint64_t>(v) ^ (uint64_t{1} << 63); }
inline int64_t OrderKeyToSigned(uint64_t k) { return static_cast<int64_t>(k ^ (uint64_t{1} << 63)); }

class KeyOrder {
 public:
  // Gives each entry the record number renumber[recno], a numbering that keeps the entries' order (one that
  // grows with the record number, as a pack's does). False, with the order no longer of use (to be built
  // again), when an entry's record has no number there (0, or beyond its end).
  bool Renumber(const std::vector<RecNo>& renumber) {
    for (auto& chunk : chunks_) {
      for (OrderEntry& e : chunk) {
        if (e.recno >= renumber.size() || renumber[e.recno] == 0) return false;
        e.recno = renumber[e.recno];
      }
    }
    for (size_t c = 0; c < chunks_.size(); ++c) {
      if (!chunks_[c].empty()) maxes_[c] = chunks_[c].back();
    }
    return true;
  }
  // Replaces the contents by `entries` (any order).
  void Build(std::vector<OrderEntry> entries) {
    if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
    chunks_.clear();
    maxes_.clear();
    size_ = entries.size();
    for (size_t i = 0; i < entries.size(); i += kChunk) {
      size_t end = std::min(entries.size(), i + kChunk);
      chunks_.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(i),
                           entries.begin() + static_cast<std::ptrdiff_t>(end));
      maxes_.push_back(chunks_.back().back());
    }
  }

  // Replaces the contents by the `n` entries entry_at(0), ..., entry_at(n - 1), which must be in
  // ascending order; each chunk is sized exactly. With `parts` above 1 the chunks are filled in that many
  // ranges side by side (entry_at is then called from several threads at once).
  template <class EntryAt>
  void BuildSorted(size_t n, EntryAt entry_at, unsigned parts = 1) {
    chunks_.clear();
    maxes_.clear();
    size_ = n;
    const size_t count = (n + kChunk - 1) / kChunk;
    chunks_.resize(count);
    maxes_.resize(count);
    auto fill = [this, n, &entry_at](size_t first, size_t last) {
      for (size_t c = first; c < last; ++c) {
        const size_t from = c * kChunk, to = std::min(n, from + kChunk);
        // Made from the entries in one go: one allocation of the exact size, each entry written once.
        chunks_[c] =
            std::vector<OrderEntry>(Generated<EntryAt>{&entry_at, from}, Generated<EntryAt>{&entry_at, to});
        maxes_[c] = chunks_[c].back();
      }
    };
    if (parts <= 1 || count < 2) {
      fill(0, count);
      return;
    }
    parts = static_cast<unsigned>(std::min<size_t>(parts, count));
    TaskGroup workers;
    for (unsigned p = 0; p < parts; ++p) {
      const size_t first = count * p / parts, last = count * (p + 1) / parts;
      workers.Run([&fill, first, last] { fill(first, last); });
    }
    workers.Wait();
  }

  // Replaces the contents by the entries of `runs`, each already sorted; they are merged (or, when each
  // run follows the one before, taken as they stand) and the runs are left empty.
  void BuildFromRuns(std::vector<std::vector<OrderEntry>>* runs) {
    std::vector<std::vector<OrderEntry>>& in = *runs;
    std::erase_if(in, [](const std::vector<OrderEntry>& run) { return run.empty(); });
    chunks_.clear();
    maxes_.clear();
    size_ = 0;
    for (const auto& run : in) size_ += run.size();
    bool in_order = true;
    for (size_t i = 1; i < in.size() && in_order; ++i) in_order = in[i - 1].back() < in[i].front();
    std::vector<OrderEntry> chunk;
    auto emit = [this, &chunk](const OrderEntry& e) {
      if (chunk.empty()) chunk.reserve(kChunk);
      chunk.push_back(e);
      if (chunk.size() == kChunk) {
        maxes_.push_back(chunk.back());
        chunks_.push_back(std::move(chunk));
        chunk = {};
      }
    };
    if (in_order) {
      for (auto& run : in) {
        for (const OrderEntry& e : run) emit(e);
        std::vector<OrderEntry>().swap(run);
      }
    } else {
      // A few runs: the smallest head is found by looking at each.
      std::vector<size_t> at(in.size(), 0);
      for (size_t left = size_; left > 0; --left) {
        size_t best = SIZE_MAX;
        for (size_t i = 0; i < in.size(); ++i) {
          if (at[i] < in[i].size() && (best == SIZE_MAX || in[i][at[i]] < in[best][at[best]])) best = i;
        }
        emit(in[best][at[best]++]);
      }
      for (auto& run : in) std::vector<OrderEntry>().swap(run);
    }
    if (!chunk.empty()) {
      maxes_.push_back(chunk.back());
      chunks_.push_back(std::move(chunk));
    }
  }

  void Insert(const OrderEntry& e) {
    if (chunks_.empty()) {
      chunks_.push_back({e});
      maxes_.push_back(e);
      size_ = 1;
      return;
    }
    size_t c = ChunkFor(e);
    if (c == chunks_.size()) c = chunks_.size() - 1;
    auto& ch = chunks_[c];
    ch.insert(std::upper_bound(ch.begin(), ch.end(), e), e);
    maxes_[c] = ch.back();
    ++size_;
    if (ch.size() >= 2 * kChunk) {
      std::vector<OrderEntry> upper(ch.begin() + kChunk, ch.end());
      ch.resize(kChunk);
      maxes_[c] = ch.back();
      chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(upper));
      maxes_.insert(maxes_.begin() + static_cast<std::ptrdiff_t>(c) + 1, chunks_[c + 1].back());
    }
  }

  // Removes the entry equal to `e`; false when there is none.
  bool Erase(const OrderEntry& e) {
    size_t c = ChunkFor(e);
    if (c == chunks_.size()) return false;
    auto& ch = chunks_[c];
    auto it = std::lower_bound(ch.begin(), ch.end(), e);
    if (it == ch.end() || !(*it == e)) return false;
    ch.erase(it);
    --size_;
    if (ch.empty()) {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
      maxes_.erase(maxes_.begin() + static_cast<std::ptrdiff_t>(c));
    } else {
      maxes_[c] = ch.back();
    }
    return true;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The first entry whose k1 is `k1`, or null.
  const OrderEntry* First(uint64_t k1) const {
    size_t c = LowerBoundK1(maxes_, k1);
    if (c == chunks_.size()) return nullptr;
    const auto& ch = chunks_[c];
    size_t i = LowerBoundK1(ch, k1);
    if (i == ch.size() || ch[i].k1 != k1) return nullptr;
    return &ch[i];
  }

  // The last entry (greatest key), or null.
  const OrderEntry* Last() const { return chunks_.empty() ? nullptr : &chunks_.back().back(); }

  // Calls f(entry) for each entry whose k1 is `k1`, in order, until f returns false.
  template <class F>
  void ForEach(uint64_t k1, F f) const {
    size_t c = LowerBoundK1(maxes_, k1);
    if (c == chunks_.size()) return;
    size_t i = LowerBoundK1(chunks_[c], k1);
    for (; c < chunks_.size(); ++c, i = 0) {
      const auto& ch = chunks_[c];
      for (; i < ch.size(); ++i) {
        if (ch[i].k1 != k1) return;
        if (!f(ch[i])) return;
      }
    }
  }

  // Calls f(entry) for each entry whose k1 is `k1` or greater, in order, until f returns false.
  template <class F>
  void ForEachFrom(uint64_t k1, F f) const {
    size_t c = LowerBoundK1(maxes_, k1);
    if (c == chunks_.size()) return;
    size_t i = LowerBoundK1(chunks_[c], k1);
    for (; c < chunks_.size(); ++c, i = 0) {
      const auto& ch = chunks_[c];
      for (; i < ch.size(); ++i) {
        if (!f(ch[i])) return;
      }
    }
  }

  // Calls f(entry) for every entry in order.
  template <class F>
  void ForAll(F f) const {
    for (const auto& ch : chunks_) {
      for (const auto& e : ch) f(e);
    }
  }

 private:
  static constexpr size_t kChunk = 1024;
  // The entries entry_at(i) for i from `at` on, as an iterator whose entries are made as they are read.
  template <class EntryAt>
  struct Generated {
    using iterator_category = std::forward_iterator_tag;
    using value_type = OrderEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const OrderEntry*;
    using reference = OrderEntry;
    const EntryAt* entry_at;
    size_t at;
    OrderEntry operator*() const { return (*entry_at)(at); }
    Generated& operator++() {
      ++at;
      return *this;
    }
    Generated operator++(int) {
      Generated before = *this;
      ++at;
      return before;
    }
    friend bool operator==(const Generated& a, const Generated& b) { return a.at == b.at; }
    friend difference_type operator-(const Generated& a, const Generated& b) {
      return static_cast<difference_type>(a.at) - static_cast<difference_type>(b.at);
    }
  };
  // The position of the first entry of v whose k1 is not less than k1 (v.size() when none). Branch-free,
  // with both possible next probes asked into the cache ahead, so that the misses of a search over a large
  // order overlap.
  static size_t LowerBoundK1(const std::vector<OrderEntry>& v, uint64_t k1) {
    size_t n = v.size();
    if (n == 0) return 0;
    const OrderEntry* base = v.data();
    while (n > 1) {
      size_t half = n / 2;
#if defined(__GNUC__) || defined(__clang__)
      __builtin_prefetch(base + half / 2);
      __builtin_prefetch(base + half + half / 2);
#endif
      base = base[half - 1].k1 < k1 ? base + half : base;
      n -= half;
    }
    size_t at = static_cast<size_t>(base - v.data());
    return at + (base->k1 < k1 ? 1 : 0);
  }
  // The first chunk whose greatest entry is not less than e; chunks_.size() when none.
  size_t ChunkFor(const OrderEntry& e) const {
    return static_cast<size_t>(std::lower_bound(maxes_.begin(), maxes_.end(), e) - maxes_.begin());
  }

  std::vector<std::vector<OrderEntry>> chunks_;
  std::vector<OrderEntry> maxes_;  // chunks_[i].back(), kept apart so that the first search stays in cache
  size_t size_ = 0;
};

}  // namespace wrenlow
