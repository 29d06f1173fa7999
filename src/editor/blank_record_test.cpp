/*
 * Checks which action CheckBlankRecord picks for a page, its flags and the person's prerequisites,
 * and what prompt comes with it. A table of cases compares the action, the title and the first
 * line. A loop over pages 2 to 4 then compares the whole question. All inputs are plain arguments,
 * so no window or database is set up.
 */
#include "editor/blank_record.h"

#include <gtest/gtest.h>

namespace wrenlow::editor {
namespace {

TEST(BlankRecordTest, DecisionsByPageFlagsAndPrerequisites) {
  Person man = Person::Blank();
  man.sex = "M";
  Person nosex = Person::Blank();
  struct Case {
    int page;
    bool changed, pending, empty;
    // Points at man or nosex above, which must outlive the table.
    const Person* person;
    bool partner;
    BlankAction want;
    std::string title, first_line;
  };
  const std::vector<Case> cases = {
      {2, true, true, true, &nosex, false, BlankAction::kNothing, "", ""},  // typing: never interferes
      {2, false, false, true, &nosex, false, BlankAction::kRefuse, "Missing Data",
       "You must first enter a sex on the Individual page"},
      {3, false, true, false, &nosex, true, BlankAction::kRefuse, "Missing Data",
       "You must first enter a sex on the Individual page"},
      {3, false, true, false, &man, false, BlankAction::kRefuse, "Missing Data",
       "You must first add a spouse/partner on the Marriage page"},
      {4, false, true, false, &nosex, false, BlankAction::kPrepare, "", ""},  // census: no prerequisite
      {2, false, true, false, &man, false, BlankAction::kPrepare, "", ""},
      {2, false, false, true, &man, false, BlankAction::kAsk, "Add a record blank?",
       "You will need to add a blank"},
      {2, false, false, false, &man, true, BlankAction::kNothing, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page) + " " + c.first_line);
    BlankDecision d = CheckBlankRecord(c.page, c.changed, c.pending, c.empty, *c.person, c.partner);
    EXPECT_EQ(d.action, c.want);
    // Rows with an empty title expect no prompt, so only their action is compared.
    if (!c.title.empty()) {
      EXPECT_EQ(d.prompt.title, c.title);
      // Stops the test here if there are no lines, since the next check reads lines[0].
      ASSERT_FALSE(d.prompt.lines.empty());
      EXPECT_EQ(d.prompt.lines[0], c.first_line);
    }
  }
  // The three pages' questions differ only in what is added.
  const std::vector<std::string> second_lines = {"record before adding a marriage.",
                                                 "record before adding a child.",
                                                 "record before adding a census return."};
  // Page - 2 indexes second_lines, so page 3 takes element 1, the child line. The partner is given
  // because page 3 refuses without one, as the table shows.
  for (int page = 2; page <= 4; ++page) {
    BlankDecision d = CheckBlankRecord(page, false, false, true, man, true);
    ASSERT_EQ(d.action, BlankAction::kAsk);
    EXPECT_EQ(d.prompt.lines, (std::vector<std::string>{"You will need to add a blank",
                                                        second_lines[page - 2], "", "Add a Blank Record?"}));
    EXPECT_EQ(d.prompt.buttons, PromptButtons::kOkCancel);
    EXPECT_EQ(d.prompt.icon, PromptIcon::kQuestion);
    EXPECT_EQ(d.prompt.default_answer, Answer::kOk);
  }
  // The refusal for a missing sex carries no icon, unlike the question above.
  EXPECT_EQ(CheckBlankRecord(2, false, false, true, nosex, false).prompt.icon, PromptIcon::kNone);
}

}  // namespace
}  // namespace wrenlow::editor
