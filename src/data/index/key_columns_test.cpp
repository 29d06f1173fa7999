// The copies of a table's key fields: a snapshot keeps the rows it was taken with while the copies follow
// later changes, within a block and at the start of a new one, and reads them as the table reads its own.
#include "data/index/key_columns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "data/format/dbf_header.h"
#include "data/format/field_integer.h"
#include "data/table.h"

namespace wrenlow {
namespace {

constexpr int kName = 0, kNum = 2, kSmall = 3;

// Tables of the fields NAME C(8), FLAG L, NUM N(10), SMALL I.
class Tables {
 public:
  Tables() {
    std::string fpt;
    Table::NewTableBytes({{"NAME", 'C', 8}, {"FLAG", 'L', 1}, {"NUM", 'N', 10}, {"SMALL", 'I', 4}},
                         std::chrono::system_clock::now(), &empty_, &fpt);
    EXPECT_TRUE(Table::FromBytes(empty_, "", "t.dbf", &blank_).ok());
  }
  // Record r of a table `gen` (each generation gives other values).
  std::string Rec(uint32_t r, int gen = 0) const {
    std::string rec = blank_->BlankRecord();
    EXPECT_TRUE(blank_->PutText(&rec, kName, "N" + std::to_string(r) + "-" + std::to_string(gen)).ok());
    EXPECT_TRUE(blank_->PutInteger(&rec, kNum, static_cast<int64_t>(r) * 3 - gen * 1000).ok());
    EXPECT_TRUE(blank_->PutInteger(&rec, kSmall, -static_cast<int64_t>(r) + gen).ok());
    return rec;
  }
  // A table of n records Rec(1) ... Rec(n).
  std::unique_ptr<Table> Make(uint32_t n) const {
    std::string dbf = empty_.substr(0, empty_.size() - 1);  // without the end-of-file byte
    std::string count = DbfCountBytes(n, std::chrono::system_clock::now());
    dbf.replace(1, count.size(), count);
    for (uint32_t r = 1; r <= n; ++r) dbf += Rec(r);
    dbf.push_back('\x1a');
    std::unique_ptr<Table> t;
    Status s = Table::FromBytes(dbf, "", "t.dbf", &t);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return t;
  }
  const Table& blank() const { return *blank_; }

 private:
  std::string empty_;
  std::unique_ptr<Table> blank_;
};

// The records of `t`, as the table hands them to the copies it keeps (Table::KeepKeyColumns).
KeyColumns::Records RecordsOf(const Table& t) {
  return KeyColumns::Records{&t.fields(), t.record_bytes().data(), t.header().record_length,
                             t.record_count()};
}

// Checks that row r of `snap` (columns NUM, NAME, SMALL) reads as record `rec` of the table would.
void ExpectRow(const Tables& tables, const KeyColumns::Snapshot& snap, uint32_t r, const std::string& rec) {
  auto field = [&](int f) {
    const DbfField& d = tables.blank().fields()[static_cast<size_t>(f)];
    return std::string_view(rec).substr(static_cast<size_t>(d.offset), static_cast<size_t>(d.length));
  };
  EXPECT_EQ(snap.Raw(r, 1), field(kName)) << "row " << r;
  EXPECT_EQ(snap.Integer(r, 0), FieldInteger(tables.blank().fields()[kNum], field(kNum))) << "row " << r;
  EXPECT_EQ(snap.Integer(r, 2), FieldInteger(tables.blank().fields()[kSmall], field(kSmall))) << "row " << r;
}

TEST(KeyColumnsTest, ASnapshotKeepsItsRowsWhileTheCopiesFollowTheTable) {
  Tables tables;
  const uint32_t n = KeyColumns::kBlockRows - 1;  // one row short of a second block
  std::unique_ptr<Table> table = tables.Make(n);
  // The columns in another order than the table's fields.
  KeyColumns cols(RecordsOf(*table), {kNum, kName, kSmall});
  ASSERT_EQ(cols.rows(), n);
  std::shared_ptr<const KeyColumns::Snapshot> first = cols.Take();
  ASSERT_EQ(first->record_count(), n);
  EXPECT_EQ(first->table_fields(), (std::vector<int>{kNum, kName, kSmall}));
  for (uint32_t r : {1u, 2u, n / 2, n}) {
    ExpectRow(tables, *first, r, tables.Rec(r));
    EXPECT_EQ(first->Integer(r, 0), table->Integer(r, kNum));
    EXPECT_EQ(first->Integer(r, 2), table->Integer(r, kSmall));
    EXPECT_EQ(first->Unsigned(r, 0), table->Unsigned(r, kNum));
  }

  // Changes after the snapshot: a rewrite in the first block, appends that fill it and start the next.
  cols.Set(5, tables.Rec(5, 1));
  cols.Set(n, tables.Rec(n, 1));
  cols.Set(n + 1, tables.Rec(n + 1));
  cols.Set(n + 2, tables.Rec(n + 2));
  ASSERT_EQ(cols.rows(), n + 2);
  std::shared_ptr<const KeyColumns::Snapshot> second = cols.Take();
  // A change after the second snapshot, to a row of the new block and to a row of the first.
  cols.Set(n + 2, tables.Rec(n + 2, 2));
  cols.Set(5, tables.Rec(5, 2));
  std::shared_ptr<const KeyColumns::Snapshot> third = cols.Take();

  EXPECT_EQ(first->record_count(), n);
  ExpectRow(tables, *first, 5, tables.Rec(5));
  ExpectRow(tables, *first, n, tables.Rec(n));
  ExpectRow(tables, *first, 6, tables.Rec(6));

  EXPECT_EQ(second->record_count(), n + 2);
  ExpectRow(tables, *second, 5, tables.Rec(5, 1));
  ExpectRow(tables, *second, n, tables.Rec(n, 1));
  ExpectRow(tables, *second, n + 1, tables.Rec(n + 1));
  ExpectRow(tables, *second, n + 2, tables.Rec(n + 2));

  ExpectRow(tables, *third, 5, tables.Rec(5, 2));
  ExpectRow(tables, *third, n, tables.Rec(n, 1));
  ExpectRow(tables, *third, n + 2, tables.Rec(n + 2, 2));
}

TEST(KeyColumnsTest, AnEmptyTableGrowsFromItsFirstAppend) {
  Tables tables;
  std::unique_ptr<Table> table = tables.Make(0);
  KeyColumns cols(RecordsOf(*table), {kNum, kName, kSmall});
  std::shared_ptr<const KeyColumns::Snapshot> none = cols.Take();
  cols.Set(1, tables.Rec(1));
  EXPECT_EQ(none->record_count(), 0u);
  std::shared_ptr<const KeyColumns::Snapshot> one = cols.Take();
  ASSERT_EQ(one->record_count(), 1u);
  ExpectRow(tables, *one, 1, tables.Rec(1));
}

// A table of a wide text field and a number: the text's values repeat (the field is pooled) or are all
// distinct (its bytes stay in the rows); small (one thread) and large (runs side by side).
TEST(KeyColumnsTest, WideTextsReadTheSameWhetherPooledOrNot) {
  std::string empty, fpt;
  Table::NewTableBytes({{"SURNAME", 'C', 27}, {"NUM", 'N', 10}}, std::chrono::system_clock::now(), &empty,
                       &fpt);
  std::unique_ptr<Table> blank;
  ASSERT_TRUE(Table::FromBytes(empty, "", "t.dbf", &blank).ok());
  struct Case {
    uint32_t n;
    bool repeat;
  };
  for (const Case c : {Case{3000, true}, Case{3000, false}, Case{120000, true}, Case{120000, false}}) {
    SCOPED_TRACE(std::to_string(c.n) + (c.repeat ? " repeating" : " distinct"));
    auto rec = [&](uint32_t r, int gen) {
      std::string out = blank->BlankRecord();
      const std::string name = c.repeat ? "Name" + std::to_string((r * 7 + static_cast<uint32_t>(gen)) % 23)
                                        : "N" + std::to_string(r * 3 + gen);
      EXPECT_TRUE(blank->PutText(&out, 0, name).ok());
      EXPECT_TRUE(blank->PutInteger(&out, 1, static_cast<int64_t>(r) - gen).ok());
      return out;
    };
    std::string dbf = empty.substr(0, empty.size() - 1);
    const std::string count = DbfCountBytes(c.n, std::chrono::system_clock::now());
    dbf.replace(1, count.size(), count);
    for (uint32_t r = 1; r <= c.n; ++r) dbf += rec(r, 0);
    dbf.push_back('\x1a');
    std::unique_ptr<Table> table;
    ASSERT_TRUE(Table::FromBytes(dbf, "", "t.dbf", &table).ok());
    KeyColumns cols(RecordsOf(*table), {1, 0});
    std::shared_ptr<const KeyColumns::Snapshot> before = cols.Take();
    for (uint32_t r = 1; r <= c.n; ++r) {
      ASSERT_EQ(before->Raw(r, 1), table->Raw(r, 0)) << r;
      ASSERT_EQ(before->Integer(r, 0), table->Integer(r, 1)) << r;
    }
    // Changes after the snapshot: texts not seen before and seen before, in the first and the last block,
    // and an append.
    const uint32_t changed[] = {1, 2, c.n / 2, c.n};
    for (uint32_t r : changed) cols.Set(r, rec(r, 1));
    std::string fresh = rec(c.n + 1, 0);
    ASSERT_TRUE(blank->PutText(&fresh, 0, "A text never seen before").ok());
    cols.Set(c.n + 1, fresh);
    std::shared_ptr<const KeyColumns::Snapshot> after = cols.Take();
    for (uint32_t r : changed) {
      EXPECT_EQ(before->Raw(r, 1), table->Raw(r, 0)) << r;
      const std::string now = rec(r, 1);
      EXPECT_EQ(after->Raw(r, 1), std::string_view(now).substr(1, 27)) << r;
      EXPECT_EQ(after->Integer(r, 0), static_cast<int64_t>(r) - 1) << r;
    }
    EXPECT_EQ(before->record_count(), c.n);
    ASSERT_EQ(after->record_count(), c.n + 1);
    EXPECT_EQ(after->Raw(c.n + 1, 1), std::string_view(fresh).substr(1, 27));
    EXPECT_EQ(after->Raw(3, 1), table->Raw(3, 0));
  }
}

}  // namespace
}  // namespace wrenlow
