// The lock that keeps one program per family tree. The program holds an exclusive lock on its working
// folder for its whole run; tools that only read take a shared one. The lock is the operating system's
// file lock on the file "wrenlow.lck" in the folder: the system releases it when the process ends, so a
// crash never leaves a stale lock behind. The lock file itself is left in the folder (its presence means
// nothing; only the lock held on it does).
//
// The lock is advisory: it keeps Wrenlow's own programs apart, not other xBase tools.
#pragma once

#include <filesystem>
#include <memory>

#include "data/status.h"

namespace wrenlow {

class FolderLock {
 public:
  enum class Kind { kExclusive, kShared };

  // The name of the lock file inside the folder.
  static constexpr const char* kFileName = "wrenlow.lck";

  // Takes the lock on `folder` without waiting. OK: `*lock` holds it until it is destroyed.
  // When another process holds a lock that conflicts (any lock for kExclusive, an exclusive one for
  // kShared): Busy, whose message says that the family tree is already open, and `*lock` is empty.
  // A shared lock never writes: where the lock file is absent (no program has run on the folder) or
  // cannot be opened (a read-only medium, where no program can write either) it is granted without a
  // file. Any other failure: IOError naming the file.
  static Status Acquire(const std::filesystem::path& folder, Kind kind, std::unique_ptr<FolderLock>* lock);

  // Releases the lock like the destructor, and removes the lock file when this lock made it, so that a
  // start that was refused leaves the folder as it found it.
  static void Abandon(std::unique_ptr<FolderLock>* lock);

  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();  // releases the lock

 private:
  FolderLock() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::filesystem::path made_;  // the lock file, when this lock created it
};

}  // namespace wrenlow
