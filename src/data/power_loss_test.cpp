// Power cuts at every file operation of every kind of store write: a change set, the single writes, a pack
// and a table copy. A power cut loses what was not synced (FaultFileSystem's power-cut model), so unlike the
// kill test this one notices a sync that is missing or comes too late.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "data/change_set.h"
#include "data/database.h"
#include "data/durable/durable_writer.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/journal.h"
#include "data/table.h"
#include "testing/power_cut_harness.h"
#include "testing/store_dump.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using testing::PowerCutSave;
using testing::RunWithPowerCuts;
using testing::TempDir;

Person MakePerson(int64_t id, const std::string& first, const std::string& sex,
                  const std::string& notes = "") {
  Person p;
  p.id_num = id;
  p.f_name = first;
  p.sex = sex;
  p.ind_notes = notes;
  return p;
}

// A small tree: the root, a partner and two children with notes, a marriage, a census return, notes of a
// family group, and one deleted person (so that a pack has something to remove).
void MakeSeed(const fs::path& dir) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadWrite, &db).ok());
  Person root = db->PersonById(1);
  root.f_name = "Root";
  root.sex = "M";
  ASSERT_TRUE(db->UpdatePerson(root).ok());
  ASSERT_TRUE(db->AppendPerson(MakePerson(2, "Wife", "F", std::string(700, 'w'))).ok());
  Person child = MakePerson(3, "Child", "F", "a child");
  child.f_num = 1;
  child.m_num = 2;
  ASSERT_TRUE(db->AppendPerson(child).ok());
  ASSERT_TRUE(db->AppendPerson(MakePerson(4, "Gone", "M")).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, 4, true).ok());
  ASSERT_TRUE(db->AppendMarriage({0, 1, 2, 1, "1900", "Here", "married"}).ok());
  ASSERT_TRUE(db->AppendFamilyMember(1, 1).ok());
  CensusReturn c = CensusReturn::Blank();
  c.fam_num = 1;
  c.c_year = "1901";
  ASSERT_TRUE(db->AppendCensus(c).ok());
  ASSERT_TRUE(db->AppendNotes({0, 1, "history", "misc"}).ok());
  ASSERT_TRUE(db->Close().ok());
}

// The physical record count of every table (a pack changes them, the dump does not show them).
std::string RecordCounts(const Database& db, const fs::path&) {
  std::string out = "counts:";
  for (TableId t : kAllTables) out += " " + std::to_string(db.GetTable(t).record_count());
  return out + "\n";
}

class PowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeSeed(seed_.path()); }
  void Run(const PowerCutSave& s) {
    TempDir work(/*in_memory=*/true);
    testing::PowerCutCounts n = RunWithPowerCuts(seed_.path(), work.path(), s);
    EXPECT_GT(n.cut_points, 2);
    EXPECT_GT(n.acknowledged, 0) << s.name << ": no run got the save through";
    EXPECT_LT(n.acknowledged, n.cut_points) << s.name << ": no cut fell inside the save";
  }
  TempDir seed_{/*in_memory=*/true};
};

// A save across five tables with memos, as Add Parents makes.
Status ParentsAndMore(Database& db) {
  ChangeSet set;
  const int64_t f = db.HighestPersonId() + 1, m = f + 1;
  Person child = db.PersonById(3);
  child.f_num = f;
  child.m_num = m;
  child.ind_notes = std::string(1500, 'c');  // a memo longer than a sector
  set.UpdatePerson(child);
  set.AppendPerson(MakePerson(f, "Father", "M", std::string(600, 'f')));
  set.AppendPerson(MakePerson(m, "Mother", "F"));
  set.AppendMarriage({0, f, m, 1, "", "", std::string(900, 'n')});
  set.AppendNumber(f, 6);
  set.AppendNumber(m, 7);
  set.AppendFamilyMember(db.HighestFamNum() + 1, f);
  set.AppendFamilyMember(db.HighestFamNum() + 1, m);
  set.SetDeleted(TableId::kCensus, 1, true);
  return db.Apply(set);
}

TEST_F(PowerLossTest, AChangeSetIsAllOrNothing) {
  Run({"a change set across five tables with memos", ParentsAndMore, nullptr});
}

TEST_F(PowerLossTest, AChangeSetAfterAnotherIsAllOrNothing) {
  // The second set writes over the journal file the first one emptied.
  Run({"a change set after another", ParentsAndMore, nullptr, [](Database& db) {
         ChangeSet set;
         Person p = db.PersonById(2);
         p.ind_notes = std::string(2500, 'e');  // a longer journal than the one to come
         set.UpdatePerson(p);
         set.AppendNumber(2, 3);
         return db.Apply(set);
       }});
  // A single write after a set, to bytes the set wrote (the record count): it must first make the emptied
  // journal durable, or the journal could come back and undo it.
  Run({"a single write after a change set",
       [](Database& db) { return db.AppendPerson(MakePerson(db.HighestPersonId() + 1, "After", "M")); },
       nullptr, ParentsAndMore});
}

TEST_F(PowerLossTest, UpdatesAndMarksOfAChangeSetAreAllOrNothing) {
  Run({"a change set of updates and marks",
       [](Database& db) {
         ChangeSet set;
         Person root = db.PersonById(1);
         root.l_name = "Renamed";
         set.UpdatePerson(root);
         Marriage mar = db.MarriageAt(1);
         mar.m_order = 2;
         set.UpdateMarriage(mar);
         set.SetDeleted(TableId::kIndividuals, 4, false);
         Notes n = db.NotesOf(1);
         n.histnotes = "new history";
         set.UpdateNotes(n);
         return db.Apply(set);
       },
       nullptr});
}

TEST_F(PowerLossTest, SingleWritesAreWholeOnceAcknowledged) {
  Run({"an append with a memo",
       [](Database& db) { return db.AppendPerson(MakePerson(9, "New", "M", "notes")); }, nullptr});
  Run({"an update with a new memo",
       [](Database& db) {
         Person p = db.PersonById(2);
         p.ind_notes = std::string(2000, 'u');
         return db.UpdatePerson(p);
       },
       nullptr});
  Run({"a deleted mark", [](Database& db) { return db.SetDeleted(TableId::kMarriages, 1, true); }, nullptr});
}

// The .cdx notes of opening `folder` with every .cdx checked in full (any other repair aside).
std::vector<std::string> IndexNotes(const fs::path& folder, Database::Mode mode, Database::IndexCheck check,
                                    bool* as_closed = nullptr) {
  Database::OpenReport report;
  std::unique_ptr<Database> db;
  Status st = Database::Open(folder, mode, &db, &report, nullptr, check);
  EXPECT_TRUE(st.ok()) << st.ToString();
  std::vector<std::string> out;
  for (const std::string& note : report.notes) {
    if (note.find(".cdx") != std::string::npos) out.push_back(note);
  }
  if (as_closed) *as_closed = report.as_closed;
  if (db) {
    EXPECT_TRUE(db->Close().ok());
  }
  return out;
}

// After a cut: every .cdx holds exactly its records' keys as the tables will read (the journal's pages
// laid over it read-only), so no open finds one to rebuild; and once the tree is opened and closed, the
// index stamp names every .cdx, which then also matches when checked in full. A save whose .cdx pages went
// around the journal would leave some cut with records and index apart.
void ExpectIndexesMatchTheirRecords(const fs::path& folder) {
  EXPECT_EQ(IndexNotes(folder, Database::Mode::kReadOnly, Database::IndexCheck::kFull),
            std::vector<std::string>{});
  TempDir copy(/*in_memory=*/true);
  testing::CopyTree(folder, copy.path());
  EXPECT_EQ(IndexNotes(copy.path(), Database::Mode::kReadWrite, Database::IndexCheck::kFull),
            std::vector<std::string>{});
  bool as_closed = false;
  EXPECT_EQ(IndexNotes(copy.path(), Database::Mode::kReadOnly, Database::IndexCheck::kTrustStamp, &as_closed),
            std::vector<std::string>{});
  EXPECT_TRUE(as_closed) << "the stamp does not name every .cdx";
  EXPECT_EQ(IndexNotes(copy.path(), Database::Mode::kReadOnly, Database::IndexCheck::kFull),
            std::vector<std::string>{});
}

// A tree of a few hundred persons with names, so that its .cdx leaves are full and a save splits them.
void MakeNamedSeed(const fs::path& dir) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadWrite, &db).ok());
  ChangeSet set;
  for (int64_t id = 2; id <= 400; ++id) {
    Person p = MakePerson(id, "Given" + std::to_string(id * 7 % 400), id % 2 ? "M" : "F");
    p.l_name = "Surname" + std::to_string(id * 13 % 400);
    p.f_num = id / 3;
    p.m_num = id / 2;
    p.ord = id % 5;
    set.AppendPerson(p);
  }
  set.AppendMarriage({0, 2, 3, 1, "1900", "Here", "married"});
  ASSERT_TRUE(db->Apply(set).ok());
  ASSERT_TRUE(db->Close().ok());
}

TEST(PowerLossIndexPagesTest, SavesWithIndexPagesLeaveEveryIndexMatchingItsRecords) {
  TempDir seed(/*in_memory=*/true);
  MakeNamedSeed(seed.path());
  const std::vector<PowerCutSave> saves = {
      {"an append whose keys split leaves",
       [](Database& db) {
         Person p = MakePerson(db.HighestPersonId() + 1, "Middle", "F", "notes");
         p.l_name = "Surname2";
         p.f_num = 50;
         return db.AppendPerson(p);
       },
       nullptr, nullptr, ExpectIndexesMatchTheirRecords},
      {"an update of keys in one sector",
       [](Database& db) {
         Person p = db.PersonById(7);
         p.l_name = "Aardvark";
         return db.UpdatePerson(p);
       },
       nullptr, nullptr, ExpectIndexesMatchTheirRecords},
      {"a change set of new parents",
       [](Database& db) {
         ChangeSet set;
         const int64_t f = db.HighestPersonId() + 1, m = f + 1;
         Person child = db.PersonById(200);
         child.f_num = f;
         child.m_num = m;
         child.l_name = "Moved";
         set.UpdatePerson(child);
         set.AppendPerson(MakePerson(f, "Father", "M"));
         set.AppendPerson(MakePerson(m, "Mother", "F"));
         set.AppendMarriage({0, f, m, 1, "", "", ""});
         set.AppendNumber(f, 6);
         return db.Apply(set);
       },
       nullptr, nullptr, ExpectIndexesMatchTheirRecords},
  };
  for (const PowerCutSave& s : saves) {
    TempDir work(/*in_memory=*/true);
    testing::PowerCutCounts n = RunWithPowerCuts(seed.path(), work.path(), s);
    EXPECT_GT(n.acknowledged, 0) << s.name;
    EXPECT_LT(n.acknowledged, n.cut_points) << s.name;
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(PowerLossTest, APackIsAllOrNothing) {
  Run({"a pack", [](Database& db) { return db.Pack(); }, RecordCounts});
}

TEST_F(PowerLossTest, ATableCopyIsWholeOrAbsent) {
  Run({"a table copy",
       [](Database& db) { return db.CopyTable(TableId::kIndividuals, db.folder() / "copies", "backup"); },
       [](const Database&, const fs::path& folder) -> std::string {
         // Whoever reads the copy first finishes or undoes a switch of its files that was cut short.
         if (fs::exists(folder / "copies")) {
           Status r =
               durable::RecoverFileSets(FileSystem::Default(), folder / "copies", false, nullptr, nullptr);
           if (!r.ok()) return "copy folder not recovered: " + r.ToString() + "\n";
         }
         const fs::path dbf = folder / "copies" / "backup.dbf";
         if (!fs::exists(dbf)) return "no copy\n";
         std::unique_ptr<Table> t;
         Status s = Table::OpenFile(FileSystem::Default(), dbf, Table::Mode::kReadOnly, &t);
         return s.ok() ? "copy:\n" + testing::DumpTable(*t) : "copy refused: " + s.ToString() + "\n";
       }});
}

// A session's saves one after another: each journaled set leaves its table files unsynced until a later
// round syncs them, before the ring of journal slots comes round to its slot again; single writes go in
// place or, where a journal on disk writes their bytes, through a journal; a write that a journal would undo
// first settles (the files synced, then the slots emptied). The power is cut after every file operation of
// the whole sequence: the tree then holds every save acknowledged and the one under way whole or not at all,
// and every .cdx matches its records. A slot written over before its set's files were synced, a round that
// leaves them out, or a settle out of order loses an acknowledged save here.
TEST(PowerLossSequenceTest, EverySaveOfASessionSurvivesACutAtAnyFileOperation) {
  TempDir seed(/*in_memory=*/true);
  MakeSeed(seed.path());
  std::vector<std::pair<std::string, std::function<Status(Database&)>>> saves = {
      {"a set with memos", ParentsAndMore},
      {"a set after it, in the next slot",
       [](Database& db) {
         ChangeSet set;
         Person p = db.PersonById(2);
         p.ind_notes = std::string(2500, 'e');
         set.UpdatePerson(p);
         set.AppendNumber(2, 3);
         return db.Apply(set);
       }},
      {"a single append, over the first set's slot",
       [](Database& db) { return db.AppendPerson(MakePerson(db.HighestPersonId() + 1, "Single", "M")); }},
      {"an update of a record in place",
       [](Database& db) {
         Person root = db.PersonById(1);
         root.title = "Dr";
         return db.UpdatePerson(root);
       }},
      {"a mark of the record a journal on disk writes: a settle first",
       [](Database& db) {
         return db.SetDeleted(TableId::kIndividuals, db.PersonRecord(db.HighestPersonId()), true);
       }},
      {"a set after the settle", ParentsAndMore},
      {"an append with a memo while a journal writes the memo file: a settle first",
       [](Database& db) {
         return db.AppendPerson(MakePerson(db.HighestPersonId() + 1, "Memo", "F", std::string(800, 'm')));
       }},
      {"a pack while journals are on disk, then an append",
       [](Database& db) {
         WRENLOW_RETURN_IF_ERROR(db.Pack());  // the dump shows no deleted record: only the append shows
         return db.AppendPerson(MakePerson(db.HighestPersonId() + 1, "Packed", "M"));
       }},
      {"a mark in place", [](Database& db) { return db.SetDeleted(TableId::kMarriages, 1, true); }},
      {"a set of one mark", [](Database& db) {
         ChangeSet set;
         set.SetDeleted(TableId::kMarriages, 1, false);
         return db.Apply(set);
       }}};
  // Enough single appends after the first three saves to take the ring of journal slots round and past the
  // slots of those saves.
  for (int i = 0; i < journal::kSlots; ++i) {
    saves.insert(saves.begin() + 3,
                 {"a single append of the ring", [](Database& db) {
                    return db.AppendPerson(MakePerson(db.HighestPersonId() + 1, "Ring", "F"));
                  }});
  }
  TempDir work(/*in_memory=*/true);
  // The states after each save, and the number of changing file operations of the whole sequence.
  std::vector<std::string> states;
  int ops = 0;
  {
    const fs::path ref = work.path() / "reference";
    testing::CopyTree(seed.path(), ref);
    FaultFileSystem faults(FileSystem::Default());
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(ref, Database::Mode::kReadWrite, &db, nullptr, &faults).ok());
    states.push_back(testing::DumpTree(*db));
    faults.ResetCounts();
    for (const auto& [name, save] : saves) {
      ASSERT_TRUE(save(*db).ok()) << name;
      states.push_back(testing::DumpTree(*db));
      ASSERT_NE(states.back(), states[states.size() - 2]) << name << " changes nothing";
    }
    ops = faults.counts().changes;
    ASSERT_TRUE(db->Close().ok());
  }
  const fs::path run = work.path() / "run";
  for (auto kind : {FaultFileSystem::PowerCut::kDropUnsynced, FaultFileSystem::PowerCut::kTearLastWrite}) {
    for (int k = 0; k <= ops; ++k) {
      SCOPED_TRACE(
          "power cut after file operation " + std::to_string(k) + " of " + std::to_string(ops) +
          (kind == FaultFileSystem::PowerCut::kDropUnsynced ? " (unsynced dropped)" : " (last write torn)"));
      testing::CopyTree(seed.path(), run);
      size_t acknowledged = 0;
      {
        FaultFileSystem faults(FileSystem::Default());
        faults.ModelPowerLoss();
        std::unique_ptr<Database> db;
        ASSERT_TRUE(Database::Open(run, Database::Mode::kReadWrite, &db, nullptr, &faults).ok());
        faults.CutPowerAfter(k, kind);
        while (acknowledged < saves.size() && saves[acknowledged].second(*db).ok()) ++acknowledged;
        faults.CutPowerNow(kind);
        db.reset();
      }
      SCOPED_TRACE(std::to_string(acknowledged) + " saves acknowledged");
      const std::string state = testing::ReopenedState(run, {"the sequence", nullptr, nullptr});
      if (state.empty()) return;
      const bool whole = state == states[acknowledged];
      const bool next = acknowledged < saves.size() && state == states[acknowledged + 1];
      EXPECT_TRUE(whole || next) << "after "
                                 << (acknowledged < saves.size() ? saves[acknowledged].first
                                                                 : "the last save")
                                 << " the tree is neither before nor after it:\n"
                                 << state;
      ExpectIndexesMatchTheirRecords(run);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace wrenlow
