// Bulk loads that put the in-memory orders off to EndBulk end up where record-by-record upkeep does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "testing/open_or_die.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::OpenOrDie;
using testing::TempDir;

std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr int64_t kPersons = 400;

// A tree of every table: persons 2..kPersons (the parents of n are n / 2 and an earlier woman, so that
// keys repeat and arrive out of order), marriages, numbers, family groups, census returns and notes.
void Load(Database& db, bool defer_orders) {
  ASSERT_TRUE(db.BeginBulk(defer_orders).ok());
  for (int64_t id = 2; id <= kPersons; ++id) {
    Person p;
    p.id_num = id;
    p.f_name = "P" + std::to_string(id);
    p.l_name = id % 3 == 0 ? "Smith" : "Jones";
    p.sex = id % 2 == 0 ? "M" : "F";
    p.f_num = id > 10 ? id / 2 : 0;
    p.m_num = id > 10 ? (id / 3) | 1 : 0;
    p.ord = id % 4;
    p.ind_notes = id % 7 == 0 ? "note of " + std::to_string(id) : "";
    ASSERT_TRUE(db.AppendPerson(p).ok());
  }
  for (int64_t id = 10; id <= kPersons; id += 5) {
    Marriage m;
    m.g_num = id;
    m.b_num = id % 2 == 0 ? id + 1 : id - 1;
    m.m_order = 1 + id % 2;
    m.dom = "1 Jan " + std::to_string(1800 + id);
    m.m_notes = id % 3 == 0 ? "married" : "";
    ASSERT_TRUE(db.AppendMarriage(m).ok());
  }
  for (int64_t a = 2; a < 120; ++a) ASSERT_TRUE(db.AppendNumber(kPersons + 1 - a, a).ok());
  for (int64_t id = 2; id <= 100; ++id) ASSERT_TRUE(db.AppendFamilyMember(1 + id % 13, id).ok());
  for (int64_t fam = 13; fam >= 1; --fam) {
    CensusReturn c;
    c.fam_num = fam;
    c.c_year = std::to_string(1851 + 10 * (fam % 3));
    c.county = "Kent";
    ASSERT_TRUE(db.AppendCensus(c).ok());
    Notes n;
    n.fam_num = fam;
    n.histnotes = "history " + std::to_string(fam);
    ASSERT_TRUE(db.AppendNotes(n).ok());
  }
  ASSERT_TRUE(db.EndBulk().ok());
}

// What the lookups by key give, as one text.
std::string Lookups(const Database& db) {
  std::string out;
  for (int64_t id = 1; id <= kPersons + 1; ++id) {
    const Person p = db.PersonById(id);
    out += std::to_string(id) + ":" + p.f_name + ":" + std::to_string(p.recno) + " children";
    for (const Person& c : db.ChildrenOfFather(id)) out += " " + std::to_string(c.id_num);
    out += " /";
    for (const Person& c : db.ChildrenOfMother(id)) out += " " + std::to_string(c.id_num);
    out += " marriages";
    for (const Marriage& m : db.MarriagesOf(p)) out += " " + std::to_string(m.recno) + "=" + m.dom;
    out += " numbers";
    for (const AhnenRow& a : db.NumbersOf(id)) out += " " + std::to_string(a.ahnen);
    out += " group " + std::to_string(db.FamilyOf(id)) + "\n";
  }
  for (int64_t fam = 1; fam <= 14; ++fam) {
    out += "group " + std::to_string(fam) + ":";
    for (int64_t id : db.FamilyMembers(fam)) out += " " + std::to_string(id);
    for (const CensusReturn& c : db.CensusOf(fam)) out += " census " + c.c_year;
    out += " notes " + db.NotesOf(fam).histnotes + "\n";
  }
  return out;
}

TEST(BulkOrders, PutOffOrdersGiveTheSameLookupsAndTheSameFiles) {
  TempDir kept, deferred;
  std::string lookups[2];
  int i = 0;
  for (const TempDir* dir : {&kept, &deferred}) {
    std::unique_ptr<Database> db = OpenOrDie(dir->path());
    ASSERT_TRUE(db);
    Load(*db, /*defer_orders=*/dir == &deferred);
    lookups[i++] = Lookups(*db);
    ASSERT_TRUE(db->Close().ok());
  }
  EXPECT_EQ(lookups[0], lookups[1]);
  EXPECT_NE(lookups[0].find("11:P11"), std::string::npos);  // the lookups found the appended records
  // The .cdx files written at close, and the tables, are the same byte for byte.
  for (const auto& entry : std::filesystem::directory_iterator(kept.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(FileBytes(entry.path()), FileBytes(deferred.path() / name)) << name;
  }
  // Opened again, the tree answers as before.
  std::unique_ptr<Database> db = OpenOrDie(deferred.path());
  ASSERT_TRUE(db);
  EXPECT_EQ(Lookups(*db), lookups[0]);
}

// A write other than an append, while the orders are put off, first brings them up to date: the records
// appended before it are found, and what it changes is in the orders afterwards.
TEST(BulkOrders, OtherWritesWhileOrdersArePutOffSeeTheAppendedRecords) {
  TempDir dir;
  std::unique_ptr<Database> db = OpenOrDie(dir.path());
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->BeginBulk(/*defer_orders=*/true).ok());
  Person father;
  father.id_num = 2;
  father.f_name = "Tom";
  father.sex = "M";
  ASSERT_TRUE(db->AppendPerson(father).ok());
  Person child;
  child.id_num = 3;
  child.f_name = "Ann";
  child.f_num = 2;
  RecNo child_rec = 0;
  ASSERT_TRUE(db->AppendPerson(child, &child_rec).ok());
  child.recno = child_rec;
  child.f_name = "Anne";
  ASSERT_TRUE(db->UpdatePerson(child).ok());
  EXPECT_EQ(db->PersonById(2).f_name.substr(0, 3), "Tom");
  EXPECT_EQ(db->PersonById(3).f_name.substr(0, 4), "Anne");
  ASSERT_EQ(db->ChildrenOfFather(2).size(), 1u);

  // Appends after the update are put off again, and EndBulk takes them in.
  Person second;
  second.id_num = 4;
  second.f_name = "Bob";
  second.f_num = 2;
  RecNo second_rec = 0;
  ASSERT_TRUE(db->AppendPerson(second, &second_rec).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, child_rec, true).ok());
  ASSERT_TRUE(db->EndBulk().ok());
  EXPECT_FALSE(db->PersonById(3).found());
  ASSERT_EQ(db->ChildrenOfFather(2).size(), 1u);
  EXPECT_EQ(db->ChildrenOfFather(2)[0].id_num, 4);
  ASSERT_TRUE(db->Close().ok());

  db = OpenOrDie(dir.path());
  ASSERT_TRUE(db);
  EXPECT_EQ(db->PersonById(4).recno, second_rec);
  EXPECT_FALSE(db->PersonById(3).found());
}

}  // namespace
}  // namespace wrenlow
