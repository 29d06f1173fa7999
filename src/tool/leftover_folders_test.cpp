// A generate run removes the folders that runs into the same place were building when they were killed,
// says so, and leaves every other folder alone; the program prints what an import or a generate removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "data/durable/folder_lock.h"
#include "data/durable/work_folder.h"
#include "testing/leftover_work_folder.h"
#include "testing/temp_dir.h"
#include "tool/check.h"
#include "tool/generate.h"
#include "tool/tool_runs_test.h"

namespace wrenlow::tool {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::LeaveKilledWorkFolder;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

std::string Removed(const std::string& name) {
  return "Removed the unfinished folder " + name + " left by a generate run that ended early.";
}

GenerateOptions Persons(int64_t n) {
  GenerateOptions opt;
  opt.persons = n;
  return opt;
}

TEST(GenerateLeftovers, TheNextRunRemovesTheFoldersOfEndedRunsAndSaysSo) {
  TempDir tmp;
  LeaveKilledWorkFolder(tmp / ".tree.generating-1-100");
  LeaveKilledWorkFolder(tmp / ".tree.generating-1-101");   // still running: this test holds its lock
  LeaveKilledWorkFolder(tmp / ".tree2.generating-1-102");  // another target's
  LeaveKilledWorkFolder(tmp / ".tree.import-103");         // an import's
  LeaveKilledWorkFolder(tmp / ".tree.generating-104");     // no name a generate run makes
  std::unique_ptr<FolderLock> running;
  ASSERT_TRUE(
      FolderLock::Acquire(tmp / ".tree.generating-1-101", FolderLock::Kind::kExclusive, &running).ok());

  GenerateStats st;
  Status s = GenerateTree(tmp / "tree", Persons(30), &st);
  ASSERT_TRUE(s.ok()) << s.ToString();
  EXPECT_EQ(st.persons, 30);
  EXPECT_EQ(st.notices, std::vector<std::string>{Removed(".tree.generating-1-100")});
  EXPECT_EQ(testing::NamesIn(tmp.path()),
            (std::set<std::string>{"tree", ".tree.generating-1-101", ".tree2.generating-1-102",
                                   ".tree.import-103", ".tree.generating-104"}));
  EXPECT_EQ(ReadFileBytes(tmp / ".tree.generating-1-101" / "INDIVIDUALS.DBF").size(), 40000u);
  // The tree is whole, and its run's lock file went with the lock.
  EXPECT_FALSE(fs::exists(tmp / "tree" / FolderLock::kFileName));
  EXPECT_TRUE(CheckTree(tmp / "tree").sound());

  // Into an existing empty folder (the files are moved one by one): the same, and the run's own folder
  // and lock file go too. A run refused (the target holds tables) has still removed what was left.
  running.reset();
  fs::create_directory(tmp / "empty");
  LeaveKilledWorkFolder(tmp / ".empty.generating-5-5");
  GenerateStats into;
  ASSERT_TRUE(GenerateTree(tmp / "empty", Persons(10), &into).ok());
  EXPECT_EQ(into.notices, std::vector<std::string>{Removed(".empty.generating-5-5")});
  EXPECT_FALSE(fs::exists(tmp / "empty" / FolderLock::kFileName));
  EXPECT_TRUE(CheckTree(tmp / "empty").sound());
  GenerateStats refused;
  EXPECT_TRUE(GenerateTree(tmp / "tree", Persons(10), &refused).IsInvalidArgument());
  EXPECT_EQ(refused.notices, std::vector<std::string>{Removed(".tree.generating-1-101")});
  EXPECT_EQ(testing::NamesIn(tmp.path()),
            (std::set<std::string>{"tree", "empty", ".tree2.generating-1-102", ".tree.import-103",
                                   ".tree.generating-104"}));
  EXPECT_TRUE(CheckTree(tmp / "tree").sound());
}

#ifndef _WIN32  // a child made by fork, and the program run through the POSIX shell
// A run killed while it writes its tree leaves its folder; the next run into the same place removes it,
// says so, and makes the tree.
TEST(GenerateLeftovers, AKilledRunsFolderIsRemovedByTheNext) {
  TempDir tmp;
  const pid_t child = ::fork();
  if (child == 0) {
    GenerateStats st;
    ::_exit(GenerateTree(tmp / "tree", Persons(200000), &st).ok() ? 0 : 1);
  }
  // Waits for the run to have locked its folder (its lock file is made just before the lock is taken),
  // then kills it.
  std::string left;
  while (left.empty() && ::waitpid(child, nullptr, WNOHANG) == 0) {
    for (const auto& e : fs::directory_iterator(tmp.path())) {
      if (fs::exists(e.path() / FolderLock::kFileName)) left = e.path().filename().string();
    }
    if (left.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_FALSE(left.empty()) << "the run ended before it could be killed";
  EXPECT_THAT(left, ::testing::StartsWith(".tree.generating-1-"));
  EXPECT_FALSE(fs::exists(tmp / "tree"));

  GenerateStats st;
  ASSERT_TRUE(GenerateTree(tmp / "tree", Persons(20), &st).ok());
  EXPECT_EQ(st.notices, std::vector<std::string>{Removed(left)});
  EXPECT_EQ(testing::NamesIn(tmp.path()), std::set<std::string>{"tree"});
  EXPECT_TRUE(CheckTree(tmp / "tree").sound());
}

TEST(GenerateLeftovers, TheProgramSaysWhatItRemoved) {
  TempDir dir;
  LeaveKilledWorkFolder(dir / ".tree.generating-1-77");
  Outcome g = Tool(dir, "generate tree --persons 40");
  ASSERT_EQ(g.code, 0) << g.err;
  EXPECT_THAT(g.out, ::testing::StartsWith(Removed(".tree.generating-1-77") + "\ntree: 40 persons, "));
  EXPECT_FALSE(fs::exists(dir / ".tree.generating-1-77"));

  ASSERT_EQ(Tool(dir, "export-gedcom tree out.ged").code, 0);
  LeaveKilledWorkFolder(dir / ".copy.import-1234");
  Outcome i = Tool(dir, "import-gedcom out.ged copy");
  ASSERT_EQ(i.code, 0) << i.err;
  EXPECT_THAT(i.out,
              ::testing::StartsWith("Removed the unfinished import folder .copy.import-1234 left by a run "
                                    "that ended early.\ncopy: 40 persons, "));
  EXPECT_FALSE(fs::exists(dir / ".copy.import-1234"));
  // A failing import still says what it removed, on standard output; the error is on standard error.
  LeaveKilledWorkFolder(dir / ".other.import-1");
  WriteFileBytes(dir / "bad.ged", "0 HEAD\n2 GEDC\n");
  Outcome bad = Tool(dir, "import-gedcom bad.ged other");
  EXPECT_EQ(bad.code, 1);
  EXPECT_THAT(bad.out, HasSubstr(".other.import-1"));
  EXPECT_THAT(bad.err, HasSubstr("bad.ged: line 2: "));
  EXPECT_FALSE(fs::exists(dir / ".other.import-1"));
}
#endif

}  // namespace
}  // namespace wrenlow::tool
