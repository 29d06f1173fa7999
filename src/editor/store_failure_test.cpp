// Every editor Save reports a store that fails to write as a failure, never as success.
#include <gtest/gtest.h>

#include <functional>

#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "editor/add_parents.h"
#include "editor/census_save.h"
#include "editor/children_save.h"
#include "editor/editor_data.h"
#include "editor/individual_save.h"
#include "editor/marriage_save.h"
#include "editor/notes_save.h"
#include "editor/sort_moves.h"
#include "testing/tree_fixture.h"

namespace wrenlow::editor {
namespace {

// Runs the tree fixture on a file system whose writes can be made to fail on demand, wrapped
// around the default one.
class StoreFailureTest : public testing::TreeTest {
 protected:
  FileSystem* file_system() override { return &fault_; }
  FaultFileSystem fault_{FileSystem::Default()};
};

// Builds a small family while writes still work, then makes them fail and tries each save and both
// moves. Finally it reopens the tree to check that none of them left a trace.
TEST_F(StoreFailureTest, FailedWritesAreReportedAndNothingShowsAsSaved) {
  int64_t man = AddPerson("Tom", "M");
  int64_t wife = AddPerson("Ann", "F");
  Marry(man, wife, 1);
  int64_t kid = AddPerson("Kid", "M", man, wife, 1);
  AddPerson("Kid2", "F", man, wife, 2);
  // Puts only the man in group 1. The wife stays without a group, so the "new return" case, which
  // saves for her, would have to create one.
  ASSERT_TRUE(db().AppendFamilyMember(1, man).ok());
  RecNo ret = AddCensus(1, "1851", "York");
  EditorData d = LoadEditorData(db(), man);
  ASSERT_EQ(d.partners.size(), 1u);
  const PartnerRow shown = d.partners[0];
  // Taken before the faults start; a partner, child or parent added by a failed save would raise
  // it.
  int64_t h = db().HighestPersonId();

  struct Case {
    const char* what;
    std::function<SaveOutcome()> save;
  };
  // Each save returns its own result type. Converting to SaveOutcome keeps just the shared part,
  // which lets one loop check them all.
  const std::vector<Case> cases = {
      {"individual", [&] { return SaveOutcome(SaveIndividual(db(), man, IndividualBoxes{})); }},
      {"new partner", [&] { return SaveOutcome(SaveMarriage(db(), man, true, nullptr, MarriageBoxes{})); }},
      {"partner", [&] { return SaveOutcome(SaveMarriage(db(), man, false, &shown, MarriageBoxes{})); }},
      {"new child", [&] { return SaveOutcome(SaveChild(db(), man, true, 0, wife, ChildBoxes{})); }},
      {"child", [&] { return SaveOutcome(SaveChild(db(), man, false, kid, wife, ChildBoxes{})); }},
      {"new return", [&] { return SaveOutcome(SaveCensus(db(), wife, true, 0, CensusBoxes{})); }},
      {"return", [&] { return SaveOutcome(SaveCensus(db(), man, false, ret, CensusBoxes{})); }},
      {"history", [&] { return SaveOutcome(SaveNotes(db(), man, NotesKind::kHistory, "text")); }},
      {"parents", [&] { return SaveOutcome(SaveAddParents(db(), wife, AddParentsBoxes{})); }},
  };
  // Must come after the whole setup, whose own writes have to succeed.
  fault_.CrashAfter(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveOutcome o = c.save();
    EXPECT_FALSE(o.ok());
    EXPECT_FALSE(o.written);
    EXPECT_EQ(o.problem.title, "Cannot Save");
    EXPECT_EQ(o.problem.icon, PromptIcon::kStop);
    // ASSERT rather than EXPECT, because the next line indexes into the list. The second line
    // carries the store's own message.
    ASSERT_EQ(o.problem.lines.size(), 2u);
    EXPECT_EQ(o.problem.lines[0], "The record could not be saved.");
  }
  // The rows are chosen so that each move has something to write: Kid2 (row 1) up past Kid, and
  // Kid (row 0) down past Kid2. Moving row 0 up would return OK without a write.
  size_t selected = 0;
  EXPECT_FALSE(MoveUp(db(), SortKind::kChildren, man, 1, &selected).ok());
  EXPECT_FALSE(MoveDown(db(), SortKind::kChildren, man, 0, &selected).ok());

  // With the faults gone, the tree is opened again so that the checks read what was stored, not
  // what the failed session held in memory.
  fault_.ClearFaults();
  Reopen();
  EXPECT_EQ(db().HighestPersonId(), h);
  // Still 0: the failed census save created no family group for the wife.
  EXPECT_EQ(db().FamilyOf(wife), 0);
  EXPECT_FALSE(db().NotesOf(1).found());
  // Kid keeps order number 1; a move that got through would have made it 2.
  EXPECT_EQ(db().PersonById(kid).ord, 1);
}

}  // namespace
}  // namespace wrenlow::editor
