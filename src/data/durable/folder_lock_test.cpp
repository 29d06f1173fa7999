// The folder lock between processes: a program's exclusive lock keeps a second program and the readers
// out, readers share, and a holder that dies releases the lock with it.
#include "data/durable/folder_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>

#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Windows: the lock taken on a handle of its own in this process. LockFileEx locks belong to the handle,
// so it keeps this process's other opens out as another program's lock would; Kill releases it, as the
// system does when a holding process dies.
class Holder {
 public:
  Holder(const fs::path& folder, FolderLock::Kind kind) {
    held_ = FolderLock::Acquire(folder, kind, &lock_).ok();
  }
  bool held() const { return held_; }
  void Kill() { lock_.reset(); }

 private:
  std::unique_ptr<FolderLock> lock_;
  bool held_ = false;
};
#else
// A child process that takes `kind` on `folder` and holds it until killed.
class Holder {
 public:
  Holder(const fs::path& folder, FolderLock::Kind kind) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      std::unique_ptr<FolderLock> lock;
      const char ok = FolderLock::Acquire(folder, kind, &lock).ok() ? '1' : '0';
      (void)!::write(fds[1], &ok, 1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char got = 0;
    EXPECT_EQ(::read(fds[0], &got, 1), 1);
    ::close(fds[0]);
    held_ = got == '1';
  }
  ~Holder() { Kill(); }
  bool held() const { return held_; }
  void Kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};
#endif

Status Try(const fs::path& folder, FolderLock::Kind kind) {
  std::unique_ptr<FolderLock> lock;
  return FolderLock::Acquire(folder, kind, &lock);
}

TEST(FolderLock, AProgramKeepsOthersOutUntilItDies) {
  testing::TempDir dir;
  Holder program(dir.path(), FolderLock::Kind::kExclusive);
  ASSERT_TRUE(program.held());
  for (FolderLock::Kind kind : {FolderLock::Kind::kExclusive, FolderLock::Kind::kShared}) {
    Status s = Try(dir.path(), kind);
    EXPECT_TRUE(s.IsBusy()) << s.ToString();
    EXPECT_NE(s.message().find("is already open in another Wrenlow program"), std::string::npos)
        << s.message();
  }
  program.Kill();  // a crash: the system releases the lock, nothing stale is left
  EXPECT_TRUE(Try(dir.path(), FolderLock::Kind::kExclusive).ok());
}

TEST(FolderLock, ReadersShareAndKeepTheProgramOut) {
  testing::TempDir dir;
  {
    std::unique_ptr<FolderLock> first;  // a program ran here once and made the lock file
    ASSERT_TRUE(FolderLock::Acquire(dir.path(), FolderLock::Kind::kExclusive, &first).ok());
  }
  Holder reader(dir.path(), FolderLock::Kind::kShared);
  ASSERT_TRUE(reader.held());
  EXPECT_TRUE(Try(dir.path(), FolderLock::Kind::kShared).ok());
  EXPECT_TRUE(Try(dir.path(), FolderLock::Kind::kExclusive).IsBusy());
  reader.Kill();
  EXPECT_TRUE(Try(dir.path(), FolderLock::Kind::kExclusive).ok());
}

TEST(FolderLock, AReaderWritesNothingAndALockIsReleasedWithItsObject) {
  testing::TempDir dir;
  EXPECT_TRUE(Try(dir.path(), FolderLock::Kind::kShared).ok());
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(Try(dir.path() / "no such folder", FolderLock::Kind::kShared).ok());
  {
    std::unique_ptr<FolderLock> lock;
    ASSERT_TRUE(FolderLock::Acquire(dir.path(), FolderLock::Kind::kExclusive, &lock).ok());
    EXPECT_TRUE(fs::exists(dir.path() / FolderLock::kFileName));
  }
  Holder after(dir.path(), FolderLock::Kind::kExclusive);
  EXPECT_TRUE(after.held());
}

TEST(FolderLock, ARefusedStartTakesBackOnlyALockFileItMade) {
  testing::TempDir dir;
  std::unique_ptr<FolderLock> lock;
  ASSERT_TRUE(FolderLock::Acquire(dir.path(), FolderLock::Kind::kExclusive, &lock).ok());
  FolderLock::Abandon(&lock);
  EXPECT_FALSE(lock);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  {
    std::unique_ptr<FolderLock> earlier;  // a lock file left by an earlier run stays
    ASSERT_TRUE(FolderLock::Acquire(dir.path(), FolderLock::Kind::kExclusive, &earlier).ok());
  }
  ASSERT_TRUE(FolderLock::Acquire(dir.path(), FolderLock::Kind::kExclusive, &lock).ok());
  FolderLock::Abandon(&lock);
  EXPECT_TRUE(fs::exists(dir.path() / FolderLock::kFileName));
}

}  // namespace
}  // namespace wrenlow
