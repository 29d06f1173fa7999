#include "data/index/list_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "data/index/key_order.h"
#include "data/util/large_page_allocator.h"

namespace wrenlow {
namespace {

// What a list through the map answers: the map where it covers n, the order elsewhere.
std::vector<RecNo> Lookup(const ListIndex& l, const KeyOrder& order, int64_t n) {
  std::vector<RecNo> out;
  ListIndex::Run run;
  if (l.Find(n, &run)) {
    for (RecNo r : run) out.push_back(r);
    return out;
  }
  order.ForEach(OrderKeySigned(n), [&](const OrderEntry& e) {
    out.push_back(e.recno);
    return true;
  });
  return out;
}
std::vector<RecNo> Truth(const std::set<OrderEntry>& entries, int64_t n) {
  std::vector<RecNo> out;
  for (auto it = entries.lower_bound({OrderKeySigned(n), 0, 0}); it != entries.end(); ++it) {
    if (it->k1 != OrderKeySigned(n)) break;
    out.push_back(it->recno);
  }
  return out;
}

// The maps' arrays come from the large-page allocator: small ones from the ordinary heap, from 2 MB up
// blocks aligned to 2 MB. An array grown across that size, copied, and shrunk back keeps every value.
TEST(ListIndexTest, ArraysKeepTheirValuesAcrossTheLargePageSize) {
  using Array = std::vector<uint32_t, LargePageAllocator<uint32_t>>;
  constexpr size_t kLarge = LargePageAllocator<uint32_t>::kLargePage / sizeof(uint32_t);
  Array a;
  for (uint32_t i = 0; i < 3 * kLarge / 2; ++i) {
    a.push_back(i * 7u);
    if (i == kLarge) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data()) % LargePageAllocator<uint32_t>::kLargePage, 0u);
    }
  }
  Array b = a;
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], i * 7u) << i;
  b.resize(100);
  b.shrink_to_fit();
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], i * 7u) << i;
  a.clear();
  a.shrink_to_fit();
  EXPECT_TRUE(a.empty());
}

TEST(ListIndexTest, NumbersBeyondTheBoundAreCoveredOnceTheRangeGrowsOverThem) {
  KeyOrder order;
  ListIndex l(4);
  l.Build(order);
  RecNo next = 1;
  auto add = [&](int64_t n, uint64_t k2 = OrderKeySigned(0)) {
    order.Insert({OrderKeySigned(n), k2, next++});
    l.Refresh(order, n);
  };
  add(1);
  add(2);
  add(5000);  // far beyond 4 x 3 + 1024: answered by the order
  add(5000);
  EXPECT_FALSE(l.Covers(5000));
  EXPECT_EQ(Lookup(l, order, 5000), (std::vector<RecNo>{3, 4}));
  for (int64_t n = 3; n < 1200; ++n) add(n);
  add(5001);  // now within the bound: the range grows over 5000 too
  ASSERT_TRUE(l.Covers(5000));
  EXPECT_EQ(Lookup(l, order, 5000), (std::vector<RecNo>{3, 4}));
  EXPECT_EQ(Lookup(l, order, 5001), std::vector<RecNo>{next - 1});
  ListIndex::Run run;
  ASSERT_TRUE(l.Find(4999, &run));
  EXPECT_TRUE(run.empty());
  // A run follows the order's second key, whatever the order the entries came in.
  add(7, OrderKeySigned(-1));
  add(7, OrderKeySigned(9));
  EXPECT_EQ(Lookup(l, order, 7), (std::vector<RecNo>{next - 2, 7 + 2, next - 1}));
}

TEST(ListIndexTest, RecordNumbersTooLargeToHoldInTheSlotGoToThePool) {
  KeyOrder order;
  ListIndex l;
  const RecNo big = 0x80000000u, biggest = 0xFFFFFFFFu;
  order.Insert({OrderKeySigned(1), 0, biggest});
  order.Insert({OrderKeySigned(2), 0, big - 1});
  order.Insert({OrderKeySigned(3), 0, big});
  l.Build(order);
  EXPECT_EQ(Lookup(l, order, 1), std::vector<RecNo>{biggest});
  EXPECT_EQ(Lookup(l, order, 2), std::vector<RecNo>{big - 1});
  EXPECT_EQ(Lookup(l, order, 3), std::vector<RecNo>{big});
  order.Insert({OrderKeySigned(3), 1, 5});
  l.Refresh(order, 3);
  EXPECT_EQ(Lookup(l, order, 3), (std::vector<RecNo>{big, 5}));
}

// Which runs a slot holds: up to kSlotRun record numbers, each one more than the one before, below
// kSlotRecords. Every other run takes words of the pool. Each case is built at once and also grown entry by
// entry and then emptied again, the list checked after every step.
TEST(ListIndexTest, RunsOfRecordsThatFollowOneAnotherAreHeldInTheirSlot) {
  const RecNo top = ListIndex::kSlotRecords;
  struct Case {
    const char* what;
    std::vector<RecNo> run;  // in the order's order
    bool in_slot;
  };
  const Case cases[] = {
      {"one", {5}, true},
      {"three following", {5, 6, 7}, true},
      {"as many as a slot holds", {1, 2, 3, 4, 5, 6, 7, 8}, true},
      {"one more than a slot holds", {1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
      {"a gap", {5, 7}, false},
      {"a gap at the end", {5, 6, 7, 9}, false},
      {"backwards", {7, 6}, false},
      {"the same record twice", {6, 6}, false},
      {"just below the top", {top - 3, top - 2, top - 1}, true},
      {"reaching the top", {top - 2, top - 1, top}, false},
      {"one at the top", {top}, false},
      {"the largest record", {0xFFFFFFFFu}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyOrder order;
    order.Insert({OrderKeySigned(2), 0, 3});  // a neighbour that a slot holds
    std::vector<OrderEntry> entries;
    for (size_t i = 0; i < c.run.size(); ++i) entries.push_back({OrderKeySigned(1), i, c.run[i]});
    // The pool's words beyond its unused first one.
    auto pool_words = [](const ListIndex& l) { return l.MemoryBytes() / sizeof(uint32_t) - l.covered() - 1; };

    KeyOrder whole = order;
    for (const OrderEntry& e : entries) whole.Insert(e);
    ListIndex built;
    built.Build(whole);
    EXPECT_EQ(Lookup(built, whole, 1), c.run);
    EXPECT_EQ(Lookup(built, whole, 2), std::vector<RecNo>{3});
    EXPECT_EQ(pool_words(built) == 0, c.in_slot);

    ListIndex grown;
    grown.Build(order);
    std::vector<RecNo> expected;
    for (const OrderEntry& e : entries) {
      order.Insert(e);
      grown.Refresh(order, 1);
      expected.push_back(e.recno);
      ASSERT_EQ(Lookup(grown, order, 1), expected);
    }
    EXPECT_EQ(Lookup(grown, order, 2), std::vector<RecNo>{3});
    EXPECT_EQ(pool_words(grown) == 0, c.in_slot);
    for (const OrderEntry& e : entries) {
      ASSERT_TRUE(order.Erase(e));
      grown.Refresh(order, 1);
      expected.erase(expected.begin());
      ASSERT_EQ(Lookup(grown, order, 1), expected);
    }
    EXPECT_EQ(Lookup(grown, order, 2), std::vector<RecNo>{3});
  }
}

// A run too long to hold is left to the order, whether it grew so or was built so, and is held again once
// it is short enough.
TEST(ListIndexTest, RunsTooLongToHoldAreAnsweredByTheOrder) {
  KeyOrder order;
  ListIndex l;
  std::set<OrderEntry> entries;
  RecNo next = 1;
  auto add = [&](int64_t n) {
    OrderEntry e{OrderKeySigned(n), OrderKeySigned(static_cast<int64_t>(next % 7)), next++};
    entries.insert(e);
    order.Insert(e);
    l.Refresh(order, n);
  };
  auto erase_one = [&](int64_t n) {
    auto it = entries.lower_bound({OrderKeySigned(n), 0, 0});
    ASSERT_TRUE(it != entries.end() && it->k1 == OrderKeySigned(n));
    ASSERT_TRUE(order.Erase(*it));
    entries.erase(it);
    l.Refresh(order, n);
  };
  for (int i = 0; i < 50; ++i) add(1 + i % 5);
  ListIndex::Run run;
  for (size_t i = 0; i < ListIndex::kMaxRun; ++i) add(3);
  EXPECT_FALSE(l.Find(3, &run));  // one more than a run may hold
  EXPECT_EQ(Lookup(l, order, 3), Truth(entries, 3));
  l.Build(order);
  EXPECT_FALSE(l.Find(3, &run));
  EXPECT_EQ(Lookup(l, order, 3), Truth(entries, 3));
  while (Truth(entries, 3).size() > ListIndex::kMaxRun) erase_one(3);
  ASSERT_TRUE(l.Find(3, &run));
  EXPECT_EQ(run.size(), ListIndex::kMaxRun);
  EXPECT_EQ(Lookup(l, order, 3), Truth(entries, 3));
  for (int64_t n : {1, 2, 4, 5}) {
    ASSERT_TRUE(l.Find(n, &run)) << n;
    EXPECT_EQ(Lookup(l, order, n), Truth(entries, n)) << n;
  }
}

// Random inserts and erases on numbers that share runs of every length, with numbers outside the range
// and now and then a rebuild; the many moves of growing runs make the pool compact itself over and over.
TEST(ListIndexTest, AnswersLikeTheOrderThroughInsertsErasesAndRebuilds) {
  for (uint64_t spread : {uint64_t{4}, uint64_t{16}}) {
    SCOPED_TRACE(spread);
    std::mt19937_64 rng(17 + spread);
    KeyOrder order;
    ListIndex l(spread);
    std::set<OrderEntry> entries;
    RecNo next = 1;
    size_t most = 0;  // the most entries the order held
    std::set<int64_t> probes = {-3, -1, 0, 1, 2};
    for (int step = 0; step < 40000; ++step) {
      int64_t n;
      uint64_t pick = rng() % 100;
      if (pick < 60) {
        n = 1 + static_cast<int64_t>(rng() % 30);  // long runs
      } else if (pick < 88) {
        n = 1 + static_cast<int64_t>(rng() % (entries.size() + 20));  // short runs
      } else if (pick < 95) {
        n = static_cast<int64_t>(rng() % 400000);  // sometimes beyond the bound
      } else if (pick < 98) {
        n = -static_cast<int64_t>(rng() % 5);
      } else {
        n = int64_t{1} << 40;
      }
      if (probes.size() < 3000) probes.insert(n);
      if (!entries.empty() && rng() % 5 < 2) {
        // Erase an entry of a number near n, or any.
        auto it = entries.lower_bound({OrderKeySigned(n), 0, 0});
        if (it == entries.end()) it = entries.begin();
        OrderEntry e = *it;
        entries.erase(it);
        ASSERT_TRUE(order.Erase(e));
        l.Refresh(order, OrderKeyToSigned(e.k1));
      } else {
        OrderEntry e{OrderKeySigned(n), rng() % 4, next++};
        entries.insert(e);
        order.Insert(e);
        l.Refresh(order, n);
      }
      most = std::max(most, order.size());
      if (step % 9000 == 8999) l.Build(order);
      if (step % 500 == 0 || step == 39999) {
        for (int64_t p : probes) {
          ASSERT_EQ(Lookup(l, order, p), Truth(entries, p)) << "step " << step << ", number " << p;
        }
        EXPECT_LE(l.covered(), l.Bound(most));
      }
    }
  }
}

}  // namespace
}  // namespace wrenlow
