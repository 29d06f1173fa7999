// Killing the process at random moments during Back Up and during Restore: a child process runs the
// command with scripted answers and the parent SIGKILLs it somewhere inside. Afterwards the working tables
// must open as one whole set (the old one or the restored one), and every file of the backup folder under
// a table's name must be whole, from the earlier backup or the new one. Linux only.
#ifdef __linux__
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>

#include "maintenance/table_commands.h"
#include "testing/maintenance_test_support.h"
#include "testing/scripted_common_dialog.h"
#include "testing/scripted_prompter.h"
#include "testing/store_dump.h"

namespace wrenlow::maintenance {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using ::wrenlow::testing::ScriptedCommonDialog;
using ::wrenlow::testing::ScriptedPrompter;

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
}

// A temporary file or marker of a switch of files (the store's journal and lock are not).
bool IsSwitchFile(const std::string& name) {
  return name.find(".wrenlow-new") != std::string::npos || name.find(".wrenlow-commit") != std::string::npos;
}

std::string U8(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// A tree of `persons` persons with marriages and notes; `tag` makes its texts its own.
void MakeTree(const fs::path& dir, int persons, const std::string& tag) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadWrite, &db).ok());
  for (int i = 0; i < persons; ++i) {
    Person p = Person::Blank();
    p.id_num = db->HighestPersonId() + 1;
    p.f_name = tag + std::to_string(i);
    p.sex = i % 2 ? "F" : "M";
    p.ind_notes = std::string(100 + i % 50, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(db->AppendPerson(p).ok());
    if (i % 2) {
      Marriage m = Marriage::Blank();
      m.g_num = p.id_num - 1;
      m.b_num = p.id_num;
      m.m_order = 1;
      m.m_notes = tag;
      ASSERT_TRUE(db->AppendMarriage(m).ok());
    }
  }
  Notes n;
  n.fam_num = 1;
  n.histnotes = "History " + tag;
  ASSERT_TRUE(db->AppendNotes(n).ok());
  Prefs pr = db->GetPrefs();
  pr.formcolor = tag.size();
  ASSERT_TRUE(db->UpdatePrefs(pr).ok());
  ASSERT_TRUE(db->Close().ok());
}

std::string Dump(const fs::path& dir, Database::Mode mode) {
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir, mode, &db);
  if (!s.ok()) return "cannot open: " + s.ToString();
  return ::wrenlow::testing::DumpTree(*db);
}

enum class Command { kBackUp, kRestore };

// Runs the command on the tree in `work` (answers: OK, OK/Yes, Yes).
void RunCommand(Command c, const fs::path& work, const fs::path& other) {
  std::unique_ptr<Database> db;
  if (!Database::Open(work, Database::Mode::kReadWrite, &db).ok()) _exit(2);
  ScriptedPrompter prompter;
  ScriptedCommonDialog dialogs;
  dialogs.folders.push_back(U8(other));
  if (c == Command::kBackUp) {
    RunBackUp(*db, prompter, dialogs);
  } else {
    RestoreHooks hooks;
    RunRestore(*db, prompter, dialogs, hooks);
  }
}

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = root_.path() / "old";
    set_ = root_.path() / "set";
    earlier_ = root_.path() / "earlier";
    MakeTree(old_, 40, "Old");
    MakeTree(root_.path() / "new", 30, "Restored");
    // A complete backup of "new" is the set to restore; a backup of "old" the earlier set of the folder.
    CopyFolder(root_.path() / "new", root_.path() / "scratch");
    fs::create_directories(set_);
    RunCommandHere(Command::kBackUp, root_.path() / "scratch", set_);
    CopyFolder(old_, root_.path() / "scratch");
    RunCommandHere(Command::kBackUp, root_.path() / "scratch", earlier_);
  }
  // The command in this process, timed.
  std::chrono::microseconds RunCommandHere(Command c, const fs::path& work, const fs::path& other) {
    auto start = std::chrono::steady_clock::now();
    RunCommand(c, work, other);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  }
  // Forks a child that opens `work`, says it is ready and runs the command; kills it after `delay`.
  bool RunAndKill(Command c, const fs::path& work, const fs::path& other, std::chrono::microseconds delay) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      close(fds[0]);
      // Ready once the tables are open; the kill lands inside the command.
      std::unique_ptr<Database> db;
      if (!Database::Open(work, Database::Mode::kReadWrite, &db).ok()) _exit(2);
      ScriptedPrompter prompter;
      ScriptedCommonDialog dialogs;
      dialogs.folders.push_back(U8(other));
      char ready = 'R';
      if (write(fds[1], &ready, 1) != 1) _exit(4);
      if (c == Command::kBackUp) {
        RunBackUp(*db, prompter, dialogs);
      } else {
        RunRestore(*db, prompter, dialogs, RestoreHooks());
      }
      _exit(0);
    }
    close(fds[1]);
    char buf;
    ssize_t got = read(fds[0], &buf, 1);
    close(fds[0]);
    if (got == 1) usleep(static_cast<useconds_t>(delay.count()));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return true;
  }

  testing::TempDir root_;
  fs::path old_, set_, earlier_;
};

TEST_F(KillTest, RestoreKilledAtAnyMomentLeavesOneWholeSet) {
  const fs::path work = root_.path() / "work";
  CopyFolder(old_, work);
  const std::string old_dump = Dump(work, Database::Mode::kReadOnly);
  const auto took = RunCommandHere(Command::kRestore, work, set_);
  const std::string new_dump = Dump(work, Database::Mode::kReadOnly);
  ASSERT_NE(old_dump, new_dump);
  ASSERT_EQ(new_dump.find("Old"), std::string::npos);
  std::mt19937 rng(99);
  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CopyFolder(old_, work);
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, took.count() * 6 / 5 + 50)(rng));
    ASSERT_TRUE(RunAndKill(Command::kRestore, work, set_, delay));
    // A read-only look first (it sees a committed switch through its new files), then the next start.
    const std::string seen = Dump(work, Database::Mode::kReadOnly);
    const std::string opened = Dump(work, Database::Mode::kReadWrite);
    ASSERT_EQ(seen, opened);
    if (opened == old_dump) {
      ++old_seen;
    } else {
      ASSERT_EQ(opened, new_dump) << "the tables are not one whole set";
      ++new_seen;
    }
    for (const auto& e : fs::directory_iterator(work))
      ASSERT_FALSE(IsSwitchFile(e.path().filename().string())) << e.path();
  }
  RecordProperty("old_sets", old_seen);
  RecordProperty("restored_sets", new_seen);
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

TEST_F(KillTest, BackUpKilledAtAnyMomentLeavesNoHalfWrittenFileUnderATableName) {
  const fs::path work = root_.path() / "work", folder = root_.path() / "folder";
  // What the folder holds before (the earlier set) and after a complete backup of "old" again with
  // different data: "new" plus one more person.
  CopyFolder(root_.path() / "new", work);
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(work, Database::Mode::kReadWrite, &db).ok());
    Person p = Person::Blank();
    p.id_num = db->HighestPersonId() + 1;
    p.f_name = "Added";
    ASSERT_TRUE(db->AppendPerson(p).ok());
  }
  const fs::path work_pristine = root_.path() / "work-pristine";
  CopyFolder(work, work_pristine);
  CopyFolder(earlier_, folder);
  std::map<std::string, std::string> before, after;
  for (const auto& e : fs::directory_iterator(folder))
    before[e.path().filename().string()] = ReadFileBytes(e.path());
  const auto took = RunCommandHere(Command::kBackUp, work, folder);
  for (const auto& e : fs::directory_iterator(folder))
    after[e.path().filename().string()] = ReadFileBytes(e.path());
  const std::string before_dump = Dump(earlier_, Database::Mode::kReadOnly);
  const std::string after_dump = Dump(folder, Database::Mode::kReadOnly);
  ASSERT_NE(before_dump, after_dump);
  std::mt19937 rng(7);
  int whole_old = 0, whole_new = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CopyFolder(work_pristine, work);
    CopyFolder(earlier_, folder);
    const auto delay =
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, took.count() * 6 / 5 + 50)(rng));
    ASSERT_TRUE(RunAndKill(Command::kBackUp, work, folder, delay));
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.find(".wrenlow") != std::string::npos) continue;  // temporary and marker files
      const std::string bytes = ReadFileBytes(e.path());
      ASSERT_TRUE(bytes == before[name] || bytes == after[name]) << name << " is half-written";
    }
    // The set reads as one whole set (a switch cut off after its commit is read through its new files).
    const std::string dump = Dump(folder, Database::Mode::kReadOnly);
    if (dump == before_dump) {
      ++whole_old;
    } else {
      ASSERT_EQ(dump, after_dump) << "the backup folder holds a mixed set";
      ++whole_new;
    }
    // The working tree is untouched by a killed backup.
    ASSERT_EQ(Dump(work, Database::Mode::kReadWrite), Dump(work_pristine, Database::Mode::kReadOnly));
  }
  RecordProperty("earlier_sets", whole_old);
  RecordProperty("new_sets", whole_new);
  EXPECT_GT(whole_old, 0);
  EXPECT_GT(whole_new, 0);
}

}  // namespace
}  // namespace wrenlow::maintenance
#endif  // __linux__
