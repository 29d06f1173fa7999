// What survives a crash, a failed write and a whole-file switch. The crash sweep runs one scenario of
// writes again and again, cutting it off at every change it makes (the file system then refuses everything,
// as if the process had died there, tearing the write in progress), and checks that the tree opens again
// holding every acknowledged write and at most the one in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>

#include "data/database.h"
#include "data/durable/durable_writer.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "data/table.h"
#include "testing/store_dump.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::DumpTable;
using testing::DumpTree;
using testing::TempDir;
namespace fs = std::filesystem;

// The id doubles as ord, and f_num = 1 makes each person built here a child of person 1, who comes
// with a new tree. The pack test counts on that when it asks for the children of father 1.
Person P(int64_t id, const std::string& name, const std::string& notes = "") {
  Person p;
  p.id_num = id;
  p.f_name = name;
  p.sex = "M";
  p.f_num = 1;
  p.ord = id;
  p.ind_notes = notes;
  return p;
}

// The target is removed first, so nothing of an earlier round stays behind. The copy goes through
// std::filesystem and not through a FaultFileSystem, so it neither counts as a change nor can be
// cut off. It is flat: copy_file reports an error for a subfolder.
void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
}

// The scenario: each step is one acknowledged-or-not write.
std::vector<std::function<Status(Database&)>> Scenario(const fs::path& backup) {
  // The order matters twice. Later steps build on earlier ones (the update needs person 2, the
  // deletion needs record 3), and the sweep knows the table copy by its position: it is step 9,
  // counted from 0. A step put in before it must move that number too.
  return {
      [](Database& db) { return db.AppendPerson(P(2, "Adam", "first notes")); },
      [](Database& db) {
        // The person is read when the step runs, not when the list is built, so the update starts
        // from what the step before has stored.
        Person p = db.PersonById(2);
        p.l_name = "Smith";
        p.ind_notes =
            "second, longer notes that take more than one block of the memo file: " + std::string(80, 'x');
        return db.UpdatePerson(p);
      },
      [](Database& db) {
        return db.AppendMarriage({0, 2, 3, 1, "1900", "York", "married in York"});
      },
      [](Database& db) { return db.AppendNumber(2, 2); },
      [](Database& db) { return db.AppendPerson(P(3, "Eve")); },
      [](Database& db) { return db.SetDeleted(TableId::kIndividuals, 3, true); },
      [](Database& db) {
        return db.AppendNotes({0, 1, "history", "misc"});
      },
      [](Database& db) { return db.Pack(); },
      [](Database& db) { return db.AppendPerson(P(4, "Cain", "after the pack")); },
      [backup](Database& db) { return db.CopyTable(TableId::kIndividuals, backup, "individuals"); },
      [](Database& db) {
        // Read, change one field, write back: the other preferences keep the values they had, so
        // the dump after this step differs from the one before by this field only.
        Prefs p = db.GetPrefs();
        p.textsize = 12;
        return db.UpdatePrefs(p);
      },
      [](Database& db) { return db.Close(); },
  };
}

// Works in two passes. A run without faults records the dump after each step and counts the
// changes; then the scenario is repeated once for each possible number of changes, on a fresh copy
// of the same base tree, and the reopened tree is compared with the recorded dumps.
TEST(DurabilityTest, CrashAtEveryChangeKeepsAcknowledgedWritesOnly) {
  TempDir base(/*in_memory=*/true), work(/*in_memory=*/true);
  {
    // The inner block closes the database before its files are copied. The copies then start from
    // a finished tree, and the making of the tree is not part of what the sweep cuts off.
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(base.path(), Database::Mode::kReadWrite, &db).ok());
  }
  // The backup folder lies beside the tree, not inside it, so the copied table cannot become a
  // file of the tree that is opened again.
  const fs::path tree = work.path() / "tree", backup = work.path() / "backup";
  // The dumps after each step, and the number of changes a full run makes.
  std::vector<std::string> expected;
  std::string backup_after_copy;
  int total_changes = 0;
  {
    CopyFolder(base.path(), tree);
    FaultFileSystem ffs(FileSystem::Default());
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(tree, Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
    // Counting starts after the open, as the crash below is also set only after its open. If the
    // changes made by opening were counted, the sweep would run on past the end of the scenario.
    ffs.ResetCounts();
    // This is the state before any step, so expected[n] is the tree after n acknowledged steps.
    // Twelve steps give thirteen dumps.
    expected.push_back(DumpTree(*db));
    auto steps = Scenario(backup);
    for (size_t i = 0; i < steps.size(); ++i) {
      ASSERT_TRUE(steps[i](*db).ok()) << i;
      expected.push_back(DumpTree(*db));
      // Step 9 is the CopyTable step. The later steps change the preferences and close, so this is
      // the content a finished backup must have.
      if (i == 9) backup_after_copy = DumpTable(db->GetTable(TableId::kIndividuals));
    }
    total_changes = ffs.counts().changes;
  }
  // Guards the sweep itself: with a count of 0 the loop below would run a single round and pass
  // while testing next to nothing.
  ASSERT_GT(total_changes, 50);
  // The upper end is included: the last round allows as many changes as the whole scenario makes,
  // so it also checks the run that is not cut short.
  for (int k = 0; k <= total_changes; ++k) {
    SCOPED_TRACE("crash after " + std::to_string(k) + " changes");
    CopyFolder(base.path(), tree);
    // A whole backup left by the round before would otherwise be taken for the work of this one.
    fs::remove_all(backup);
    size_t acknowledged = 0;
    {
      FaultFileSystem ffs(FileSystem::Default());
      std::unique_ptr<Database> db;
      ASSERT_TRUE(Database::Open(tree, Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
      // Set after the open, so that k counts the scenario's changes alone. The second argument is
      // 0 for k = 3 and 7 for k = 4 and k = 5, so both clean and torn stops are covered.
      ffs.CrashAfter(k, k % 3 == 0 ? 0 : 7);  // most crashes tear the write they stop
      for (const auto& step : Scenario(backup)) {
        // Stops at the first refused step. The acknowledged steps are then a plain prefix of the
        // scenario, which is what lets their number serve as an index into the dumps.
        if (!step(*db).ok()) break;
        ++acknowledged;
      }
    }  // the dead process's Database goes away; its writes all fail
    // The order is deliberate work for the reader: read-only first has to show the right data from
    // the files just as the crash left them, read-write may then repair them, and the last open
    // sees what the repair wrote.
    for (auto mode : {Database::Mode::kReadOnly, Database::Mode::kReadWrite, Database::Mode::kReadOnly}) {
      std::unique_ptr<Database> db;
      Status s = Database::Open(tree, mode, &db);
      ASSERT_TRUE(s.ok()) << s.ToString();
      std::string got = DumpTree(*db);
      // A crash during the third step leaves acknowledged = 2, so expected[2] (the step did not
      // happen) and expected[3] (it did, but was not reported) both pass. The bound matters when
      // all twelve steps succeeded: expected[13] does not exist.
      bool ok = got == expected[acknowledged] ||
                (acknowledged + 1 < expected.size() && got == expected[acknowledged + 1]);
      ASSERT_TRUE(ok) << "acknowledged " << acknowledged << " steps; got\n"
                      << got << "\nwanted\n"
                      << expected[acknowledged];
    }
    // A copy is either absent or whole.
    if (fs::exists(backup / "individuals.dbf")) {
      std::vector<std::string> names;
      std::unique_ptr<Table> t;
      Status s =
          Table::OpenFile(FileSystem::Default(), backup / "individuals.dbf", Table::Mode::kReadOnly, &t);
      // While the commit marker is still there, the renames of the set may be half done: the .dbf
      // can be in place before its memo file is. The table is therefore judged only when the
      // marker is gone.
      bool pending = fs::exists(backup / "individuals.wrenlow-commit");
      if (!pending) {
        ASSERT_TRUE(s.ok()) << s.ToString();
        EXPECT_EQ(DumpTable(*t), backup_after_copy);
      }
    }
  }
}

TEST(DurabilityTest, AFailedWriteChangesNothingAndTheNextOneWorks) {
  TempDir dir;
  FaultFileSystem ffs(FileSystem::Default());
  std::unique_ptr<Database> db;
  // The database keeps writing through ffs for its whole life, so faults can be set later, between
  // two appends, without opening it again.
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
  // The append's own writes (rules 1 and 2), as when its keys are not put into the .cdx in place (the
  // journaled append is AFailedWriteOfAnAppendWithItsIndexPages).
  db->SetIndexPagesInPlace(false);
  // The fault is a function and not a value because it must be set just before the append it is
  // meant for. Set while the table of cases is built, the faults would all be waiting for the
  // first append.
  struct Case {
    const char* what;
    std::function<void()> fault;
  };
  // The numbers follow the order in which this append writes: memo block, next-free field, record,
  // record count. If that order changes, a case may still pass while it hits another write than
  // its text says, so the two have to be changed together.
  const Case cases[] = {
      {"the memo block cut short", [&] { ffs.FailNthWrite(1, 5); }},
      {"the memo's next-free field", [&] { ffs.FailNthWrite(2); }},
      {"the record cut short", [&] { ffs.FailNthWrite(3, 9); }},
      {"the record count", [&] { ffs.FailNthWrite(4); }},
      {"a sync", [&] { ffs.FailNthSync(3); }},
  };
  // Person 1 exists already, so ids start at 2. Each round uses two: the even one fails and the
  // odd one after it is stored, which leaves 3, 5, 7, 9 and 11.
  int64_t id = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = db->PersonCount();
    c.fault();
    EXPECT_FALSE(db->AppendPerson(P(id, "Failed", "notes of the failed append")).ok());
    // Cleared before the next append, so that a fault that was not used up cannot hit the write
    // that is expected to work.
    ffs.ClearFaults();
    EXPECT_EQ(db->PersonCount(), before);
    EXPECT_FALSE(db->HasPerson(id));
    // Goes through the same open database, with no reopening in between: whatever the failed
    // append changed in memory must have been undone too. The notes carry the failed id, so person
    // 3 holds "notes 2".
    ASSERT_TRUE(db->AppendPerson(P(id + 1, "Good", "notes " + std::to_string(id))).ok());
    id += 2;
  }
  std::string dump = DumpTree(*db);
  ASSERT_TRUE(db->Close().ok());
  // Opened without ffs, so the comparison below is with what the files hold and not with what the
  // first database remembered.
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  EXPECT_EQ(DumpTree(*db), dump);
  // Person 1 of the new tree and one good append for each of the five cases.
  EXPECT_EQ(db->PersonCount(), 1u + 5u);
  EXPECT_EQ(db->PersonById(3).ind_notes, "notes 2");
}

// An append whose keys go into the .cdx in place goes through a journal with its pages: a failure before
// the journal is durable changes nothing; after it, the set has happened and is finished by replaying it.
TEST(DurabilityTest, AFailedWriteOfAnAppendWithItsIndexPages) {
  TempDir dir;
  FaultFileSystem ffs(FileSystem::Default());
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
  // The field happens says on which side of the journal's sync the fault falls: false when the
  // append must be refused without a trace, true when it must be reported as done although a later
  // write or sync failed.
  struct Case {
    const char* what;
    std::function<void()> fault;
    bool happens;
  };
  // The writes: memo block, next-free, journal, record with the end-of-file byte, count, .cdx pages, the
  // journal's emptying. The syncs: the emptying of the journal before (from the third case on), memo
  // block, next-free, journal, then the tables.
  const Case cases[] = {
      {"the journal cut short", [&] { ffs.FailNthWrite(3, 40); }, false},
      {"the journal's sync", [&] { ffs.FailNthSync(3); }, false},
      {"the record", [&] { ffs.FailNthWrite(4); }, true},
      {"the .cdx pages", [&] { ffs.FailNthWrite(6); }, true},
      {"a sync of the tables", [&] { ffs.FailNthSync(5); }, true},
  };
  int64_t id = 2;
  // Starts at 1 for the person a new tree comes with. With three cases that happen and five good
  // appends the count ends at 9.
  size_t persons = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault();
    // The return value has to agree with the stored state. An error for an append that the journal
    // will still carry out would lead the caller to save the same person twice.
    EXPECT_EQ(db->AppendPerson(P(id, "Maybe", "notes of the append")).ok(), c.happens);
    ffs.ClearFaults();
    EXPECT_EQ(db->HasPerson(id), c.happens);
    persons += c.happens;
    // In the cases that happen, a write or sync of the append before has failed, so this one also
    // shows that the store can go on from there and does not build on a half-written table or
    // index.
    ASSERT_TRUE(db->AppendPerson(P(id + 1, "Good", "notes " + std::to_string(id))).ok());
    ++persons;
    EXPECT_EQ(db->PersonCount(), persons);
    id += 2;
  }
  std::string dump = DumpTree(*db);
  ASSERT_TRUE(db->Close().ok());
  Database::OpenReport report;
  // The full index check is asked for because one case fails the write of the .cdx pages. A key
  // lost there would not show in the dump alone, but it would leave a note in the report.
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report, nullptr,
                             Database::IndexCheck::kFull)
                  .ok());
  EXPECT_EQ(DumpTree(*db), dump);
  EXPECT_EQ(report.notes, std::vector<std::string>{}) << "every .cdx matches its table";
}

// A file that cannot be opened reads as an empty string, with no error. A test that compares
// contents therefore has to make sure by other means that the file is there or is not empty.
std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DurabilityTest, AFailedMemoWriteLeavesTheMemoFileAsItWas) {
  TempDir dir;
  FaultFileSystem ffs(FileSystem::Default());
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
  // Puts a real memo block into the file before the first failure, so there is older content that
  // a failed write could damage.
  ASSERT_TRUE(db->AppendPerson(P(2, "First", "first notes")).ok());
  const fs::path fpt = dir.path() / "individuals.fpt";
  // Here the fault is plain data: which write fails, and how many of its bytes still reach the
  // file. A keep_bytes of 0 refuses the write whole, while 5 leaves a torn start of the block
  // behind.
  struct Case {
    const char* what;
    int nth_write;
    size_t keep_bytes;
  };
  const Case cases[] = {
      {"the memo block cut short (a full disk)", 1, 5},
      {"the memo block refused whole", 1, 0},
      {"the next-free field refused", 2, 0},
      {"the next-free field cut short", 2, 2},
  };
  int64_t id = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew in each round, because the good append of the round before has made the file
    // longer.
    const std::string before = FileBytes(fpt);
    ffs.FailNthWrite(c.nth_write, c.keep_bytes);
    // The 700 bytes are much longer than the notes of the good appends, so what a failed write
    // leaves behind would show clearly.
    EXPECT_FALSE(db->AppendPerson(P(id, "Failed", std::string(700, 'n'))).ok());
    ffs.ClearFaults();
    // Stricter than reading the notes back: leftover bytes after the last block or a changed
    // next-free field would not disturb older notes, but they do show in a comparison of bytes.
    EXPECT_EQ(FileBytes(fpt), before);
    ASSERT_TRUE(db->AppendPerson(P(id + 1, "Good", "notes " + std::to_string(id))).ok());
    EXPECT_EQ(db->PersonById(id + 1).ind_notes, "notes " + std::to_string(id));
    id += 2;
  }
  ASSERT_TRUE(db->Close().ok());
  Database::OpenReport report;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
  // No notes means that the open found nothing to repair, so the failed appends were undone when
  // they failed and not left for the next open.
  EXPECT_TRUE(report.notes.empty());
  EXPECT_EQ(db->PersonById(4).ind_notes, "notes 3");
  EXPECT_EQ(db->PersonById(2).ind_notes, "first notes");
}

TEST(DurabilityTest, EveryWriteIsSyncedBeforeItReturnsExceptInBulk) {
  TempDir dir;
  FaultFileSystem ffs(FileSystem::Default());
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
  // Making a new tree syncs as well, so the counts start only after the open.
  ffs.ResetCounts();
  ASSERT_TRUE(db->AppendPerson(P(2, "A", "memo")).ok());
  // Memo block, next-free, then the journal: the record and its .cdx pages are durable through it, and
  // synced with the next save's journal.
  EXPECT_EQ(ffs.counts().syncs, 3);
  db->SetIndexPagesInPlace(false);
  ffs.ResetCounts();
  // Id 50 is used here so that 3 to 49 stay free for the bulk appends below.
  ASSERT_TRUE(db->AppendPerson(P(50, "B", "memo")).ok());
  // Memo block, next-free, then the record through a journal, as a journal on disk writes the record
  // count (rule 12).
  EXPECT_EQ(ffs.counts().syncs, 2 + 1);
  db->SetIndexPagesInPlace(true);
  ASSERT_TRUE(db->BeginBulk().ok());
  // Reset after BeginBulk, so that the zero expected below speaks of the 47 appends alone.
  ffs.ResetCounts();
  for (int i = 3; i < 50; ++i) ASSERT_TRUE(db->AppendPerson(P(i, "Bulk", "memo")).ok());
  EXPECT_EQ(ffs.counts().syncs, 0);
  ASSERT_TRUE(db->EndBulk().ok());
  // The syncs saved during the bulk run are made up for here: the appends are only durable once
  // EndBulk has returned. The check is a lower bound, not the exact number.
  EXPECT_GE(ffs.counts().syncs, 7);
  // Person 1, then 2 and 50, then the 47 from 3 to 49.
  EXPECT_EQ(db->PersonCount(), 50u);
  db.reset();
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadOnly, &db).ok());
  EXPECT_EQ(db->PersonCount(), 50u);
  EXPECT_EQ(db->PersonById(49).ind_notes, "memo");
}

TEST(DurabilityTest, TornAppendIsCutAtOpenOnlyInReadWriteMode) {
  TempDir dir;
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
    ASSERT_TRUE(db->AppendPerson(P(2, "Kept", "kept notes")).ok());
  }
  const fs::path dbf = dir.path() / "individuals.dbf", fpt = dir.path() / "individuals.fpt";
  // Measured after the block above has closed the database, so these are the sizes of a finished
  // tree and the junk added next is the only difference.
  auto size_dbf = fs::file_size(dbf), size_fpt = fs::file_size(fpt);
  {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // junk is in the file before the next open.
    std::ofstream(dbf, std::ios::binary | std::ios::app) << std::string(100, 'Z');
    std::ofstream(fpt, std::ios::binary | std::ios::app) << std::string(300, 'Q');
  }
  {
    Database::OpenReport report;
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadOnly, &db, &report).ok());
    // Person 1 and person 2: the junk after the counted records is not read as a record, even when
    // the file may not be repaired.
    EXPECT_EQ(db->PersonCount(), 2u);
    EXPECT_EQ(fs::file_size(dbf), size_dbf + 100);
  }
  Database::OpenReport report;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
  EXPECT_EQ(fs::file_size(dbf), size_dbf);
  // The table must return to its exact size, but the memo file may keep up to 64 bytes more. At
  // least 236 of the 300 junk bytes have to go.
  EXPECT_LE(fs::file_size(fpt), size_fpt + 64);
  ASSERT_GE(report.notes.size(), 2u);
  EXPECT_EQ(db->PersonById(2).ind_notes, "kept notes");
  // Appends after the repair, because a wrong end of either file would show only when something
  // new is written there, as a broken new record or as damage to the notes kept before it.
  ASSERT_TRUE(db->AppendPerson(P(3, "Next", "next notes")).ok());
  db.reset();
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadOnly, &db).ok());
  EXPECT_EQ(db->PersonById(3).ind_notes, "next notes");
  EXPECT_EQ(db->PersonById(2).ind_notes, "kept notes");
}

// The files of `dir` whose names start with `prefix` and end with `suffix`.
std::vector<std::string> FilesLike(const fs::path& dir, const std::string& prefix,
                                   const std::string& suffix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    // The length check stops prefix and suffix from sharing characters. With "individuals.cdx."
    // (16) and ".old" (4), the name "individuals.cdx.old" has 19 characters and is refused, though
    // its last dot would fit both. It also keeps the subtraction below from wrapping around for
    // short names.
    if (n.size() >= prefix.size() + suffix.size() && n.compare(0, prefix.size(), prefix) == 0 &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n);
  }
  return out;
}

// Looks for a part of a note, so a test can name the words that matter and leave the rest of the
// message free.
bool AnyNoteNames(const std::vector<std::string>& notes, const std::string& text) {
  for (const auto& n : notes) {
    if (n.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(DurabilityTest, SideFileNamesCarryTheTableAndTheTime) {
  using namespace std::chrono;
  // The 700 milliseconds are there to show that the time is cut to whole seconds and not rounded:
  // the name must say 03, not 04.
  const auto when =
      sys_days(year(2026) / December / 22) + hours(11) + minutes(58) + seconds(3) + milliseconds(700);
  EXPECT_EQ(durable::SideFileName("census.dbf", when, "cut"), "census.dbf.2026-12-22T11-58-03.cut");
  const std::string name = durable::SideFileName("census.dbf", system_clock::now(), "old");
  // These characters are not allowed in Windows file names. The colons of a usual time of day are
  // among them, which is why the expected name has dashes there.
  EXPECT_EQ(name.find_first_of("<>:\"/\\|?*"), std::string::npos) << name;
}

TEST(DurabilityTest, WhatARepairCutsOffOrReplacesIsKeptInASideFileFirst) {
  TempDir dir;
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
    ASSERT_TRUE(db->AppendPerson(P(2, "Kept", "kept notes")).ok());
  }
  const fs::path dbf = dir.path() / "individuals.dbf", fpt = dir.path() / "individuals.fpt";
  const fs::path cdx = dir.path() / "individuals.cdx";
  // Each file gets its own letter and length, so a side file holding the wrong file's bytes cannot
  // pass.
  const std::string dbf_tail(100, 'Z'), fpt_tail(300, 'Q'), bad_cdx(1536, 'X');
  {
    std::ofstream(dbf, std::ios::binary | std::ios::app) << dbf_tail;
    std::ofstream(fpt, std::ios::binary | std::ios::app) << fpt_tail;
    std::ofstream(cdx, std::ios::binary | std::ios::trunc) << bad_cdx;
  }
  // Taken after the damage, as the side files have to make up the damaged files and not the ones
  // from before. The index needs no such copy: its whole content is bad_cdx.
  const std::string dbf_before = FileBytes(dbf), fpt_before = FileBytes(fpt);
  const auto entries = [&] {
    return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  };
  const auto files_before = entries();
  {
    Database::OpenReport report;
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadOnly, &db, &report).ok());
    EXPECT_TRUE(
        AnyNoteNames(report.notes, "would be cut off and moved to a side file (read-only: left as it is)"));
    EXPECT_FALSE(AnyNoteNames(report.notes, "kept in"));
  }
  EXPECT_EQ(entries(), files_before);  // read-only: nothing written
  Database::OpenReport report;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
  EXPECT_EQ(db->PersonById(2).ind_notes, "kept notes");
  // A tail that was cut off goes to a .cut file, while a file replaced whole, like the index, goes
  // to an .old file.
  const auto dbf_side = FilesLike(dir.path(), "individuals.dbf.", ".cut");
  const auto fpt_side = FilesLike(dir.path(), "individuals.fpt.", ".cut");
  const auto cdx_side = FilesLike(dir.path(), "individuals.cdx.", ".old");
  ASSERT_EQ(dbf_side.size(), 1u);
  ASSERT_EQ(fpt_side.size(), 1u);
  ASSERT_EQ(cdx_side.size(), 1u);
  // Nothing is lost: what stays and what was kept aside make up the files as they were. The table keeps its
  // end-of-file byte, which was cut off with the torn bytes after it and written again.
  EXPECT_EQ(FileBytes(dir.path() / dbf_side[0]), "\x1a" + dbf_tail);
  const std::string dbf_after = FileBytes(dbf);
  // The side file holds the old end-of-file byte and the 100 junk bytes, 101 in all. The repaired
  // table ends in a newly written end-of-file byte, which must be dropped here or it would be
  // counted twice.
  EXPECT_EQ(dbf_after.substr(0, dbf_after.size() - 1) + FileBytes(dir.path() / dbf_side[0]), dbf_before);
  const std::string kept_fpt = FileBytes(dir.path() / fpt_side[0]);
  // Needed beside the next check: if nothing had been cut, the memo file plus an empty side file
  // would also equal the bytes from before.
  EXPECT_FALSE(kept_fpt.empty());
  EXPECT_EQ(FileBytes(fpt) + kept_fpt, fpt_before);
  EXPECT_EQ(FileBytes(dir.path() / cdx_side[0]), bad_cdx);
  EXPECT_TRUE(AnyNoteNames(report.notes, "kept in " + dbf_side[0])) << ::testing::PrintToString(report.notes);
  EXPECT_TRUE(AnyNoteNames(report.notes, "kept in " + fpt_side[0])) << ::testing::PrintToString(report.notes);
  EXPECT_TRUE(AnyNoteNames(report.notes, "kept in " + cdx_side[0])) << ::testing::PrintToString(report.notes);
  // The side files are not part of the tree: the next open repairs nothing and keeps them.
  ASSERT_TRUE(db->Close().ok());
  Database::OpenReport again;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &again).ok());
  // The streamed notes[0] is evaluated only when the expectation fails, that is, when there is a
  // note, so an empty list is not indexed.
  EXPECT_TRUE(again.notes.empty()) << again.notes[0];
  EXPECT_EQ(FilesLike(dir.path(), "individuals.", ".cut").size(), 2u);
}

TEST(DurabilityTest, SavedRecordsHiddenByALoweredCountAreKeptWhenTheIndexListsThem) {
  // The three states of the index decide what becomes of a record beyond the header's count: only
  // an index that lists it is taken as proof that it was saved.
  enum class Cdx { kCurrent, kMissing, kOlder };
  struct Case {
    const char* what;
    Cdx cdx;
    size_t returns_after;
    bool cut;
  };
  const Case cases[] = {
      {"the index lists the hidden return", Cdx::kCurrent, 2, false},
      {"no index: no evidence", Cdx::kMissing, 1, true},
      {"an index from before the return was saved", Cdx::kOlder, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path dbf = dir.path() / "census.dbf", cdx = dir.path() / "census.cdx";
    std::string older_cdx;
    {
      std::unique_ptr<Database> db;
      ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
      CensusReturn r = CensusReturn::Blank();
      r.fam_num = 1;
      r.c_year = "1851";
      r.info[0] = "Adam";
      ASSERT_TRUE(db->AppendCensus(r).ok());
      ASSERT_TRUE(db->Close().ok());
      // The index as it was with one return. Put back later beside a table with two, it stands for
      // an index that does not know the second return.
      older_cdx = FileBytes(cdx);
      ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
      r.c_year = "1861";
      r.info[0] = "Adam Senior";
      ASSERT_TRUE(db->AppendCensus(r).ok());
      ASSERT_TRUE(db->Close().ok());
    }
    // A damaged disk lowers the header's record count by one.
    std::string bytes = FileBytes(dbf);
    // The record count is stored with its low byte first: 2 is the bytes 02 00. The casts to
    // uint8_t come before the shift because char may be signed. Two of its four bytes are enough
    // for the small counts here.
    const uint32_t count = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8;
    ASSERT_EQ(count, 2u);
    // Writing the low byte alone is enough, as 2 becomes 1 without a borrow from the next byte.
    // The second record itself stays in the file, after the end the header now claims.
    bytes[4] = static_cast<char>(count - 1);
    std::ofstream(dbf, std::ios::binary | std::ios::trunc) << bytes;
    if (c.cdx == Cdx::kMissing) fs::remove(cdx);
    if (c.cdx == Cdx::kOlder) std::ofstream(cdx, std::ios::binary | std::ios::trunc) << older_cdx;

    Database::OpenReport report;
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
    const auto returns = db->CensusOf(1);
    ASSERT_EQ(returns.size(), c.returns_after);
    // The newest return comes last: 1861 when the hidden record was kept, 1851 when it was cut.
    EXPECT_EQ(returns.back().c_year, c.returns_after == 2 ? "1861" : "1851");
    EXPECT_EQ(AnyNoteNames(report.notes,
                           "census.dbf: the record count said 1; 1 saved records beyond it were "
                           "kept and the count corrected"),
              !c.cut)
        << ::testing::PrintToString(report.notes);
    const auto side = FilesLike(dir.path(), "census.dbf.", ".cut");
    // A record without proof is still not thrown away: it goes to a side file. A kept record
    // leaves none.
    EXPECT_EQ(side.size(), c.cut ? 1u : 0u);
    ASSERT_TRUE(db->Close().ok());
    Database::OpenReport again;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &again).ok());
    // The first open has to settle the matter for good. A count corrected only in memory would be
    // reported again here.
    EXPECT_TRUE(again.notes.empty()) << again.notes[0];
    EXPECT_EQ(db->CensusOf(1).size(), c.returns_after);
  }
}

TEST(DurabilityTest, PackRemovesMarkedRecordsKeepsMemosAndIndexes) {
  TempDir dir;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  for (int i = 2; i <= 20; ++i)
    ASSERT_TRUE(db->AppendPerson(P(i, "P" + std::to_string(i), "notes " + std::to_string(i))).ok());
  for (int i = 2; i <= 20; ++i) {
    Person p = db->PersonById(i);
    p.ind_notes += " (edited)";  // leaves orphaned memo blocks behind
    ASSERT_TRUE(db->UpdatePerson(p).ok());
  }
  // These are record numbers, not ids. They agree because person 1 is record 1 and the others were
  // appended in order of id. Two neighbours (5 and 6) and the last record (20) are among them.
  for (RecNo r : {2u, 5u, 6u, 20u}) ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, r, true).ok());
  ASSERT_TRUE(db->AppendMarriage({0, 9, 10, 1, "", "", "m"}).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kMarriages, 1, true).ok());
  ASSERT_TRUE(db->AppendMarriage({0, 9, 11, 2, "", "", "kept"}).ok());
  // The dump is taken after the marking, and must be the same after the pack: marked records are
  // already left out of it, so removing them for good may change nothing a reader sees.
  std::string before = DumpTree(*db);
  auto fpt_before = fs::file_size(dir.path() / "individuals.fpt");
  ASSERT_TRUE(db->Pack().ok());
  EXPECT_EQ(DumpTree(*db), before);
  // Twenty records, person 1 and 2 to 20, less the four marked ones.
  EXPECT_EQ(db->GetTable(TableId::kIndividuals).record_count(), 16u);
  EXPECT_EQ(db->GetTable(TableId::kMarriages).record_count(), 1u);
  EXPECT_LT(fs::file_size(dir.path() / "individuals.fpt"), fpt_before);
  EXPECT_EQ(db->PersonById(7).ind_notes, "notes 7 (edited)");
  // Persons 2 to 20 are 19 children of person 1, and four of them were removed. The answer also
  // shows that the lookups follow the records to their new numbers.
  EXPECT_EQ(db->ChildrenOfFather(1).size(), 15u);
  EXPECT_EQ(db->MarriagesAsGroom(9)[0].m_notes, "kept");
  for (const auto& e : fs::directory_iterator(dir.path())) {
    // The temporaries and the commit marker of a file switch carry "wrenlow" in their names, so
    // none of them may be left after a finished pack.
    EXPECT_EQ(e.path().filename().string().find("wrenlow"), std::string::npos) << e.path();
  }
  ASSERT_TRUE(db->Close().ok());
  Database::OpenReport report;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
  EXPECT_TRUE(report.notes.empty()) << report.notes[0];  // the indexes written by the pack match
  EXPECT_EQ(DumpTree(*db), before);
}

// A table with no record to leave out is packed by what needs it only: memos orphaned by edits are
// laid out afresh, and a table already packed keeps its files' bytes but the date in its header.
TEST(DurabilityTest, PackRewritesOnlyWhatATableWithoutDeletedRecordsNeeds) {
  TempDir dir;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  for (int i = 2; i <= 12; ++i)
    ASSERT_TRUE(db->AppendPerson(P(i, "P" + std::to_string(i), "n" + std::to_string(i))).ok());
  ASSERT_TRUE(db->AppendMarriage({0, 3, 4, 1, "", "", "wed"}).ok());
  Person edited = db->PersonById(5);
  edited.ind_notes = "longer notes of five";  // orphans the memo block it had
  ASSERT_TRUE(db->UpdatePerson(edited).ok());
  const std::string before = DumpTree(*db);
  const auto fpt_before = fs::file_size(dir.path() / "individuals.fpt");
  ASSERT_TRUE(db->Pack().ok());
  EXPECT_EQ(DumpTree(*db), before);
  EXPECT_LT(fs::file_size(dir.path() / "individuals.fpt"), fpt_before);
  // Packed again, every table packs to itself: only the header dates may differ.
  auto files = [&dir] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string ext = e.path().extension().string();
      if (ext != ".dbf" && ext != ".fpt" && ext != ".cdx") continue;
      std::string bytes = testing::ReadFileBytes(e.path());
      // Bytes 1 to 3 of a .dbf header are the date of the last change. A fixed text in their place
      // keeps the comparison from failing when the two packs fall on different days.
      if (ext == ".dbf" && bytes.size() > 4) bytes.replace(1, 3, "YMD");
      out[e.path().filename().string()] = bytes;
    }
    return out;
  };
  // Taken after the first pack, which had an orphaned memo to remove. Only from here on is there
  // nothing left to do.
  const auto packed = files();
  ASSERT_TRUE(db->Pack().ok());
  EXPECT_EQ(files(), packed);
  EXPECT_EQ(DumpTree(*db), before);
  Person later = db->PersonById(7);
  later.ind_notes = "written after the packs";
  // Written through the database that did the packs, to show that it goes on with the files now in
  // place and that the change is still there after a reopen.
  ASSERT_TRUE(db->UpdatePerson(later).ok());
  ASSERT_TRUE(db->Close().ok());
  Database::OpenReport report;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
  EXPECT_TRUE(report.notes.empty()) << report.notes[0];
  EXPECT_EQ(db->PersonById(7).ind_notes, "written after the packs");
  EXPECT_EQ(db->PersonById(5).ind_notes, "longer notes of five");
}

TEST(DurabilityTest, CopyTableWritesAWholeSetUnderTheNewName) {
  TempDir dir, dest;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  ASSERT_TRUE(db->AppendPerson(P(2, "Copied", "copied notes")).ok());
  ASSERT_TRUE(db->CopyTable(TableId::kIndividuals, dest.path(), "pedigree").ok());
  ASSERT_TRUE(db->CopyTable(TableId::kFamGroups, dest.path(), "famgroups").ok());
  // There is no famgroups.fpt in the list, as only the first of the two tables is expected to
  // bring a memo file.
  for (const char* f : {"pedigree.dbf", "pedigree.fpt", "pedigree.cdx", "famgroups.dbf", "famgroups.cdx"}) {
    EXPECT_TRUE(fs::exists(dest.path() / f)) << f;
  }
  std::unique_ptr<Table> t;
  ASSERT_TRUE(
      Table::OpenFile(FileSystem::Default(), dest.path() / "pedigree.dbf", Table::Mode::kReadOnly, &t).ok());
  EXPECT_EQ(DumpTable(*t), DumpTable(db->GetTable(TableId::kIndividuals)));
  EXPECT_EQ(static_cast<uint8_t>(t->header().flags), 0x03);
  // Names that would leave the folder are refused.
  for (const char* bad : {"../escape", "a/b", "", "..", "x\ty"}) {
    EXPECT_TRUE(db->CopyTable(TableId::kIndividuals, dest.path(), bad).IsInvalidArgument()) << bad;
  }
  // The destination is the tree's own folder, where the notes table lives. The name differs from
  // it only in case, and on a file system that ignores case the copy would replace that table.
  EXPECT_TRUE(db->CopyTable(TableId::kIndividuals, dir.path(), "NOTES").IsInvalidArgument());
}

TEST(DurabilityTest, LeftoverTemporariesWithoutMarkerAreRemoved) {
  TempDir dir;
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  }
  std::ofstream(dir.path() / "individuals.dbf.wrenlow-new") << "half a pack";
  // The marker breaks off inside its rename line, before the target name. Such a switch was not
  // committed, so the open must drop the new file and not rename it over the table.
  std::ofstream(dir.path() / "pack.wrenlow-commit")
      << "wrenlow file switch 1\nrename\tindividuals.dbf.wrenlow-new\t";
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadOnly, &db).ok());
    EXPECT_TRUE(fs::exists(dir.path() / "pack.wrenlow-commit"));  // read-only changes nothing
  }
  Database::OpenReport report;
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report).ok());
  EXPECT_FALSE(fs::exists(dir.path() / "individuals.dbf.wrenlow-new"));
  EXPECT_FALSE(fs::exists(dir.path() / "pack.wrenlow-commit"));
  EXPECT_EQ(db->PersonCount(), 1u);
  // Two leftovers, the temporary and the marker, and a note for the removal of each.
  EXPECT_EQ(report.notes.size(), 2u);
}

}  // namespace
}  // namespace wrenlow

namespace wrenlow {
namespace {

TEST(DurabilityTest, ARefusedFolderKeepsEvenItsTornTails) {
  testing::TempDir dir;
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  }
  const auto dbf = dir.path() / "individuals.dbf";
  // A torn tail that a read-write open would cut off if all the other tables were in order.
  std::ofstream(dbf, std::ios::binary | std::ios::app) << std::string(50, 'Z');
  auto size = std::filesystem::file_size(dbf);
  {
    // Opened for reading and writing, which keeps the content: a plain ofstream would empty the
    // file, and the test would then see a different kind of damage.
    std::fstream f(dir.path() / "notes.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(10);
    f.put('\x7F');  // record length that no longer matches the fields
  }
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir.path(), Database::Mode::kReadWrite, &db);
  EXPECT_TRUE(s.IsCorruption()) << s.ToString();
  EXPECT_NE(s.message().find("notes.dbf"), std::string::npos);
  // The tail must still be there, so cutting has to wait until all tables of the folder have been
  // accepted. A folder that is refused is left as it was found.
  EXPECT_EQ(std::filesystem::file_size(dbf), size);
}

}  // namespace
}  // namespace wrenlow

namespace wrenlow {
namespace {

TEST(DurabilityTest, ACopyWhoseRenameFailsAfterTheCommitIsFinished) {
  testing::TempDir dir, dest;
  FaultFileSystem ffs(FileSystem::Default());
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
  ASSERT_TRUE(db->AppendPerson(P(2, "Copied", "notes")).ok());
  // Set after the append, so that it counts the renames of the copy: .dbf, .fpt and .cdx.
  ffs.FailNthRename(2);  // the marker is durable; the second of three renames fails once
  // The copy reports success although a rename failed: once the marker is durable the set counts
  // as written, and the renames are tried again from it. The missing marker below shows that this
  // was done before the call returned.
  ASSERT_TRUE(db->CopyTable(TableId::kIndividuals, dest.path(), "individuals").ok());
  EXPECT_FALSE(std::filesystem::exists(dest.path() / "individuals.wrenlow-commit"));
  std::unique_ptr<Table> t;
  ASSERT_TRUE(
      Table::OpenFile(FileSystem::Default(), dest.path() / "individuals.dbf", Table::Mode::kReadOnly, &t)
          .ok());
  EXPECT_EQ(testing::DumpTable(*t), testing::DumpTable(db->GetTable(TableId::kIndividuals)));
}

}  // namespace
}  // namespace wrenlow

namespace wrenlow {
namespace {

TEST(DurabilityTest, CrashWhileMakingANewTreeLeavesNoTreeOrAWholeOne) {
  int total = 0;
  {
    testing::TempDir dir(/*in_memory=*/true);
    FaultFileSystem ffs(FileSystem::Default());
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, nullptr, &ffs).ok());
    // Not reset after the open, unlike in the sweep over the scenario, because the changes made by
    // the open are the ones to be cut off here.
    total = ffs.counts().changes;
  }
  ASSERT_GT(total, 20);
  // The upper end is left out: with k equal to total the open would run to its end and no crash
  // would be tested.
  for (int k = 0; k < total; ++k) {
    SCOPED_TRACE("crash after " + std::to_string(k) + " changes");
    testing::TempDir dir(/*in_memory=*/true);
    {
      FaultFileSystem ffs(FileSystem::Default());
      // Set before the open, so that the crash falls while the files of the new tree are being
      // made.
      ffs.CrashAfter(k, 3);
      std::unique_ptr<Database> db;
      // Fails or not depending on where the crash falls; what counts is the reopen below.
      (void)Database::Open(dir.path(), Database::Mode::kReadWrite, &db, nullptr, &ffs);
    }
    std::unique_ptr<Database> db;
    // Opened on the real file system. Whether the crash left nothing, a part or a whole tree, this
    // open has to end with a usable one and may not refuse the folder as damaged.
    Status s = Database::Open(dir.path(), Database::Mode::kReadWrite, &db);
    ASSERT_TRUE(s.ok()) << s.ToString();
    // A new tree comes with these first entries: person 1, its number and the preferences. Finding
    // all three shows that the tree is not one of empty or half-filled tables.
    EXPECT_TRUE(db->PersonById(1).a_flag);
    EXPECT_EQ(db->PersonWithNumber(1), 1);
    EXPECT_EQ(db->GetPrefs().formcolor, 46080);
  }
}

}  // namespace
}  // namespace wrenlow
