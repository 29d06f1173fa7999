#include "tool/generate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "data/database.h"
#include "data/durable/fault_file_system.h"
#include "data/table.h"
#include "testing/open_or_die.h"
#include "testing/temp_dir.h"
#include "tool/check.h"

namespace wrenlow::tool {
namespace {

using testing::OpenOrDie;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Leaves `bulk` at its default of true. The statistics come back even when the generator fails, as
// the expectation does not stop the caller.
GenerateStats Make(const std::filesystem::path& dir, int64_t persons, uint64_t seed) {
  GenerateOptions opt;
  opt.persons = persons;
  opt.seed = seed;
  GenerateStats st;
  Status s = GenerateTree(dir, opt, &st);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return st;
}

TEST(GenerateTree, GivesExactlyThePersonsAskedForAndChecksSound) {
  for (int64_t n : {1, 2, 3, 50, 3000}) {
    TempDir tmp;
    std::filesystem::path dir = tmp / "tree";
    GenerateStats st = Make(dir, n, 11);
    EXPECT_EQ(st.persons, n);
    auto db = OpenOrDie(dir, Database::Mode::kReadOnly);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->PersonCount(), static_cast<size_t>(n));
    EXPECT_EQ(db->HighestPersonId(), n);
    CheckResult r = CheckTree(dir);
    EXPECT_TRUE(r.sound()) << "persons " << n << "\n" << FormatCheckReport(dir, r);
  }
}

// The direct line: every number's holder has the flag; the holders of 2n and 2n + 1 are the parents of the
// holder of n, married to each other as marriage 1 and sharing one family group.
TEST(GenerateTree, DirectCouplesHoldTheirNumbersAreMarriedAndShareAGroup) {
  TempDir tmp;
  std::filesystem::path dir = tmp / "tree";
  GenerateStats st = Make(dir, 5000, 3);
  auto db = OpenOrDie(dir, Database::Mode::kReadOnly);
  ASSERT_TRUE(db);
  EXPECT_GE(st.max_generation, 7);
  EXPECT_EQ(db->PersonWithNumber(1), 1);
  EXPECT_TRUE(db->PersonById(1).a_flag);

  const Table& ahnen = db->GetTable(TableId::kAhnentafel);
  const int f_ahnen = ahnen.FieldIndex("AHNEN");
  int couples = 0;
  std::set<int64_t> with_several;
  for (RecNo r = 1; r <= ahnen.record_count(); ++r) {
    uint64_t n = ahnen.Unsigned(r, f_ahnen);
    int64_t id = db->PersonWithNumber(n);
    Person p = db->PersonById(id);
    ASSERT_TRUE(p.a_flag) << "number " << n;
    if (db->NumberValuesOf(id).size() > 1) with_several.insert(id);
    int64_t father = db->PersonWithNumber(2 * n), mother = db->PersonWithNumber(2 * n + 1);
    if (father == 0) {
      EXPECT_EQ(mother, 0) << "number " << n;
      continue;
    }
    ++couples;
    EXPECT_EQ(p.f_num, father) << "number " << n;
    EXPECT_EQ(p.m_num, mother) << "number " << n;
    EXPECT_TRUE(db->PersonById(father).is_male());
    bool married = false;
    for (const Marriage& m : db->MarriagesAsGroom(father)) married |= m.b_num == mother && m.m_order == 1;
    EXPECT_TRUE(married) << "number " << n;
    EXPECT_NE(db->FamilyOf(father), 0);
    EXPECT_EQ(db->FamilyOf(father), db->FamilyOf(mother));
  }
  EXPECT_GT(couples, 100);
  EXPECT_GE(with_several.size(), 2u) << "a couple reached by two lines holds two pairs of numbers";
}

TEST(GenerateTree, HasSiblingsRemarriagesCensusAndNotes) {
  TempDir tmp;
  std::filesystem::path dir = tmp / "tree";
  GenerateStats st = Make(dir, 4000, 5);
  auto db = OpenOrDie(dir, Database::Mode::kReadOnly);
  ASSERT_TRUE(db);
  EXPECT_GT(st.census, 0);
  EXPECT_GT(st.notes, 0);

  // Children of the root person's parents: ORD runs 1..k, the root person among them.
  Person root = db->PersonById(1);
  std::vector<Person> kids = db->ChildrenOfFather(root.f_num);
  ASSERT_FALSE(kids.empty());
  for (size_t i = 0; i < kids.size(); ++i) EXPECT_EQ(kids[i].ord, static_cast<int64_t>(i + 1));

  int64_t second_marriages = 0, ind_notes = 0, with_siblings = 0;
  const Table& marr = db->GetTable(TableId::kMarriages);
  const int f_order = marr.FieldIndex("M_ORDER");
  for (RecNo r = 1; r <= marr.record_count(); ++r) second_marriages += marr.Integer(r, f_order) >= 2 ? 1 : 0;
  for (int64_t id = 1; id <= db->HighestPersonId(); ++id) {
    Person p = db->PersonById(id);
    ind_notes += p.ind_notes.empty() ? 0 : 1;
    if (p.a_flag && p.f_num != 0 && db->ChildrenOfFather(p.f_num).size() > 1) ++with_siblings;
  }
  EXPECT_GT(second_marriages, 0);
  EXPECT_GT(ind_notes, 0);
  EXPECT_GT(with_siblings, 0);

  // Census returns of one group have distinct years, in ascending order.
  const Table& groups = db->GetTable(TableId::kFamGroups);
  int64_t groups_with_census = 0;
  for (int64_t fam = 1; fam <= db->HighestFamNum(); ++fam) {
    std::vector<CensusReturn> c = db->CensusOf(fam);
    if (c.empty()) continue;
    ++groups_with_census;
    for (size_t i = 1; i < c.size(); ++i) EXPECT_LT(c[i - 1].c_year, c[i].c_year);
    EXPECT_NE(TrimRight(c[0].info[0]), "");
  }
  EXPECT_GT(groups_with_census, 0);
  EXPECT_GT(groups.record_count(), 0u);
}

TEST(GenerateTree, SameSeedSameTablesOtherSeedOtherTables) {
  TempDir tmp;
  Make(tmp / "a", 800, 42);
  Make(tmp / "b", 800, 42);
  Make(tmp / "c", 800, 43);
  // The memo files (.fpt) are compared too, since note texts could differ while the .dbf records
  // stay equal.
  for (const char* f : {"individuals.dbf", "individuals.fpt", "marriages.dbf", "census.dbf", "notes.fpt"}) {
    EXPECT_EQ(ReadFileBytes(tmp / "a" / f), ReadFileBytes(tmp / "b" / f)) << f;
  }
  EXPECT_NE(ReadFileBytes(tmp / "a" / "individuals.dbf"), ReadFileBytes(tmp / "c" / "individuals.dbf"));
}

// Byte equality means that the choice between bulk and synced writes may not affect record order
// or memo layout.
TEST(GenerateTree, DurableWritesGiveTheSameTree) {
  TempDir tmp;
  Make(tmp / "bulk", 300, 9);
  GenerateOptions opt;
  opt.persons = 300;
  opt.seed = 9;
  opt.bulk = false;
  ASSERT_TRUE(GenerateTree(tmp / "durable", opt, nullptr).ok());
  EXPECT_EQ(ReadFileBytes(tmp / "bulk" / "individuals.dbf"),
            ReadFileBytes(tmp / "durable" / "individuals.dbf"));
  EXPECT_EQ(ReadFileBytes(tmp / "bulk" / "notes.fpt"), ReadFileBytes(tmp / "durable" / "notes.fpt"));
}

TEST(GenerateTree, RefusesBadCountsAndFoldersHoldingTables) {
  TempDir tmp;
  GenerateOptions opt;
  opt.persons = 0;
  EXPECT_TRUE(GenerateTree(tmp / "zero", opt, nullptr).IsInvalidArgument());
  // A refused count must not leave even an empty folder.
  EXPECT_FALSE(std::filesystem::exists(tmp / "zero"));

  opt.persons = 10;
  // The upper-case extension and the unfamiliar name show that any .dbf file blocks the run,
  // however it is spelled.
  WriteFileBytes(tmp / "OTHER.DBF", "not ours");
  Status s = GenerateTree(tmp.path(), opt, nullptr);
  EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
  EXPECT_EQ(ReadFileBytes(tmp / "OTHER.DBF"), "not ours");

  WriteFileBytes(tmp / "plain-file", "x");
  EXPECT_FALSE(GenerateTree(tmp / "plain-file", opt, nullptr).ok());

  // An empty existing folder is fine.
  std::filesystem::create_directories(tmp / "empty");
  EXPECT_TRUE(GenerateTree(tmp / "empty", opt, nullptr).ok());
}

}  // namespace
}  // namespace wrenlow::tool

namespace wrenlow::tool {
namespace {

// A run stopped at any change leaves no tree, or a whole one; never a half-made tree that opens. The
// fault file system lets the first k changes reach the disk and fails every later one, as a process
// killed at that instant would leave it (most stops tear the write they cut). The first and last
// changes of the run are all tried, and those between at even steps: up to the rename that puts the
// tree in place there is no tree, from it on the whole tree.
TEST(GenerateTree, AKilledRunLeavesNoHalfMadeTree) {
  GenerateOptions opt;
  opt.persons = 300;
  int changes = 0;
  {
    TempDir tmp;
    FaultFileSystem counting(FileSystem::Default());
    opt.files = &counting;
    ASSERT_TRUE(GenerateTree(tmp / "tree", opt, nullptr).ok());
    changes = counting.counts().changes;
    ASSERT_TRUE(CheckTree(tmp / "tree").sound());
  }
  ASSERT_GT(changes, 2);
  // The last two changes are the rename of the whole tree into place and the sync of its parent folder.
  const int rename = changes - 1;
  std::set<int> stops;
  for (int k = 0; k < 16 && k < changes; ++k) stops.insert(k);
  for (int k = 0; k < changes; k += std::max(1, changes / 48)) stops.insert(k);
  for (int k = std::max(0, changes - 16); k < changes; ++k) stops.insert(k);
  int whole = 0, none = 0;
  for (int k : stops) {
    TempDir tmp;
    const std::filesystem::path dir = tmp / "tree";
    FaultFileSystem faults(FileSystem::Default());
    faults.CrashAfter(k, k % 3 == 0 ? 0 : 5);
    opt.files = &faults;
    EXPECT_FALSE(GenerateTree(dir, opt, nullptr).ok()) << "stopped after " << k << " changes";
    if (!std::filesystem::exists(dir)) {
      ++none;
      EXPECT_LT(k, rename) << "stopped after " << k << " changes, after the rename, yet no tree";
      continue;
    }
    ++whole;
    EXPECT_GE(k, rename) << "stopped after " << k << " changes, before the tree was whole";
    CheckResult r = CheckTree(dir);
    EXPECT_TRUE(r.sound()) << "stopped after " << k << " changes\n" << FormatCheckReport(dir, r);
  }
  EXPECT_EQ(none, static_cast<int>(stops.size()) - 1);
  EXPECT_EQ(whole, 1);  // the stop between the rename and the sync of the folder
}

TEST(GenerateTree, IntoAnExistingFolderLeavesNoWorkingFolderBehind) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "tree");
  Make(tmp / "tree", 40, 3);
  // The working folder is made beside the target, so the parent folder is listed;
  // directory_iterator shows names with a leading dot too.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "tree");
  }
  EXPECT_EQ(entries, 1u);
  EXPECT_TRUE(CheckTree(tmp / "tree").sound());
}

}  // namespace
}  // namespace wrenlow::tool
