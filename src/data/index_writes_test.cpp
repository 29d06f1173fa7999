// When the .cdx files reach the disk: at close, only for tables whose records changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "data/database.h"
#include "data/fault_file_system.h"
#include "data/file_system.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::TempDir;

std::unique_ptr<Database> OpenOrDie(const std::filesystem::path& dir,
                                    Database::Mode mode = Database::Mode::kReadWrite,
                                    Database::OpenReport* report = nullptr, FileSystem* fs = nullptr) {
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir, mode, &db, report, fs);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return db;
}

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
  fs.ResetCounts();
  EXPECT_TRUE(db->Close().ok());
  EXPECT_EQ(fs.counts().changes, 0);
  EXPECT_EQ(NotesOfReadOnlyOpen(dir.path()), std::vector<std::string>{});
}

// Each kind of change makes only its own table's .cdx written at close, and that .cdx then matches.
TEST(IndexWritesTest, ACloseAfterAChangeWritesOnlyThatTablesIndex) {
  struct Case {
    const char* what;
    std::function<Status(Database*)> change;
    std::vector<std::string> files;  // the files the change and the close write
    int close_renames;               // the files the close puts in place
  };
  const std::vector<Case> cases = {
      {"append",
       [](Database* db) {
         Marriage m;
         m.g_num = 3;
         m.b_num = 4;
         return db->AppendMarriage(m);
       },
       {"marriages.cdx", "marriages.dbf"},
       1},
      {"update of a key",
       [](Database* db) {
         Person p = db->PersonById(3);
         p.f_num = 2;
         return db->UpdatePerson(p);
       },
       {"individuals.cdx", "individuals.dbf"},
       1},
      {"deleted mark",
       [](Database* db) { return db->SetDeleted(TableId::kCensus, 1, true); },
       {"census.cdx", "census.dbf"},
       1},
      {"pack",
       [](Database* db) {
         Status st = db->SetDeleted(TableId::kFamGroups, 1, true);
         return st.ok() ? db->Pack() : st;
       },
       // A pack writes every table but USERPREFS with its .cdx: the close has nothing left to write.
       {"ahnentafel.cdx", "ahnentafel.dbf", "census.cdx", "census.dbf", "famgroups.cdx", "famgroups.dbf",
        "individuals.cdx", "individuals.dbf", "individuals.fpt", "marriages.cdx", "marriages.dbf",
        "marriages.fpt", "notes.cdx", "notes.dbf", "notes.fpt"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeTree(dir.path());
    AgeFiles(dir.path());
    const auto before = FolderState(dir.path());
    {
      FaultFileSystem fs(FileSystem::Default());
      auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &fs);
      ASSERT_TRUE(c.change(db.get()).ok());
      fs.ResetCounts();
      ASSERT_TRUE(db->Close().ok());
      EXPECT_EQ(fs.counts().renames, c.close_renames);
    }
    EXPECT_EQ(Changed(before, FolderState(dir.path())), c.files);
    EXPECT_EQ(NotesOfReadOnlyOpen(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace wrenlow
