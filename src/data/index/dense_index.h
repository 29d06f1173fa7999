// A direct map from small positive numbers (identifiers handed out as "highest + 1") to record numbers,
// kept beside a KeyOrder on the same key so that a lookup is one memory access instead of two binary
// searches.
//
// The map covers the numbers 1 .. covered() - 1; for those its answer is authoritative: the lowest record
// number among the order's entries with that number, or 0 when there is none. Numbers outside the covered
// range (0, negative, or too large) are answered by the KeyOrder. The range only grows while it stays within
// a bound set by the number of entries (4 x entries + 1024), so that a stray huge identifier cannot make the
// map large; Build recomputes it from scratch.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "data/format/rec_no.h"
#include "data/index/key_order.h"
#include "data/util/large_page_allocator.h"

namespace wrenlow {

class DenseIndex {
 public:
  // The numbers covered by the map for an order of `entries` entries: 1 .. Bound(entries) - 1 at most.
  static uint64_t Bound(size_t entries) { return 4 * static_cast<uint64_t>(entries) + 1024; }

  // Rebuilds the map from `order`, whose k1 are OrderKeySigned images of the numbers.
  void Build(const KeyOrder& order) {
    slots_.clear();
    const OrderEntry* last = order.Last();
    int64_t high = last ? OrderKeyToSigned(last->k1) : 0;
    uint64_t bound = Bound(order.size());
    uint64_t size = high <= 0 ? 1 : std::min<uint64_t>(static_cast<uint64_t>(high) + 1, bound);
    slots_.assign(static_cast<size_t>(size), 0);
    Fill(order, 1);
  }

  // True when the map answers for `n` (otherwise ask the order).
  bool Covers(int64_t n) const { return n > 0 && static_cast<uint64_t>(n) < slots_.size(); }
  // The record number for a covered `n`; 0 when the order holds no entry for it.
  RecNo At(int64_t n) const { return slots_[static_cast<size_t>(n)]; }

  // Brings the map up to date for number `n` after the order's entries for `n` changed (insert or erase).
  // Grows the covered range up to `n` when `n` lies within the bound for the order's size.
  void Refresh(const KeyOrder& order, int64_t n) {
    if (n <= 0) return;
    if (!Covers(n)) {
      uint64_t want = static_cast<uint64_t>(n) + 1;
      if (want > Bound(order.size())) return;
      size_t old = slots_.size();
      slots_.resize(static_cast<size_t>(want), 0);
      Fill(order, static_cast<int64_t>(old));
      return;
    }
    const OrderEntry* e = order.First(OrderKeySigned(n));
    slots_[static_cast<size_t>(n)] = e ? e->recno : 0;
  }

  size_t covered() const { return slots_.size(); }

 private:
  // Sets every slot from `from` up from the order's entries (the first entry of each number wins).
  void Fill(const KeyOrder& order, int64_t from) {
    order.ForEachFrom(OrderKeySigned(from), [this](const OrderEntry& e) {
      int64_t n = OrderKeyToSigned(e.k1);
      if (!Covers(n)) return false;
      RecNo& slot = slots_[static_cast<size_t>(n)];
      if (slot == 0) slot = e.recno;
      return true;
    });
  }

  std::vector<RecNo, LargePageAllocator<RecNo>> slots_;  // slots_[0] unused
};

}  // namespace wrenlow
