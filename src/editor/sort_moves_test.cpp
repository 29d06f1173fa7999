/*
 * Checks the order list and its moves directly on a test tree, with no window involved. Each test
 * adds people and marriages and then loads the list or runs a move. Where a move writes, the
 * database is reopened before the numbers are compared. The stored numbers and the order of the
 * loaded list are checked separately, because equal numbers can hide a wrong position and a right
 * position can hide a wrong number.
 */
#include "editor/sort_moves.h"

#include <gtest/gtest.h>

#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

using testing::T;

class SortMovesTest : public testing::TreeTest {
 protected:
  // Loads the list anew on each call, so a call after a move shows the new order.
  std::vector<std::string> Names(SortKind kind, int64_t id) {
    std::vector<std::string> names;
    for (const SortRow& r : LoadSortList(db(), kind, id).rows) names.push_back(T(r.name));
    return names;
  }
};

TEST_F(SortMovesTest, ListsCarryCaptionsHeadersAndColumns) {
  int64_t man = AddPerson("Tom", "M");
  int64_t w1 = AddPerson("Ann", "F");
  int64_t w2 = AddPerson("Bea", "F");
  // The second wife is stored first on purpose. Ann in row 0 below then shows that the marriage
  // order decides and not the order of adding.
  Marry(man, w2, 2, "1860");
  Marry(man, w1, 1, "1850");
  int64_t kid = AddPerson("Cy", "M", man, w1, 1);
  // The birth date is set by an update, since the AddPerson call does not pass one.
  Person k = db().PersonById(kid);
  k.dob = "1851";
  ASSERT_TRUE(db().UpdatePerson(k).ok());

  SortList s = LoadSortList(db(), SortKind::kPartners, man);
  EXPECT_EQ(s.caption, "Spouses");
  EXPECT_EQ(s.header1, "Name");
  EXPECT_EQ(s.header2, "Date of Marriage");
  ASSERT_EQ(s.rows.size(), 2u);
  // The test gives first names only, so the surname in the name line comes from the fixture.
  EXPECT_EQ(s.rows[0].name, "Ann Lark");
  EXPECT_EQ(T(s.rows[0].date), "1850");
  EXPECT_EQ(s.rows[0].id, w1);
  EXPECT_EQ(s.rows[1].id, w2);

  SortList c = LoadSortList(db(), SortKind::kChildren, man);
  EXPECT_EQ(c.caption, "Children");
  EXPECT_EQ(c.header1, "First & Middle Name(s)");
  EXPECT_EQ(c.header2, "Date of Birth");
  ASSERT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(T(c.rows[0].name), "Cy");
  EXPECT_EQ(T(c.rows[0].date), "1851");

  // The woman's side of the same marriages, by the sex rule.
  EXPECT_EQ(Names(SortKind::kPartners, w1), (std::vector<std::string>{"Tom Lark"}));

  SortKind kind;
  EXPECT_TRUE(SortKindFromCode('S', &kind));
  EXPECT_EQ(kind, SortKind::kPartners);
  EXPECT_TRUE(SortKindFromCode('C', &kind));
  EXPECT_EQ(kind, SortKind::kChildren);
  EXPECT_FALSE(SortKindFromCode('X', &kind));
}

// Runs a table of single moves on three children and compares the stored orders, the resulting
// list and the reported row.
TEST_F(SortMovesTest, ChildMovesWriteTwoOrders) {
  struct Case {
    std::vector<int64_t> ords;  // of A, B, C
    bool up;
    size_t row;
    std::vector<int64_t> want_ords;
    std::vector<std::string> want_list;
    size_t want_selected;
  };
  // In the second case all orders are 0. B counts as 1, so B gets 0 and A gets 1. That puts A
  // behind C as well, which still has 0, and the list becomes B, C, A and not B, A, C.
  const std::vector<Case> cases = {
      {{1, 2, 3}, true, 1, {2, 1, 3}, {"B", "A", "C"}, 0},
      {{0, 0, 0}, true, 1, {1, 0, 0}, {"B", "C", "A"}, 0},
      {{1, 2, 3}, false, 1, {1, 3, 2}, {"A", "C", "B"}, 2},
      {{1, 2, 3}, true, 0, {1, 2, 3}, {"A", "B", "C"}, 0},   // first row: nothing
      {{1, 2, 3}, false, 2, {1, 2, 3}, {"A", "B", "C"}, 2},  // last row: nothing
      {{0, 5, 9}, false, 0, {2, 1, 9}, {"B", "A", "C"}, 1},  // 0 raised to 1 before moving down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ords) + (c.up ? " up " : " down ") + std::to_string(c.row));
    // The test framework sets the fixture up once per test, not once per case. Rebuilding it here
    // keeps the people of one case out of the next.
    TearDown();
    SetUp();
    int64_t man = AddPerson("Tom", "M");
    int64_t wife = AddPerson("Ann", "F");
    Marry(man, wife, 1);
    int64_t a = AddPerson("A", "M", man, wife, c.ords[0]);
    int64_t b = AddPerson("B", "F", man, wife, c.ords[1]);
    int64_t cc = AddPerson("C", "M", man, wife, c.ords[2]);
    // 99 is no row of this list, so the check below fails if a move leaves selected unwritten,
    // even a move that does nothing else.
    size_t selected = 99;
    Status s = c.up ? MoveUp(db(), SortKind::kChildren, man, c.row, &selected)
                    : MoveDown(db(), SortKind::kChildren, man, c.row, &selected);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(selected, c.want_selected);
    Reopen();
    EXPECT_EQ(db().PersonById(a).ord, c.want_ords[0]);
    EXPECT_EQ(db().PersonById(b).ord, c.want_ords[1]);
    EXPECT_EQ(db().PersonById(cc).ord, c.want_ords[2]);
    EXPECT_EQ(Names(SortKind::kChildren, man), c.want_list);
  }
}

// The gap between 1 and 5 rules out a plain swap: Bea gets 5 - 1 = 4 and Ann gets 5, whereas a
// swap would leave 1 and 5.
TEST_F(SortMovesTest, PartnerMoveUpFromOneAndFive) {
  int64_t man = AddPerson("Tom", "M");
  int64_t w1 = AddPerson("Ann", "F");
  int64_t w2 = AddPerson("Bea", "F");
  RecNo r1 = Marry(man, w1, 1);
  RecNo r2 = Marry(man, w2, 5);
  size_t selected = 0;
  ASSERT_TRUE(MoveUp(db(), SortKind::kPartners, man, 1, &selected).ok());
  EXPECT_EQ(selected, 0u);
  Reopen();
  EXPECT_EQ(db().MarriageAt(r2).m_order, 4);
  EXPECT_EQ(db().MarriageAt(r1).m_order, 5);
  EXPECT_EQ(Names(SortKind::kPartners, man), (std::vector<std::string>{"Bea Lark", "Ann Lark"}));
}

// The list is the wife's, and Ben is in it twice. Orders are written by the pair of people and not
// by the list row, so his second row moves along although only the first was chosen.
TEST_F(SortMovesTest, CoupleWithTwoMarriageRowsMovesBothAndOnlyTheirs) {
  int64_t wife = AddPerson("Ann", "F");
  int64_t h1 = AddPerson("Abe", "M");
  int64_t h2 = AddPerson("Ben", "M");
  int64_t other = AddPerson("Zoe", "F");
  RecNo a = Marry(h1, wife, 1);
  RecNo b1 = Marry(h2, wife, 2);
  RecNo b2 = Marry(h2, wife, 2);
  RecNo elsewhere = Marry(h2, other, 2);  // Ben's marriage to someone else keeps its number
  // Rows: Abe(1), Ben(2), Ben(2). Moving the first Ben row up: both Ben rows get 1, then Abe gets 2.
  size_t selected = 0;
  ASSERT_TRUE(MoveUp(db(), SortKind::kPartners, wife, 1, &selected).ok());
  Reopen();
  EXPECT_EQ(db().MarriageAt(b1).m_order, 1);
  EXPECT_EQ(db().MarriageAt(b2).m_order, 1);
  EXPECT_EQ(db().MarriageAt(a).m_order, 2);
  EXPECT_EQ(db().MarriageAt(elsewhere).m_order, 2);
  EXPECT_EQ(Names(SortKind::kPartners, wife), (std::vector<std::string>{"Ben Lark", "Ben Lark", "Abe Lark"}));
}

// Row 0 already lies past the end of an empty list, so both moves return OK at the bounds check.
// Starting selected at 7 shows that it is still set to the row passed in.
TEST_F(SortMovesTest, EmptyListDoesNothing) {
  int64_t lone = AddPerson("Lone", "M");
  size_t selected = 7;
  EXPECT_TRUE(MoveUp(db(), SortKind::kPartners, lone, 0, &selected).ok());
  EXPECT_TRUE(MoveDown(db(), SortKind::kChildren, lone, 0, &selected).ok());
  EXPECT_EQ(selected, 0u);
}

}  // namespace
}  // namespace wrenlow::editor
