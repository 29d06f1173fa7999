/*
 * Runs SaveCensus against a test database and checks both the result it returns and the rows
 * stored. The cases cover creating a family group, two returns of one year, a changed year, and
 * saves that must write nothing. Checks made after Reopen() ask the database again instead of
 * trusting the result.
 */
#include "editor/census_save.h"

#include <gtest/gtest.h>

#include "editor/editor_data.h"
#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

using testing::T;

// Date and head carry outer blanks, so the tests can see them cut. Filling info[0] and info[13]
// covers both ends of the entry array.
CensusBoxes Boxes(const std::string& year, const std::string& county) {
  CensusBoxes b;
  b.c_year = year;
  b.c_date = " 6/4 ";
  b.county = county;
  b.info[0] = "  Tom Lark, head ";
  b.info[13] = "lodger";
  return b;
}

class CensusSaveTest : public testing::TreeTest {};

TEST_F(CensusSaveTest, FirstReturnMakesAGroupForThePersonAlone) {
  int64_t man = AddPerson("Tom", "M");
  int64_t wife = AddPerson("Ann", "F");
  Marry(man, wife, 1);
  // Puts an unrelated person in group 3, so the new group must be numbered 4.
  ASSERT_TRUE(db().AppendFamilyMember(3, AddPerson("Other", "M")).ok());  // highest group so far: 3

  // The record number 0 is not looked at for a new return.
  CensusSaveResult r = SaveCensus(db(), man, /*new_return=*/true, 0, Boxes("1851", " York "));
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.fam_num, 4);
  Reopen();
  EXPECT_EQ(db().FamilyOf(man), 4);
  EXPECT_EQ(db().FamilyMembers(4), (std::vector<int64_t>{man}));
  EXPECT_EQ(db().FamilyOf(wife), 0);  // the partner does not join
  std::vector<CensusReturn> cs = db().CensusOf(4);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(T(cs[0].c_year), "1851");
  EXPECT_EQ(T(cs[0].c_date), "6/4");
  EXPECT_EQ(T(cs[0].county), "York");
  EXPECT_EQ(T(cs[0].info[0]), "Tom Lark, head");
  EXPECT_EQ(T(cs[0].info[13]), "lodger");

  // A second new return goes into the same group.
  CensusSaveResult r2 = SaveCensus(db(), man, true, 0, Boxes("1841", "Kent"));
  ASSERT_TRUE(r2.ok());
  EXPECT_EQ(r2.fam_num, 4);
  ASSERT_EQ(r2.census.size(), 2u);
  EXPECT_EQ(r2.shown, 0u);  // 1841 sorts before 1851
  EXPECT_EQ(T(r2.census[r2.shown].county), "Kent");
}

// Both returns share group and year, so only the record number tells them apart. Saving the second
// must leave the first at York.
TEST_F(CensusSaveTest, SecondReturnOfTheSameYearIsSavedByItsOwnRecord) {
  int64_t man = AddPerson("Tom", "M");
  ASSERT_TRUE(db().AppendFamilyMember(1, man).ok());
  RecNo first = AddCensus(1, "1861", "York");
  RecNo second = AddCensus(1, "1861", "Leeds");
  AddCensus(1, "1871", "Hull");

  CensusSaveResult r = SaveCensus(db(), man, false, second, Boxes("1861", "Bradford"));
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_EQ(r.saved_recno, second);
  // The first return of that year is what the page shows afterwards.
  EXPECT_EQ(r.census[r.shown].recno, first);
  Reopen();
  EXPECT_EQ(T(db().CensusAt(first).county), "York");
  EXPECT_EQ(T(db().CensusAt(second).county), "Bradford");
  EXPECT_EQ(db().CensusOf(1).size(), 3u);
}

TEST_F(CensusSaveTest, ChangingTheYearMovesTheReturnAndKeepsItShown) {
  int64_t man = AddPerson("Tom", "M");
  ASSERT_TRUE(db().AppendFamilyMember(1, man).ok());
  RecNo early = AddCensus(1, "1841", "York");
  AddCensus(1, "1851", "York");
  AddCensus(1, "1861", "York");
  // Changing 1841 to 1871 puts the return behind 1851 and 1861, at index 2 of the list.
  CensusSaveResult r = SaveCensus(db(), man, false, early, Boxes("1871", "York"));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.census.size(), 3u);
  EXPECT_EQ(r.shown, 2u);
  // The record number is unchanged, which shows the row was updated in place and not appended
  // anew.
  EXPECT_EQ(r.census[2].recno, early);
  Reopen();
  EXPECT_EQ(T(db().CensusOf(1)[2].c_year), "1871");
  EXPECT_EQ(db().CensusOf(1)[2].fam_num, 1);
}

TEST_F(CensusSaveTest, NothingToWriteAndRefusals) {
  int64_t man = AddPerson("Tom", "M");
  // With no new return and record number 0, SaveCensus returns before it reads the boxes: the
  // status is OK but nothing is written.
  CensusSaveResult none = SaveCensus(db(), man, false, 0, Boxes("1851", "York"));
  EXPECT_TRUE(none.ok());
  EXPECT_FALSE(none.written);

  CensusBoxes bad = Boxes("1851", "York");
  // Index 4 is reported as Census Entry 5, because labels count from 1.
  bad.info[4] = "Jiří";  // ř is not in code page 1252
  CensusSaveResult r = SaveCensus(db(), man, true, 0, bad);
  EXPECT_TRUE(r.status.IsInvalidArgument());
  EXPECT_EQ(r.problem.title, "Cannot Save");
  EXPECT_EQ(r.problem.lines[0], "The Census Entry 5 box holds \"ř\", a character that cannot be stored.");
  Reopen();
  EXPECT_EQ(db().FamilyOf(man), 0);  // not even the group was made
  EXPECT_EQ(db().HighestFamNum(), 0);
}

}  // namespace
}  // namespace wrenlow::editor
