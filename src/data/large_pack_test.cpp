// A pack of a tree large enough that its tables, indexes and orders are built in runs side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database.h"
#include "data/schema.h"
#include "data/table.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::TempDir;

constexpr int64_t kPersons = 250000;  // more than 200000 left after the pack

Person MakeNumbered(int64_t id) {
  static const char* const kLast[] = {"Smith", "Brown", "Smithson", "Browning", "Jones", "Jonesen", "Ash"};
  static const char* const kFirst[] = {"Ann", "Anne", "Mary", "John", "Johnny"};
  Person p;
  p.id_num = id;
  p.l_name = kLast[id % 7];
  p.f_name = kFirst[(id / 7) % 5];
  p.sex = id % 2 ? "M" : "F";
  p.f_num = id / 3;
  p.m_num = id / 5;
  p.ord = (id * 7919) % 4;  // many children share an ORD, so ties fall back to the record order
  if (id % 10 == 0) p.ind_notes = "notes of " + std::to_string(id);
  return p;
}

bool Gone(int64_t id) { return id % 7 == 3; }

std::vector<int64_t> Ids(const std::vector<Person>& ps) {
  std::vector<int64_t> out;
  for (const auto& p : ps) out.push_back(p.id_num);
  return out;
}

// What the tree must show after the pack, whether read from the packed tables or from the files.
void ExpectPacked(const Database& db) {
  size_t live = 1;  // the person a new tree starts with
  for (int64_t id = 2; id <= kPersons + 1; ++id) live += Gone(id) ? 0 : 1;
  EXPECT_EQ(db.PersonCount(), live);
  EXPECT_EQ(db.GetTable(TableId::kIndividuals).record_count(), db.PersonCount());
  for (int64_t id : {int64_t{2}, int64_t{3}, int64_t{10}, int64_t{70000}, int64_t{140003}, kPersons + 1}) {
    Person p = db.PersonById(id);
    if (Gone(id)) {
      EXPECT_FALSE(p.found()) << id;
      continue;
    }
    ASSERT_TRUE(p.found()) << id;
    EXPECT_EQ(p.l_name.substr(0, p.l_name.find_last_not_of(' ') + 1), MakeNumbered(id).l_name) << id;
    EXPECT_EQ(p.ind_notes, MakeNumbered(id).ind_notes) << id;
  }
  for (int64_t father : {int64_t{1}, int64_t{4}, int64_t{33333}, int64_t{69999}}) {
    std::vector<int64_t> want;
    for (int ord = 0; ord < 4; ++ord) {
      for (int64_t id = 3 * father; id < 3 * father + 3; ++id) {
        if (id >= 2 && id <= kPersons + 1 && !Gone(id) && MakeNumbered(id).ord == ord) want.push_back(id);
      }
    }
    EXPECT_EQ(Ids(db.ChildrenOfFather(father)), want) << father;
  }
}

TEST(LargePackTest, PackedIndexesAndOrdersMatchTheRecords) {
  TempDir dir(/*in_memory=*/true);
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
    ASSERT_TRUE(db->BeginBulk().ok());
    for (int64_t id = 2; id <= kPersons + 1; ++id) ASSERT_TRUE(db->AppendPerson(MakeNumbered(id)).ok()) << id;
    ASSERT_TRUE(db->EndBulk().ok());
    for (int64_t id = 2; id <= kPersons + 1; ++id) {
      if (!Gone(id)) continue;
      Person p = db->PersonById(id);
      ASSERT_TRUE(p.found()) << id;
      ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, p.recno, true).ok()) << id;
    }
    Status s = db->Pack();
    ASSERT_TRUE(s.ok()) << s.ToString();
    ExpectPacked(*db);
  }
  // The files written hold the same tree, and every index on disk matches its table as it is.
  std::unique_ptr<Database> db;
  Database::OpenReport rep;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &rep).ok());
  EXPECT_TRUE(rep.notes.empty()) << rep.notes.front();
  ExpectPacked(*db);
}

// The index of a pack made from the open table is the one the packed copy itself gives, whatever the old
// index offered to spare sorting: the table's own (right but for the records left out), one of other keys,
// or bytes that are no index.
TEST(LargePackTest, APackedIndexIsThePackedCopysWhateverTheOldIndexSays) {
  TempDir dir(/*in_memory=*/true);
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  ASSERT_TRUE(db->BeginBulk().ok());
  constexpr int64_t kCount = 30000;  // large enough for the tags to be made side by side
  for (int64_t id = 2; id <= kCount; ++id) {
    Person p = MakeNumbered((id * 7717) % kCount + 2);  // names and parents out of record order
    p.id_num = id;
    if (id % 11 == 0) p.f_num = -id;  // a negative number orders the STR() keys as text
    ASSERT_TRUE(db->AppendPerson(p).ok()) << id;
  }
  ASSERT_TRUE(db->EndBulk().ok());
  const Table& t = db->GetTable(TableId::kIndividuals);
  const TableSchema& s = SchemaOf(TableId::kIndividuals);
  std::vector<int> map;
  ASSERT_TRUE(BindFields(s, t, &map).ok());
  std::string other;
  ASSERT_TRUE(BuildCdxBytes(s, t, map, &other).ok());
  for (int64_t id = 2; id <= kCount; id += 3) {
    Person p = db->PersonById(id);
    if (id % 2 == 0) {
      ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, p.recno, true).ok());
    } else if (id % 5 == 0) {
      p.l_name = "Renamed";
      ASSERT_TRUE(db->UpdatePerson(p).ok());
    }
  }
  std::string own;
  ASSERT_TRUE(BuildCdxBytes(s, t, map, &own).ok());
  std::unique_ptr<Table> packed;
  ASSERT_TRUE(t.PackedTable(t.paths(), true, 4, &packed).ok());
  std::string want;
  ASSERT_TRUE(BuildCdxBytes(s, *packed, map, &want).ok());
  struct Case {
    const char* what;
    std::string old_cdx;
  };
  const Case cases[] = {{"none", ""},
                        {"the table's own", own},
                        {"one made before names changed", other},
                        {"no index", std::string(4096, 'x')}};
  for (const Case& c : cases) {
    std::string got;
    ASSERT_TRUE(BuildPackedCdxBytes(s, t, map, c.old_cdx, &got).ok()) << c.what;
    EXPECT_TRUE(got == want) << c.what;
  }
}

// The bytes a packed copy hands to its sink while it is made are its .dbf as it is in memory, in order, on
// one thread or several, whatever its size against the slices; a sink that fails stops the copy with its
// failure.
TEST(LargePackTest, APackedCopyHandsItsDbfToTheSinkInOrder) {
  TempDir dir(/*in_memory=*/true);
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  ASSERT_TRUE(db->BeginBulk().ok());
  constexpr int64_t kCount = 40000;  // several slices of records
  for (int64_t id = 2; id <= kCount; ++id) ASSERT_TRUE(db->AppendPerson(MakeNumbered(id)).ok()) << id;
  ASSERT_TRUE(db->EndBulk().ok());
  for (int64_t id = 2; id <= kCount; ++id) {
    if (!Gone(id)) continue;
    ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, db->PersonById(id).recno, true).ok()) << id;
  }
  const Table& t = db->GetTable(TableId::kIndividuals);
  struct Case {
    unsigned threads;
    int fail_at;  // the call of the sink that fails (-1: none)
  };
  const Case cases[] = {{1, -1}, {8, -1}, {1, 2}, {8, 0}, {8, 3}};
  for (const Case& c : cases) {
    std::string got;
    int calls = 0;
    std::unique_ptr<Table> packed;
    Status st = t.PackedTable(t.paths(), true, c.threads, &packed, nullptr, [&](std::string_view bytes) {
      if (calls++ == c.fail_at) return Status::IOError("disk full");
      got.append(bytes);
      return Status::OK();
    });
    if (c.fail_at >= 0) {
      EXPECT_TRUE(st.IsIOError()) << c.threads << " " << c.fail_at << ": " << st.ToString();
      EXPECT_EQ(calls, c.fail_at + 1) << c.threads << " " << c.fail_at;
      continue;
    }
    ASSERT_TRUE(st.ok()) << st.ToString();
    EXPECT_GT(calls, 3) << c.threads;
    EXPECT_TRUE(got == std::string(packed->header_bytes()) + std::string(packed->record_bytes()))
        << c.threads;
    std::unique_ptr<Table> plain;
    ASSERT_TRUE(t.PackedTable(t.paths(), true, c.threads, &plain).ok());
    EXPECT_TRUE(plain->record_bytes() == packed->record_bytes()) << c.threads;
  }
}

}  // namespace
}  // namespace wrenlow
