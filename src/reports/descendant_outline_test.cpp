#include "reports/descendant_outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/expected_page.h"
#include "testing/report_tree_for_tests.h"

namespace wrenlow {
namespace {

using report_tree::ExpectedReport;
using testing::Lines;
using testing::Someone;
using TempTree = testing::FamilyTree;

class Outline : public ::testing::Test {
 protected:
  void SetUp() override { report_tree::PutReportFamily(t_); }
  TempTree t_;
};

TEST_F(Outline, MatchesTheHandWrittenOutlines) {
  struct Case {
    int64_t spacer, level, cousins, spouses;
    const char* expected;
  };
  const Case cases[] = {
      {1, 7, 1, 1, "outline_s1_l7.txt"},           {2, 7, 1, 1, "outline_s2_l7.txt"},
      {3, 7, 1, 1, "outline_s3_l7.txt"},           {1, 2, 1, 1, "outline_s1_l2.txt"},
      {1, 3, 1, 1, "outline_s1_l3.txt"},           {1, 7, 0, 1, "outline_s1_l7_nocousins.txt"},
      {1, 7, 1, 0, "outline_s1_l7_nospouses.txt"}, {9, 7, 1, 1, "outline_s1_l7.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Prefs prefs;
    prefs.usespacer = c.spacer;
    prefs.prnlevel = c.level;
    prefs.prncousin = c.cousins;
    prefs.prnspouse = c.spouses;
    // The text begins with the line break of its first line and has none after its last.
    EXPECT_EQ(DescendantOutline(t_.db(), prefs, 6) + "\r", ExpectedReport(c.expected));
  }
}

TEST_F(Outline, RootAloneAndNoStart) {
  Prefs prefs;
  // The root person has no spouse line, and with no parent couple nothing follows.
  EXPECT_EQ(DescendantOutline(t_.db(), prefs, 1), "\r1 Mary Ann Smith  1875 - ");
  EXPECT_EQ(DescendantOutline(t_.db(), prefs, 0), "");
}

TEST(OutlineLevels, TwoDigitLevelsAreWrittenInFull) {
  TempTree t;
  // A direct line of twelve generations: person k holds number 2^(k-1), the father of person k - 1.
  for (int64_t k = 1; k <= 12; ++k) {
    Person p = Someone(k, "Gen" + std::to_string(k), "Line", "M", k < 12 ? k + 1 : 0, 0, 1, true);
    t.Put(p);
    if (k > 1) t.Number(k, uint64_t{1} << (k - 1));
  }
  Prefs prefs;
  prefs.prnlevel = 12;
  std::vector<std::string> lines = Lines(DescendantOutline(t.db(), prefs, uint64_t{1} << 11));
  ASSERT_EQ(lines.size(), 13u);  // the empty first line and twelve persons
  EXPECT_EQ(lines[9], std::string(40, ' ') + "9 Gen4 Line   - ");
  EXPECT_EQ(lines[10], std::string(45, ' ') + "10 Gen3 Line   - ");
  EXPECT_EQ(lines[12], std::string(55, ' ') + "12 Gen1 Line   - ");
  prefs.prnlevel = 7;
  lines = Lines(DescendantOutline(t.db(), prefs, uint64_t{1} << 11));
  ASSERT_EQ(lines.size(), 8u);  // the walk stops at the deepest level printed
  EXPECT_EQ(lines[7], std::string(30, ' ') + "7 Gen6 Line   - ");
}

}  // namespace
}  // namespace wrenlow
