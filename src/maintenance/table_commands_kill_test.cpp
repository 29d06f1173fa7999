// Killing the process at every stage of Back Up and of Restore: a child process runs the command with
// scripted answers through a file system that SIGKILLs the process just before its k-th change of the
// disk, for k from the first change of the command to past its last. Afterwards the working tables must
// open as one whole set (the old one or the restored one), and every file of the backup folder under a
// table's name must be whole, from the earlier backup or the new one. Linux only.
#ifdef __linux__
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "data/durable/file_system.h"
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

// The real file system, counting the calls that change the disk; with a limit, the process kills itself
// (SIGKILL, as from outside) just before the change that would pass it.
class KillingFileSystem : public FileSystem {
 public:
  explicit KillingFileSystem(int kill_before = -1) : kill_before_(kill_before) {}
  int changes() const { return changes_.load(); }

  Status Open(const fs::path& p, OpenMode mode, std::unique_ptr<File>* f) override {
    if (mode != OpenMode::kRead) Change();
    std::unique_ptr<File> inner;
    Status s = base_->Open(p, mode, &inner);
    if (s.ok()) *f = std::make_unique<CountedFile>(this, std::move(inner));
    return s;
  }
  Status ReadAll(const fs::path& p, std::string* out) override { return base_->ReadAll(p, out); }
  bool Exists(const fs::path& p) override { return base_->Exists(p); }
  Status Rename(const fs::path& from, const fs::path& to) override {
    Change();
    return base_->Rename(from, to);
  }
  Status ReplaceWithoutWriteback(const fs::path& from, const fs::path& to) override {
    Change();
    return base_->ReplaceWithoutWriteback(from, to);
  }
  Status Remove(const fs::path& p) override {
    Change();
    return base_->Remove(p);
  }
  Status List(const fs::path& dir, std::vector<std::string>* names) override {
    return base_->List(dir, names);
  }
  Status CreateDirs(const fs::path& dir) override {
    Change();
    return base_->CreateDirs(dir);
  }
  Status SyncDir(const fs::path& dir) override {
    Change();
    return base_->SyncDir(dir);
  }

 private:
  class CountedFile : public File {
   public:
    CountedFile(KillingFileSystem* owner, std::unique_ptr<File> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
      return inner_->ReadAt(offset, n, out, got);
    }
    Status WriteAt(uint64_t offset, const char* data, size_t n) override {
      owner_->Change();
      return inner_->WriteAt(offset, data, n);
    }
    Status Truncate(uint64_t size) override {
      owner_->Change();
      return inner_->Truncate(size);
    }
    Status Sync() override {
      owner_->Change();
      return inner_->Sync();
    }
    Status Size(uint64_t* size) override { return inner_->Size(size); }
    void StartWriteback(uint64_t offset, uint64_t n) override { inner_->StartWriteback(offset, n); }
    Status Map(uint64_t length, uint64_t reserve, std::unique_ptr<FileView>* out) override {
      return inner_->Map(length, reserve, out);
    }

   private:
    KillingFileSystem* owner_;
    std::unique_ptr<File> inner_;
  };

  void Change() {
    if (changes_.fetch_add(1) == kill_before_) ::kill(::getpid(), SIGKILL);
  }

  FileSystem* base_ = FileSystem::Default();
  const int kill_before_;
  std::atomic<int> changes_{0};
};

// The stages to kill a command of `changes` changes at: every one when there are few, else the first and
// last 16 and the rest at even steps; and one past the end, where the command runs to its end.
std::set<int> KillPoints(int changes) {
  std::set<int> points;
  for (int k = 0; k < 16 && k <= changes; ++k) points.insert(k);
  for (int k = 0; k <= changes; k += std::max(1, changes / 64)) points.insert(k);
  for (int k = std::max(0, changes - 16); k <= changes; ++k) points.insert(k);
  return points;
}

// Runs the command on the tree in `work` (answers: OK, OK/Yes, Yes) through `files`.
void RunCommand(Command c, const fs::path& work, const fs::path& other, FileSystem* files) {
  std::unique_ptr<Database> db;
  if (!Database::Open(work, Database::Mode::kReadWrite, &db).ok()) _exit(2);
  ScriptedPrompter prompter;
  ScriptedCommonDialog dialogs;
  dialogs.folders.push_back(U8(other));
  if (c == Command::kBackUp) {
    RunBackUp(*db, prompter, dialogs, files);
  } else {
    RestoreHooks hooks;
    RunRestore(*db, prompter, dialogs, hooks, files);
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
  // The command in this process; returns the number of changes it made to the disk.
  int RunCommandHere(Command c, const fs::path& work, const fs::path& other) {
    KillingFileSystem counting;
    RunCommand(c, work, other, &counting);
    return counting.changes();
  }
  // Forks a child that runs the command and is killed just before its change number `kill_before` (none
  // past the end: the child runs the command to its end).
  bool RunAndKill(Command c, const fs::path& work, const fs::path& other, int kill_before) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      KillingFileSystem killing(kill_before);
      RunCommand(c, work, other, &killing);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  testing::TempDir root_;
  fs::path old_, set_, earlier_;
};

TEST_F(KillTest, RestoreKilledAtAnyMomentLeavesOneWholeSet) {
  const fs::path work = root_.path() / "work";
  CopyFolder(old_, work);
  const std::string old_dump = Dump(work, Database::Mode::kReadOnly);
  const int changes = RunCommandHere(Command::kRestore, work, set_);
  const std::string new_dump = Dump(work, Database::Mode::kReadOnly);
  ASSERT_NE(old_dump, new_dump);
  ASSERT_EQ(new_dump.find("Old"), std::string::npos);
  int old_seen = 0, new_seen = 0;
  for (int k : KillPoints(changes)) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
    CopyFolder(old_, work);
    ASSERT_TRUE(RunAndKill(Command::kRestore, work, set_, k));
    // A read-only look first (it sees a committed switch through its new files), then the next start.
    const std::string seen = Dump(work, Database::Mode::kReadOnly);
    const std::string opened = Dump(work, Database::Mode::kReadWrite);
    ASSERT_EQ(seen, opened);
    if (opened == old_dump) {
      ASSERT_EQ(new_seen, 0) << "an earlier kill had left the restored set";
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
  EXPECT_GT(new_seen, 0);  // at the latest where the command ran to its end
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
  const int changes = RunCommandHere(Command::kBackUp, work, folder);
  for (const auto& e : fs::directory_iterator(folder))
    after[e.path().filename().string()] = ReadFileBytes(e.path());
  const std::string before_dump = Dump(earlier_, Database::Mode::kReadOnly);
  const std::string after_dump = Dump(folder, Database::Mode::kReadOnly);
  ASSERT_NE(before_dump, after_dump);
  int whole_old = 0, whole_new = 0;
  for (int k : KillPoints(changes)) {
    SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(changes));
    CopyFolder(work_pristine, work);
    CopyFolder(earlier_, folder);
    ASSERT_TRUE(RunAndKill(Command::kBackUp, work, folder, k));
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.find(".wrenlow") != std::string::npos) continue;  // temporary and marker files
      const std::string bytes = ReadFileBytes(e.path());
      ASSERT_TRUE(bytes == before[name] || bytes == after[name]) << name << " is half-written";
    }
    // The set reads as one whole set (a switch cut off after its commit is read through its new files).
    const std::string dump = Dump(folder, Database::Mode::kReadOnly);
    if (dump == before_dump) {
      ASSERT_EQ(whole_new, 0) << "an earlier kill had left the new set";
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
  EXPECT_GT(whole_new, 0);  // at the latest where the command ran to its end
}

}  // namespace
}  // namespace wrenlow::maintenance
#endif  // __linux__
