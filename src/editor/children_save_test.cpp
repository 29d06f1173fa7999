/*
 * Exercises SaveChild on a fixture tree and reads the child back by the returned identifier after
 * Reopen, so the checks look at the stored row and not at the values passed in. Boxes supplies one
 * padded set of page values, and each test varies the edited person, the shown partner and whether
 * the child is new. Refusals are judged by status and problem text, then by the tree still holding
 * no additional person.
 */
#include "editor/children_save.h"

#include <gtest/gtest.h>

#include "editor/editor_data.h"
#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

using testing::T;

// The blanks around the values are deliberate: the tests expect " 1852" to come back as "1852" and
// " note " as "note", so a save that stored boxes as typed would fail.
ChildBoxes Boxes(const std::string& f_name) {
  ChildBoxes b;
  b.f_name = "  " + f_name;
  b.l_name = "Lark ";
  b.dob = " 1852";
  b.b_where = "Leeds ";
  b.notes = " note ";
  b.sex = 'F';
  b.priv_lvl = 4;
  b.notable = true;
  b.verifstat = "Possible";
  return b;
}

class ChildrenSaveTest : public testing::TreeTest {};

TEST_F(ChildrenSaveTest, MansNewChildWithTheShownSecondPartner) {
  int64_t man = AddPerson("Tom", "M");
  int64_t a = AddPerson("Ann", "F");
  int64_t b = AddPerson("Bea", "F");
  Marry(man, a, 1);
  Marry(man, b, 2);
  // The highest ORD, 7, belongs to a child of the other partner. Counting among Bea's children
  // alone would give 3 + 1 = 4 instead of the expected 8.
  AddPerson("A1", "M", man, a, 1);
  AddPerson("A2", "M", man, a, 7);
  AddPerson("B1", "M", man, b, 3);

  int64_t h = db().HighestPersonId();
  ChildSaveResult r = SaveChild(db(), man, /*new_child=*/true, 0, b, Boxes("Cora"));
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  Reopen();
  Person c = db().PersonById(r.child_id);
  EXPECT_EQ(r.child_id, h + 1);
  EXPECT_EQ(c.f_num, man);
  EXPECT_EQ(c.m_num, b);
  EXPECT_EQ(c.ord, 8);  // above the highest ORD of all his children
  EXPECT_EQ(T(c.f_name), "Cora");
  EXPECT_EQ(T(c.dob), "1852");
  EXPECT_EQ(c.ind_notes, "note");
  EXPECT_EQ(T(c.sex), "F");
  EXPECT_EQ(c.priv_lvl, 4);
  EXPECT_TRUE(c.notable);
  EXPECT_FALSE(c.a_flag);
  EXPECT_FALSE(c.dnamatch);
  EXPECT_EQ(T(c.verifstat), "Possible");
  EditorData d = LoadEditorData(db(), man);
  ASSERT_EQ(d.children.size(), 4u);
  // By ORD the children now stand 1, 3, 7, 8, which puts the new one at index 3. The default
  // fallback of 0 cannot be mistaken for this match.
  EXPECT_EQ(ChildIndexById(d.children, r.child_id), 3u);
}

TEST_F(ChildrenSaveTest, WomansFirstChildTakesThePartnerAsFather) {
  int64_t wife = AddPerson("Ann", "F");
  int64_t h1 = AddPerson("Abe", "M");
  int64_t h2 = AddPerson("Ben", "M");
  Marry(h1, wife, 1);
  Marry(h2, wife, 2);
  // The second husband is passed, so a save that took the father from the first marriage would
  // store h1 and fail.
  ChildSaveResult r = SaveChild(db(), wife, true, 0, h2, Boxes("Dot"));
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  Reopen();
  Person c = db().PersonById(r.child_id);
  EXPECT_EQ(c.f_num, h2);
  EXPECT_EQ(c.m_num, wife);
  EXPECT_EQ(c.ord, 1);
}

TEST_F(ChildrenSaveTest, ExistingChildKeepsParentsOrderAndFlags) {
  int64_t man = AddPerson("Tom", "M");
  int64_t a = AddPerson("Ann", "F");
  int64_t b = AddPerson("Bea", "F");
  // ORD 5 on an only child differs from what a new child would get here (5 + 1 = 6), so a
  // recomputed order would show.
  int64_t kid = AddPerson("Kid", "M", man, a, 5);
  Person k = db().PersonById(kid);
  k.a_flag = true;
  k.dnamatch = true;
  ASSERT_TRUE(db().UpdatePerson(k).ok());
  ChildBoxes boxes = Boxes("Kit");
  // A sex of 0 stands for no choice on the page; the stored "M" must survive it.
  boxes.sex = 0;
  ChildSaveResult r = SaveChild(db(), man, false, kid, b, boxes);  // partner B shown: irrelevant here
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  Reopen();
  Person c = db().PersonById(kid);
  EXPECT_EQ(T(c.f_name), "Kit");
  EXPECT_EQ(T(c.sex), "M");
  EXPECT_EQ(c.f_num, man);
  EXPECT_EQ(c.m_num, a);
  EXPECT_EQ(c.ord, 5);
  EXPECT_TRUE(c.a_flag);
  EXPECT_TRUE(c.dnamatch);
  // No identifier above the child's exists, so the save rewrote the row and did not append one.
  EXPECT_EQ(db().HighestPersonId(), kid);
}

TEST_F(ChildrenSaveTest, RefusalsWriteNothing) {
  int64_t man = AddPerson("Tom", "M");
  ChildSaveResult none = SaveChild(db(), man, false, 0, 0, Boxes("X"));
  EXPECT_TRUE(none.ok());
  // With no child shown the status is OK although nothing was stored, so a caller has to look at
  // `written` as well as ok().
  EXPECT_FALSE(none.written);

  ChildSaveResult no_partner = SaveChild(db(), man, true, 0, 0, Boxes("X"));
  EXPECT_FALSE(no_partner.ok());
  EXPECT_EQ(no_partner.problem.title, "Missing Data");
  EXPECT_EQ(no_partner.problem.lines[0], "You must first add a spouse/partner on the Marriage page");

  int64_t wife = AddPerson("Ann", "F");
  Marry(man, wife, 1);
  ChildBoxes bad = Boxes("X");
  // Ţ is absent from code page 1252, the encoding of the stored texts.
  bad.buried = "Ţara";
  ChildSaveResult r = SaveChild(db(), man, true, 0, wife, bad);
  EXPECT_TRUE(r.status.IsInvalidArgument());
  EXPECT_EQ(r.problem.lines[0], "The Buried box holds \"Ţ\", a character that cannot be stored.");
  Reopen();
  // The wife was added last, so a child appended by any of the refused saves would have raised the
  // highest identifier above hers.
  EXPECT_EQ(db().HighestPersonId(), wife);
  EXPECT_TRUE(db().ChildrenOfFather(man).empty());
}

}  // namespace
}  // namespace wrenlow::editor
