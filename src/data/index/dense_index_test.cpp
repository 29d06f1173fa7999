#include "data/index/dense_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "data/database.h"
#include "data/index/key_order.h"
#include "data/table.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

// What a lookup through the map answers: the map where it covers n, the order elsewhere.
RecNo Lookup(const DenseIndex& d, const KeyOrder& order, int64_t n) {
  if (d.Covers(n)) return d.At(n);
  const OrderEntry* e = order.First(OrderKeySigned(n));
  return e ? e->recno : 0;
}
RecNo Truth(const KeyOrder& order, int64_t n) {
  const OrderEntry* e = order.First(OrderKeySigned(n));
  return e ? e->recno : 0;
}

TEST(DenseIndexTest, NumbersBeyondTheBoundAreCoveredOnceTheRangeGrowsOverThem) {
  KeyOrder order;
  DenseIndex d;
  RecNo next = 1;
  auto add = [&](int64_t n) {
    order.Insert({OrderKeySigned(n), 0, next++});
    d.Refresh(order, n);
  };
  add(1);
  add(2);
  add(5000);  // far beyond 4 x 3 + 1024: answered by the order
  EXPECT_FALSE(d.Covers(5000));
  EXPECT_EQ(Lookup(d, order, 5000), 3u);
  for (int64_t n = 3; n < 1200; ++n) add(n);
  add(5001);  // now within the bound: the range grows over 5000 too
  ASSERT_TRUE(d.Covers(5000));
  EXPECT_EQ(d.At(5000), 3u);
  EXPECT_EQ(d.At(5001), next - 1);
  EXPECT_EQ(d.At(4999), 0u);
}

TEST(DenseIndexTest, AnswersLikeTheOrderThroughInsertsErasesAndRebuilds) {
  std::mt19937_64 rng(11);
  KeyOrder order;
  DenseIndex d;
  d.Build(order);
  std::set<OrderEntry> entries;
  RecNo next = 1;
  std::set<int64_t> probes = {-3, -1, 0, 1, 2};
  for (int step = 0; step < 6000; ++step) {
    int64_t n;
    uint64_t pick = rng() % 100;
    if (pick < 80) {
      n = 1 + static_cast<int64_t>(rng() % (entries.size() + 20));  // dense, with shared numbers
    } else if (pick < 90) {
      n = static_cast<int64_t>(rng() % 100000);  // sometimes beyond the bound
    } else if (pick < 95) {
      n = -static_cast<int64_t>(rng() % 5);
    } else {
      n = int64_t{1} << 40;
    }
    probes.insert(n);
    if (!entries.empty() && rng() % 3 == 0) {
      // Erase an entry of a number near n, or any.
      auto it = entries.lower_bound({OrderKeySigned(n), 0, 0});
      if (it == entries.end()) it = entries.begin();
      OrderEntry e = *it;
      entries.erase(it);
      ASSERT_TRUE(order.Erase(e));
      d.Refresh(order, OrderKeyToSigned(e.k1));
      probes.insert(OrderKeyToSigned(e.k1));
    } else {
      OrderEntry e{OrderKeySigned(n), 0, next++};
      entries.insert(e);
      order.Insert(e);
      d.Refresh(order, n);
    }
    if (step % 1500 == 1499) {
      d.Build(order);
      EXPECT_LE(d.covered(), DenseIndex::Bound(order.size()));
    }
    if (step % 50 == 0 || step == 5999) {
      for (int64_t p : probes) ASSERT_EQ(Lookup(d, order, p), Truth(order, p)) << "number " << p;
      for (int64_t p = 1; p < static_cast<int64_t>(d.covered()) + 10; ++p)
        ASSERT_EQ(Lookup(d, order, p), Truth(order, p)) << "number " << p << " step " << step;
    }
  }
}

// The same through the store: identifiers past the bound, shared identifiers, deletes, changes of
// identifier, a pack and a reopen all leave PersonById and HasPerson agreeing with a plain model.
TEST(DenseIndexTest, PersonLookupsFollowEveryKindOfWrite) {
  testing::TempDir dir;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  // recno -> identifier of the live persons
  std::map<RecNo, int64_t> live = {{1, 1}};
  auto append = [&](int64_t id) {
    Person p = Person::Blank();
    p.id_num = id;
    p.l_name = std::to_string(id);
    RecNo r = 0;
    ASSERT_TRUE(db->AppendPerson(p, &r).ok());
    live[r] = id;
  };
  auto check = [&](const char* when) {
    std::map<int64_t, RecNo> first;
    for (const auto& [r, id] : live) first.emplace(id, r);  // the lowest record of each identifier
    std::set<int64_t> ids = {0, -7, 2, 3, 999, 1000000, 1000001, int64_t{1} << 33};
    for (const auto& [id, r] : first) ids.insert(id);
    for (int64_t id : ids) {
      auto it = first.find(id);
      RecNo want = it == first.end() ? 0 : it->second;
      EXPECT_EQ(db->HasPerson(id), want != 0) << when << ": identifier " << id;
      EXPECT_EQ(db->PersonById(id).recno, want) << when << ": identifier " << id;
    }
    EXPECT_EQ(db->PersonCount(), live.size()) << when;
  };
  append(1000000);  // far past the bound for a handful of persons
  append(-7);
  for (int64_t id = 2; id <= 40; ++id) append(id);
  append(7);  // a shared identifier: the first record added answers
  check("after appends");

  // Deleting the first holder of a shared identifier leaves the second; undeleting brings the first back.
  RecNo first7 = db->PersonById(7).recno;
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, first7, true).ok());
  live.erase(first7);
  check("after a delete");
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, first7, false).ok());
  live[first7] = 7;
  check("after an undelete");

  // Changing an identifier moves the person, both inside and past the covered range.
  Person p = db->PersonById(12);
  p.id_num = 1000001;
  ASSERT_TRUE(db->UpdatePerson(p).ok());
  live[p.recno] = 1000001;
  Person q = db->PersonById(1000000);
  q.id_num = 999;
  ASSERT_TRUE(db->UpdatePerson(q).ok());
  live[q.recno] = 999;
  check("after updates");

  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, db->PersonById(20).recno, true).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, db->PersonById(999).recno, true).ok());
  ASSERT_TRUE(db->Pack().ok());
  // Packing renumbers the records: rebuild the model in record order.
  std::map<RecNo, int64_t> packed;
  RecNo r = 1;
  for (const auto& [old, id] : live) {
    if (id == 20 || id == 999) continue;
    packed[r++] = id;
  }
  live = packed;
  check("after a pack");
  append(41);
  check("after an append following the pack");

  ASSERT_TRUE(db->Close().ok());
  db.reset();
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadOnly, &db).ok());
  check("after reopening");
}

// The store reads number fields of persons through a fast path of its own; whatever bytes another tool left
// in such a field, it must read the value the table itself gives.
TEST(DenseIndexTest, OddNumberFieldsReadAsTheTableReadsThem) {
  const char* cases[] = {"         7", "        -7", "+7        ", "      12.9",
                         "   1 2    ", "abc       ", "          ", "0000000042",
                         "-         ", "  -0000031", "9999999999", "\0\0\0\0\0\0\0\0\0\0"};
  testing::TempDir dir;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  for (size_t i = 0; i < std::size(cases); ++i) {
    Person p = Person::Blank();
    p.id_num = static_cast<int64_t>(i) + 2;
    ASSERT_TRUE(db->AppendPerson(p).ok());
  }
  const Table& t = db->GetTable(TableId::kIndividuals);
  const int ord = t.FieldIndex("ORD");
  ASSERT_GE(ord, 0);
  ASSERT_EQ(t.fields()[ord].length, 10);
  const uint64_t at = t.header().RecordOffset(2) + static_cast<uint64_t>(t.fields()[ord].offset);
  const uint64_t step = t.header().record_length;
  ASSERT_TRUE(db->Close().ok());
  db.reset();
  {
    std::fstream f(dir.path() / "individuals.dbf", std::ios::in | std::ios::out | std::ios::binary);
    for (size_t i = 0; i < std::size(cases); ++i) {
      f.seekp(static_cast<std::streamoff>(at + i * step));
      f.write(cases[i], 10);
    }
    ASSERT_TRUE(f.good());
  }
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadOnly, &db).ok());
  const Table& read = db->GetTable(TableId::kIndividuals);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Person p = db->PersonById(static_cast<int64_t>(i) + 2);
    ASSERT_EQ(p.recno, i + 2);
    EXPECT_EQ(p.ord, read.Integer(p.recno, ord)) << "ORD bytes \"" << cases[i] << "\"";
  }
  EXPECT_EQ(db->PersonById(2).ord, 7);
  EXPECT_EQ(db->PersonById(3).ord, -7);
  EXPECT_EQ(db->PersonById(5).ord, 12);
}

}  // namespace
}  // namespace wrenlow
