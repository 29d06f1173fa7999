#include "reports/report_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/expected_page.h"
#include "testing/report_tree_for_tests.h"

namespace wrenlow {
namespace {

using report_tree::ExpectedReport;
using testing::Lines;
using TempTree = testing::FamilyTree;

class PrintedSheet : public ::testing::Test {
 protected:
  void SetUp() override { report_tree::PutReportFamily(t_); }

  std::string Sheet(int64_t id, uint64_t number, int64_t marr, int64_t child, int64_t cens = 3) {
    Prefs prefs;
    prefs.prn_marr = marr;
    prefs.prn_child = child;
    prefs.prn_cens = cens;
    // The main window's own choices must not leak into the printout.
    prefs.disp_marr = 3;
    prefs.disp_child = 1;
    return FamilySheetText(t_.db(), prefs, id, number);
  }

  TempTree t_;
};

TEST_F(PrintedSheet, ThreeMarriagesInEveryMarriageAndChildrenMode) {
  const char* const marr[] = {"print_marr_m1_john.txt", "print_marr_m2_john.txt", "print_marr_m3_john.txt"};
  const char* const kids[] = {"print_children_c1_john.txt", "print_children_c2_john.txt",
                              "print_children_c3_john.txt"};
  for (int m = 1; m <= 3; ++m) {
    for (int c = 1; c <= 3; ++c) {
      SCOPED_TRACE(::testing::Message() << "PRN_MARR " << m << " PRN_CHILD " << c);
      EXPECT_EQ(Sheet(2, 2, m, c), ExpectedReport("print_person_john.txt") + ExpectedReport(marr[m - 1]) +
                                       ExpectedReport(kids[c - 1]) + "\r");
    }
  }
}

TEST_F(PrintedSheet, OneMarriageAndNoMarriage) {
  struct Case {
    int64_t id, marr;
    const char* expected;
  };
  const Case cases[] = {
      {5, 1, "print_tom_m12.txt"},  {5, 2, "print_tom_m12.txt"},   {5, 3, "print_tom_m3.txt"},
      {11, 1, "print_paul_m1.txt"}, {11, 2, "print_paul_m23.txt"}, {11, 3, "print_paul_m23.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "person " << c.id << " PRN_MARR " << c.marr);
    // Paul has a child, but without a marriage no child is listed.
    EXPECT_EQ(Sheet(c.id, 0, c.marr, 2), ExpectedReport(c.expected));
  }
}

TEST_F(PrintedSheet, CensusReturnsByPreference) {
  const std::string head = ExpectedReport("print_person_john.txt") +
                           ExpectedReport("print_marr_m1_john.txt") +
                           ExpectedReport("print_children_c2_john.txt") + "\r";
  const std::string six = ExpectedReport("census_groups12.txt");
  const std::string seventh = ExpectedReport("census_group3.txt");
  EXPECT_EQ(Sheet(2, 2, 1, 2, 1), head + six);            // first six: groups of three and three
  EXPECT_EQ(Sheet(2, 2, 1, 2, 2), head + six + seventh);  // all seven: three, three and one
  EXPECT_EQ(Sheet(2, 2, 1, 2, 3), head);                  // none
  EXPECT_EQ(Sheet(2, 2, 1, 2, 0), head + six);            // an unknown value reads as the default
}

TEST_F(PrintedSheet, TwentyOneReturnsPrintTheFirstTwenty) {
  std::vector<std::string> lines = Lines(Sheet(11, 0, 2, 3, 2));
  std::vector<std::string> headings;
  for (const std::string& l : lines) {
    if (l.size() > 5 && l.compare(5, 5, "Essex") == 0) headings.push_back(l);
  }
  ASSERT_EQ(headings.size(), 7u);  // six groups of three and one of two
  EXPECT_EQ(headings[0], "1700 Essex" + std::string(18, ' ') + " 1710 Essex" + std::string(18, ' ') +
                             " 1720 Essex" + std::string(18, ' '));
  EXPECT_EQ(headings[6], "1880 Essex" + std::string(18, ' ') + " 1890 Essex" + std::string(18, ' '));
  EXPECT_EQ(lines.back(), std::string(26, ' ') + "   " + std::string(26, ' '));
  for (const std::string& l : lines) EXPECT_EQ(l.find("1900"), std::string::npos);
  EXPECT_EQ(Lines(Sheet(11, 0, 2, 3, 1)).size(), 8u + 2 * 15);  // first six: two groups
}

TEST_F(PrintedSheet, NumberColumnAndMissingNumbers) {
  // The fill counts the trimmed fields only, so a title moves the number one column to the right.
  const std::string john = Lines(Sheet(2, 2, 1, 1))[0];
  const std::string ellen = Lines(Sheet(3, 3, 1, 1))[0];
  EXPECT_EQ(john.size(), 77u);
  EXPECT_EQ(ellen.size(), 76u);
  EXPECT_EQ(john.substr(67), "         2");
  EXPECT_EQ(ellen.substr(66), "         3");
  // On the direct line under no current number: 0, right-aligned.
  EXPECT_EQ(Lines(Sheet(2, 0, 1, 1))[0].substr(67), "         0");
  // A large number keeps its right edge.
  EXPECT_EQ(Lines(Sheet(2, 1234567, 1, 1))[0].substr(67), "   1234567");
  // Nobody chosen: nothing.
  EXPECT_EQ(Sheet(0, 0, 1, 1), "");
}

TEST_F(PrintedSheet, ChildMarriedThreeTimes) {
  std::vector<std::string> lines = Lines(Sheet(2, 2, 1, 2));
  auto it =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("William") == 1; });
  ASSERT_NE(it, lines.end());
  ASSERT_LE(it + 3, lines.end());
  for (const auto& [line, name] :
       {std::pair{*it, "Rose White "}, {*(it + 1), "Kate Grey "}, {*(it + 2), "Lucy Hale "}}) {
    EXPECT_EQ(line.substr(61), name);  // every partner's name starts in column 62
  }
  EXPECT_EQ((it + 1)->substr(0, 4), "   \"");
}

TEST_F(PrintedSheet, NotesOnRequest) {
  Prefs prefs;
  prefs.prn_cens = 3;
  const std::string plain = FamilySheetText(t_.db(), prefs, 2, 2);
  prefs.prnhist = 1;
  EXPECT_EQ(FamilySheetText(t_.db(), prefs, 2, 2), plain + "\r\rHistory line one\r\nline two");
  prefs.prnmisc = 1;
  EXPECT_EQ(FamilySheetText(t_.db(), prefs, 2, 2),
            plain + "\r\rHistory line one\r\nline two\r\rMisc <b>notes</b> & more");
  prefs.prnhist = 0;
  EXPECT_EQ(FamilySheetText(t_.db(), prefs, 2, 2), plain + "\r\rMisc <b>notes</b> & more");
  // A person in no family group prints the page's text for missing notes.
  prefs.prnhist = 1;
  prefs.prnmisc = 0;
  const std::string tom = FamilySheetText(t_.db(), prefs, 5, 0);
  EXPECT_EQ(tom.substr(tom.size() - 35), "\r\rNo family history file was found.");
}

TEST_F(PrintedSheet, HistoryAndMiscellanyPrintThePageTexts) {
  EXPECT_EQ(HistoryPrintText(t_.db(), 2), "History line one\r\nline two");
  EXPECT_EQ(MiscPrintText(t_.db(), 3), "Misc <b>notes</b> & more");
  EXPECT_EQ(HistoryPrintText(t_.db(), 5), "No family history file was found.");
  EXPECT_EQ(MiscPrintText(t_.db(), 5), "No research notes file was found.");
  EXPECT_EQ(HistoryPrintText(t_.db(), 0), "");
}

}  // namespace
}  // namespace wrenlow
