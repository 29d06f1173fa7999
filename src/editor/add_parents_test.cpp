/*
 * Checks the gate, the caption and the save of the Add Parents step directly on a test database,
 * with no window involved. The save tests prepare a child, call SaveAddParents, and look at
 * people, numbers, marriages and family groups after Reopen. Several expected ids are counted from
 * HighestPersonId, so a person added between that reading and the save would shift them. The
 * refusal tests check both the prompt and that the data stayed as it was.
 */
#include "editor/add_parents.h"

#include <gtest/gtest.h>

#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

using testing::T;

class AddParentsTest : public testing::TreeTest {
 protected:
  // Several values carry outer blanks, and the tests expect them gone: "  John " is compared as
  // "John" through T. The parents' privacy levels differ, 2 and 3, so that a mix-up of father and
  // mother would show.
  AddParentsBoxes Boxes() {
    AddParentsBoxes b;
    b.father.title = " Sir ";
    b.father.f_name = "  John ";
    b.father.l_name = "Lark";
    b.father.dob = "1820";
    b.father.priv_lvl = 2;
    b.mother.f_name = "Mary";
    b.mother.l_name = " Finch";
    b.mother.buried = "Old Kirk ";
    b.mother.priv_lvl = 3;
    b.dom = " 1845 ";
    b.m_where = "Leeds";
    return b;
  }
  void GiveNumbers(int64_t id, std::initializer_list<uint64_t> numbers) {
    // A failing ASSERT leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    for (uint64_t n : numbers) ASSERT_TRUE(db().AppendNumber(id, n).ok());
  }
};

TEST_F(AddParentsTest, GateDecisions) {
  int64_t free_child = AddPerson("Free", "M");
  int64_t dad = AddPerson("Dad", "M");
  // Half has no F_NUM, and her M_NUM names Dad. One recorded parent is enough for "Stop", and a
  // man in M_NUM brings no integrity prompt, since the gate asks only whether the number names a
  // person.
  int64_t only_mother = AddPerson("Half", "F", 0, dad);
  // The numbers 77, 78 and 999 must stay unused in this database, or the expected integrity and
  // "no individual" prompts would not appear.
  int64_t lost_father = AddPerson("Lost", "F", 77, 0);
  int64_t both_lost = AddPerson("Both", "F", 77, 78);

  struct Case {
    int64_t n;
    bool open;
    std::vector<std::pair<std::string, std::vector<std::string>>> prompts;  // title, lines
  };
  const std::pair<std::string, std::vector<std::string>> kAlready{
      "Stop", {"One or both parents are already entered."}};
  const std::vector<Case> cases = {
      {0, false, {{"Error", {"You need to select an individual first."}}}},
      {-3, false, {{"Error", {"You need to select an individual first."}}}},
      {free_child, true, {}},
      {only_mother, false, {kAlready}},
      {lost_father,
       false,
       {{"Dataset Integrity Issue", {"Individual record references F_NUM(77)", "Record doesn't exist"}},
        kAlready}},
      {both_lost,
       false,
       {{"Dataset Integrity Issue", {"Individual record references F_NUM(77)", "Record doesn't exist"}},
        {"Dataset Integrity Issue", {"Individual record references M_NUM(78)", "Record doesn't exist"}},
        kAlready}},
      {999, false, {{"Error", {"There is no individual with record number 999."}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n));
    AddParentsGateDecision d = AddParentsGate(db(), c.n);
    EXPECT_EQ(d.open, c.open);
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(d.prompts.size(), c.prompts.size());
    for (size_t i = 0; i < d.prompts.size(); ++i) {
      EXPECT_EQ(d.prompts[i].title, c.prompts[i].first);
      EXPECT_EQ(d.prompts[i].lines, c.prompts[i].second);
      EXPECT_EQ(d.prompts[i].icon, PromptIcon::kInformation);
      EXPECT_EQ(d.prompts[i].buttons, PromptButtons::kOk);
    }
  }
}

TEST_F(AddParentsTest, CaptionJoinsPartsWithSingleBlanks) {
  // With neither title nor suffix, the caption must show no doubled or trailing blank where those
  // parts would stand.
  Person p = Person::Blank();
  p.f_name = "Anne";
  p.l_name = "Lark";
  EXPECT_EQ(AddParentsCaption(p), "Add Parents for Anne Lark");
  p.title = "Dr.";
  p.sjn = "Jr.";
  EXPECT_EQ(AddParentsCaption(p), "Add Parents for Dr. Anne Lark Jr.");
}

TEST_F(AddParentsTest, DirectLineChildWithNumberFiveGetsTenAndEleven) {
  int64_t child = AddPerson("Kid", "M");
  Person c = db().PersonById(child);
  // The flag puts the child on the direct line. It is what makes the save create a family group,
  // and both parents take it over.
  c.a_flag = true;
  ASSERT_TRUE(db().UpdatePerson(c).ok());
  GiveNumbers(child, {5});
  // Must be read before the save, which gives the father h + 1 and the mother h + 2.
  int64_t h = db().HighestPersonId();

  AddParentsResult r = SaveAddParents(db(), child, Boxes());
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_EQ(r.father_id, h + 1);
  EXPECT_EQ(r.mother_id, h + 2);
  Reopen();

  Person kid = db().PersonById(child);
  EXPECT_EQ(kid.f_num, h + 1);
  EXPECT_EQ(kid.m_num, h + 2);
  Person f = db().PersonById(h + 1), m = db().PersonById(h + 2);
  EXPECT_EQ(T(f.title), "Sir");
  EXPECT_EQ(T(f.f_name), "John");
  EXPECT_EQ(T(f.dob), "1820");
  EXPECT_EQ(T(f.sex), "M");
  EXPECT_TRUE(f.a_flag);
  EXPECT_EQ(f.priv_lvl, 2);
  EXPECT_EQ(f.ord, 0);
  EXPECT_EQ(f.f_num, 0);
  EXPECT_EQ(T(m.l_name), "Finch");
  EXPECT_EQ(T(m.buried), "Old Kirk");
  EXPECT_EQ(T(m.sex), "F");
  EXPECT_TRUE(m.a_flag);
  EXPECT_EQ(m.priv_lvl, 3);

  std::vector<Marriage> ms = db().MarriagesAsGroom(h + 1);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].b_num, h + 2);
  EXPECT_EQ(ms[0].m_order, 1);
  EXPECT_EQ(T(ms[0].dom), "1845");
  EXPECT_EQ(T(ms[0].m_where), "Leeds");

  // From the child's 5, the father gets 2 x 5 = 10 and the mother 2 x 5 + 1 = 11.
  EXPECT_EQ(db().NumberValuesOf(h + 1), (std::vector<uint64_t>{10}));
  EXPECT_EQ(db().NumberValuesOf(h + 2), (std::vector<uint64_t>{11}));
  int64_t fam = db().FamilyOf(h + 1);
  EXPECT_GT(fam, 0);
  EXPECT_EQ(db().FamilyOf(h + 2), fam);
  EXPECT_EQ(db().FamilyMembers(fam), (std::vector<int64_t>{h + 1, h + 2}));
  // A new group starts with its two members and without a notes row.
  EXPECT_FALSE(db().NotesOf(fam).found());

  // The child now has parents: the gate refuses a second opening.
  EXPECT_FALSE(AddParentsGate(db(), child).open);
}

TEST_F(AddParentsTest, EveryNumberOfTheChildGivesEachParentOne) {
  int64_t child = AddPerson("Kid", "F");
  Person c = db().PersonById(child);
  c.a_flag = true;
  ASSERT_TRUE(db().UpdatePerson(c).ok());
  // A child may hold more than one number. Here 5 gives 10 and 11, and 12 gives 24 and 25, listed
  // in the order of the child's own numbers.
  GiveNumbers(child, {5, 12});
  AddParentsResult r = SaveAddParents(db(), child, Boxes());
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  Reopen();
  EXPECT_EQ(db().NumberValuesOf(r.father_id), (std::vector<uint64_t>{10, 24}));
  EXPECT_EQ(db().NumberValuesOf(r.mother_id), (std::vector<uint64_t>{11, 25}));
}

TEST_F(AddParentsTest, ChildOffTheLineGivesNoNumbersAndNoGroup) {
  int64_t child = AddPerson("Kid", "M");
  // The child's flag is not set here, so the highest group number must be the same after the save.
  int64_t groups_before = db().HighestFamNum();
  AddParentsResult r = SaveAddParents(db(), child, AddParentsBoxes{});
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_EQ(r.fam_num, 0);
  Reopen();
  Person f = db().PersonById(r.father_id), m = db().PersonById(r.mother_id);
  ASSERT_TRUE(f.found());
  ASSERT_TRUE(m.found());
  EXPECT_FALSE(f.a_flag);
  EXPECT_FALSE(m.a_flag);
  EXPECT_TRUE(db().NumberValuesOf(r.father_id).empty());
  EXPECT_TRUE(db().NumberValuesOf(r.mother_id).empty());
  EXPECT_EQ(db().FamilyOf(r.father_id), 0);
  EXPECT_EQ(db().HighestFamNum(), groups_before);
  EXPECT_EQ(db().MarriagesAsGroom(r.father_id).size(), 1u);  // unnamed parents are still a couple
}

TEST_F(AddParentsTest, NewIdentifiersFollowTheHighestLiveOne) {
  while (db().HighestPersonId() < 41) AddPerson("P", "M");
  Person last = db().PersonById(41);
  // Rows are marked deleted by record position, not by person number. With 41 gone, the highest
  // live number is 40, so the father takes 41 again and the mother 42.
  ASSERT_TRUE(db().SetDeleted(TableId::kIndividuals, last.recno, true).ok());
  AddParentsResult r = SaveAddParents(db(), 40, AddParentsBoxes{});
  ASSERT_TRUE(r.ok()) << r.status.ToString();
  EXPECT_EQ(r.father_id, 41);
  EXPECT_EQ(r.mother_id, 42);
  Reopen();
  EXPECT_EQ(T(db().PersonById(41).sex), "M");
  EXPECT_EQ(T(db().PersonById(42).sex), "F");
  EXPECT_EQ(db().PersonById(40).f_num, 41);
}

TEST_F(AddParentsTest, RefusalsWriteNothing) {
  int64_t child = AddPerson("Kid", "M");
  int64_t big = AddPerson("Big", "M");
  // Twice 2^63 is 2^64, one more than 64 bits can hold. The 5 stored before it would be fine by
  // itself, which lets the test show that one bad number refuses the whole save.
  GiveNumbers(big, {5, uint64_t{1} << 63});
  AddParentsBoxes bad = Boxes();
  // Code page 1252 has no "Ō". Only the mother's box is bad, yet the father must not be written
  // either.
  bad.mother.b_where = "Ōsaka";
  struct Case {
    int64_t child;
    AddParentsBoxes boxes;
    std::string title, first_line;
  };
  const std::vector<Case> cases = {
      {child, bad, "Cannot Save",
       "The Mother's Where (Born) box holds \"Ō\", a character that cannot be stored."},
      {big, Boxes(), "Cannot Add Parents",
       "The Ahnentafel number 9223372036854775808 is too large to give its parents numbers."},
      {12345, Boxes(), "Cannot Save", "There is no individual with record number 12345."},
  };
  // Taken once after the setup, so a row left behind by any of the refused saves would raise the
  // number compared at the end.
  int64_t h = db().HighestPersonId();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    AddParentsResult r = SaveAddParents(db(), c.child, c.boxes);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.problem.title, c.title);
    ASSERT_FALSE(r.problem.lines.empty());
    EXPECT_EQ(r.problem.lines[0], c.first_line);
  }
  Reopen();
  EXPECT_EQ(db().HighestPersonId(), h);
  EXPECT_EQ(db().PersonById(child).f_num, 0);
  EXPECT_EQ(db().PersonById(big).f_num, 0);
  EXPECT_TRUE(db().MarriagesAsGroom(h + 1).empty());
  // The number 10 would belong to a father derived from Big's 5. Nobody may hold it, so the
  // numbers were not handed out up to the failing one.
  EXPECT_EQ(db().PersonWithNumber(10), 0);
}

TEST_F(AddParentsTest, SaveRefusesAChildThatGainedAParentMeanwhile) {
  int64_t child = AddPerson("Kid", "M");
  // The gate lets the child through first. The father recorded afterwards stands for an edit made
  // while the dialog is open, so the save has to check again by itself.
  ASSERT_TRUE(AddParentsGate(db(), child).open);
  int64_t dad = AddPerson("Dad", "M");
  Person c = db().PersonById(child);
  c.f_num = dad;
  ASSERT_TRUE(db().UpdatePerson(c).ok());
  AddParentsResult r = SaveAddParents(db(), child, Boxes());
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.problem.title, "Stop");
  Reopen();
  EXPECT_EQ(db().PersonById(child).f_num, dad);
  // Dad was the last person added, so his number is still the highest if the save created nobody.
  EXPECT_EQ(db().HighestPersonId(), dad);
}

}  // namespace
}  // namespace wrenlow::editor
