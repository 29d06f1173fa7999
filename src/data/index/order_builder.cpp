#include "data/index/order_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

namespace wrenlow {
namespace {

// From this many entries an order is written out in parts side by side.
constexpr size_t kParallelEntries = 1 << 17;
// The widest digit of the radix sort: 2^11 counters of each pass stay in the first-level cache.
constexpr unsigned kMaxDigitBits = 11;

// What one look at the live records tells: how many, the ranges of their keys, and whether they are in
// order already.
struct Survey {
  size_t live = 0;
  uint64_t min1 = UINT64_MAX, max1 = 0, min2 = UINT64_MAX, max2 = 0;
  bool sorted = true;
};

template <bool kHasK2, bool kHasDeleted>
Survey SurveyOf(const OrderColumns& c) {
  Survey s;
  uint64_t prev1 = 0, prev2 = 0;
  bool sorted = true;
  for (size_t i = 0; i < c.count; ++i) {
    if constexpr (kHasDeleted) {
      if (c.deleted[i]) continue;
    }
    const uint64_t a = c.k1[i];
    const uint64_t b = kHasK2 ? c.k2[i] : 0;
    // Record numbers rise, so the entries are in order while the keys do not fall.
    sorted &= (a > prev1) | ((a == prev1) & (b >= prev2));
    prev1 = a;
    prev2 = b;
    s.min1 = std::min(s.min1, a);
    s.max1 = std::max(s.max1, a);
    if constexpr (kHasK2) {
      s.min2 = std::min(s.min2, b);
      s.max2 = std::max(s.max2, b);
    }
    ++s.live;
  }
  if constexpr (!kHasK2) s.min2 = s.max2 = 0;
  s.sorted = sorted;
  return s;
}

Survey SurveyOf(const OrderColumns& c) {
  if (c.k2) return c.deleted ? SurveyOf<true, true>(c) : SurveyOf<true, false>(c);
  return c.deleted ? SurveyOf<false, true>(c) : SurveyOf<false, false>(c);
}

// Each live record as one number: its key relative to the ranges' lows, k1 above k2, in the upper 32
// bits, and its record number in the lower 32.
template <bool kHasK2, bool kHasDeleted>
void Pack(const OrderColumns& c, const Survey& s, unsigned k2_bits, uint64_t* out) {
  size_t at = 0;
  for (size_t i = 0; i < c.count; ++i) {
    if constexpr (kHasDeleted) {
      if (c.deleted[i]) continue;
    }
    uint64_t key = (c.k1[i] - s.min1) << k2_bits;
    if constexpr (kHasK2) key |= c.k2[i] - s.min2;
    out[at++] = (key << 32) | static_cast<uint64_t>(i + 1);
  }
}

void Pack(const OrderColumns& c, const Survey& s, unsigned k2_bits, uint64_t* out) {
  if (c.k2) {
    c.deleted ? Pack<true, true>(c, s, k2_bits, out) : Pack<true, false>(c, s, k2_bits, out);
  } else {
    c.deleted ? Pack<false, true>(c, s, k2_bits, out) : Pack<false, false>(c, s, k2_bits, out);
  }
}

// Sorts the n numbers of `a` by their upper `key_bits` bits above bit 32, keeping numbers with equal
// keys in the order they came (least significant digit first, one stable counting pass per digit; a
// digit that all numbers share is passed over). Uses `b` (n numbers) for the passes; returns whichever
// of a and b holds the result.
uint64_t* RadixSort(uint64_t* a, uint64_t* b, size_t n, unsigned key_bits) {
  if (key_bits == 0 || n < 2) return a;
  const unsigned passes = (key_bits + kMaxDigitBits - 1) / kMaxDigitBits;
  const unsigned digit_bits = (key_bits + passes - 1) / passes;
  const size_t buckets = size_t{1} << digit_bits;
  const uint64_t mask = buckets - 1;
  std::vector<uint32_t> counts(passes * buckets, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = a[i] >> 32;
    for (unsigned p = 0; p < passes; ++p) ++counts[p * buckets + ((key >> (p * digit_bits)) & mask)];
  }
  for (unsigned p = 0; p < passes; ++p) {
    uint32_t* count = counts.data() + p * buckets;
    const unsigned shift = 32 + p * digit_bits;
    if (count[(a[0] >> shift) & mask] == n) continue;  // every number has this digit
    uint32_t sum = 0;
    for (size_t d = 0; d < buckets; ++d) {
      const uint32_t here = count[d];
      count[d] = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint64_t x = a[i];
      b[count[(x >> shift) & mask]++] = x;
    }
    std::swap(a, b);
  }
  return a;
}

unsigned PartsFor(size_t n, unsigned threads) { return n >= kParallelEntries ? std::max(threads, 1u) : 1; }

}  // namespace

void BuildOrderFromColumns(const OrderColumns& c, KeyOrder* order, unsigned threads) {
  const Survey s = SurveyOf(c);
  const unsigned parts = PartsFor(s.live, threads);
  const uint64_t* k1 = c.k1;
  const uint64_t* k2 = c.k2;
  if (s.sorted && s.live == c.count) {
    order->BuildSorted(
        s.live,
        [k1, k2](size_t i) {
          return OrderEntry{k1[i], k2 ? k2[i] : 0, static_cast<RecNo>(i + 1)};
        },
        parts);
    return;
  }
  if (s.sorted) {
    std::vector<RecNo> live;
    live.reserve(s.live);
    for (size_t i = 0; i < c.count; ++i) {
      if (!c.deleted[i]) live.push_back(static_cast<RecNo>(i + 1));
    }
    order->BuildSorted(
        s.live,
        [k1, k2, &live](size_t i) {
          const size_t at = live[i] - 1;
          return OrderEntry{k1[at], k2 ? k2[at] : 0, live[i]};
        },
        parts);
    return;
  }
  const unsigned k1_bits = static_cast<unsigned>(std::bit_width(s.max1 - s.min1));
  const unsigned k2_bits = static_cast<unsigned>(std::bit_width(s.max2 - s.min2));
  if (k1_bits + k2_bits <= 32) {
    // Not set to anything before they are written.
    const auto packed = std::make_unique_for_overwrite<uint64_t[]>(s.live);
    const auto spare = std::make_unique_for_overwrite<uint64_t[]>(s.live);
    Pack(c, s, k2_bits, packed.get());
    const uint64_t* sorted = RadixSort(packed.get(), spare.get(), s.live, k1_bits + k2_bits);
    const uint64_t min1 = s.min1, min2 = s.min2, k2_mask = (uint64_t{1} << k2_bits) - 1;
    order->BuildSorted(
        s.live,
        [sorted, min1, min2, k2_bits, k2_mask](size_t i) {
          const uint64_t x = sorted[i];
          const uint64_t key = x >> 32;
          return OrderEntry{(key >> k2_bits) + min1, (key & k2_mask) + min2, static_cast<RecNo>(x)};
        },
        parts);
    return;
  }
  // Keys too far apart for the radix sort: by comparison.
  std::vector<OrderEntry> entries;
  entries.reserve(s.live);
  for (size_t i = 0; i < c.count; ++i) {
    if (c.deleted && c.deleted[i]) continue;
    entries.push_back({k1[i], k2 ? k2[i] : 0, static_cast<RecNo>(i + 1)});
  }
  std::sort(entries.begin(), entries.end());
  order->BuildSorted(
      entries.size(), [&entries](size_t i) { return entries[i]; }, parts);
}

}  // namespace wrenlow
