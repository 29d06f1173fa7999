// An import removes the folders that imports into the same place were building when they were killed, says
// so in its report, and leaves every other folder alone: one whose run still holds its lock, another
// target's, another kind of run's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "data/database.h"
#include "data/durable/folder_lock.h"
#include "data/durable/work_folder.h"
#include "gedcom/gedcom_import.h"
#include "testing/leftover_work_folder.h"
#include "testing/temp_dir.h"

namespace wrenlow::gedcom {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::LeaveKilledWorkFolder;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// A file of `persons` persons, in families of two parents and two children.
std::string GedcomOf(int persons) {
  std::string g = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n";
  for (int i = 1; i <= persons; ++i) {
    g += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Ann" + std::to_string(i) + " /Reed/\n1 SEX " +
         (i % 2 ? "F" : "M") + "\n1 BIRT\n2 DATE 3 MAR 1850\n2 PLAC Leeds\n";
  }
  for (int f = 1; 4 * f <= persons; ++f) {
    const int base = 4 * (f - 1);
    g += "0 @F" + std::to_string(f) + "@ FAM\n1 WIFE @I" + std::to_string(base + 1) + "@\n1 HUSB @I" +
         std::to_string(base + 2) + "@\n1 CHIL @I" + std::to_string(base + 3) + "@\n1 CHIL @I" +
         std::to_string(base + 4) + "@\n";
  }
  return g + "0 TRLR\n";
}

std::string Removed(const std::string& name) {
  return "Removed the unfinished import folder " + name + " left by a run that ended early.";
}

TEST(ImportLeftovers, TheNextImportRemovesTheFoldersOfEndedRunsAndSaysSo) {
  TempDir tmp;
  WriteFileBytes(tmp / "in.ged", GedcomOf(40));
  LeaveKilledWorkFolder(tmp / ".tree.import-100");
  LeaveKilledWorkFolder(tmp / ".tree.import-101");        // still running: this test holds its lock
  LeaveKilledWorkFolder(tmp / ".tree2.import-102");       // another target's
  LeaveKilledWorkFolder(tmp / ".tree.generating-1-103");  // a generate run's
  LeaveKilledWorkFolder(tmp / ".tree.import-104.keep");   // no name an import makes
  std::unique_ptr<FolderLock> running;
  ASSERT_TRUE(FolderLock::Acquire(tmp / ".tree.import-101", FolderLock::Kind::kExclusive, &running).ok());

  ImportReport report;
  Status s = ImportGedcomFile(tmp / "in.ged", tmp / "tree", ImportOptions(), &report);
  ASSERT_TRUE(s.ok()) << s.ToString();
  EXPECT_EQ(report.notices, std::vector<std::string>{Removed(".tree.import-100")});
  EXPECT_THAT(ReadFileBytes(tmp / "tree" / kReportFileName), HasSubstr(Removed(".tree.import-100") + "\n"));
  EXPECT_EQ(testing::NamesIn(tmp.path()),
            (std::set<std::string>{"in.ged", "tree", ".tree.import-101", ".tree2.import-102",
                                   ".tree.generating-1-103", ".tree.import-104.keep"}));
  EXPECT_EQ(ReadFileBytes(tmp / ".tree.import-101" / "INDIVIDUALS.DBF").size(), 40000u);
  // The new tree is whole, and its run's lock file went with the lock.
  EXPECT_FALSE(fs::exists(tmp / "tree" / FolderLock::kFileName));
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(tmp / "tree", Database::Mode::kReadOnly, &db).ok());
  EXPECT_EQ(db->PersonCount(), 40u);
  db.reset();

  // An import into another target leaves this target's folders alone; one into this target that is
  // refused (the folder holds the tree) or fails still removes what is left, and says so.
  running.reset();
  ImportReport other;
  ASSERT_TRUE(ImportGedcomFile(tmp / "in.ged", tmp / "tree3", ImportOptions(), &other).ok());
  EXPECT_TRUE(other.notices.empty());
  ImportReport refused;
  EXPECT_TRUE(ImportGedcomFile(tmp / "in.ged", tmp / "tree", ImportOptions(), &refused).IsInvalidArgument());
  EXPECT_EQ(refused.notices, std::vector<std::string>{Removed(".tree.import-101")});
  EXPECT_FALSE(fs::exists(tmp / ".tree.import-101"));
  LeaveKilledWorkFolder(tmp / ".fresh.import-7");
  WriteFileBytes(tmp / "bad.ged", "0 HEAD\n2 GEDC\n");
  ImportReport failed;
  EXPECT_TRUE(ImportGedcomFile(tmp / "bad.ged", tmp / "fresh", ImportOptions(), &failed).IsInvalidArgument());
  EXPECT_EQ(failed.notices, std::vector<std::string>{Removed(".fresh.import-7")});
  EXPECT_EQ(testing::NamesIn(tmp.path()),
            (std::set<std::string>{"in.ged", "bad.ged", "tree", "tree3", ".tree2.import-102",
                                   ".tree.generating-1-103", ".tree.import-104.keep"}));
}

#ifndef _WIN32  // the run to kill is a child made by fork
// A run killed while it builds its tree leaves its folder; the next import into the same place removes
// it and says so.
TEST(ImportLeftovers, AKilledImportsFolderIsRemovedByTheNext) {
  TempDir tmp;
  WriteFileBytes(tmp / "big.ged", GedcomOf(200000));
  const pid_t child = ::fork();
  if (child == 0) {
    ImportReport report;
    ::_exit(ImportGedcomFile(tmp / "big.ged", tmp / "tree", ImportOptions(), &report).ok() ? 0 : 1);
  }
  // Waits for the run to have locked its folder (its lock file is made just before the lock is taken),
  // then kills it.
  std::string left;
  int status = 0;
  while (left.empty() && ::waitpid(child, &status, WNOHANG) == 0) {
    for (const auto& e : fs::directory_iterator(tmp.path())) {
      if (fs::exists(e.path() / FolderLock::kFileName)) left = e.path().filename().string();
    }
    if (left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_FALSE(left.empty()) << "the run ended before it could be killed";
  EXPECT_THAT(left, ::testing::StartsWith(".tree.import-"));
  EXPECT_FALSE(fs::exists(tmp / "tree"));
  EXPECT_TRUE(fs::is_directory(tmp / left));

  WriteFileBytes(tmp / "small.ged", GedcomOf(8));
  ImportReport report;
  ASSERT_TRUE(ImportGedcomFile(tmp / "small.ged", tmp / "tree", ImportOptions(), &report).ok());
  EXPECT_EQ(report.notices, std::vector<std::string>{Removed(left)});
  EXPECT_EQ(testing::NamesIn(tmp.path()), (std::set<std::string>{"big.ged", "small.ged", "tree"}));
}
#endif

}  // namespace
}  // namespace wrenlow::gedcom
