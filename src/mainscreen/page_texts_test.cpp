/*
 * Checks the texts and values computed for a current person, using small family trees the tests
 * fill in themselves. The SmithFamily tests share one prepared tree and build pages through
 * BuildPages; the others fill a tree of their own and then call FamilyText, CensusText, BuildPages
 * or RebuildMainPages. Whole pages are compared with ExpectedPage files, while finer checks split
 * a text with Lines and measure single lines, counting one byte as one column. The
 * RebuildMainPages tests add a VisitHistory, and the last of them carries one history through
 * three rebuilds, so the order of its calls matters.
 */
#include "mainscreen/page_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "family/visit_history.h"
#include "testing/expected_page.h"
#include "testing/family_tree.h"
#include "testing/smith_family.h"

namespace wrenlow {
namespace {

using ahnen::NavHint;
using testing::ExpectedPage;
using testing::FamilyTree;
using testing::Lines;
using testing::PutSmithFamily;
using testing::Someone;

// The Smith family (testing/smith_family.h), with Ellen's suffix and full title, Paul's year of birth, two
// persons of these tests' own and Ellen's marriage to Tom Black; William Henry married three times, the
// second time to a person who does not exist.
class SmithFamily : public ::testing::Test {
 protected:
  // Edit changes persons that PutSmithFamily has already put in the tree, so that call comes
  // first. gtest makes a new fixture for each test, so the edits never add up from one test to the
  // next.
  void SetUp() override {
    PutSmithFamily(t_);
    t_.Edit(3, [](Person& p) {
      p.sjn = "III";
      p.fulltitle = "Lady";
    });
    t_.Edit(11, [](Person& p) { p.dob = "1840"; });
    t_.Put(Someone(14, "Flag", "Only", "F", 0, 0, 0, true));  // direct line but no number stored
    t_.Put(Someone(15, "Zo\xEB", "Br\xFChl", "F"));           // code page 1252 letters: one byte, one column
    t_.Marry(5, 3, 3, "1931", "Selby");
    t_.Marry(8, 9, 1);
    t_.Marry(8, 99, 2);
    t_.Marry(8, 10, 3);
  }

  // The default arguments are the default display modes, 1 and 3. A function that returns a value
  // cannot use ASSERT_TRUE, so a missing build is reported by EXPECT_TRUE and an empty PageBuild
  // is returned, which lets the caller go on without reading an empty optional.
  PageBuild Build(int64_t id, uint64_t number, int64_t disp_marr = 1, int64_t disp_child = 3,
                  bool a_flagpref = true) {
    Prefs prefs;
    prefs.disp_marr = disp_marr;
    prefs.disp_child = disp_child;
    prefs.a_flagpref = a_flagpref;
    std::optional<PageBuild> b = BuildPages(t_.db(), prefs, id, number, NavHint::kNone);
    EXPECT_TRUE(b.has_value());
    return b.value_or(PageBuild{});
  }

  FamilyTree t_;
};

// One combination of preferences with the page parts it must give. The spouses and children
// members name expected-page files, and spouse_id is the default spouse the build must choose.
struct LayoutCase {
  int64_t disp_marr, disp_child;
  bool a_flagpref;
  const char* spouses;
  const char* children;
  int64_t spouse_id;
};

TEST_F(SmithFamily, FamilyTextMatchesTheHandWrittenLayoutForEveryMode) {
  // The spouse part depends on disp_marr and the children part on disp_child, so nine files cover
  // ten pages: one person part, four spouse parts and four children parts. The last row turns the
  // flag preference off, which moves the default spouse from 3 to 4 and changes both parts.
  const LayoutCase cases[] = {
      {1, 1, true, "family_spouses_m1.txt", "family_children_c1.txt", 3},
      {1, 2, true, "family_spouses_m1.txt", "family_children_c2.txt", 3},
      {1, 3, true, "family_spouses_m1.txt", "family_children_c3.txt", 3},
      {2, 1, true, "family_spouses_m2.txt", "family_children_c1.txt", 3},
      {2, 2, true, "family_spouses_m2.txt", "family_children_c2.txt", 3},
      {2, 3, true, "family_spouses_m2.txt", "family_children_c3.txt", 3},
      {3, 1, true, "family_spouses_m3.txt", "family_children_c1.txt", 3},
      {3, 2, true, "family_spouses_m3.txt", "family_children_c2.txt", 3},
      {3, 3, true, "family_spouses_m3.txt", "family_children_c3.txt", 3},
      {3, 2, false, "family_spouses_m3_nopref.txt", "family_children_c2_nopref.txt", 4},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "DISP_MARR " << c.disp_marr << " DISP_CHILD " << c.disp_child
                                      << " A_FLAGPREF " << c.a_flagpref);
    PageBuild b = Build(2, 2, c.disp_marr, c.disp_child, c.a_flagpref);
    EXPECT_EQ(b.texts.family,
              ExpectedPage("family_person.txt") + ExpectedPage(c.spouses) + ExpectedPage(c.children));
    EXPECT_EQ(b.current.number, 2u);
    EXPECT_EQ(b.current.father_id, 0);
    EXPECT_EQ(b.current.spouse_id, c.spouse_id);
    EXPECT_EQ(b.current.spouse_father_id, c.spouse_id == 3 ? 13 : 0);  // Ellen's father is 13; Ann has none
  }
}

// Column of `tag` at the end of `line` (1-based), 0 when the line does not end with it.
size_t TagColumn(const std::string& line, const std::string& tag) {
  // The length is tested first because size_t is unsigned and the subtraction would wrap for a
  // line shorter than the tag. A found tag gives at least 1, so 0 is free to mean not found.
  // Example: "[9]" at the end of a 70-byte line gives 70 - 3 + 1 = 68.
  if (line.size() < tag.size() || line.compare(line.size() - tag.size(), tag.size(), tag) != 0) return 0;
  return line.size() - tag.size() + 1;
}

TEST_F(SmithFamily, TagsStandInTheirColumns) {
  struct Case {
    const char* what;
    int64_t id;
    uint64_t number;
    int64_t disp_marr;
    size_t line;
    const char* tag;
    size_t column;
  };
  const Case cases[] = {
      {"person without title", 3, 3, 1, 0, "3", 68},
      {"person with title", 2, 2, 1, 0, "2", 69},
      {"person off the line", 9, 0, 1, 0, "[9]", 68},
      {"direct line without a stored number", 14, 0, 1, 0, "0", 68},
      {"name with accented letters", 15, 0, 1, 0, "[15]", 68},
      {"unstarred default spouse", 8, 0, 1, 8, "[9]", 67},
      {"starred default spouse", 5, 0, 1, 8, "3", 68},
      {"indented spouse", 2, 2, 2, 8, "[4]", 75},
      {"starred flush spouse among several", 2, 2, 2, 16, "3", 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = Lines(Build(c.id, c.number, c.disp_marr).texts.family);
    // The page must reach the wanted line before it is indexed below. A failure here ends the
    // whole test, not just this case.
    ASSERT_GT(lines.size(), c.line);
    EXPECT_EQ(TagColumn(lines[c.line], c.tag), c.column) << "[" << lines[c.line] << "]";
  }
}

TEST_F(SmithFamily, ChildrenHeadingEntriesAndPartnersStandInTheirColumns) {
  std::vector<std::string> lines = Lines(Build(2, 2, 1, 3).texts.family);
  // The heading is searched for by its first word, because the number of lines above it changes
  // with the spouses shown.
  auto heading = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.rfind("CHILDREN", 0) == 0; });
  ASSERT_NE(heading, lines.end());
  EXPECT_EQ(heading->size(), 78u);
  EXPECT_EQ(heading->find("BORN"), 29u);
  EXPECT_EQ(heading->find("DIED"), 44u);
  EXPECT_EQ(heading->find("SPOUSE"), 60u);
  // The children are the last part of the page, so whatever follows the heading is a child's line
  // or a ditto line.
  std::vector<std::string> entries(heading + 1, lines.end());
  ASSERT_EQ(entries.size(), 6u);  // four children, William Henry with two ditto lines
  for (const std::string& e : entries) {
    ASSERT_GE(e.size(), 60u) << e;
    // The marker takes offsets 58 and 59 and a blank follows, so partner names start at offset 61,
    // one past the heading's SPOUSE at 60.
    EXPECT_EQ(e.substr(58, 2), "m.") << e;
  }
  EXPECT_EQ(entries[3].substr(61), "Rose White ");
  // The ditto line keeps its place though the partner has no record: 4 characters up to the quote
  // mark, 54 blanks, then "m. " at offset 58 with no name after it. The third partner still
  // follows on the next line.
  EXPECT_EQ(entries[4],
            std::string("   \"") + std::string(54, ' ') + "m. ");  // the partner who does not exist
  EXPECT_EQ(entries[5].substr(61), "Kate Grey ");
  EXPECT_EQ(entries[5].substr(0, 4), "   \"");
}

TEST_F(SmithFamily, SuffixAndFullTitleAreSeparatedOnlyOnThePersonsOwnLine) {
  std::string own = Lines(Build(3, 3).texts.family)[0];
  // rfind with position 0 looks only at the start of the line, so this is a test for a prefix. The
  // blank at the end of the prefix shows that nothing else is joined to the title.
  EXPECT_EQ(own.rfind("Ellen Brown III Lady ", 0), 0u) << own;
  std::string as_spouse = Lines(Build(2, 2).texts.family)[8];
  EXPECT_EQ(as_spouse.rfind("*Ellen Brown IIILady ", 0), 0u) << as_spouse;
}

TEST_F(SmithFamily, PersonWithoutMarriageShowsABlankSpouseBlockOnlyInTheFirstMode) {
  // Kid (12) records Paul as his father, but children are listed only for a person with a marriage.
  std::string mode1 = ExpectedPage("family_no_marriage_m1.txt");
  EXPECT_EQ(Build(11, 0, 1).texts.family, mode1);
  std::vector<std::string> l = Lines(mode1);
  std::string block_and_heading;
  // Lines takes the "\r" off, so it is put back here. The first six lines and the closing CHILDREN
  // heading are what modes 2 and 3 keep of the mode 1 page; the lines between them are the blank
  // spouse block.
  for (size_t i = 0; i < 6; ++i) block_and_heading += l[i] + "\r";
  block_and_heading += l.back() + "\r";
  for (int64_t mode : {2, 3}) {
    SCOPED_TRACE(mode);
    PageBuild b = Build(11, 0, mode);
    EXPECT_EQ(b.texts.family, block_and_heading);
    EXPECT_EQ(b.current.spouse_id, 0);
    EXPECT_EQ(b.current.spouse_father_id, 0);
  }
}

TEST_F(SmithFamily, MissingPersonRecordGivesBlankTextsWithoutATag) {
  // Only id 0 gives no build, so an unknown identifier such as 50 still returns one. The number 7
  // passed in does not survive: the current number comes back as 0.
  PageBuild b = Build(50, 7);
  std::vector<std::string> lines = Lines(b.texts.family);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], std::string(67, ' '));  // blank name, no "[0]"
  EXPECT_EQ(lines[1], std::string(76, '-'));
  EXPECT_EQ(b.current.number, 0u);
  EXPECT_EQ(b.current.father_id, 0);
  EXPECT_EQ(b.current.spouse_id, 0);
  EXPECT_EQ(b.famnum, 0);
  EXPECT_EQ(TrimRight(b.f_name), "");
  EXPECT_EQ(b.texts.census, "No census returns are available.");
  EXPECT_EQ(b.texts.history, "No family history file was found.");
  EXPECT_EQ(b.texts.misc, "No research notes file was found.");
}

TEST_F(SmithFamily, OneMarriageInTheThirdModeAddsTheSpousesOtherPartners) {
  // Tom's only wife Ellen was also John's wife: John follows as an indented block with his number.
  std::vector<std::string> lines = Lines(Build(5, 0, 3).texts.family);
  ASSERT_GT(lines.size(), 22u);
  // The name part is 20 characters and 46 blanks follow, so the number stands in column 67. In
  // mode 1 the same spouse has it in column 68.
  EXPECT_EQ(lines[8], "*Ellen Brown IIILady" + std::string(46, ' ') + "3");
  EXPECT_EQ(lines[14], "     MARRIED: 1874" + std::string(14, ' ') + " WHERE: York" + std::string(36, ' '));
  // The star and seven blanks indent the name to column 9; 32 characters and 43 blanks put the
  // number in column 76. The rule on the next line is 24 dashes, as long as "Capt John Smith
  // Jr.Baron".
  EXPECT_EQ(lines[16], "*       Capt John Smith Jr.Baron" + std::string(43, ' ') + "2");
  EXPECT_EQ(lines[17], std::string(8, ' ') + std::string(24, '-'));
  EXPECT_EQ(lines[22].rfind("CHILDREN", 0), 0u);
}

TEST(FamilyText, AMissingFirstPartnerSuppressesAllPartnersOfTheChild) {
  FamilyTree t;
  t.Put(Someone(1, "Root", "Person", "M", 2, 3, 1, true));
  t.Put(Someone(2, "Dad", "Person", "M"));
  t.Put(Someone(3, "Mum", "Person", "F"));
  t.Put(Someone(4, "Wife", "Two", "F"));
  t.Marry(2, 3, 1);
  t.Marry(1, 77, 1);  // the root's first wife's record does not exist
  t.Marry(1, 4, 2);
  std::vector<std::string> lines = Lines(FamilyText(t.db(), 2, 0, 1, 3, true));
  // The child's line ends right after the marker: 5 + 24 characters reach the BORN column at 29,
  // 13 blanks and "- " reach DIED at 44, and 13 blanks and " m." end the line at 60. As it is also
  // the last line, the second wife got no ditto line. William Henry differs: his missing partner
  // is the second, and the others are shown.
  EXPECT_EQ(lines.back(),
            "*Root" + std::string(24, ' ') + std::string(13, ' ') + "- " + std::string(13, ' ') + " m.");
}

TEST_F(SmithFamily, ModesOutsideTheirRangeAreReadAsTheDefaults) {
  // Here 0 lies below the range and 9 above it, so both ends are tried, one on each preference.
  EXPECT_EQ(Build(2, 2, 0, 9).texts.family, Build(2, 2, 1, 3).texts.family);
}

CensusReturn Return(int64_t fam, const std::string& year, const std::string& county) {
  CensusReturn c;
  c.fam_num = fam;
  c.c_year = year;
  c.county = county;
  return c;
}

TEST(CensusText, MatchesTheHandWrittenLayout) {
  FamilyTree t;
  t.Group(1, 1);
  CensusReturn a = Return(1, "1861", "Kent");
  a.info[0] = "John Smith";
  a.info[1] = "Mary Smith";
  CensusReturn b = Return(1, "1841", "Yorkshire West Riding");
  b.info[0] = "Wm Smith";
  b.info[13] = "Last line";
  CensusReturn c = Return(1, "1881", "Essex");
  c.info[0] = "J Smith";
  CensusReturn d = Return(1, "1851", "Kent");
  d.info[0] = "Wm Smith";
  d.info[1] = "Ann Smith";
  // The years go in as 1861, 1841, 1881, 1851, so a text that kept the stored order would not
  // match. In year order 1841, 1851 and 1861 fill the first row and 1881 starts the second.
  for (const CensusReturn& r : {a, b, c, d}) ASSERT_TRUE(t.db().AppendCensus(r).ok());
  Prefs prefs;
  std::optional<PageBuild> built = BuildPages(t.db(), prefs, 1, 1, NavHint::kNone);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->famnum, 1);
  EXPECT_EQ(built->texts.census, ExpectedPage("census_four.txt"));
}

TEST(CensusText, GroupsTheFirstTwelveReturnsInYearOrderThreeToARow) {
  struct Case {
    int returns;
    std::vector<int> groups;  // returns per row group
  };
  // Thirteen returns give the same four rows as twelve: the thirteenth in year order, 1921, is
  // left out.
  const Case cases[] = {{1, {1}}, {2, {2}}, {3, {3}}, {4, {3, 1}}, {12, {3, 3, 3, 3}}, {13, {3, 3, 3, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.returns);
    FamilyTree t;
    t.Group(4, 1);
    for (int i = c.returns - 1; i >= 0; --i) {  // added newest first; shown oldest first
      CensusReturn r = Return(4, std::to_string(1801 + 10 * i), "County " + std::to_string(i));
      r.info[0] = "Head " + std::to_string(i);
      ASSERT_TRUE(t.db().AppendCensus(r).ok());
    }
    std::vector<std::string> lines = Lines(CensusText(t.db(), 4));
    // A row group is 15 lines, one heading and 14 lines of entries, so twelve returns give 60. The
    // check also guards the indexing below.
    ASSERT_EQ(lines.size(), 15 * c.groups.size());
    int shown = 0;
    for (size_t g = 0; g < c.groups.size(); ++g) {
      size_t k = static_cast<size_t>(c.groups[g]);
      const std::string& heading = lines[15 * g];
      // A heading cell is 28 wide with one blank between cells, and an entry cell is 26 wide with
      // three. Both advance by 29, so headings and entries line up although the line lengths
      // differ: for three returns, 86 and 84.
      EXPECT_EQ(heading.size(), 28 * k + (k - 1));
      for (size_t j = 0; j < k; ++j, ++shown) {
        EXPECT_EQ(heading.substr(29 * j, 5), std::to_string(1801 + 10 * shown) + " ");
        EXPECT_EQ(lines[15 * g + 1].substr(29 * j, 26), Pad("Head " + std::to_string(shown), 26));
      }
      for (size_t i = 1; i <= 14; ++i) EXPECT_EQ(lines[15 * g + i].size(), 26 * k + 3 * (k - 1));
    }
    EXPECT_EQ(shown, std::min(c.returns, 12));
  }
}

TEST(CensusText, NoReturnsGiveTheNotice) {
  FamilyTree t;
  t.Group(2, 1);
  EXPECT_EQ(CensusText(t.db(), 2), "No census returns are available.");
  // Group 0 is what a person without a family group has, and it gives the same notice as a group
  // without returns.
  EXPECT_EQ(CensusText(t.db(), 0), "No census returns are available.");
}

TEST(NotesTexts, ShowTheGroupsNotesAsStoredOrTheNotices) {
  FamilyTree t;
  t.Put(Someone(2, "In", "Group", "M"));
  t.Put(Someone(3, "Notes", "Empty", "M"));
  t.Put(Someone(4, "No", "Notes", "M"));
  // Group takes the group number and then the person, so persons 2, 3 and 4 belong to groups 1, 2
  // and 3. Person 1 is given neither a record nor a group.
  t.Group(1, 2);
  t.Group(2, 3);
  t.Group(3, 4);
  Notes n1;
  n1.fam_num = 1;
  n1.histnotes = "Came from Kent.\rSettled in York.";
  n1.miscnotes = "Parish books seen.";
  Notes n2;
  n2.fam_num = 2;
  n2.histnotes = "";
  n2.miscnotes = "Only misc.";
  ASSERT_TRUE(t.db().AppendNotes(n1).ok());
  ASSERT_TRUE(t.db().AppendNotes(n2).ok());
  struct Case {
    int64_t id;
    const char* history;
    const char* misc;
  };
  const Case cases[] = {
      {2, "Came from Kent.\rSettled in York.", "Parish books seen."},
      {3, "", "Only misc."},  // a notes row with an empty history shows an empty page
      {4, "No family history file was found.", "No research notes file was found."},  // group without notes
      {1, "No family history file was found.", "No research notes file was found."},  // person in no group
  };
  Prefs prefs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::optional<PageBuild> b = BuildPages(t.db(), prefs, c.id, 0, NavHint::kNone);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->texts.history, c.history);
    EXPECT_EQ(b->texts.misc, c.misc);
  }
}

TEST(RebuildMainPages, WithoutACurrentPersonOnlyTheLastStepRuns) {
  FamilyTree t;
  VisitHistory h;
  // The letters and the numbers below are marks: any write by the rebuild would replace them. The
  // identifier is left at its initial value, which the rebuild takes as no current person.
  PageTexts texts{"a", "b", "c", "d"};
  CurrentPerson current;
  current.number = 5;
  current.father_id = 7;
  int64_t famnum = 9;
  EXPECT_FALSE(RebuildMainPages(t.db(), Prefs{}, NavHint::kFather, &current, &famnum, &h, &texts));
  EXPECT_EQ(texts.family, "a");
  EXPECT_EQ(texts.misc, "d");
  EXPECT_EQ(current.number, 5u);
  EXPECT_EQ(current.father_id, 7);
  EXPECT_EQ(famnum, 9);
  EXPECT_TRUE(h.entries().empty());
  EXPECT_FALSE(h.BackEnabled());
  EXPECT_FALSE(h.ForwardEnabled());
  EXPECT_FALSE(h.HistoryEnabled());
}

TEST(RebuildMainPages, RecordsTheVisitWithTheCurrentNamesAndSetsTheValues) {
  FamilyTree t;
  t.Put(Someone(1, "Root", "Person", "M", 2, 0, 0, true));
  t.Put(Someone(2, "His", "Father", "M", 0, 0, 0, true));
  t.Number(2, 2);
  t.Put(Someone(3, "His", "Wife", "F", 4));
  t.Put(Someone(4, "Wifes", "Father", "M"));
  t.Marry(1, 3, 1);
  VisitHistory h;
  PageTexts texts;
  CurrentPerson current;
  // The identifier is the one value the caller has to choose; the rebuild fills in the rest from
  // the tree, here father 2, wife 3 and the wife's father 4.
  current.id = 1;
  int64_t famnum = 0;
  EXPECT_TRUE(RebuildMainPages(t.db(), Prefs{}, NavHint::kNone, &current, &famnum, &h, &texts));
  EXPECT_EQ(current.id, 1);
  EXPECT_EQ(current.number, 1u);
  EXPECT_EQ(current.father_id, 2);
  EXPECT_EQ(current.spouse_id, 3);
  EXPECT_EQ(current.spouse_father_id, 4);
  ASSERT_EQ(h.entries().size(), 1u);
  EXPECT_EQ(TrimRight(h.entries()[0].f_name), "Root");
  EXPECT_EQ(Lines(texts.family)[0].rfind("Root Person ", 0), 0u);
  EXPECT_EQ(texts.census, "No census returns are available.");
  EXPECT_TRUE(h.HistoryEnabled());
}

TEST(RebuildMainPages, ARenamedPersonShowsTheNewNameAfterTheNextRebuild) {
  testing::FamilyTree t;
  t.Put(testing::Someone(1, "Mary", "Smith", "F", 0, 0, 0, true));
  t.Put(testing::Someone(2, "Tom", "Smith", "M"));
  VisitHistory h;
  PageTexts texts;
  CurrentPerson current;
  int64_t famnum = 0;
  for (int64_t id : {1, 2}) {
    current.id = id;
    RebuildMainPages(t.db(), Prefs{}, NavHint::kNone, &current, &famnum, &h, &texts);
  }
  Person tom = t.db().PersonById(2);
  tom.f_name = "Thomas";
  ASSERT_TRUE(t.db().UpdatePerson(tom).ok());
  // Person 2 is already the current entry, so this rebuild adds no third one but copies the new
  // name into it. The rename alone does not touch the history, which keeps names of its own.
  RebuildMainPages(t.db(), Prefs{}, NavHint::kNone, &current, &famnum, &h, &texts);  // activated again
  std::vector<HistoryListItem> items = h.ListItems();
  ASSERT_EQ(items.size(), 2u);
  // The newest visit comes first. The identifier is set to the right in ten columns and two blanks
  // separate it from the name.
  EXPECT_EQ(items[0].text, "         2  Thomas Smith");
  EXPECT_EQ(items[1].text, "         1  Mary Smith");
}

}  // namespace
}  // namespace wrenlow
