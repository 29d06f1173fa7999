/*
 * Checks Database::Apply against trees that OpenOrDie has just opened in a temporary folder, each
 * starting with a root person, ID_NUM 1 in record 1. A test reads the identifiers and records it
 * needs from the database, collects changes in a ChangeSet and applies them, then looks at the
 * answers in memory, at the files, or at the same tree after Close and a second open. The expected
 * record numbers below rest on that single starting person, so a change to what a new tree holds
 * changes them too.
 */
#include "data/change_set.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/database.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "data/records.h"
#include "data/table.h"
#include "testing/open_or_die.h"
#include "testing/store_dump.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using testing::OpenOrDie;
using testing::TempDir;

// Leaves recno unset, which suits appends; a Person made here needs its recno filled in before
// UpdatePerson.
Person MakePerson(int64_t id, const std::string& first, const std::string& sex, int64_t father = 0,
                  int64_t mother = 0) {
  Person p;
  p.id_num = id;
  p.f_name = first;
  p.sex = sex;
  p.f_num = father;
  p.m_num = mother;
  return p;
}

// Every file of the folder, name -> bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  // Being sorted by name, two of these maps compare equal whatever order the directory lists its
  // files in.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// Parents for the root person: two persons, their marriage, their numbers and their family group, which
// refer to each other by the identifiers the set gives them.
ChangeSet AddParentsOfRoot(const Database& db) {
  ChangeSet set;
  // Both numbers come from one reading, because db doesn't change while the set is built: a second
  // call would give the same highest ID. In a new tree father is 2 and mother 3.
  const int64_t father = db.HighestPersonId() + 1, mother = father + 1;
  Person child = db.PersonById(1);
  child.f_num = father;
  child.m_num = mother;
  // The child already names persons 2 and 3 although their appends come later in the set. Its
  // recno came with PersonById.
  set.UpdatePerson(child);
  Person f = MakePerson(father, "Father", "M");
  f.ind_notes = "the father's notes";
  set.AppendPerson(f);
  set.AppendPerson(MakePerson(mother, "Mother", "F"));
  Marriage m;
  m.g_num = father;
  m.b_num = mother;
  m.m_notes = "wed in the rain";
  set.AppendMarriage(m);
  // Ahnentafel numbering gives the father of number n the number 2n and the mother 2n + 1, so the
  // parents of root 1 are 2 and 3.
  set.AppendNumber(father, 2);
  set.AppendNumber(mother, 3);
  const int64_t fam = db.HighestFamNum() + 1;
  set.AppendFamilyMember(fam, father);
  set.AppendFamilyMember(fam, mother);
  return set;
}

TEST(ChangeSetTest, AppendsAcrossTablesReferToEachOtherAndAreIndexedAndDurable) {
  TempDir dir(/*in_memory=*/true);
  auto db = OpenOrDie(dir.path());
  ChangeSet set = AddParentsOfRoot(*db);
  EXPECT_EQ(set.AppendsTo(TableId::kIndividuals), 2u);
  // Still 2 after the set was built with two person appends: only Apply moves the database on.
  EXPECT_EQ(db->NextRecNo(TableId::kIndividuals), 2u);
  std::vector<RecNo> appended;
  ASSERT_TRUE(db->Apply(set, &appended).ok());
  // One number for each append in set order, and none for the update of the child: persons 2 and
  // 3, marriage 1, numbers 2 and 3, family members 1 and 2.
  EXPECT_EQ(appended, (std::vector<RecNo>{2, 3, 1, 2, 3, 1, 2}));
  // The first pass reads the tree that took the set; the reopening at its end makes the second
  // pass read what the files hold.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "in memory" : "after reopening");
    EXPECT_EQ(db->PersonById(1).f_num, 2);
    EXPECT_EQ(db->PersonById(2).ind_notes, "the father's notes");
    EXPECT_EQ(db->PersonWithNumber(2), 2);
    EXPECT_EQ(db->PersonWithNumber(3), 3);
    ASSERT_EQ(db->MarriagesAsGroom(2).size(), 1u);
    EXPECT_EQ(db->MarriagesAsBride(3)[0].m_notes, "wed in the rain");
    EXPECT_EQ(db->ChildrenOfFather(2).size(), 1u);
    EXPECT_EQ(db->FamilyMembers(1), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(db->HighestPersonId(), 3);
    ASSERT_TRUE(db->Close().ok());
    db = OpenOrDie(dir.path());
  }
}

TEST(ChangeSetTest, LaterChangesOfASetSeeTheEarlierOnes) {
  TempDir dir(/*in_memory=*/true);
  auto db = OpenOrDie(dir.path());
  ChangeSet set;
  Person p = MakePerson(2, "First", "M");
  p.ind_notes = "one";
  set.AppendPerson(p);
  p.recno = db->NextRecNo(TableId::kIndividuals);  // the record the append above gets
  p.f_name = "Second";
  p.ind_notes = "two";
  set.UpdatePerson(p);
  set.AppendPerson(MakePerson(3, "Gone", "F"));
  // The second person append has k = 1, hence the record after p's.
  set.SetDeleted(TableId::kIndividuals, p.recno + 1, true);
  Prefs prefs = db->GetPrefs();
  prefs.textsize = 12;
  prefs.recno = 0;  // the live row, whichever it is
  set.UpdatePrefs(prefs);
  ASSERT_TRUE(db->Apply(set).ok());
  EXPECT_EQ(Trim(db->PersonById(2).f_name), "Second");
  EXPECT_EQ(db->PersonById(2).ind_notes, "two");
  EXPECT_FALSE(db->HasPerson(3));
  EXPECT_EQ(db->PersonCount(), 2u);
  EXPECT_EQ(db->GetPrefs().textsize, 12);
  // One row still: recno 0 rewrote the live preference row and added none.
  EXPECT_EQ(db->GetTable(TableId::kUserPrefs).record_count(), 1u);
  ASSERT_TRUE(db->Close().ok());
  db = OpenOrDie(dir.path());
  EXPECT_EQ(Trim(db->PersonById(2).f_name), "Second");
  EXPECT_FALSE(db->HasPerson(3));
}

TEST(ChangeSetTest, AnUnchangedMemoKeepsItsBlock) {
  TempDir dir(/*in_memory=*/true);
  auto db = OpenOrDie(dir.path());
  Person root = db->PersonById(1);
  root.ind_notes = "kept";
  ChangeSet first;
  first.UpdatePerson(root);
  ASSERT_TRUE(db->Apply(first).ok());
  // Taken after the first Apply, when "kept" has its block. The second set carries the same memo
  // text again, so an unmoved next block shows that the text was not stored twice.
  const uint64_t next = db->GetTable(TableId::kIndividuals).next_memo_block();
  root.f_name = "Renamed";
  ChangeSet second;
  second.UpdatePerson(root);
  ASSERT_TRUE(db->Apply(second).ok());
  EXPECT_EQ(db->GetTable(TableId::kIndividuals).next_memo_block(), next);
  EXPECT_EQ(db->PersonById(1).ind_notes, "kept");
}

// Each refused set leaves every file byte for byte as it was, and memory too.
TEST(ChangeSetTest, ARefusedSetWritesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(const Database&, ChangeSet*)> build;
    Status::Code code;
    const char* says;
  };
  const Case cases[] = {
      {"a text too long",
       [](const Database& db, ChangeSet* s) {
         // A valid change comes first, so that the refusal of the second one also shows that
         // nothing of the first stays behind.
         s->AppendPerson(MakePerson(2, "Fine", "M"));
         Person p = db.PersonById(1);
         p.f_name = std::string(200, 'x');
         s->UpdatePerson(p);
       },
       Status::Code::kInvalidArgument, "F_NAME"},
      {"an update of a record not there",
       [](const Database&, ChangeSet* s) {
         s->AppendNumber(2, 2);
         Marriage m;
         m.recno = 5;
         s->UpdateMarriage(m);
       },
       Status::Code::kInvalidArgument, "no record 5"},
      {"an update of a deleted record",
       [](const Database& db, ChangeSet* s) {
         // The person is live in db while the set is built; the update is refused because of the
         // mark set just before it in the same set.
         s->SetDeleted(TableId::kIndividuals, 1, true);
         s->UpdatePerson(db.PersonById(1));
       },
       Status::Code::kNotFound, "deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(/*in_memory=*/true);
    auto db = OpenOrDie(dir.path());
    // Reopening before the snapshot makes the comparison start from a tree loaded from its files
    // rather than one just created.
    ASSERT_TRUE(db->Close().ok());
    db = OpenOrDie(dir.path());
    auto before = Files(dir.path());
    std::string dump = testing::DumpTree(*db);
    ChangeSet set;
    c.build(*db, &set);
    Status s = db->Apply(set);
    EXPECT_EQ(s.code(), c.code) << s.ToString();
    EXPECT_NE(s.message().find(c.says), std::string::npos) << s.ToString();
    EXPECT_EQ(Files(dir.path()), before);
    EXPECT_EQ(testing::DumpTree(*db), dump);
    EXPECT_EQ(db->PersonCount(), 1u);
    EXPECT_EQ(db->PersonWithNumber(2), 0);
  }
}

TEST(ChangeSetTest, AnEmptySetTouchesNoFile) {
  TempDir dir(/*in_memory=*/true);
  FaultFileSystem faults(FileSystem::Default());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &faults);
  // Opening a new tree writes files, so the counts restart here and cover Apply alone.
  faults.ResetCounts();
  // The stale 7 shows that Apply empties the vector even when it has nothing to append.
  std::vector<RecNo> appended = {7};
  ASSERT_TRUE(db->Apply(ChangeSet(), &appended).ok());
  EXPECT_TRUE(appended.empty());
  EXPECT_EQ(faults.counts().changes, 0);
}

TEST(ChangeSetTest, ReadOnlyTreesRefuseSets) {
  TempDir dir(/*in_memory=*/true);
  // A read-write open has to create the tree first, and closing it leaves the files for the
  // read-only open.
  ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadOnly);
  ChangeSet set;
  set.AppendNumber(1, 9);
  EXPECT_TRUE(db->Apply(set).IsInvalidArgument());
}

}  // namespace
}  // namespace wrenlow
