// The family-tree builder that the tests of every folder set up with.
#include "testing/family_tree.h"

#include <gtest/gtest.h>

#include "testing/tree_fixture.h"

namespace wrenlow::testing {
namespace {

// Fills one tree through nearly every builder call, then checks it after Reopen, so the
// expectations read what reached the files. The root person holds identifier 1, hence Tom gets 2
// and Ann 3.
TEST(FamilyTree, StartsAsANewTreeAndWritesWhatItIsGiven) {
  FamilyTree tree;
  ASSERT_TRUE(tree.db().PersonById(1).found());  // the root person
  EXPECT_EQ(tree.db().RowWithNumber(1).id_num, 1);

  const int64_t tom = tree.AddPerson("Tom", "Lark", "M");
  const int64_t ann = tree.AddPerson("Ann", "Wren", "F");
  EXPECT_EQ(tom, 2);
  EXPECT_EQ(ann, 3);
  tree.Marry(tom, ann, 1, "1850", "York");
  const int64_t first = tree.AddChild(tom, ann, "Kid", "M");
  const int64_t second = tree.AddChild(tom, ann, "Kate", "F");
  // No father is given, so the order comes from Ann's children: Kid has 1 and Kate 2, which makes
  // this one 3.
  const int64_t hers = tree.AddChild(0, ann, "Lone", "F");
  // Identifier 9 skips past the 6 reached so far, which shows that Put accepts an identifier of
  // the caller's choice.
  tree.Put(Someone(9, "Eve", "Lark", "F").Parents(tom, ann).Order(3).Direct().Born("1.2.1860", "Hull"))
      .Number(9, 3)
      .Group(4, 9);
  tree.AddCensus(4, "1861", "York");
  tree.AddNotes(4, "history", "miscellany");
  tree.SetSex(1, "F").SetConfirmations(false);
  tree.Put(Someone(1, "Root", "Lark", "F").Direct());  // an existing person is rewritten in place

  tree.Reopen();
  Database& db = tree.db();
  EXPECT_EQ(db.PersonById(first).ord, 1);
  EXPECT_EQ(db.PersonById(second).ord, 2);
  EXPECT_EQ(T(db.PersonById(second).l_name), "Lark");  // the father's surname
  EXPECT_EQ(db.PersonById(hers).ord, 3);               // after her two children by Tom
  EXPECT_EQ(T(db.PersonById(hers).l_name), "Wren");
  const Person eve = db.PersonById(9);
  EXPECT_EQ(eve.f_num, tom);
  EXPECT_EQ(eve.m_num, ann);
  EXPECT_TRUE(eve.a_flag);
  EXPECT_EQ(T(eve.b_where), "Hull");
  EXPECT_EQ(db.RowWithNumber(3).id_num, 9);
  EXPECT_EQ(db.FamilyOf(9), 4);
  ASSERT_EQ(db.MarriagesAsGroom(tom).size(), 1u);
  EXPECT_EQ(T(db.MarriagesAsGroom(tom)[0].m_where), "York");
  ASSERT_EQ(db.CensusOf(4).size(), 1u);
  EXPECT_EQ(db.NotesOf(4).histnotes, "history");
  EXPECT_EQ(db.GetPrefs().showconfrm, 0);
  EXPECT_EQ(T(db.PersonById(1).f_name), "Root");
  // Still the first record: Put rewrote the root person and appended no second one.
  EXPECT_EQ(db.PersonById(1).recno, 1u);
  EXPECT_EQ(db.HighestPersonId(), 9);
}

TEST(FamilyTree, RemovesItsFolder) {
  // Declared outside the block so that the path outlives the tree and can be checked after its
  // destructor ran.
  std::filesystem::path folder;
  {
    FamilyTree tree;
    folder = tree.folder();
    EXPECT_TRUE(std::filesystem::exists(folder / "individuals.dbf"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(FamilyTreeDeathTest, AStoreFailureStopsTheTestWithItsReason) {
  // The statement runs in a child process, so the abort in Check does not end this test program;
  // the text is matched against the child's stderr.
  EXPECT_DEATH(
      {
        FamilyTree tree;
        tree.SetSex(77, "M");  // nobody has identifier 77
      },
      "editing a person failed");
}

class FixtureTest : public TreeTest {};

TEST_F(FixtureTest, GivesEachTestANewTree) {
  const int64_t tom = AddPerson("Tom", "M");
  EXPECT_EQ(T(db().PersonById(tom).l_name), "Lark");
  Reopen();
  // The one person added is still the highest after reopening, so nothing from another test's tree
  // is present.
  EXPECT_EQ(db().HighestPersonId(), tom);
}

}  // namespace
}  // namespace wrenlow::testing
