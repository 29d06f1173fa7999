/*
 * Checks the child and spouse lists, the child move and the default spouse on one small household.
 * The fixture is stored afresh for each test. Its identifiers, ORD values and order of adding
 * marriages disagree with one another, so a result sorted by the wrong key shows up.
 */
#include "family/spouses_and_children.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/family_tree.h"

namespace wrenlow {
namespace {

using ahnen::NavHint;
using testing::FamilyTree;
using testing::Someone;

// A man (2) and his wife (3) with children 4..7: 6 and 5 are on the direct line, 6 listed first by ORD.
// Child 8 names the man as mother and 9 names the wife as father: neither is their child by the sex rule.
class Household : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Put(Someone(2, "Dad", "Hill", "M"));
    t_.Put(Someone(3, "Mum", "Hill", "F"));
    t_.Put(Someone(4, "Ann", "Hill", "F", 2, 3, 1));
    t_.Put(Someone(5, "Ben", "Hill", "M", 2, 3, 4, true));
    t_.Put(Someone(6, "Cal", "Hill", "M", 2, 3, 2, true));
    // No mother is recorded, so Dot appears in the man's list of four but not in the wife's list
    // of three.
    t_.Put(Someone(7, "Dot", "Hill", "F", 2, 0, 3));
    t_.Put(Someone(8, "Odd", "One", "M", 0, 2, 1, true));
    t_.Put(Someone(9, "Odd", "Two", "M", 3, 0, 1, true));
    t_.Put(Someone(10, "Eve", "Later", "F", 0, 0, 0, true));
    t_.Put(Someone(11, "Single", "Hill", "F"));
    // Stored before the marriage with M_ORDER 1, so the spouse list has to follow M_ORDER to pass.
    t_.Marry(2, 10, 2);
    t_.Marry(2, 3, 1);
  }
  FamilyTree t_;
};

TEST_F(Household, ChildButtonGoesToTheDirectLineChildWithTheLowestIdentifier) {
  Move dad = ChildMove(t_.db(), 2);
  // Both 5 and 6 carry the flag; 6 comes first by ORD (2 against 4), yet the lower identifier
  // wins.
  EXPECT_EQ(dad.target, 5);
  EXPECT_EQ(dad.hint, NavHint::kChild);
  Move mum = ChildMove(t_.db(), 3);  // by M_NUM for a woman
  EXPECT_EQ(mum.target, 5);
  Move none = ChildMove(t_.db(), 4);  // no children: stays, default hint
  EXPECT_EQ(none.target, 4);
  EXPECT_EQ(none.hint, NavHint::kNone);
  Move nobody = ChildMove(t_.db(), 0);
  EXPECT_EQ(nobody.target, 0);
  EXPECT_EQ(nobody.hint, NavHint::kNone);
}

TEST_F(Household, ChildListIsByOrdWithDirectLineMarks) {
  std::vector<NavRow> rows = ChildListRows(t_.db(), 2);
  std::vector<std::string> names;
  std::vector<bool> flags;
  for (const NavRow& r : rows) {
    names.push_back(TrimRight(r.f_name));
    flags.push_back(r.a_flag);
  }
  // ORD 1 to 4 belongs to identifiers 4, 6, 7 and 5; identifier order would give Ann, Ben, Cal,
  // Dot.
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Cal", "Dot", "Ben"}));
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(rows[1].id_num, 6);
  EXPECT_EQ(ChildListRows(t_.db(), 3).size(), 3u);  // Ann, Cal, Ben
  EXPECT_TRUE(ChildListRows(t_.db(), 11).empty());
  EXPECT_TRUE(ChildListRows(t_.db(), 0).empty());
}

TEST_F(Household, SpouseListIsByMarriageOrder) {
  std::vector<NavRow> rows = SpouseListRows(t_.db(), 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id_num, 3);
  EXPECT_EQ(rows[0].m_order, 1);
  EXPECT_FALSE(rows[0].a_flag);
  EXPECT_EQ(rows[1].id_num, 10);
  EXPECT_EQ(rows[1].m_order, 2);
  EXPECT_TRUE(rows[1].a_flag);
  EXPECT_EQ(rows[1].g_num, 2);
  EXPECT_EQ(rows[1].b_num, 10);
  std::vector<NavRow> hers = SpouseListRows(t_.db(), 3);
  ASSERT_EQ(hers.size(), 1u);
  EXPECT_EQ(hers[0].id_num, 2);
  EXPECT_TRUE(SpouseListRows(t_.db(), 11).empty());
  EXPECT_TRUE(SpouseListRows(t_.db(), 0).empty());
}

TEST_F(Household, DefaultSpousePrefersTheDirectLineWhenAsked) {
  Person dad = t_.db().PersonById(2);
  // Eve's marriage is second by M_ORDER, but she is the flagged spouse; without the preference the
  // first marriage decides.
  EXPECT_EQ(DefaultSpouseId(t_.db(), dad, true), 10);
  EXPECT_EQ(DefaultSpouseId(t_.db(), dad, false), 3);
  // With no marriages the index is -1, which becomes identifier 0.
  EXPECT_EQ(DefaultSpouseId(t_.db(), t_.db().PersonById(11), true), 0);
}

}  // namespace
}  // namespace wrenlow
