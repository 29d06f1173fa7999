/*
 * Checks the partner blocks in both styles, the name length and the notes notices against exact
 * text, so that a shift of one blank fails. The fixture stores Ellen's four marriages in a
 * FamilyTree, and Others runs OtherPartners from Tom's side with the style under test.
 */
#include "family/page_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/expected_page.h"
#include "testing/family_tree.h"

namespace wrenlow {
namespace {

using testing::FamilyTree;
using testing::Lines;
using testing::Someone;

std::string Plain(uint64_t n) { return std::to_string(n); }
// Expects at most 10 digits, as the blank count is an unsigned subtraction.
std::string Wide(uint64_t n) {
  std::string d = std::to_string(n);
  return std::string(10 - d.size(), ' ') + d;
}

// Tom (2) is married to Ellen (3), who was married before to Bob (4, direct line, number 10, full title
// "Sir") and to Carl (5), and to someone whose record is missing (99).
class EllensMarriages : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.Put(Someone(2, "Tom", "Hill", "M"));
    t_.Put(Someone(3, "Ellen", "Hill", "F"));
    Person bob = Someone(4, "Bob", "Hill", "M", 0, 0, 0, true);
    bob.fulltitle = "Sir";
    t_.Put(bob);
    t_.Number(4, 10);
    t_.Put(Someone(5, "Carl", "Hill", "M"));
    // Added with M_ORDER 2 before 1, so Bob's block coming first shows the sort and not the order
    // of adding.
    t_.Marry(5, 3, 2);
    t_.Marry(4, 3, 1);
    t_.Marry(99, 3, 3);
    t_.Marry(2, 3, 4);
  }
  std::string Others(const page::PartnerBlockStyle& style) {
    Person tom = t_.db().PersonById(2);
    return page::OtherPartners(t_.db(), tom, 2, t_.db().PersonById(3), style);
  }
  FamilyTree t_;
};

TEST_F(EllensMarriages, OtherPartnersInThePagesStyle) {
  const std::vector<std::string> lines = Lines(Others({/*star=*/true, /*full_title=*/true, &Plain}));
  // Two blocks of 8 lines each: marriage, empty, name, rule, three life lines and a blank one.
  // Carl's name line is therefore 8 + 2 = 10.
  ASSERT_EQ(lines.size(), 16u);  // Bob's and Carl's blocks in M_ORDER; Tom and the missing record left out
  EXPECT_EQ(lines[0].substr(0, 14), "     MARRIED: ");
  EXPECT_EQ(lines[1], "");
  // Bob, Hill and Sir count 3 + 4 + 3 = 10, which leaves 64 - 10 = 54 blanks and a rule of 10 + 3
  // = 13.
  EXPECT_EQ(lines[2], "*       Bob Hill Sir" + std::string(54, ' ') + "10");
  EXPECT_EQ(lines[3], std::string(8, ' ') + std::string(13, '-'));
  EXPECT_EQ(lines[4].substr(0, 14), "        BORN: ");
  EXPECT_EQ(lines[7], std::string(8, ' '));
  EXPECT_EQ(lines[10], "        Carl Hill " + std::string(56, ' '));  // off the direct line: no tag
}

TEST_F(EllensMarriages, OtherPartnersInThePrintedSheetsStyle) {
  const std::vector<std::string> lines = Lines(Others({/*star=*/false, /*full_title=*/false, &Wide}));
  ASSERT_EQ(lines.size(), 16u);
  // Without the full title the length is 7: 57 blanks and a rule of 10.
  EXPECT_EQ(lines[2], "        Bob Hill " + std::string(57, ' ') + "        10");
  EXPECT_EQ(lines[3], std::string(8, ' ') + std::string(10, '-'));
  EXPECT_EQ(lines[10], "        Carl Hill " + std::string(56, ' '));
}

TEST(NameLength, CountsTheFullTitleOnlyWhenAsked) {
  Person x = Someone(1, "Ann", "Lee", "F");
  x.title = "Dr";
  x.sjn = "Jr.";
  x.fulltitle = "Dame";
  // 2 + 3 + 3 + 3 characters; the full title adds 4.
  EXPECT_EQ(page::NameLength(x, false), 11);
  EXPECT_EQ(page::NameLength(x, true), 15);
}

TEST(NotesTexts, AGroupWithoutNotesGivesTheNotices) {
  FamilyTree t;
  t.Put(Someone(2, "In", "Group", "M"));
  t.Group(1, 2);
  t.AddNotes(1, "Came from Kent.", "Parish books seen.");
  EXPECT_EQ(NotesTexts(t.db(), 1),
            (std::pair<std::string, std::string>{"Came from Kent.", "Parish books seen."}));
  const std::pair<std::string, std::string> none{"No family history file was found.",
                                                 "No research notes file was found."};
  EXPECT_EQ(NotesTexts(t.db(), 2), none);
  EXPECT_EQ(NotesTexts(t.db(), 0), none);
}

}  // namespace
}  // namespace wrenlow
