// When the .cdx files reach the disk: only for tables whose records changed, at close and on a flush
// while the tree is open.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "data/change_set.h"
#include "data/database.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "data/schema.h"
#include "data/table.h"
#include "testing/counting_file_system.h"
#include "testing/forwarding_file_system.h"
#include "testing/open_or_die.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::OpenOrDie;
using testing::TempDir;

// A small tree with a row in every table, closed.
void MakeTree(const std::filesystem::path& dir) {
  auto db = OpenOrDie(dir);
  for (int64_t id = 2; id <= 6; ++id) {
    Person p;
    p.id_num = id;
    p.f_name = "Name" + std::to_string(id);
    p.l_name = "Lee";
    p.sex = id % 2 ? "M" : "F";
    p.f_num = 1;
    ASSERT_TRUE(db->AppendPerson(p).ok());
  }
  Marriage m;
  m.g_num = 1;
  m.b_num = 2;
  ASSERT_TRUE(db->AppendMarriage(m).ok());
  ASSERT_TRUE(db->AppendFamilyMember(1, 1).ok());
  CensusReturn c;
  c.fam_num = 1;
  c.c_year = "1881";
  ASSERT_TRUE(db->AppendCensus(c).ok());
  Notes n;
  n.fam_num = 1;
  n.histnotes = "a note";
  ASSERT_TRUE(db->AppendNotes(n).ok());
  ASSERT_TRUE(db->Close().ok());
}

struct FileState {
  std::string bytes;
  std::filesystem::file_time_type mtime;
};

std::map<std::string, FileState> FolderState(const std::filesystem::path& dir) {
  std::map<std::string, FileState> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out[e.path().filename().string()] = {testing::ReadFileBytes(e.path()), e.last_write_time()};
  }
  return out;
}

// The names of the files whose bytes or time differ between two states (or that are in only one).
std::vector<std::string> Changed(const std::map<std::string, FileState>& before,
                                 const std::map<std::string, FileState>& after) {
  std::vector<std::string> out;
  for (const auto& [name, st] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second.bytes != st.bytes || it->second.mtime != st.mtime)
      out.push_back(name);
  }
  for (const auto& [name, st] : before) {
    if (!after.count(name)) out.push_back(name);
  }
  return out;
}

// Ages every file of the folder, so that a file written again afterwards gets a later time even on a file
// system with coarse times.
void AgeFiles(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::filesystem::last_write_time(e.path(), e.last_write_time() - std::chrono::hours(1));
  }
}

std::vector<std::string> NotesOfReadOnlyOpen(const std::filesystem::path& dir) {
  Database::OpenReport report;
  auto db = OpenOrDie(dir, Database::Mode::kReadOnly, &report);
  return report.notes;
}

TEST(IndexWritesTest, OpenAndCloseWithNoChangeWritesNothing) {
  TempDir dir;
  MakeTree(dir.path());
  AgeFiles(dir.path());
  const auto before = FolderState(dir.path());
  FaultFileSystem fs(FileSystem::Default());
  {
    Database::OpenReport report;
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report, &fs);
    EXPECT_TRUE(report.notes.empty());
    EXPECT_FALSE(db->IndexesStale());
    EXPECT_TRUE(db->FlushIndexes().ok());
    EXPECT_TRUE(db->Close().ok());
  }
  EXPECT_EQ(fs.counts().changes, 0);
  EXPECT_EQ(Changed(before, FolderState(dir.path())), std::vector<std::string>{});
}

// A tree whose .cdx files were rebuilt at open counts as written: its close writes nothing more.
TEST(IndexWritesTest, IndexesRebuiltAtOpenAreNotWrittenAgainAtClose) {
  TempDir dir;
  MakeTree(dir.path());
  std::filesystem::remove(dir / "marriages.cdx");
  FaultFileSystem fs(FileSystem::Default());
  Database::OpenReport report;
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report, &fs);
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_FALSE(db->IndexesStale());
  fs.ResetCounts();
  EXPECT_TRUE(db->Close().ok());
  EXPECT_EQ(fs.counts().changes, 0);
  EXPECT_EQ(NotesOfReadOnlyOpen(dir.path()), std::vector<std::string>{});
}

// Each kind of change writes only its own table's files, and that table's .cdx then matches: in place
// with the save (the close puts only the index stamp in place), or, with pages not changed in place, whole
// at close. A deleted mark changes no key: its .cdx is not written at all.
TEST(IndexWritesTest, ACloseAfterAChangeWritesOnlyThatTablesIndex) {
  struct Case {
    const char* what;
    std::function<Status(Database*)> change;
    std::vector<std::string> files;  // the files the change and the close write
    int close_renames;               // the files the close puts in place (the index stamp among them)
    std::vector<std::string> files_in_place;
  };
  const std::vector<Case> cases = {
      {"append",
       [](Database* db) {
         Marriage m;
         m.g_num = 3;
         m.b_num = 4;
         return db->AppendMarriage(m);
       },
       {"indexes.stamp", "marriages.cdx", "marriages.dbf"},
       2,
       {"indexes.stamp", "marriages.cdx", "marriages.dbf"}},
      {"update of a key",
       [](Database* db) {
         Person p = db->PersonById(3);
         p.f_num = 2;
         return db->UpdatePerson(p);
       },
       {"indexes.stamp", "individuals.cdx", "individuals.dbf"},
       2,
       {"indexes.stamp", "individuals.cdx", "individuals.dbf"}},
      {"deleted mark",
       [](Database* db) { return db->SetDeleted(TableId::kCensus, 1, true); },
       {"census.cdx", "census.dbf", "indexes.stamp"},
       2,
       {"census.dbf", "indexes.stamp"}},
      {"pack",
       [](Database* db) {
         Status st = db->SetDeleted(TableId::kFamGroups, 1, true);
         return st.ok() ? db->Pack() : st;
       },
       // A pack writes every table but USERPREFS with its .cdx: the close has only the stamp left to write.
       {"ahnentafel.cdx", "ahnentafel.dbf", "census.cdx", "census.dbf", "famgroups.cdx", "famgroups.dbf",
        "indexes.stamp", "individuals.cdx", "individuals.dbf", "individuals.fpt", "marriages.cdx",
        "marriages.dbf", "marriages.fpt", "notes.cdx", "notes.dbf", "notes.fpt"},
       1,
       {"ahnentafel.cdx", "ahnentafel.dbf", "census.cdx", "census.dbf", "famgroups.cdx", "famgroups.dbf",
        "indexes.stamp", "individuals.cdx", "individuals.dbf", "individuals.fpt", "marriages.cdx",
        "marriages.dbf", "marriages.fpt", "notes.cdx", "notes.dbf", "notes.fpt"}},
  };
  for (bool in_place : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (in_place ? ", pages in place" : ", whole files"));
      TempDir dir;
      MakeTree(dir.path());
      AgeFiles(dir.path());
      const auto before = FolderState(dir.path());
      {
        FaultFileSystem fs(FileSystem::Default());
        auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &fs);
        db->SetIndexPagesInPlace(in_place);
        ASSERT_TRUE(c.change(db.get()).ok());
        EXPECT_EQ(db->IndexesStale(), !in_place && std::string(c.what) != "pack");
        fs.ResetCounts();
        ASSERT_TRUE(db->Close().ok());
        EXPECT_EQ(fs.counts().renames, in_place ? 1 : c.close_renames);
      }
      EXPECT_EQ(Changed(before, FolderState(dir.path())), in_place ? c.files_in_place : c.files);
      EXPECT_EQ(NotesOfReadOnlyOpen(dir.path()), std::vector<std::string>{});
    }
  }
}

// After a save and a flush, a copy of the folder taken while the tree is still open has current .cdx
// files; the close that follows writes no .cdx again.
TEST(IndexWritesTest, AFlushAfterASaveLeavesCurrentIndexesOnDisk) {
  TempDir dir, copy;
  MakeTree(dir.path());
  FaultFileSystem fs(FileSystem::Default());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &fs);
  db->SetIndexPagesInPlace(false);  // saves leave their .cdx stale, for the flushes to write
  Person p;
  p.id_num = 7;
  p.f_name = "New";
  p.sex = "M";
  p.f_num = 3;
  ASSERT_TRUE(db->AppendPerson(p).ok());
  Marriage m;
  m.g_num = 7;
  m.b_num = 2;
  ASSERT_TRUE(db->AppendMarriage(m).ok());
  EXPECT_TRUE(db->IndexesStale());
  // Before a flush, the copy's indexes are behind its tables.
  std::filesystem::create_directories(copy / "before");
  testing::CopyFolder(dir.path(), copy / "before");
  EXPECT_EQ(NotesOfReadOnlyOpen(copy / "before").size(), 2u);

  ASSERT_TRUE(db->FlushIndexes().ok());
  EXPECT_FALSE(db->IndexesStale());
  ASSERT_TRUE(db->WaitForIndexes().ok());
  std::filesystem::create_directories(copy / "after");
  testing::CopyFolder(dir.path(), copy / "after");
  EXPECT_EQ(NotesOfReadOnlyOpen(copy / "after"), std::vector<std::string>{});

  // A second save and flush of the same table: the newer .cdx is the one on disk.
  Person q = db->PersonById(7);
  q.m_num = 2;
  ASSERT_TRUE(db->UpdatePerson(q).ok());
  ASSERT_TRUE(db->FlushIndexes().ok());
  ASSERT_TRUE(db->WaitForIndexes().ok());
  fs.ResetCounts();
  ASSERT_TRUE(db->Close().ok());
  EXPECT_EQ(fs.counts().renames, 1);  // the close found every .cdx written: it puts only the stamp in place
  EXPECT_EQ(NotesOfReadOnlyOpen(dir.path()), std::vector<std::string>{});
}

// A .cdx whose background write failed counts as stale again: the close writes it.
TEST(IndexWritesTest, AFailedFlushIsWrittenAgainAtClose) {
  TempDir dir;
  MakeTree(dir.path());
  FaultFileSystem fs(FileSystem::Default());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &fs);
  db->SetIndexPagesInPlace(false);  // saves leave their .cdx stale, for the flushes to write
  Marriage m;
  m.g_num = 5;
  m.b_num = 6;
  ASSERT_TRUE(db->AppendMarriage(m).ok());
  fs.FailNthRename(1);
  ASSERT_TRUE(db->FlushIndexes().ok());
  EXPECT_FALSE(db->WaitForIndexes().ok());
  EXPECT_TRUE(db->IndexesStale());
  fs.ClearFaults();
  ASSERT_TRUE(db->Close().ok());
  EXPECT_EQ(NotesOfReadOnlyOpen(dir.path()), std::vector<std::string>{});
}

// The .cdx a close would write for table t of the folder: made from its .dbf as it is on disk now, by the
// code that writes every .cdx at close.
std::string CdxOfTableFiles(const std::filesystem::path& dir, TableId t) {
  const TableSchema& schema = SchemaOf(t);
  std::unique_ptr<Table> table;
  Status s = Table::OpenFile(FileSystem::Default(), dir / (std::string(schema.base) + ".dbf"),
                             Table::Mode::kReadOnly, &table);
  EXPECT_TRUE(s.ok()) << s.ToString();
  if (!s.ok()) return "";
  std::vector<int> map;
  EXPECT_TRUE(BindFields(schema, *table, &map).ok());
  std::string bytes;
  EXPECT_TRUE(BuildCdxBytes(schema, *table, map, &bytes).ok());
  return bytes;
}

void ExpectEveryCdxMatchesItsTable(const std::filesystem::path& dir, const std::string& step) {
  for (TableId t : kAllTables) {
    if (SchemaOf(t).tags.empty()) continue;
    const std::string name = std::string(SchemaOf(t).base) + ".cdx";
    EXPECT_TRUE(testing::ReadFileBytes(dir / name) == CdxOfTableFiles(dir, t)) << step << ": " << name;
  }
}

Person NewPerson(int64_t id, const std::string& l_name) {
  Person p;
  p.id_num = id;
  p.f_name = "Given" + std::to_string(id % 97);
  p.l_name = l_name;
  p.sex = id % 2 ? "M" : "F";
  p.f_num = id / 3;
  p.m_num = id / 5;
  p.ord = id % 7;
  return p;
}

// A flushed .cdx holds the very bytes a close would write, through every kind of change, including the
// first flush of a table, changes in an older part of a table and in its newest rows, appends that start
// a new block of its copied key fields, change sets, deleted marks and a pack (which replaces the tables).
TEST(IndexWritesTest, AFlushedIndexHoldsTheBytesACloseWrites) {
  TempDir dir;
  constexpr int64_t kPersons = 4094;  // just short of a block of copied key fields
  {
    auto db = OpenOrDie(dir.path());
    ASSERT_TRUE(db->BeginBulk().ok());
    for (int64_t id = 1; id <= kPersons; ++id) ASSERT_TRUE(db->AppendPerson(NewPerson(id, "Lee")).ok());
    Marriage m;
    m.g_num = 1;
    m.b_num = 2;
    ASSERT_TRUE(db->AppendMarriage(m).ok());
    ASSERT_TRUE(db->EndBulk().ok());
    ASSERT_TRUE(db->Close().ok());
  }
  auto db = OpenOrDie(dir.path());
  db->SetIndexPagesInPlace(false);  // saves leave their .cdx stale, for the flushes to write
  int64_t next_id = kPersons + 1;
  struct Step {
    const char* what;
    std::function<void(Database*)> change;
  };
  const Step steps[] = {
      {"the first flush, after an append",
       [&](Database* d) { ASSERT_TRUE(d->AppendPerson(NewPerson(next_id++, "Ash")).ok()); }},
      {"a new surname early in the table",
       [](Database* d) {
         Person p = d->PersonById(10);
         p.l_name = "Zimmermann";
         ASSERT_TRUE(d->UpdatePerson(p).ok());
       }},
      {"two saves between flushes",
       [](Database* d) {
         Person p = d->PersonById(4000);
         p.f_num = 77;
         p.f_name = "Renamed";
         ASSERT_TRUE(d->UpdatePerson(p).ok());
         Person q = d->PersonById(11);
         q.m_num = 4000;
         ASSERT_TRUE(d->UpdatePerson(q).ok());
       }},
      {"a deleted mark",
       [](Database* d) { ASSERT_TRUE(d->SetDeleted(TableId::kIndividuals, 12, true).ok()); }},
      {"a change set over two tables",
       [&](Database* d) {
         ChangeSet set;
         set.AppendPerson(NewPerson(next_id++, "Birch"));
         Person p = d->PersonById(13);
         p.l_name = "Oak";
         set.UpdatePerson(p);
         Marriage m;
         m.g_num = 13;
         m.b_num = next_id - 1;
         set.AppendMarriage(m);
         ASSERT_TRUE(d->Apply(set).ok());
       }},
      {"appends into a new block",
       [&](Database* d) {
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(d->AppendPerson(NewPerson(next_id++, "Elm")).ok());
         Person p = d->PersonById(next_id - 1);
         p.l_name = "Yew";
         ASSERT_TRUE(d->UpdatePerson(p).ok());
       }},
      {"a save after a pack",
       [&](Database* d) {
         ASSERT_TRUE(d->Pack().ok());
         Person p = d->PersonById(14);
         p.l_name = "Hazel";
         ASSERT_TRUE(d->UpdatePerson(p).ok());
         ASSERT_TRUE(d->AppendPerson(NewPerson(next_id++, "Rowan")).ok());
       }},
  };
  for (const Step& step : steps) {
    step.change(db.get());
    ASSERT_TRUE(db->IndexesStale()) << step.what;
    ASSERT_TRUE(db->FlushIndexes().ok()) << step.what;
    ASSERT_TRUE(db->WaitForIndexes().ok()) << step.what;
    EXPECT_FALSE(db->IndexesStale()) << step.what;
    ExpectEveryCdxMatchesItsTable(dir.path(), step.what);
  }
  ASSERT_TRUE(db->Close().ok());
  ExpectEveryCdxMatchesItsTable(dir.path(), "after the close");
  EXPECT_EQ(NotesOfReadOnlyOpen(dir.path()), std::vector<std::string>{});
}

// Saves put their keys into the .cdx pages in place: after every kind of save, without any flush, nothing
// is stale, a copy of the folder opens with every .cdx matching its table (checked in full, as the copy's
// tables are not those of its stamp), and the save wrote a few pages of .cdx rather than whole files.
TEST(IndexWritesTest, SavesKeepEveryIndexOnDiskCurrentPageByPage) {
  TempDir dir, copy;
  constexpr int64_t kPersons = 3000;
  {
    auto db = OpenOrDie(dir.path());
    ASSERT_TRUE(db->BeginBulk().ok());
    for (int64_t id = 1; id <= kPersons; ++id) ASSERT_TRUE(db->AppendPerson(NewPerson(id, "Lee")).ok());
    ASSERT_TRUE(db->EndBulk().ok());
    ASSERT_TRUE(db->Close().ok());
  }
  const uint64_t whole = testing::ReadFileBytes(dir / "individuals.cdx").size();
  testing::CountingFileSystem counting(FileSystem::Default());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &counting);
  int64_t next_id = kPersons + 1;
  struct Step {
    const char* what;
    std::function<void(Database*)> change;
    int saves = 1;
  };
  const Step steps[] = {
      {"an append", [&](Database* d) { ASSERT_TRUE(d->AppendPerson(NewPerson(next_id++, "Ash")).ok()); }},
      {"a new surname and parents early in the table",
       [](Database* d) {
         Person p = d->PersonById(10);
         p.l_name = "Zimmermann";
         p.f_num = 2999;
         p.m_num = 0;
         ASSERT_TRUE(d->UpdatePerson(p).ok());
       }},
      {"a change of no key",
       [](Database* d) {
         Person p = d->PersonById(20);
         p.title = "Dr";
         ASSERT_TRUE(d->UpdatePerson(p).ok());
       }},
      {"a deleted mark",
       [](Database* d) { ASSERT_TRUE(d->SetDeleted(TableId::kIndividuals, 12, true).ok()); }},
      {"a change set over three tables",
       [&](Database* d) {
         ChangeSet set;
         set.AppendPerson(NewPerson(next_id++, "Birch"));
         Person p = d->PersonById(13);
         p.l_name = "Oak";
         set.UpdatePerson(p);
         Marriage m;
         m.g_num = 13;
         m.b_num = next_id - 1;
         set.AppendMarriage(m);
         set.AppendNumber(13, 77);
         ASSERT_TRUE(d->Apply(set).ok());
       }},
      {"many appends of one surname",
       [&](Database* d) {
         for (int i = 0; i < 200; ++i) ASSERT_TRUE(d->AppendPerson(NewPerson(next_id++, "Elm")).ok());
       },
       200},
  };
  for (const Step& step : steps) {
    counting.Reset();
    step.change(db.get());
    EXPECT_FALSE(db->IndexesStale()) << step.what;
    EXPECT_LT(counting.BytesWritten(".cdx") / static_cast<uint64_t>(step.saves), whole / 8) << step.what;
    std::filesystem::remove_all(copy.path());
    std::filesystem::create_directories(copy.path());
    testing::CopyFolder(dir.path(), copy.path());
    EXPECT_EQ(NotesOfReadOnlyOpen(copy.path()), std::vector<std::string>{}) << step.what;
  }
  counting.Reset();
  ASSERT_TRUE(db->Close().ok());
  EXPECT_EQ(counting.BytesWritten(".cdx"), 0u) << "the close has no .cdx left to write";
  Database::OpenReport report;
  OpenOrDie(dir.path(), Database::Mode::kReadOnly, &report);
  EXPECT_TRUE(report.as_closed) << "the stamp names every .cdx the saves changed";
  EXPECT_EQ(report.notes, std::vector<std::string>{});
}

// Passes everything to the real file system, but holds the rename that puts `held` in place until
// Release: the writer's thread waits there while the test changes the tree.
class HoldingFileSystem : public testing::ForwardingFileSystem {
 public:
  explicit HoldingFileSystem(std::string held) : held_(std::move(held)) {}
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    {
      std::lock_guard<std::mutex> l(mu_);
      ++renames_[to.filename().string()];
    }
    if (to.filename() == held_) {
      std::unique_lock<std::mutex> l(mu_);
      reached_ = true;
      cv_.notify_all();
      cv_.wait(l, [this] { return released_; });
    }
    return base()->Rename(from, to);
  }

  void WaitUntilReached() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [this] { return reached_; });
  }
  void Release() {
    std::lock_guard<std::mutex> l(mu_);
    released_ = true;
    cv_.notify_all();
  }
  int RenamesTo(const std::string& name) {
    std::lock_guard<std::mutex> l(mu_);
    return renames_[name];
  }

 private:
  const std::string held_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool reached_ = false, released_ = false;
  std::map<std::string, int> renames_;  // by the name renamed to
};

// What a flush hands over is the tree as it was at the flush: saves made while the writer is still busy
// (an index waiting its turn, in the middle of the table and at its end) reach the disk only with the next
// flush.
TEST(IndexWritesTest, SavesAfterAFlushDoNotReachTheIndexesItHandedOver) {
  TempDir dir, at_flush;
  MakeTree(dir.path());
  HoldingFileSystem fs("individuals.cdx");
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &fs);
  db->SetIndexPagesInPlace(false);  // saves leave their .cdx stale, for the flushes to write
  struct ReleaseAtEnd {  // a failed assertion must not leave the writer held (the close waits for it)
    HoldingFileSystem* fs;
    ~ReleaseAtEnd() { fs->Release(); }
  } release{&fs};
  ASSERT_TRUE(db->AppendPerson(NewPerson(7, "Lee")).ok());
  Marriage m;
  m.g_num = 3;
  m.b_num = 4;
  ASSERT_TRUE(db->AppendMarriage(m).ok());
  ASSERT_TRUE(db->FlushIndexes().ok());
  // The writer holds at the individuals' index; the marriages' one waits behind it.
  fs.WaitUntilReached();
  testing::CopyFolder(dir.path(), at_flush.path());
  Marriage first = db->MarriagesAsGroom(1).at(0);
  first.g_num = 6;
  ASSERT_TRUE(db->UpdateMarriage(first).ok());
  Marriage later;
  later.g_num = 2;
  later.b_num = 7;
  ASSERT_TRUE(db->AppendMarriage(later).ok());
  Person p = db->PersonById(2);
  p.l_name = "Aardvark";
  ASSERT_TRUE(db->UpdatePerson(p).ok());
  fs.Release();
  ASSERT_TRUE(db->WaitForIndexes().ok());
  for (TableId t : {TableId::kIndividuals, TableId::kMarriages}) {
    const std::string name = std::string(SchemaOf(t).base) + ".cdx";
    EXPECT_TRUE(testing::ReadFileBytes(dir / name) == CdxOfTableFiles(at_flush.path(), t)) << name;
  }
  EXPECT_TRUE(db->IndexesStale());
  ASSERT_TRUE(db->FlushIndexes().ok());
  ASSERT_TRUE(db->WaitForIndexes().ok());
  ExpectEveryCdxMatchesItsTable(dir.path(), "after the second flush");
  ASSERT_TRUE(db->Close().ok());
}

// A flush while the index of an earlier flush still waits its turn replaces it: only the newer index is
// made and written.
TEST(IndexWritesTest, AFlushReplacesAnIndexStillWaitingItsTurn) {
  TempDir dir;
  MakeTree(dir.path());
  HoldingFileSystem fs("individuals.cdx");
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &fs);
  db->SetIndexPagesInPlace(false);  // saves leave their .cdx stale, for the flushes to write
  struct ReleaseAtEnd {
    HoldingFileSystem* fs;
    ~ReleaseAtEnd() { fs->Release(); }
  } release{&fs};
  ASSERT_TRUE(db->AppendPerson(NewPerson(7, "Lee")).ok());
  Marriage m;
  m.g_num = 3;
  m.b_num = 4;
  ASSERT_TRUE(db->AppendMarriage(m).ok());
  ASSERT_TRUE(db->FlushIndexes().ok());
  fs.WaitUntilReached();
  Marriage first = db->MarriagesAsGroom(1).at(0);
  first.b_num = 5;
  ASSERT_TRUE(db->UpdateMarriage(first).ok());
  ASSERT_TRUE(db->FlushIndexes().ok());
  fs.Release();
  ASSERT_TRUE(db->WaitForIndexes().ok());
  EXPECT_EQ(fs.RenamesTo("marriages.cdx"), 1);
  EXPECT_FALSE(db->IndexesStale());
  ExpectEveryCdxMatchesItsTable(dir.path(), "after the flushes");
  ASSERT_TRUE(db->Close().ok());
}

// Saves and flushes one after another, none waiting for the writer, which is making and writing the
// earlier ones meanwhile (run under a thread sanitizer, this shows any access the two threads share);
// what is on disk in the end is what the tables give.
TEST(IndexWritesTest, SavesAndFlushesWhileTheWriterIsBusy) {
  TempDir dir;
  MakeTree(dir.path());
  auto db = OpenOrDie(dir.path());
  for (int round = 0; round < 40; ++round) {
    // Saves in place alternate with saves that leave their .cdx stale: a save in place while the writer is
    // still busy with the table's whole file leaves it stale too, without waiting.
    db->SetIndexPagesInPlace(round % 2 == 0);
    Person p = db->PersonById(2 + round % 5);
    p.l_name = "Round" + std::to_string(round);
    ASSERT_TRUE(db->UpdatePerson(p).ok());
    ASSERT_TRUE(db->AppendPerson(NewPerson(100 + round, "Many")).ok());
    Marriage m;
    m.g_num = 100 + round;
    m.b_num = 2;
    ASSERT_TRUE(db->AppendMarriage(m).ok());
    ASSERT_TRUE(db->FlushIndexes().ok());
  }
  ASSERT_TRUE(db->WaitForIndexes().ok());
  EXPECT_FALSE(db->IndexesStale());
  ExpectEveryCdxMatchesItsTable(dir.path(), "after the last flush");
  ASSERT_TRUE(db->Close().ok());
}

}  // namespace
}  // namespace wrenlow
