#include "data/index/key_order.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace wrenlow {
namespace {

// Every query of the order against a plain sorted set, over enough entries for many chunks, with runs of
// equal keys long enough to cross chunk boundaries, through inserts, erases and a rebuild.
TEST(KeyOrderTest, QueriesAgreeWithASortedSetAcrossChunks) {
  std::mt19937_64 rng(5);
  std::multiset<OrderEntry> model;
  KeyOrder order;
  RecNo next = 1;
  auto add = [&](uint64_t k1) {
    OrderEntry e{k1, rng() % 4, next++};
    model.insert(e);
    order.Insert(e);
  };
  for (int i = 0; i < 3000; ++i) add(500);  // one key over several chunks
  for (int i = 0; i < 6000; ++i) add(rng() % 1000);
  for (int i = 0; i < 2000; ++i) add(rng() % 1000 + 2000);

  auto check = [&](const char* when) {
    ASSERT_EQ(order.size(), model.size()) << when;
    for (uint64_t k1 = 0; k1 < 3200; k1 += (k1 < 1100 ? 1 : 37)) {
      auto lo = model.lower_bound({k1, 0, 0});
      const OrderEntry* first = order.First(k1);
      if (lo == model.end() || lo->k1 != k1) {
        ASSERT_EQ(first, nullptr) << when << " k1 " << k1;
      } else {
        ASSERT_NE(first, nullptr) << when << " k1 " << k1;
        ASSERT_EQ(*first, *lo) << when << " k1 " << k1;
      }
      std::vector<OrderEntry> got, want;
      order.ForEach(k1, [&](const OrderEntry& e) {
        got.push_back(e);
        return true;
      });
      for (auto it = lo; it != model.end() && it->k1 == k1; ++it) want.push_back(*it);
      ASSERT_EQ(got, want) << when << " k1 " << k1;
      // ForEachFrom: the first few entries from k1 on.
      got.clear();
      want.clear();
      order.ForEachFrom(k1, [&](const OrderEntry& e) {
        got.push_back(e);
        return got.size() < 5;
      });
      for (auto it = lo; it != model.end() && want.size() < 5; ++it) want.push_back(*it);
      ASSERT_EQ(got, want) << when << " k1 " << k1;
    }
    const OrderEntry* last = order.Last();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, *model.rbegin()) << when;
  };
  check("after inserts");

  for (int i = 0; i < 5000; ++i) {
    auto it = model.lower_bound({rng() % 2100, 0, 0});
    if (it == model.end()) continue;
    OrderEntry e = *it;
    model.erase(it);
    ASSERT_TRUE(order.Erase(e));
  }
  EXPECT_FALSE(order.Erase({999999, 0, 1}));
  check("after erases");

  order.Build(std::vector<OrderEntry>(model.begin(), model.end()));
  check("after a rebuild");

  // Built from sorted runs: runs that follow one another, and runs that interleave (with empty ones).
  {
    std::vector<OrderEntry> all(model.begin(), model.end());
    std::vector<std::vector<OrderEntry>> runs(3);
    const size_t third = all.size() / 3;
    runs[0].assign(all.begin(), all.begin() + third);
    runs[1].assign(all.begin() + third, all.begin() + 2 * third);
    runs[2].assign(all.begin() + 2 * third, all.end());
    order.BuildFromRuns(&runs);
    for (const auto& run : runs) EXPECT_TRUE(run.empty());
    check("built from runs in order");
    runs.assign(5, {});
    for (const OrderEntry& e : all) runs[(e.recno * 7 + e.k2) % 4].push_back(e);  // runs[4] stays empty
    order.BuildFromRuns(&runs);
    check("built from interleaved runs");
  }

  KeyOrder empty;
  EXPECT_EQ(empty.First(0), nullptr);
  EXPECT_EQ(empty.Last(), nullptr);
  int calls = 0;
  empty.ForEachFrom(0, [&](const OrderEntry&) { return ++calls > 0; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace wrenlow
