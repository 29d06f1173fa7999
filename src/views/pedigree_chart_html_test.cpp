/*
 * Compares the pedigree page of one small seven-person tree with stored fixture pages or with
 * fragments written out in the tests. The fixture class puts that tree into a temporary database
 * before each test; a test may then change a record, and the chart helper builds the page from
 * what the database holds at that moment. The date and escaping functions are checked on plain
 * strings, without a tree. Several of the writing tests go through a file system that counts calls
 * or makes a chosen one fail, then look at what is left in the folder.
 */
#include "views/pedigree_chart_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/durable/fault_file_system.h"
#include "family/html_charset.h"
#include "testing/family_tree.h"

namespace wrenlow::views {
namespace {

using testing::Someone;
using TempTree = testing::FamilyTree;

// Read in binary so that carriage returns and code page 1252 bytes compare unchanged. A missing
// fixture is reported without stopping the test; the empty text then fails the comparison as well.
std::string Expected(const std::string& name) {
  std::ifstream in(std::string(WRENLOW_TEST_FIXTURES) + "/pedchart/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Three generations above Dr. John Smith Jr. (identifier 10), everyone recorded, with stored numbers
// for all but Ann Brown; Eliza Price holds two numbers.
class ChartTree : public ::testing::Test {
 protected:
  // The stored numbers follow the Ahnentafel rule from John's 5: father 2 x 5 = 10, mother 11,
  // then 20 for Thomas, 22 and 23 for Mary's parents; Ann would be 21 and is left without. The
  // dates cover each rewrite: "<1900" gives "bef 1900", ">1950" gives "aft 1950", "1860<1865"
  // gives "1860~1865", and "<1920<1925" keeps its second "<", which must then be escaped.
  void SetUp() override {
    Person john = Someone(10, "John", "Smith", "M", 20, 21);
    john.title = "Dr.";
    john.sjn = "Jr.";
    john.dob = "<1900";
    john.dod = ">1950";
    tree.Put(john);
    Person william = Someone(20, "William", "Smith", "M", 40, 41);
    william.dob = "1860<1865";
    tree.Put(william);
    Person mary = Someone(21, "Mary", "Jones", "F", 50, 51);
    mary.dod = "<1920<1925";
    tree.Put(mary);
    Person thomas = Someone(40, "Thomas", "Smith", "M");
    thomas.dob = "Abt. 1830 & 1831";
    tree.Put(thomas);
    tree.Put(Someone(41, "Ann", "Brown", "F"));
    Person hugh = Someone(50, "Hugh", "Jones", "M");
    hugh.dob = " 1832 ";
    hugh.dod = "1901";
    tree.Put(hugh);
    tree.Put(Someone(51, "Eliza", "Price", "F"));
    tree.Number(10, 5);
    tree.Number(20, 10);
    tree.Number(21, 11);
    tree.Number(40, 20);
    tree.Number(50, 22);
    tree.Number(51, 23);
    tree.Number(51, 99);
  }
  // Mary's father is not recorded (her mother still is).
  void DropMarysFather() {
    // Clears one link and leaves the mother, 51, in place. The ASSERT returns from this helper
    // only, so a failed update marks the test failed but the caller runs on.
    Person mary = tree.db().PersonById(21);
    mary.f_num = 0;
    ASSERT_TRUE(tree.db().UpdatePerson(mary).ok());
  }
  std::string Chart(ChartOptions o) { return PedigreeChartHtml(tree.db(), 10, o); }

  TempTree tree;
};

ChartOptions Short3(bool cleanup) {
  ChartOptions o;
  o.generations = 3;
  o.cleanup = cleanup;
  return o;
}

TEST_F(ChartTree, ThreeGenerationsWithoutCleanupIsTheSevenRowPattern) {
  EXPECT_EQ(Chart(Short3(false)), Expected("three_generations.html"));
}

TEST_F(ChartTree, CleanupDropsTheRowsOfUnrecordedAncestorsAndTheMiddleRow) {
  DropMarysFather();
  EXPECT_EQ(Chart(Short3(true)), Expected("cleanup.html"));
}

TEST_F(ChartTree, NumbersOffShowsNoNumberAndEmptyCellsForUnrecordedAncestors) {
  DropMarysFather();
  ChartOptions o = Short3(false);
  o.numbers = ChartOptions::Numbers::kNone;
  EXPECT_EQ(Chart(o), Expected("numbers_off.html"));
}

TEST_F(ChartTree, CurrentNumberShowsTheFirstStoredNumberAndNothingWithoutOne) {
  ChartOptions o = Short3(false);
  o.numbers = ChartOptions::Numbers::kStored;
  EXPECT_EQ(Chart(o), Expected("current_number.html"));
}

TEST_F(ChartTree, LongDataRewritesAndEscapesTheDates) {
  // Angle brackets in a name, so that the escaping is checked on names as well as on dates.
  Person eliza = tree.db().PersonById(51);
  eliza.f_name = "Eliza <b>";
  ASSERT_TRUE(tree.db().UpdatePerson(eliza).ok());
  ChartOptions o = Short3(true);
  o.long_data = true;
  o.font_size = 12;
  EXPECT_EQ(Chart(o), Expected("long_dates.html"));
}

TEST_F(ChartTree, DefaultNumbersStandAloneInTheCellsOfUnrecordedAncestors) {
  DropMarysFather();
  const std::string page = Chart(Short3(false));
  // With three generations a row has four cells, two for each generation above the start person.
  // Position 6 is Mary's father; position 7 is expected without a name too, although Mary's record
  // still links to her mother.
  EXPECT_NE(page.find("<TR><TD>|</TD><TD></TD><TD></TD><TD>6) </TD></TR>\r"), std::string::npos);
  EXPECT_NE(page.find("<TR><TD></TD><TD></TD><TD></TD><TD>7) </TD></TR>\r"), std::string::npos);
}

TEST_F(ChartTree, ThirteenGenerationsHave8191RowsOf24Cells) {
  // Thirteen full generations hold 2^13 - 1 = 8191 positions, one row each, and the twelve
  // generations above the start person take two cells each, 24 in all.
  const std::string page = Chart(ChartOptions{13, ChartOptions::Numbers::kPosition, false, 8, false});
  size_t rows = 0, cells = 0;
  for (size_t at = page.find("<TR>"); at != std::string::npos; at = page.find("<TR>", at + 1)) ++rows;
  for (size_t at = page.find("<TD>"); at != std::string::npos; at = page.find("<TD>", at + 1)) ++cells;
  EXPECT_EQ(rows, 8191u);
  EXPECT_EQ(cells, 8191u * 24u);
  EXPECT_EQ(page.find('\n'), std::string::npos);
  EXPECT_NE(page.find("<TD>4096) </TD>"), std::string::npos);  // the first position of generation 12
  EXPECT_NE(page.find("<TD>8191) </TD>"), std::string::npos);
  // With clean-up only the seven recorded ancestors are left.
  const std::string clean = Chart(ChartOptions{13, ChartOptions::Numbers::kPosition, false, 8, true});
  rows = 0;
  for (size_t at = clean.find("<TR>"); at != std::string::npos; at = clean.find("<TR>", at + 1)) ++rows;
  // Six rows for seven persons: clean-up also takes out the middle row, the start person's own,
  // whose name stands in the heading.
  EXPECT_EQ(rows, 6u);
  EXPECT_NE(clean.find("<body><font>13 Generation Pedigree Chart for<br>"), std::string::npos);
}

TEST_F(ChartTree, AMissingStartPersonNamesNobodyAndCleanupLeavesNoRows) {
  const std::string page = PedigreeChartHtml(tree.db(), 777, Short3(true));
  EXPECT_NE(page.find("Chart for<br></font>\r<table>\r\r</table><br></body></HTML>"), std::string::npos);
}

TEST_F(ChartTree, AStartBelowTwoMeansPersonOne) {
  Person root = tree.db().PersonById(1);
  root.f_name = "Root";
  root.l_name = "Person";
  ASSERT_TRUE(tree.db().UpdatePerson(root).ok());
  // All three starts must give person 1. SetUp does not put that record, so the update above
  // counts on the tree coming with one. The blank after "Person" stands before an empty suffix.
  for (int64_t start : {-1, 0, 1})
    EXPECT_NE(PedigreeChartHtml(tree.db(), start, Short3(true)).find("Chart for<br>Root Person </font>"),
              std::string::npos)
        << start;
}

// The chart declares code page 1252 on the line after "<head>", inside the first 1024 bytes and before any
// byte beyond ASCII (where a browser looks for it), and holds the names as stored: "ö" as \xF6, "€" as \x80.
TEST_F(ChartTree, DeclaresItsCodePageBeforeAnyText) {
  Person john = tree.db().PersonById(10);
  // A hex escape takes in every hex digit that follows; "r" is none, so \xF6 ends there. A letter
  // such as "e" would need the literal split in two.
  john.f_name = "J\xF6rg \x80";
  ASSERT_TRUE(tree.db().UpdatePerson(john).ok());
  ASSERT_TRUE(MakePedigreeChart(tree.db(), 10, Short3(true), tree.db().folder()).ok());
  std::ifstream in(tree.db().folder() / kPedigreeChartFile, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, PedigreeChartHtml(tree.db(), 10, Short3(true)));
  const std::string line =
      std::string("\r<HTML>\r<head>\r") + kHtmlCharsetMeta + "\r<style type='text/css'>\r";
  const size_t meta = file.find(line);
  ASSERT_NE(meta, std::string::npos);
  // The length of the whole run is added, so the end of the declaration, not just its start, must
  // lie within the first 1024 bytes.
  EXPECT_LT(meta + line.size(), 1024u);
  // char may be signed, which makes \xF6 negative; without the cast no byte would then compare as
  // 0x80 or more and the search would run to the end.
  const size_t first_high =
      std::find_if(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
      file.begin();
  EXPECT_LT(meta, first_high);
  EXPECT_NE(file.find("Chart for<br>Dr. J\xF6rg \x80 Smith Jr.</font>"), std::string::npos);
}

// Trimming comes before the rewrite and is not repeated after it, hence the blank kept at the end
// of "bef " for a lone "<".
TEST(ChartDate, Rewrites) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" 1900 ", "1900"},
      {"<1900", "bef 1900"},
      {">1900", "aft 1900"},
      {"1890<1900", "1890~1900"},
      {"1890<1900<1910", "1890~1900<1910"},  // only the first later "<"
      {"<1890<1900", "bef 1890<1900"},       // a first "<" is the only rewrite
      {">1890<1900", "aft 1890<1900"},
      {"1890>1900", "1890>1900"},  // a later ">" stays
      {"<", "bef "},
  };
  for (const Case& c : cases) EXPECT_EQ(ChartDate(c.stored), c.shown) << c.stored;
}

// The same dates padded with blanks to every width up to 40 and placed anywhere in it, as in fields of any
// width: the blanks around them go and the rewrite still finds its "<".
TEST(ChartDate, TheSameWhateverTheBlanksAround) {
  struct Case {
    std::string date, shown;
  } cases[] = {
      {"1900", "1900"},
      {"1890<1900", "1890~1900"},
      {"<1900", "bef 1900"},
      {">1900", "aft 1900"},
      {"x", "x"},
      {"12 Mar 1890 <", "12 Mar 1890 ~"},
      {"\xE9t\xE9 1 2", "\xE9t\xE9 1 2"},  // bytes above 127 and blanks inside stay
  };
  // Tries each width up to 40 and, within it, each number of leading blanks: "1900" alone gives 1
  // + 2 + ... + 37 = 703 stored forms. Writing the bound as a sum keeps the unsigned sizes from
  // wrapping below zero.
  for (const Case& c : cases)
    for (size_t width = c.date.size(); width <= 40; ++width)
      for (size_t before = 0; before + c.date.size() <= width; ++before) {
        const std::string stored =
            std::string(before, ' ') + c.date + std::string(width - before - c.date.size(), ' ');
        ASSERT_EQ(ChartDate(stored), c.shown) << "\"" << stored << "\"";
      }
}

TEST(HtmlText, EscapesOnlyTheThreeMarkupCharacters) {
  EXPECT_EQ(HtmlText("A & B <i>\"x\" 'y' \xE9"), "A &amp; B &lt;i&gt;\"x\" 'y' \xE9");
}

TEST_F(ChartTree, WrittenWholeUnderItsNameReplacingTheOldChart) {
  const std::filesystem::path folder = tree.db().folder();
  const std::string page = Chart(Short3(true));
  ASSERT_TRUE(WritePedigreeChart(folder, "old chart").ok());
  ASSERT_TRUE(WritePedigreeChart(folder, page).ok());
  std::ifstream in(folder / kPedigreeChartFile, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), page);
  EXPECT_EQ(s.str().substr(0, 3), "<!D");  // no byte order mark
  // An unfinished file carries the chart's name plus a dot and an ending; the finished chart has
  // no dot after "html" and is not matched.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find("PedigreeChart.html."), std::string::npos)
        << "left behind: " << e.path();
}

TEST_F(ChartTree, AFailedWriteKeepsTheOldChartAndSaysSo) {
  const std::filesystem::path folder = tree.db().folder();
  ASSERT_TRUE(WritePedigreeChart(folder, "old chart").ok());
  FaultFileSystem faulty(FileSystem::Default());
  faulty.FailNthRename(1);
  const Status s = WritePedigreeChart(folder, Chart(Short3(true)), &faulty);
  EXPECT_FALSE(s.ok());
  std::ifstream in(folder / kPedigreeChartFile, std::ios::binary);
  std::ostringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "old chart");
}

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Made and written piece by piece, the file is the page byte for byte, also when the page takes many
// pieces (thirteen generations without clean-up are about 1.8 MB here).
TEST_F(ChartTree, MadeStraightIntoTheFileItIsThePage) {
  const std::filesystem::path folder = tree.db().folder();
  const ChartOptions cases[] = {
      Short3(true),
      {13, ChartOptions::Numbers::kPosition, false, 8, false},
      {13, ChartOptions::Numbers::kStored, true, 12, false},
      {13, ChartOptions::Numbers::kNone, true, 8, true},
  };
  FaultFileSystem counting(FileSystem::Default());
  for (const ChartOptions& o : cases) {
    SCOPED_TRACE(::testing::Message() << o.generations << " generations, clean-up " << o.cleanup);
    // Counted per case: writes left over from the case before would hide a large page written in
    // one go.
    counting.ResetCounts();
    ASSERT_TRUE(MakePedigreeChart(tree.db(), 10, o, folder, &counting).ok());
    const std::string page = Chart(o);
    EXPECT_EQ(FileText(folder / kPedigreeChartFile), page);
    // Above 1 MiB (1,048,576 bytes) a page must go out in more than one write; smaller pages may
    // fit a single one and are not held to it.
    if (page.size() > (size_t{1} << 20)) {
      EXPECT_GT(counting.counts().writes, 1);
    }
  }
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find("PedigreeChart.html."), std::string::npos)
        << "left behind: " << e.path();
}

TEST_F(ChartTree, AMakeThatFailsKeepsTheOldChartAndSaysSo) {
  const std::filesystem::path folder = tree.db().folder();
  const ChartOptions thirteen{13, ChartOptions::Numbers::kPosition, false, 8, false};
  for (const bool in_the_rename : {false, true}) {
    SCOPED_TRACE(in_the_rename ? "the rename fails" : "the second piece is not written");
    ASSERT_TRUE(WritePedigreeChart(folder, "old chart").ok());
    FaultFileSystem faulty(FileSystem::Default());
    if (in_the_rename) {
      faulty.FailNthRename(1);
    } else {
      // The first piece has been written when this write fails, so the removal of a half-written
      // file is tested. That takes a page of several pieces, hence thirteen generations without
      // clean-up.
      faulty.FailNthWrite(2, 100);
    }
    EXPECT_FALSE(MakePedigreeChart(tree.db(), 10, thirteen, folder, &faulty).ok());
    EXPECT_EQ(FileText(folder / kPedigreeChartFile), "old chart");
    EXPECT_FALSE(std::filesystem::exists(folder / "PedigreeChart.html.wrenlow-new"));
  }
}

}  // namespace
}  // namespace wrenlow::views
