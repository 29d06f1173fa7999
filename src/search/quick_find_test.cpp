/*
 * Checks the quick find logic without its dialog: how text is read as a number, which outcome each
 * text leads to on a small tree, and what the two prompts say. The first two tests run through
 * tables of cases, so a new case is one more entry.
 */
#include "search/quick_find.h"

#include <gtest/gtest.h>

#include "testing/tree_fixture.h"

namespace wrenlow {
namespace {

TEST(LeadingNumber, TakesTheLongestLeadingNumber) {
  struct Case {
    const char* text;
    double want;
  };
  // "-" has a sign but no digit and gives 0, "1 2" stops at the inner blank, and "007" is read as
  // decimal 7.
  const Case cases[] = {{"12", 12},  {"  7", 7}, {"12abc", 12}, {"1.5", 1.5}, {"-3", -3},
                        {"+4", 4},   {"", 0},    {"abc", 0},    {"x1", 0},    {"0", 0},
                        {".5", 0.5}, {"3.", 3},  {"-", 0},      {"1 2", 1},   {"007", 7}};
  // The text is printed in quotes so that an empty or blank-led case can be recognised in a
  // failure.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.want) << '"' << c.text << '"';
}

class QuickFindTest : public testing::TreeTest {};

// Number 1 comes with the fixture's tree; 12 and 40 are added here for one person, so both must
// lead to id 2.
TEST_F(QuickFindTest, OutcomesByTypedText) {
  Person p = Person::Blank();
  p.id_num = 2;
  p.f_name = "Twice";
  p.a_flag = true;
  ASSERT_TRUE(db().AppendPerson(p).ok());
  ASSERT_TRUE(db().AppendNumber(2, 12).ok());
  ASSERT_TRUE(db().AppendNumber(2, 40).ok());
  using K = QuickFindResult::Kind;
  struct Case {
    const char* text;
    K kind;
    uint64_t number;
    int64_t id;
  };
  // "0.9" is invalid and not merely unheld, because the test for less than 1 comes before the one
  // for fractions. The long row of nines is about 1e23, beyond 2^64, so it is not found.
  const Case cases[] = {
      {"1", K::kFound, 1, 1},                                 // the root person of a new tree
      {"12abc", K::kFound, 12, 2}, {"40", K::kFound, 40, 2},  // one person, two numbers
      {"0", K::kInvalid, 0, 0},    {"", K::kInvalid, 0, 0},
      {"-5", K::kInvalid, 0, 0},   {"a12", K::kInvalid, 0, 0},
      {"0.9", K::kInvalid, 0, 0},  {"1.5", K::kNotFound, 0, 0},
      {"13", K::kNotFound, 13, 0}, {"99999999999999999999999", K::kNotFound, 0, 0},
  };
  for (const Case& c : cases) {
    QuickFindResult r = QuickFind(db(), c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    if (c.kind == K::kFound) {
      EXPECT_EQ(r.number, c.number) << c.text;
      EXPECT_EQ(r.id, c.id) << c.text;
    }
  }
}

TEST(QuickFindPrompts, TextsTitleAndIcon) {
  EXPECT_EQ(InvalidNumberPrompt().Text(), "That number is not valid.");
  EXPECT_EQ(NotFoundPrompt().Text(), "That person was not found.");
  for (const Prompt& p : {InvalidNumberPrompt(), NotFoundPrompt()}) {
    EXPECT_EQ(p.title, "Warning: Not Found");
    EXPECT_EQ(p.icon, PromptIcon::kStop);
    EXPECT_EQ(p.buttons, PromptButtons::kOk);
  }
}

}  // namespace
}  // namespace wrenlow
