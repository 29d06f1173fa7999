// A direct map from small positive numbers (identifiers handed out as "highest + 1") to the run of record
// numbers a KeyOrder holds for each of them, in the order's own order, kept beside the order so that a
// whole list (the children of a parent, the marriages of a partner) costs one or two memory accesses
// instead of two binary searches over the order.
//
// As with DenseIndex, the map covers the numbers 1 .. covered() - 1, and for those its answer is
// authoritative: exactly the record numbers of the order's entries with that number as k1, in order.
// Numbers outside the covered range (0, negative, or too large) are answered by the order. The range only
// grows while it stays within a bound set by the number of the order's entries (`spread` x entries + 1024),
// so that a stray huge number cannot make the map large; Build recomputes it from scratch.
//
// A run of up to kSlotRun record numbers that follow one another (the children of a family appended one
// after another, a lone marriage) is held in its slot itself, so that its list is one memory access. The
// other runs lie one after another in a single pool. A run that grows is moved to the end of the pool; the
// space it leaves is counted, and the pool is compacted when that space reaches half of it. A run longer
// than kMaxRun (a thousand children of one parent: damaged or odd data) is left to the order, so that
// keeping a run current never costs more than copying kMaxRun numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/format/rec_no.h"
#include "data/index/key_order.h"
#include "data/util/large_page_allocator.h"

namespace wrenlow {

class ListIndex {
 public:
  // The most record numbers a slot holds (numbers that follow one another, below kSlotRecords).
  static constexpr size_t kSlotRun = 8;
  static constexpr RecNo kSlotRecords = RecNo{1} << 28;

  // The record numbers of one number's run, to be iterated; a run held in a slot is held in the value
  // itself.
  class Run {
   public:
    Run() = default;
    Run(const RecNo* first, size_t count) : first_(first), count_(count) {}
    // Makes the run `count` (1 .. kSlotRun) record numbers from `first` on.
    void SetFollowing(RecNo first, size_t count) {
      first_ = nullptr;
      count_ = count;
      for (size_t i = 0; i < count; ++i) own_[i] = first + static_cast<RecNo>(i);
    }
    const RecNo* begin() const { return first_ ? first_ : own_; }
    const RecNo* end() const { return begin() + count_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    RecNo operator[](size_t i) const { return begin()[i]; }

   private:
    const RecNo* first_ = nullptr;
    size_t count_ = 0;
    RecNo own_[kSlotRun] = {};
  };

  static constexpr size_t kMaxRun = 1024;

  // `spread`: how many numbers the map may cover per entry of the order.
  explicit ListIndex(uint64_t spread = 4) : spread_(spread) {}

  // The numbers covered by the map for an order of `entries` entries: 1 .. Bound(entries) - 1 at most.
  uint64_t Bound(size_t entries) const;

  // Rebuilds the map from `order`, whose k1 are OrderKeySigned images of the numbers. One pass over the
  // order's entries.
  void Build(const KeyOrder& order);

  // True when `n` lies in the covered range.
  bool Covers(int64_t n) const { return n > 0 && static_cast<uint64_t>(n) < slots_.size(); }

  // Sets *run to the run of `n` (empty when the order holds no entry for it) and returns true, or returns
  // false when the order must answer: `n` lies outside the covered range, or its run is too long to hold.
  bool Find(int64_t n, Run* run) const {
    if (!Covers(n)) return false;
    const uint32_t s = slots_[static_cast<size_t>(n)];
    if (s == kLong) return false;
    if (s == 0) {
      *run = Run();
    } else if (s & kInline) {
      run->SetFollowing(s & (kSlotRecords - 1), 1 + ((s >> kCountShift) & (kSlotRun - 1)));
    } else {
      *run = Run(pool_.data() + s + 1, pool_[s]);
    }
    return true;
  }

  // Brings the map up to date for number `n` after the order's entries for `n` changed (insert or erase).
  // Grows the covered range up to `n` when `n` lies within the bound for the order's size.
  void Refresh(const KeyOrder& order, int64_t n);

  size_t covered() const { return slots_.size(); }
  // The bytes of the map's slots and runs.
  size_t MemoryBytes() const { return (slots_.size() + pool_.size()) * sizeof(uint32_t); }

 private:
  // A slot is 0 for no entries; kLong for a run left to the order; kInline | (count - 1) << kCountShift |
  // first for a run held in the slot (see SlotOf); or else the position in pool_ of the run: pool_[at] is
  // the count, the record numbers follow. pool_[0] is never a run.
  static constexpr uint32_t kInline = 0x80000000u;
  static constexpr int kCountShift = 28;
  static constexpr uint32_t kLong = 0xFFFFFFFFu;
  static_assert((kSlotRun - 1) << kCountShift < kInline && kSlotRecords == uint32_t{1} << kCountShift);

  // The slot that holds the `count` record numbers at `run`, or 0 when they do not fit one: more than
  // kSlotRun, not each one more than the one before, or reaching kSlotRecords (which also keeps every slot
  // value below kLong).
  static uint32_t SlotOf(const RecNo* run, size_t count) {
    if (count == 0 || count > kSlotRun || run[count - 1] >= kSlotRecords) return 0;
    for (size_t i = 1; i < count; ++i) {
      if (run[i] != run[0] + i) return 0;
    }
    return Held(run[0], count);
  }
  // The slot of `count` record numbers from `first` on, which SlotOf says a slot holds.
  static uint32_t Held(RecNo first, size_t count) {
    return kInline | static_cast<uint32_t>(count - 1) << kCountShift | first;
  }

  // Sets the slots of every number from `from` up that the order holds and the map covers.
  void Fill(const KeyOrder& order, int64_t from);
  // Ends the run of slot n that Fill wrote to the pool from pool_[at] on: holds it in the slot, leaves it
  // to the order, or gives it its count. `following` and `last` are as Fill found the run's numbers.
  void Close(size_t n, size_t at, bool following, RecNo last);
  // Makes `count` record numbers at `run` the run of slot n.
  void Put(size_t n, const RecNo* run, size_t count);
  // Copies the live runs into a fresh pool.
  void Compact();

  uint64_t spread_;
  std::vector<uint32_t, LargePageAllocator<uint32_t>> slots_;  // slots_[0] unused
  std::vector<RecNo, LargePageAllocator<RecNo>> pool_;
  size_t waste_ = 0;        // words of pool_ no slot refers to any more
  std::vector<RecNo> run_;  // scratch for Refresh
};

}  // namespace wrenlow
