#include "data/index/list_index.h"

#include <algorithm>

namespace wrenlow {

namespace {
// Above this many entries the map covers nothing and every answer comes from the order: the positions of
// the pool, compacted at half waste, then always stay below the 2^31 a slot can name.
constexpr size_t kMaxEntries = size_t{1} << 28;
// The pool is not compacted while the space it wastes is below this many words.
constexpr size_t kMinWaste = 4096;
}  // namespace

uint64_t ListIndex::Bound(size_t entries) const {
  if (entries >= kMaxEntries) return 1;
  return spread_ * static_cast<uint64_t>(entries) + 1024;
}

void ListIndex::Build(const KeyOrder& order) {
  slots_.clear();
  pool_.assign(1, 0);
  waste_ = 0;
  const OrderEntry* last = order.Last();
  const int64_t high = last ? OrderKeyToSigned(last->k1) : 0;
  const uint64_t bound = Bound(order.size());
  const uint64_t size = high <= 0 ? 1 : std::min<uint64_t>(static_cast<uint64_t>(high) + 1, bound);
  slots_.assign(static_cast<size_t>(size), 0);
  // Runs of two or more take at most one and a half words per entry: the pool never moves while it fills.
  pool_.reserve(1 + order.size() + order.size() / 2);
  Fill(order, 1);
  std::vector<RecNo>().swap(run_);
}

void ListIndex::Fill(const KeyOrder& order, int64_t from) {
  // The order keeps the entries of one number together: each run is written to the end of the pool as it
  // comes, and a run a slot can hold is then taken back into its slot.
  size_t current = 0, at = 0;
  RecNo last = 0;          // the run's last record number so far
  bool following = false;  // each record number of the run so far is one more than the one before
  order.ForEachFrom(OrderKeySigned(from), [&](const OrderEntry& e) {
    const int64_t n = OrderKeyToSigned(e.k1);
    if (static_cast<size_t>(n) != current) {
      if (current != 0) Close(current, at, following, last);
      current = 0;
      if (!Covers(n)) return false;
      current = static_cast<size_t>(n);
      at = pool_.size();
      pool_.push_back(0);
      following = true;
    } else {
      following &= e.recno == last + 1;
    }
    last = e.recno;
    pool_.push_back(e.recno);
    return true;
  });
  if (current != 0) Close(current, at, following, last);
}

void ListIndex::Close(size_t n, size_t at, bool following, RecNo last) {
  const size_t count = pool_.size() - at - 1;
  if (following && count <= kSlotRun && last < kSlotRecords) {
    slots_[n] = Held(pool_[at + 1], count);
    pool_.resize(at);
  } else if (count > kMaxRun) {
    slots_[n] = kLong;
    pool_.resize(at);
  } else {
    pool_[at] = static_cast<RecNo>(count);
    slots_[n] = static_cast<uint32_t>(at);
  }
}

void ListIndex::Refresh(const KeyOrder& order, int64_t n) {
  if (n <= 0) return;
  if (!Covers(n)) {
    const uint64_t want = static_cast<uint64_t>(n) + 1;
    if (want > Bound(order.size())) return;
    if (pool_.empty()) pool_.assign(1, 0);  // never built
    const size_t old = std::max<size_t>(slots_.size(), 1);
    slots_.resize(static_cast<size_t>(want), 0);
    Fill(order, static_cast<int64_t>(old));
    return;
  }
  run_.clear();
  order.ForEach(OrderKeySigned(n), [this](const OrderEntry& e) {
    run_.push_back(e.recno);
    return run_.size() <= kMaxRun;  // one more than a run may hold says it is too long
  });
  Put(static_cast<size_t>(n), run_.data(), run_.size());
  if (waste_ >= kMinWaste && waste_ * 2 >= pool_.size()) Compact();
}

void ListIndex::Put(size_t n, const RecNo* run, size_t count) {
  uint32_t& slot = slots_[n];
  const uint32_t old_at = (slot != 0 && !(slot & kInline)) ? slot : 0;
  const size_t old_count = old_at ? pool_[old_at] : 0;
  uint32_t held = 0;
  if (count == 0) {
    slot = 0;
  } else if (count > kMaxRun) {
    slot = kLong;
  } else if ((held = SlotOf(run, count)) != 0) {
    slot = held;
  } else if (old_at && old_count >= count) {
    // The run fits where it was: the words it no longer needs become waste.
    pool_[old_at] = static_cast<RecNo>(count);
    std::copy(run, run + count, pool_.begin() + old_at + 1);
    waste_ += old_count - count;
    return;
  } else {
    slot = static_cast<uint32_t>(pool_.size());
    pool_.push_back(static_cast<RecNo>(count));
    pool_.insert(pool_.end(), run, run + count);
  }
  if (old_at) waste_ += 1 + old_count;
}

void ListIndex::Compact() {
  decltype(pool_) fresh;
  fresh.reserve(pool_.size() - waste_);
  fresh.push_back(0);
  for (uint32_t& slot : slots_) {
    if (slot == 0 || (slot & kInline)) continue;  // kLong too
    const RecNo count = pool_[slot];
    const uint32_t at = static_cast<uint32_t>(fresh.size());
    fresh.insert(fresh.end(), pool_.begin() + slot, pool_.begin() + slot + 1 + count);
    slot = at;
  }
  pool_ = std::move(fresh);
  waste_ = 0;
}

}  // namespace wrenlow
