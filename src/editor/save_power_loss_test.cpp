// Every kind of editor save, with the power cut after each of its file operations: a save the program
// acknowledged is whole after the cut, any other save is wholly there or wholly absent, and every table
// opens. Add Parents once left trees torn this way (parents linked without their numbers or marriage).
#include <gtest/gtest.h>

#include "editor/add_parents.h"
#include "editor/census_save.h"
#include "editor/children_save.h"
#include "editor/editor_data.h"
#include "editor/individual_save.h"
#include "editor/marriage_save.h"
#include "editor/notes_save.h"
#include "editor/sort_moves.h"
#include "testing/power_cut_harness.h"
#include "testing/temp_dir.h"

namespace wrenlow::editor {
namespace {

namespace fs = std::filesystem;
using wrenlow::testing::PowerCutSave;
using wrenlow::testing::RunWithPowerCuts;
using wrenlow::testing::TempDir;

// The root (a man, Ahnentafel number 1), his wife with notes, their marriage and two children.
void MakeSeed(const fs::path& dir) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadWrite, &db).ok());
  Person root = db->PersonById(1);
  root.f_name = "Root";
  root.sex = "M";
  ASSERT_TRUE(db->UpdatePerson(root).ok());
  Person wife = Person::Blank();
  wife.id_num = 2;
  wife.f_name = "Wife";
  wife.sex = "F";
  wife.ind_notes = std::string(800, 'w');
  ASSERT_TRUE(db->AppendPerson(wife).ok());
  for (int64_t id : {3, 4}) {
    Person c = Person::Blank();
    c.id_num = id;
    c.f_name = "Child" + std::to_string(id);
    c.f_num = 1;
    c.m_num = 2;
    c.ord = id - 2;
    ASSERT_TRUE(db->AppendPerson(c).ok());
  }
  Marriage m = Marriage::Blank();
  m.g_num = 1;
  m.b_num = 2;
  m.m_order = 1;
  ASSERT_TRUE(db->AppendMarriage(m).ok());
  ASSERT_TRUE(db->Close().ok());
}

template <class Result>
Status Outcome(const Result& r) {
  EXPECT_TRUE(!r.ok() || r.written);
  return r.status;
}

class SavePowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeSeed(seed_.path()); }
  void Run(const PowerCutSave& s) {
    TempDir work(/*in_memory=*/true);
    wrenlow::testing::PowerCutCounts n = RunWithPowerCuts(seed_.path(), work.path(), s);
    EXPECT_GT(n.acknowledged, 0) << s.name;
    EXPECT_LT(n.acknowledged, n.cut_points) << s.name;
  }
  TempDir seed_{/*in_memory=*/true};
};

TEST_F(SavePowerLossTest, AddParentsIsAllOrNothing) {
  Run({"Add Parents",
       [](Database& db) {
         AddParentsBoxes b;
         b.father.f_name = "Father";
         b.father.l_name = "Lark";
         b.mother.f_name = "Mother";
         b.dom = "1 Jan 1900";
         b.m_where = "Church";
         return Outcome(SaveAddParents(db, 1, b));
       },
       nullptr});
  // The same after an earlier save of the session, whose emptied journal the Add Parents set writes over.
  Run({"Add Parents after an Individual page save",
       [](Database& db) {
         AddParentsBoxes b;
         b.father.f_name = "Father";
         b.mother.f_name = "Mother";
         return Outcome(SaveAddParents(db, 2, b));
       },
       nullptr,
       [](Database& db) {
         IndividualBoxes b;
         b.f_name = "Wife";
         b.notes = std::string(3000, 'i');
         return Outcome(SaveIndividual(db, 2, b));
       }});
}

TEST_F(SavePowerLossTest, EveryEditorPageSaveIsAllOrNothing) {
  Run({"the Individual page",
       [](Database& db) {
         IndividualBoxes b;
         b.f_name = "Renamed";
         b.notes = std::string(1200, 'n');
         b.sex = 'M';
         return Outcome(SaveIndividual(db, 1, b));
       },
       nullptr});
  Run({"the Marriage page, a new partner",
       [](Database& db) {
         MarriageBoxes b;
         b.f_name = "Second";
         b.dom = "1920";
         b.notes = "second marriage";
         return Outcome(SaveMarriage(db, 1, /*new_partner=*/true, nullptr, b));
       },
       nullptr});
  Run({"the Marriage page, the shown partner",
       [](Database& db) {
         std::vector<PartnerRow> partners = LoadPartners(db, db.PersonById(1));
         MarriageBoxes b;
         b.f_name = "Wife";
         b.l_name = "Maiden";
         b.m_where = "Chapel";
         b.notes = std::string(600, 'm');
         return Outcome(SaveMarriage(db, 1, /*new_partner=*/false, &partners.at(0), b));
       },
       nullptr});
  Run({"the Children page, a new child",
       [](Database& db) {
         ChildBoxes b;
         b.f_name = "Third";
         b.notes = "the youngest";
         return Outcome(SaveChild(db, 1, /*new_child=*/true, 0, 2, b));
       },
       nullptr});
  Run({"the Census page, a new return in a new family group",
       [](Database& db) {
         CensusBoxes b;
         b.c_year = "1901";
         b.county = "Shire";
         b.info[0] = "Root";
         return Outcome(SaveCensus(db, 1, /*new_return=*/true, 0, b));
       },
       nullptr});
  Run({"the Notes page, notes in a new family group",
       [](Database& db) { return Outcome(SaveNotes(db, 2, NotesKind::kHistory, std::string(900, 'h'))); },
       nullptr});
}

TEST_F(SavePowerLossTest, AMoveOfTheOrderDialogIsAllOrNothing) {
  Run({"a child moved down",
       [](Database& db) {
         size_t selected = 0;
         return MoveDown(db, SortKind::kChildren, 1, 0, &selected);
       },
       nullptr});
}

}  // namespace
}  // namespace wrenlow::editor
