/*
 * Checks the name and detail labels, the box layout, the missing-ancestor warning, the down move,
 * the children list and the visit history. The label tests work on bare Person values; the rest
 * fill a family tree and pass its database to the function under test. Both fixtures are built
 * afresh for each test, so a test may rename or add persons without touching the next. In the
 * history tests order matters: a step back, forward or to a chosen entry comes first, and the
 * refresh that follows it must see that step.
 */
#include "views/pedigree_boxes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/family_tree.h"

namespace wrenlow::views {
namespace {

using testing::Someone;
using TempTree = testing::FamilyTree;

// Every text gets at least one trailing blank, so an empty argument gives a field of blanks rather
// than an empty one. The label functions therefore have to recognise a blank name by its content,
// not its length.
Person Named(const std::string& title, const std::string& first, const std::string& last,
             const std::string& sjn, const std::string& fulltitle = "") {
  Person p = Person::Blank();
  p.recno = 1;
  // Stored texts are blank-padded; the labels cut the trailing blanks.
  p.title = title + "   ";
  p.f_name = first + "  ";
  p.l_name = last + " ";
  p.sjn = sjn + "  ";
  p.fulltitle = fulltitle + " ";
  return p;
}

// A blank first name also drops the title, and a blank last name drops the suffix: "Sir", "John",
// "", "Jr." gives "Sir John [unknown]". FULLTITLE is appended with no separator of its own. "John
// Smith " keeps the blank that stands before an empty suffix, so KBE gives "John Smith KBE", while
// ", Bishop of Ely" joins straight onto "Sr.".
TEST(NameLabel, TheFourFormsOfBothViews) {
  struct Case {
    Person person;
    bool has_number;
    uint64_t number;
    const char* page;
    const char* expanded;
  } cases[] = {
      {Named("", "John", "Smith", "Jr."), false, 0, "John Smith Jr.", "John Smith Jr."},
      {Named("", "John", "Smith", ""), false, 0, "John Smith ", "John Smith "},  // the blank stays
      {Named("Rev.", "John", "Smith", "Sr.", ", Bishop of Ely"), true, 6, "6) Rev. John Smith Sr.",
       "6) Rev. John Smith Sr., Bishop of Ely"},
      {Named("Rev.", "", "", "", "Lord"), true, 1, "1) [unknown]", "1) [unknown]"},
      {Named("", "", "Smith", "III", "Esq."), false, 0, "[unknown] Smith III", "[unknown] Smith III"},
      {Named("Sir", "", "Smith", "", "KBE"), true, 12, "12) [unknown] Smith ", "12) [unknown] Smith "},
      {Named("Sir", "John", "", "Jr.", "KBE"), false, 0, "Sir John [unknown]", "Sir John KBE"},
      {Named("", "John", "", "", ""), true, 3, "3) John [unknown]", "3) John [unknown]"},
      {Named("", "John", "Smith", "", "KBE"), false, 0, "John Smith ", "John Smith KBE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameLabel(c.person, c.has_number, c.number, NameForm::kPage), c.page) << c.page;
    EXPECT_EQ(NameLabel(c.person, c.has_number, c.number, NameForm::kExpanded), c.expanded) << c.expanded;
  }
}

// The dash keeps its blanks on both sides even when one date is missing, so a lone birth date ends
// in " - " and a lone death date begins with it.
TEST(DetailLine, DatesJoinedByADash) {
  struct Case {
    const char* dob;
    const char* dod;
    const char* line;
  } cases[] = {
      {"", "", ""},
      {"   ", "  ", ""},
      {"1 Jan 1900", "", "1 Jan 1900 - "},
      {"", "1950", " - 1950"},
      {"1900  ", "1950 ", "1900 - 1950"},
  };
  for (const Case& c : cases) {
    Person p = Person::Blank();
    p.dob = c.dob;
    p.dod = c.dod;
    EXPECT_EQ(DetailLine(p), c.line) << c.dob << "|" << c.dod;
  }
}

// Base person 10 with a father 20 whose father is 40; the mother field of 10 points at record 999, which
// does not exist; 20's mother is 0. Person 40 holds two numbers, 4 stored before 2.
class PageTree : public ::testing::Test {
 protected:
  // Seen from person 10, the links put 20 in box 2, 999 in box 3, 40 in box 4, and 80 and 81 in
  // boxes 8 and 9.
  void SetUp() override {
    Person base = Someone(10, "Anna", "Lind", "F", 20, 999);
    base.dob = "1950";
    tree.Put(base);
    Person father = Someone(20, "Karl", "Lind", "M", 40, 0);
    father.dod = "2001";
    tree.Put(father);
    Person grandfather = Someone(40, "Olof", "Lind", "M", 80, 81);
    grandfather.fulltitle = ", Mayor";
    tree.Put(grandfather);
    tree.Put(Someone(80, "Per", "Lind", "M"));
    tree.Put(Someone(81, "", "", "F"));
    // The larger number goes in first on purpose: a label reading "4) " shows that the first
    // stored number is taken, where the lowest would give "2) ".
    tree.Number(40, 4);
    tree.Number(40, 2);
    tree.Number(10, 9);
  }
  std::vector<int64_t> EditNums(const PedigreePage& page) {
    std::vector<int64_t> ids;
    for (const PedigreeBox& b : page.boxes) ids.push_back(b.edit_num);
    return ids;
  }
  TempTree tree;
};

TEST_F(PageTree, BoxesFollowTheParentLinks) {
  const PedigreePage page = BuildPedigreePage(tree.db(), 10, 4, NameForm::kPage);
  ASSERT_EQ(page.boxes.size(), 15u);
  // Position i - 1 of the list is box i. Box 4 is the father of box 2, and boxes 8 and 9 are the
  // parents of box 4. Box 5 is 0 because 20 has no mother recorded; boxes 6 and 7 are 0 because
  // record 999 cannot supply parents.
  EXPECT_EQ(EditNums(page), (std::vector<int64_t>{10, 20, 999, 40, 0, 0, 0, 80, 81, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(page.box(1).name, "9) Anna Lind ");
  EXPECT_EQ(page.box(1).detail, "1950 - ");
  EXPECT_EQ(page.box(2).name, "Karl Lind ");
  EXPECT_EQ(page.box(2).detail, " - 2001");
  // A parent pointing at a missing record: "[unknown]", no detail, no parents of its own.
  EXPECT_FALSE(page.box(3).found);
  EXPECT_EQ(page.box(3).name, "[unknown]");
  EXPECT_EQ(page.box(3).detail, "");
  EXPECT_EQ(page.box(4).name, "4) Olof Lind ");  // the first stored of several numbers
  EXPECT_EQ(page.box(9).name, "[unknown]");      // a person with both names blank
  // The label alone cannot tell a nameless person from an absent one; only the found flag does.
  EXPECT_TRUE(page.box(9).found);
  // Box 5 is an unrecorded mother, 6 and 7 hang on the missing record, and 10 and 15 hang on the
  // empty boxes 5 and 7.
  for (int slot : {5, 6, 7, 10, 15}) {
    EXPECT_EQ(page.box(slot).name, "[unknown]") << slot;
    EXPECT_EQ(page.box(slot).detail, "") << slot;
    EXPECT_FALSE(page.box(slot).found) << slot;
  }
  for (int slot = 1; slot <= 15; ++slot) EXPECT_EQ(page.box(slot).slot, slot);
}

TEST_F(PageTree, TheExpandedPageHasAFifthGenerationAndTheLongNames) {
  const PedigreePage page = BuildPedigreePage(tree.db(), 20, 5, NameForm::kExpanded);
  ASSERT_EQ(page.boxes.size(), 31u);
  // The blank before the comma is the one that precedes the empty suffix.
  EXPECT_EQ(page.box(2).name, "4) Olof Lind , Mayor");
  EXPECT_EQ(page.box(4).edit_num, 80);
  EXPECT_EQ(page.box(5).edit_num, 81);
  for (int slot = 16; slot <= 31; ++slot) EXPECT_EQ(page.box(slot).name, "[unknown]") << slot;
  // From the base 10 the fifth generation is reached through boxes 8 to 15.
  const PedigreePage deep = BuildPedigreePage(tree.db(), 10, 5, NameForm::kExpanded);
  EXPECT_EQ(deep.box(8).name, "Per Lind ");
  // Box 16 is the father of box 8, and person 80 there has none.
  EXPECT_EQ(deep.box(16).edit_num, 0);
}

TEST_F(PageTree, NoPersonAtTheBaseLeavesEveryBoxUnknown) {
  for (int64_t base : {int64_t{0}, int64_t{555}}) {
    const PedigreePage page = BuildPedigreePage(tree.db(), base, 4, NameForm::kPage);
    // Box 1 keeps the identifier asked for even when nobody has it, and 0 is not raised to 1 here.
    EXPECT_EQ(page.box(1).edit_num, base);
    for (const PedigreeBox& b : page.boxes) {
      EXPECT_EQ(b.name, "[unknown]");
      EXPECT_FALSE(b.found);
      if (b.slot > 1) {
        EXPECT_EQ(b.edit_num, 0);
      }
    }
  }
}

TEST_F(PageTree, APersonWithoutParentsFillsOnlyTheFirstBox) {
  const PedigreePage page = BuildPedigreePage(tree.db(), 80, 4, NameForm::kPage);
  EXPECT_EQ(page.box(1).name, "Per Lind ");
  for (int slot = 2; slot <= 15; ++slot) {
    EXPECT_EQ(page.box(slot).name, "[unknown]");
    EXPECT_EQ(page.box(slot).detail, "");
  }
}

// The search halves the slot until a box holds an existing person. Slot 13 goes to 6, then 3, then
// 1: box 3 has the identifier 999 but no person, so it is passed over and the answer is 10. Slot
// 10 goes to 5, then 2, and stops at 20.
TEST_F(PageTree, MissingAncestorNamesTheNearestRecordedDescendant) {
  const PedigreePage page = BuildPedigreePage(tree.db(), 10, 4, NameForm::kPage);
  struct Case {
    int slot;
    int64_t number;
  } cases[] = {
      {2, 0},             // a person: no warning, the editor opens
      {8, 0},   {3, 10},  // the broken link 999 below the base person
      {5, 20},            // Karl's mother is not recorded
      {10, 20},           // and neither are her parents
      {6, 10},  {13, 10}, {14, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(MissingAncestorNumber(page, c.slot), c.number) << c.slot;
  const PedigreePage nobody = BuildPedigreePage(tree.db(), 555, 4, NameForm::kPage);
  EXPECT_EQ(MissingAncestorNumber(nobody, 2), 0);
  const Prompt p = MissingAncestorPrompt(20);
  EXPECT_EQ(p.title, "Warning: Missing Ancestor");
  // The comparison is exact: lines are separated by a carriage return alone, and the wording is
  // matched letter for letter.
  EXPECT_EQ(p.Text(), "No match was found for 20.\r(Immediate descendent)\rPlease add this person first.");
  EXPECT_EQ(p.icon, PromptIcon::kStop);
  EXPECT_EQ(p.buttons, PromptButtons::kOk);
}

TEST(PedigreeMoves, DownOneGenerationTakesTheFirstDirectLineChildByIdentifier) {
  TempTree tree;
  tree.Put(Someone(10, "Karl", "Lind", "M"));
  tree.Put(Someone(11, "Eva", "Lind", "F"));
  // Person 30 is stored before 25 and has the lower ORD, so the expected 25 can come only from
  // identifier order, not from storage or ORD order.
  tree.Put(Someone(30, "Late", "Lind", "M", 10, 11, 1, true));
  tree.Put(Someone(25, "Early", "Lind", "F", 10, 11, 3, true));
  tree.Put(Someone(26, "Plain", "Lind", "F", 10, 11, 2, false));
  tree.Put(Someone(40, "Solo", "Lind", "M", 0, 11, 1, false));
  tree.Put(Someone(2, "Root's", "Father", "M"));
  // Person 1 is already in a new tree, as this test never puts it there. The code changes a copy,
  // so the new father counts only once UpdatePerson has stored it.
  Person root = tree.db().PersonById(1);
  root.f_num = 2;
  ASSERT_TRUE(tree.db().UpdatePerson(root).ok());
  struct Case {
    int64_t from, to;
  } cases[] = {
      {10, 25},          // a man: children by F_NUM, the lowest identifier with A_FLAG
      {11, 25},          // a woman: children by M_NUM
      {40, 40},          // no children
      {30, 30}, {2, 1},  // the root's father: the root is his direct-line child
      {1, 1},            // moves start above 1 only
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DownOneGeneration(tree.db(), c.from), c.to) << c.from;
  std::vector<int64_t> listed;
  for (const NavRow& r : ChildrenRows(tree.db(), 10)) listed.push_back(r.id_num);
  // Person 26 is listed although it lacks the direct-line flag; the flag matters only to the down
  // move.
  EXPECT_EQ(listed, (std::vector<int64_t>{30, 26, 25}));  // ORD order
  listed.clear();
  for (const NavRow& r : ChildrenRows(tree.db(), 11)) listed.push_back(r.id_num);
  // Person 40 has no father recorded and so appears only under the mother. It shares ORD 1 with
  // 30, which comes first; 30 has the lower identifier and was also stored earlier.
  EXPECT_EQ(listed, (std::vector<int64_t>{30, 40, 26, 25}));
}

// The expanded view's history, as a sequence of visits: each move sets the base person and refreshes, and
// every refresh ends with RecordPedigreeVisit.
class PedigreeHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int64_t id : {A, B, C, D}) tree.Put(Someone(id, "P" + std::to_string(id), "Lind", "M"));
  }
  void Visit(int64_t id) { RecordPedigreeVisit(tree.db(), &history, id); }
  // The argument is evaluated first, so the history has already moved when the refresh runs. That
  // refresh clears the history-move mark; without it the next ordinary visit would be taken for a
  // history move and not recorded. The assertion leaves only this helper, before an empty value
  // could be read.
  void HistoryMove(std::optional<int64_t> id) {
    ASSERT_TRUE(id.has_value());
    Visit(*id);
  }
  std::vector<int64_t> Ids() const {
    std::vector<int64_t> ids;
    for (const HistoryEntry& e : history.entries()) ids.push_back(e.id_num);
    return ids;
  }
  static constexpr int64_t A = 10, B = 20, C = 30, D = 40;
  TempTree tree;
  VisitHistory history;
};

TEST_F(PedigreeHistory, OpeningRecordsOneEntry) {
  Visit(A);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{A}));
  EXPECT_FALSE(history.BackEnabled());
  EXPECT_FALSE(history.ForwardEnabled());
  EXPECT_TRUE(history.HistoryEnabled());
  EXPECT_EQ(Trim(history.entries()[0].f_name), "P10");
  // The person is already the current entry, so nothing is added.
  Visit(A);  // returning to the window
  EXPECT_EQ(history.max(), 1);
}

TEST_F(PedigreeHistory, AVisitAfterGoingBackDropsTheEntriesAhead) {
  Visit(A);
  Visit(B);
  Visit(C);
  HistoryMove(history.Back());
  EXPECT_EQ(history.CurrentId(), B);
  // With the position on 20, the entry for 30 lies ahead and is dropped before 40 is added.
  Visit(D);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{A, B, D}));
  EXPECT_FALSE(history.ForwardEnabled());
  HistoryMove(history.Back());
  EXPECT_EQ(history.CurrentId(), B);
  EXPECT_TRUE(history.ForwardEnabled());
}

TEST_F(PedigreeHistory, ChoosingFromTheListMovesOnlyThePosition) {
  Visit(A);
  Visit(B);
  Visit(C);
  const std::vector<HistoryListItem> items = history.ListItems();
  // The list runs newest first, so item 0 is 30, the last visited, and item 2 is 10.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "        30  P30 Lind");
  EXPECT_TRUE(items[0].current);
  // Choose takes the item's own ord, not its index in the list.
  HistoryMove(history.Choose(items[2].ord));  // A
  EXPECT_EQ(history.CurrentId(), A);
  EXPECT_FALSE(history.BackEnabled());
  EXPECT_TRUE(history.ForwardEnabled());
  HistoryMove(history.Forward());
  EXPECT_EQ(history.CurrentId(), B);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{A, B, C}));
}

TEST_F(PedigreeHistory, NamesAreThoseAtTheTimeOfTheVisit) {
  Visit(A);
  Person a = tree.db().PersonById(A);
  a.f_name = "Renamed";
  ASSERT_TRUE(tree.db().UpdatePerson(a).ok());
  // A repeated visit to the current person does not refresh the entry, so the name from the first
  // visit stays.
  Visit(A);
  EXPECT_EQ(Trim(history.entries()[0].f_name), "P10");
  Visit(777);  // a person that does not exist: names blank
  EXPECT_EQ(Trim(history.entries()[1].f_name), "");
  Visit(0);  // never recorded
  // The two entries are 10 and 777; a missing person is recorded, but identifier 0 is not.
  EXPECT_EQ(history.max(), 2);
}

}  // namespace
}  // namespace wrenlow::views
