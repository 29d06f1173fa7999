// Work folders: the run that makes one holds its lock, and a later sweep removes exactly the folders of
// one target whose runs have ended, never a folder still locked, another target's or anything through a
// link.
#include "data/durable/work_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "data/durable/file_system.h"
#include "data/durable/folder_lock.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

const WorkFolderPattern kImports{".tree.import-", 1};

// What a run killed while it worked leaves: its folder, with files and the lock file, and no lock held.
void LeaveBehind(const fs::path& folder) {
  std::unique_ptr<WorkFolder> w;
  ASSERT_TRUE(WorkFolder::Create(folder, &w).ok());
  WriteFileBytes(folder / "PERSONS.DBF", std::string(5000, 'x'));
  fs::create_directory(folder / "sub");
  WriteFileBytes(folder / "sub" / "part", "y");
}

LeftoverSweep Sweep(const fs::path& parent, const WorkFolderPattern& pattern = kImports) {
  return RemoveLeftoverWorkFolders(FileSystem::Default(), parent, pattern);
}

TEST(WorkFolderPattern, MatchesThePrefixAndTheRunsOfDigitsOnly) {
  EXPECT_TRUE(kImports.Matches(".tree.import-17"));
  EXPECT_TRUE(kImports.Matches(".tree.import-0"));
  for (const char* other : {".tree.import-", ".tree.import-17-3", ".tree.import-x", ".tree.import-17.old",
                            ".tree.import--17", ".tree.import-17 ", ".tree.imports-17", ".tree2.import-17",
                            "tree.import-17", ".tree.import-1.import-17", ".x.tree.import-17"}) {
    EXPECT_FALSE(kImports.Matches(other)) << other;
  }
  const WorkFolderPattern generating{".tree.generating-", 2};
  EXPECT_TRUE(generating.Matches(".tree.generating-1-4029"));
  for (const char* other : {".tree.generating-1", ".tree.generating-1-", ".tree.generating--1",
                            ".tree.generating-1--2", ".tree.generating-1-2-3", ".tree.generating-a-2"}) {
    EXPECT_FALSE(generating.Matches(other)) << other;
  }
}

TEST(WorkFolder, TheRunHoldsItsLockUntilItEndsAndThenItsFolderIsSwept) {
  TempDir tmp;
  const fs::path folder = tmp / ".tree.import-5";
  {
    std::unique_ptr<WorkFolder> w;
    ASSERT_TRUE(WorkFolder::Create(folder, &w).ok());
    EXPECT_EQ(w->path(), folder);
    std::unique_ptr<FolderLock> other;
    EXPECT_TRUE(FolderLock::Acquire(folder, FolderLock::Kind::kExclusive, &other).IsBusy());
    // While the run goes on, a sweep leaves its folder alone.
    LeftoverSweep running = Sweep(tmp.path());
    EXPECT_TRUE(running.removed.empty());
    EXPECT_TRUE(running.failed.empty());
    EXPECT_TRUE(fs::exists(folder / WorkFolder::LockFileName()));
    // A second run cannot take a folder of the same name.
    std::unique_ptr<WorkFolder> twice;
    EXPECT_TRUE(WorkFolder::Create(folder, &twice).IsIOError());
    EXPECT_FALSE(twice);
  }
  // The object gone (as the process would be), the folder is a leftover.
  LeftoverSweep ended = Sweep(tmp.path());
  EXPECT_EQ(ended.removed, std::vector<std::string>{".tree.import-5"});
  EXPECT_TRUE(ended.failed.empty());
  EXPECT_TRUE(testing::NamesIn(tmp.path()).empty());
}

TEST(WorkFolder, FinishTakesTheLockFileOutOfTheFolderMovedIntoPlace) {
  TempDir tmp;
  std::unique_ptr<WorkFolder> w;
  ASSERT_TRUE(WorkFolder::Create(tmp / ".tree.import-5", &w).ok());
  WriteFileBytes(tmp / ".tree.import-5" / "PERSONS.DBF", "tables");
  w->BeforeRename();
  fs::rename(tmp / ".tree.import-5", tmp / "tree");
  w->Finish(tmp / "tree");
  EXPECT_EQ(testing::NamesIn(tmp / "tree"), std::set<std::string>{"PERSONS.DBF"});
  std::unique_ptr<FolderLock> lock;  // and the lock is released
  EXPECT_TRUE(FolderLock::Acquire(tmp / "tree", FolderLock::Kind::kExclusive, &lock).ok());
}

TEST(RemoveLeftoverWorkFolders, RemovesOnlyTheEndedRunsOfThisTarget) {
  TempDir tmp;
  LeaveBehind(tmp / ".tree.import-1");
  LeaveBehind(tmp / ".tree.import-2");
  LeaveBehind(tmp / ".tree.import-3");           // its run is still going: this test holds its lock
  LeaveBehind(tmp / ".tree2.import-1");          // another target's
  LeaveBehind(tmp / ".tree.generating-1-2");     // another kind of run's
  LeaveBehind(tmp / ".tree.import-4.old");       // not a name a run makes
  fs::create_directory(tmp / ".tree.import-6");  // a run in its first instant: no lock file yet
  WriteFileBytes(tmp / ".tree.import-7", "a file, not a folder");
  std::unique_ptr<FolderLock> running;
  ASSERT_TRUE(FolderLock::Acquire(tmp / ".tree.import-3", FolderLock::Kind::kExclusive, &running).ok());

  LeftoverSweep sweep = Sweep(tmp.path());
  EXPECT_EQ(std::set<std::string>(sweep.removed.begin(), sweep.removed.end()),
            (std::set<std::string>{".tree.import-1", ".tree.import-2"}));
  EXPECT_TRUE(sweep.failed.empty());
  EXPECT_EQ(testing::NamesIn(tmp.path()),
            (std::set<std::string>{".tree.import-3", ".tree2.import-1", ".tree.generating-1-2",
                                   ".tree.import-4.old", ".tree.import-6", ".tree.import-7"}));
  EXPECT_EQ(ReadFileBytes(tmp / ".tree.import-3" / "PERSONS.DBF").size(), 5000u);
  EXPECT_EQ(ReadFileBytes(tmp / ".tree2.import-1" / "PERSONS.DBF").size(), 5000u);

  // Once its run has ended, the one that was running goes too.
  running.reset();
  EXPECT_EQ(Sweep(tmp.path()).removed, std::vector<std::string>{".tree.import-3"});
  // A missing parent holds nothing.
  EXPECT_TRUE(Sweep(tmp / "no such folder").removed.empty());
}

TEST(RemoveLeftoverWorkFolders, FollowsNoLink) {
  TempDir tmp;
  const fs::path outside = tmp / "outside";
  fs::create_directory(outside);
  LeaveBehind(outside / ".tree.import-1");  // an ended run's folder, but elsewhere
  WriteFileBytes(outside / "keep", "k");
  fs::create_directory(tmp / "parent");
  std::error_code ec;
  fs::create_directory_symlink(outside / ".tree.import-1", tmp / "parent" / ".tree.import-1", ec);
  // Windows makes symbolic links only with a right most users lack, and some of its emulations not at all.
  if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
  LeaveBehind(tmp / "parent" / ".tree.import-2");
  fs::create_directory_symlink(outside, tmp / "parent" / ".tree.import-2" / "link");

  LeftoverSweep sweep = Sweep(tmp / "parent");
  EXPECT_EQ(sweep.removed, std::vector<std::string>{".tree.import-2"});
  EXPECT_EQ(testing::NamesIn(tmp / "parent"), std::set<std::string>{".tree.import-1"});  // the link is left
  EXPECT_EQ(ReadFileBytes(outside / "keep"), "k");
  EXPECT_EQ(ReadFileBytes(outside / ".tree.import-1" / "PERSONS.DBF").size(), 5000u);
}

#ifndef _WIN32  // a child process that holds the lock is made by fork
// The lock of a run in another process: kept while that process lives, removed once it is killed.
TEST(RemoveLeftoverWorkFolders, KeepsTheFolderOfARunningProcessUntilItIsKilled) {
  TempDir tmp;
  const fs::path folder = tmp / ".tree.import-9";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t run = ::fork();
  if (run == 0) {
    ::close(fds[0]);
    std::unique_ptr<WorkFolder> w;
    const char ok = WorkFolder::Create(folder, &w).ok() ? '1' : '0';
    WriteFileBytes(folder / "PERSONS.DBF", "half made");
    (void)!::write(fds[1], &ok, 1);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  char made = 0;
  ASSERT_EQ(::read(fds[0], &made, 1), 1);
  ::close(fds[0]);
  ASSERT_EQ(made, '1');
  LeftoverSweep running = Sweep(tmp.path());
  EXPECT_TRUE(running.removed.empty());
  EXPECT_TRUE(running.failed.empty());
  EXPECT_EQ(ReadFileBytes(folder / "PERSONS.DBF"), "half made");
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  EXPECT_EQ(Sweep(tmp.path()).removed, std::vector<std::string>{".tree.import-9"});
  EXPECT_FALSE(fs::exists(folder));
}
#endif

}  // namespace
}  // namespace wrenlow
