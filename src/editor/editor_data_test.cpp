/*
 * Checks the editor's loaded data and derived texts on small fixture trees, and the page-flag
 * decisions of the editor frame. Rows are added in an order different from the expected one, and
 * rows of other people and groups are mixed in, so that sorting and filtering both have to work.
 * The name-line and frame tests need no database and run on plain values.
 */
#include "editor/editor_data.h"

#include <gtest/gtest.h>

#include "editor/editor_frame.h"
#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

using testing::T;

TEST(NameLineTest, JoinsThePresentPartsWithSingleBlanks) {
  struct Case {
    std::string title, f_name, l_name, sjn, want;
  };
  // The second case pads every part and the third has a title made only of blanks, which must not
  // leave a blank in front of "John". With all parts empty the caption is just its prefix.
  const std::vector<Case> cases = {
      {"", "Anne", "Lark", "", "Anne Lark"},
      {"Dr.  ", "Anne Mary   ", "Lark     ", "Jr. ", "Dr. Anne Mary Lark Jr."},
      {"     ", "John", "Lark", "III", "John Lark III"},
      {"", "", "Lark", "", "Lark"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    Person p = Person::Blank();
    p.title = c.title;
    p.f_name = c.f_name;
    p.l_name = c.l_name;
    p.sjn = c.sjn;
    EXPECT_EQ(NameLine(p), c.want);
    EXPECT_EQ(EditorCaption(p), "Edit:   " + c.want);
  }
}

class EditorDataTest : public testing::TreeTest {};

TEST_F(EditorDataTest, LoadsEverythingThePagesShow) {
  int64_t man = AddPerson("Tom", "M");
  int64_t a = AddPerson("Ann", "F");
  int64_t b = AddPerson("Bea", "F");
  // The marriage with M_ORDER 2 is recorded first, so finding Ann at index 0 shows that M_ORDER
  // decides and not the order of adding. The children below are likewise added with ORD 2 before
  // ORD 1.
  Marry(man, b, 2, "1860");
  Marry(man, a, 1, "1850");
  int64_t k1 = AddPerson("K1", "M", man, b, 2);
  int64_t k2 = AddPerson("K2", "F", man, a, 1);
  AddPerson("Stranger", "M", 0, a, 1);  // the wife's child by nobody: not his
  ASSERT_TRUE(db().AppendNumber(man, 6).ok());
  // The second number must not replace the first: the loaded ahnen stays 6.
  ASSERT_TRUE(db().AppendNumber(man, 20).ok());
  ASSERT_TRUE(db().AppendFamilyMember(5, man).ok());
  AddCensus(5, "1871", "York");
  AddCensus(5, "1851", "Kent");
  // This return belongs to group 6 and its year lies between the other two, so a missing group
  // filter would show up as a third row in the middle.
  AddCensus(6, "1861", "Elsewhere");
  Notes n;
  n.fam_num = 5;
  n.histnotes = "hist";
  n.miscnotes = "misc";
  ASSERT_TRUE(db().AppendNotes(n).ok());
  Reopen();

  EditorData d = LoadEditorData(db(), man);
  EXPECT_TRUE(d.has_person());
  EXPECT_EQ(T(d.person.f_name), "Tom");
  EXPECT_EQ(d.ahnen, 6u);
  ASSERT_EQ(d.partners.size(), 2u);
  EXPECT_EQ(d.partners[0].partner.id_num, a);
  EXPECT_EQ(T(d.partners[0].marriage.dom), "1850");
  EXPECT_EQ(d.partners[1].partner.id_num, b);
  ASSERT_EQ(d.children.size(), 2u);
  EXPECT_EQ(d.children[0].id_num, k2);
  EXPECT_EQ(d.children[1].id_num, k1);
  EXPECT_EQ(d.fam_num, 5);
  ASSERT_EQ(d.census.size(), 2u);
  EXPECT_EQ(T(d.census[0].c_year), "1851");
  EXPECT_EQ(T(d.census[1].c_year), "1871");
  EXPECT_EQ(d.hist, "hist");
  EXPECT_EQ(d.misc, "misc");

  // Ann's line begins with five blanks: three because she is not the shown row and two because she
  // is no direct ancestor. Bea's has the ">> " mark and then only the two.
  EXPECT_EQ(PartnerListLines(d.partners, 1), (std::vector<std::string>{"     Ann Lark", ">>   Bea Lark"}));

  ChildParents cp = ParentsOf(db(), d.children[1]);
  EXPECT_EQ(cp.father.id_num, man);
  EXPECT_EQ(cp.mother.id_num, b);

  // The wife: no group, no number, partners by B_NUM.
  EditorData w = LoadEditorData(db(), a);
  EXPECT_EQ(w.ahnen, 0u);
  EXPECT_EQ(w.fam_num, 0);
  EXPECT_TRUE(w.census.empty());
  EXPECT_EQ(w.hist, "");
  ASSERT_EQ(w.partners.size(), 1u);
  EXPECT_EQ(w.partners[0].partner.id_num, man);
  EXPECT_EQ(w.children.size(), 2u);  // hers by M_NUM, whoever the father

  // Identifier 0 takes the blank record without a lookup, while 999 below is looked up and not
  // found; both must end without a person.
  EditorData none = LoadEditorData(db(), 0);
  EXPECT_FALSE(none.has_person());
  EXPECT_TRUE(none.partners.empty());
  EXPECT_FALSE(LoadEditorData(db(), 999).has_person());
}

TEST_F(EditorDataTest, PartnerListMarksShownAndDirectLine) {
  int64_t wife = AddPerson("Ann", "F");
  int64_t h1 = AddPerson("Abe", "M");
  int64_t h2 = AddPerson("Ben", "M");
  int64_t h3 = AddPerson("Cal", "M");
  Person p = db().PersonById(h1);
  // Only the first husband gets the flag, and the second row is the one shown, so the star and the
  // arrow are checked independently of each other.
  p.a_flag = true;
  ASSERT_TRUE(db().UpdatePerson(p).ok());
  Marry(h1, wife, 1);
  Marry(h2, wife, 2);
  Marry(h3, wife, 3);
  std::vector<PartnerRow> rows = LoadEditorData(db(), wife).partners;
  EXPECT_EQ(PartnerListLines(rows, 1),
            (std::vector<std::string>{"   * Abe Lark", ">>   Ben Lark", "     Cal Lark"}));
  EXPECT_EQ(PartnerIndexById(rows, h3), 2u);
  // No partner has the identifier 4711, and the fallback 1 is used because the default 0 could not
  // be told from a match on the first row.
  EXPECT_EQ(PartnerIndexById(rows, 4711, 1), 1u);
  // Two of the three rows go, which leaves the single partner for whom no list is given.
  rows.pop_back();
  rows.pop_back();
  EXPECT_TRUE(PartnerListLines(rows, 0).empty());  // fewer than two partners: no list
}

TEST_F(EditorDataTest, ChildSexLockAndNewChildCouple) {
  int64_t man = AddPerson("Tom", "M");
  int64_t wife = AddPerson("Ann", "F");
  Person w = db().PersonById(wife);
  // Without a last name of her own the wife would be a Lark like her husband, and the test could
  // not tell whose name the new child gets.
  w.l_name = "Finch";
  ASSERT_TRUE(db().UpdatePerson(w).ok());
  int64_t married_son = AddPerson("Son", "M", man, wife, 1);
  // This son appears in no marriage himself; his parents' marriage, recorded below, must not lock
  // him.
  int64_t single_son = AddPerson("Single", "M", man, wife, 2);
  int64_t married_girl = AddPerson("Girl", "F", man, wife, 3);
  int64_t no_sex = AddPerson("Unknown", "", man, wife, 4);
  Marry(man, wife, 1);
  // The son is locked as groom and the girl below as bride, so both branches of the check are
  // reached.
  Marry(married_son, AddPerson("DIL", "F"), 1);
  Marry(AddPerson("SIL", "M"), married_girl, 1);
  Marry(AddPerson("Odd", "M"), no_sex, 1);  // blank sex is never locked
  EXPECT_TRUE(ChildSexLocked(db(), db().PersonById(married_son)));
  EXPECT_FALSE(ChildSexLocked(db(), db().PersonById(single_son)));
  EXPECT_TRUE(ChildSexLocked(db(), db().PersonById(married_girl)));
  EXPECT_FALSE(ChildSexLocked(db(), db().PersonById(no_sex)));

  Person m = db().PersonById(man);
  w = db().PersonById(wife);
  NewChildCouple from_him = NewChildCoupleOf(m, w);
  NewChildCouple from_her = NewChildCoupleOf(w, m);
  // Starting from the husband or from the wife must give the same couple, since the man is the
  // father either way.
  for (const NewChildCouple& c : {from_him, from_her}) {
    EXPECT_EQ(c.father_line, "Tom Lark");
    EXPECT_EQ(c.mother_line, "Ann Finch");
    EXPECT_EQ(c.last_name, "Lark");
  }
}

TEST(EditorFrameTest, PagesToSaveAndOtherPageChanged) {
  // The braces set all six flags to false; without them the array's values would be indeterminate.
  PageFlags flags{};
  EXPECT_FALSE(AnyPageChanged(flags));
  EXPECT_TRUE(PagesToSave(flags).empty());
  flags[3] = true;  // Census
  flags[0] = true;  // Individual
  EXPECT_TRUE(AnyPageChanged(flags));
  // The flags are set in reverse, yet the pages come out ascending, and as numbers one above their
  // index: 3 becomes page 4.
  EXPECT_EQ(PagesToSave(flags), (std::vector<int>{1, 4}));
  EXPECT_TRUE(OtherPageChanged(flags, 4));
  flags[0] = false;
  // Only page 4 is still changed and it is the current page, so it does not count; seen from page
  // 2 it does.
  EXPECT_FALSE(OtherPageChanged(flags, 4));
  EXPECT_TRUE(OtherPageChanged(flags, 2));
}

}  // namespace
}  // namespace wrenlow::editor
