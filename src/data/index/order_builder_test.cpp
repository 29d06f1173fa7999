#include "data/index/order_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace wrenlow {
namespace {

// One table's key columns, made by a case's rules for record i (0-based).
struct Case {
  std::string name;
  size_t count;
  std::function<uint64_t(size_t i, std::mt19937_64& rng)> k1;
  std::function<uint64_t(size_t i, std::mt19937_64& rng)> k2;   // empty: no k2 column
  std::function<bool(size_t i, std::mt19937_64& rng)> deleted;  // empty: no deleted column
  unsigned threads = 1;
};

uint64_t Signed(int64_t v) { return OrderKeySigned(v); }

std::vector<Case> Cases() {
  using R = std::mt19937_64;
  const auto none = std::function<uint64_t(size_t, R&)>();
  const auto kept = std::function<bool(size_t, R&)>();
  auto every = [](size_t n) { return [n](size_t i, R&) { return i % n == 0; }; };
  auto random_gone = [](R& rng) { return rng() % 5 == 0; };
  return {
      {"empty", 0, [](size_t, R&) { return uint64_t{0}; }, none, kept},
      {"one record", 1, [](size_t, R&) { return Signed(7); }, none, kept},
      {"one deleted record", 1, [](size_t, R&) { return Signed(7); }, none, every(1)},
      {"all deleted", 500, [](size_t i, R&) { return Signed(500 - static_cast<int64_t>(i)); }, none,
       every(1)},
      {"one full chunk", 1024, [](size_t i, R&) { return Signed(static_cast<int64_t>(1024 - i)); }, none,
       kept, 2},
      {"one more than a chunk", 1025, [](size_t i, R&) { return Signed(static_cast<int64_t>(i)); }, none,
       kept, 2},
      {"already sorted", 5000, [](size_t i, R&) { return Signed(static_cast<int64_t>(i / 3)); }, none, kept},
      {"already sorted, some deleted", 5000, [](size_t i, R&) { return Signed(static_cast<int64_t>(i)); },
       none, every(4)},
      {"sorted by k1 and k2", 5000, [](size_t i, R&) { return Signed(static_cast<int64_t>(i / 4)); },
       [](size_t i, R&) { return Signed(static_cast<int64_t>(i % 4)); }, kept},
      {"sorted by k1, k2 falling", 5000, [](size_t i, R&) { return Signed(static_cast<int64_t>(i / 4)); },
       [](size_t i, R&) { return Signed(3 - static_cast<int64_t>(i % 4)); }, kept},
      {"reverse sorted", 5000, [](size_t i, R&) { return Signed(5000 - static_cast<int64_t>(i)); }, none,
       kept},
      {"reverse sorted, some deleted", 5000, [](size_t i, R&) { return Signed(-static_cast<int64_t>(i)); },
       none, every(3)},
      {"all equal", 5000, [](size_t, R&) { return Signed(42); }, [](size_t, R&) { return Signed(0); }, kept},
      {"all equal, randomly deleted", 5000, [](size_t, R&) { return Signed(42); }, none,
       [random_gone](size_t, R& rng) { return random_gone(rng); }},
      {"few distinct keys", 5000, [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 3)); },
       none, kept},
      {"random small keys", 5000, [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 2000)); },
       none, kept},
      {"negative and positive", 5000,
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 201) - 100); },
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 11) - 5); }, kept},
      {"k2 varying, randomly deleted", 5000,
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 700)); },
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 9)); },
       [random_gone](size_t, R& rng) { return random_gone(rng); }},
      {"k1 range of exactly 32 bits", 3000,
       [](size_t i, R& rng) {
         return i == 0 ? Signed(0) : i == 1 ? Signed(0xFFFFFFFF) : Signed(rng() % 0xFFFFFFFF);
       },
       none, kept},
      {"k1 range of 33 bits", 3000,
       [](size_t i, R& rng) {
         return i == 0 ? Signed(0) : i == 1 ? Signed(0x1FFFFFFFF) : Signed(rng() % 0x1FFFFFFFF);
       },
       none, kept},
      {"k1 and k2 ranges of 32 bits together", 3000,
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 65536)); },
       [](size_t, R& rng) { return rng() % 65536 + 12345; }, kept},
      {"k1 and k2 ranges of 33 bits together", 3000,
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 65536)); },
       [](size_t i, R& rng) { return i == 0   ? 0
                                     : i == 1 ? 131071
                                              : rng() % 131072; }, kept},
      {"huge and tiny numbers", 3000,
       [](size_t, R& rng) {
         switch (rng() % 4) {
           case 0:
             return Signed(std::numeric_limits<int64_t>::min());
           case 1:
             return Signed(std::numeric_limits<int64_t>::max());
           case 2:
             return Signed(0);  // what a malformed field reads as
           default:
             return Signed(static_cast<int64_t>(rng() % 10));
         }
       },
       none, kept},
      {"random 64-bit keys", 5000, [](size_t, R& rng) { return rng(); }, [](size_t, R& rng) { return rng(); },
       kept},
      {"unsigned keys near the top", 3000, [](size_t, R& rng) { return ~uint64_t{0} - rng() % 1000; }, none,
       kept},
      // Large enough to be written out in parts side by side.
      {"large, random, in parts", 300000,
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 100000)); },
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 12)); },
       [random_gone](size_t, R& rng) { return random_gone(rng); }, 4},
      {"large, sorted, in parts", 300000, [](size_t i, R&) { return Signed(static_cast<int64_t>(i)); }, none,
       kept, 3},
      {"large, wide keys, in parts", 200000, [](size_t, R& rng) { return rng(); }, none, every(7), 2},
      {"large, on one thread", 200000,
       [](size_t, R& rng) { return Signed(static_cast<int64_t>(rng() % 1000)); }, none, kept, 1},
  };
}

// The order built from a case's columns holds exactly the live entries in std::sort's order, and its
// chunks answer the lookups and take inserts and erases like any other order.
TEST(OrderBuilderTest, BuildsWhatASortOfTheEntriesGives) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(11);
    std::vector<uint64_t> k1(c.count), k2(c.count);
    std::vector<uint8_t> deleted(c.count);
    std::vector<OrderEntry> want;
    for (size_t i = 0; i < c.count; ++i) {
      k1[i] = c.k1(i, rng);
      k2[i] = c.k2 ? c.k2(i, rng) : 0;
      deleted[i] = c.deleted && c.deleted(i, rng) ? 1 : 0;
      if (!deleted[i]) want.push_back({k1[i], k2[i], static_cast<RecNo>(i + 1)});
    }
    std::sort(want.begin(), want.end());

    OrderColumns in;
    in.k1 = k1.data();
    in.k2 = c.k2 ? k2.data() : nullptr;
    in.deleted = c.deleted ? deleted.data() : nullptr;
    in.count = static_cast<RecNo>(c.count);
    KeyOrder order;
    order.Insert({1, 2, 3});  // what was there before is replaced
    BuildOrderFromColumns(in, &order, c.threads);

    std::vector<OrderEntry> got;
    got.reserve(want.size());
    order.ForAll([&](const OrderEntry& e) { got.push_back(e); });
    ASSERT_EQ(order.size(), want.size());
    ASSERT_TRUE(got == want);
    if (want.empty()) {
      EXPECT_EQ(order.Last(), nullptr);
      continue;
    }
    EXPECT_EQ(*order.Last(), want.back());
    // First of some keys held and of some not held.
    for (size_t probe = 0; probe < 200; ++probe) {
      const OrderEntry& e = want[rng() % want.size()];
      ASSERT_NE(order.First(e.k1), nullptr);
      EXPECT_EQ(*order.First(e.k1), *std::lower_bound(want.begin(), want.end(), OrderEntry{e.k1, 0, 0}));
      const uint64_t absent = e.k1 + 1;
      auto at = std::lower_bound(want.begin(), want.end(), OrderEntry{absent, 0, 0});
      if (absent != 0 && (at == want.end() || at->k1 != absent)) {
        EXPECT_EQ(order.First(absent), nullptr);
      }
    }
    // Upkeep after the build.
    const OrderEntry added{want.front().k1, want.front().k2, static_cast<RecNo>(c.count + 1)};
    order.Insert(added);
    EXPECT_EQ(order.size(), want.size() + 1);
    EXPECT_TRUE(order.Erase(want.front()));
    EXPECT_TRUE(order.Erase(added));
    EXPECT_FALSE(order.Erase(added));
    EXPECT_EQ(order.size(), want.size() - 1);
  }
}

}  // namespace
}  // namespace wrenlow
