// The hidden folder beside a target in which a run builds a whole family tree before it moves it into
// place (".tree.import-STAMP" of an import, ".tree.generating-SEED-NONCE" of generate), and the removal of
// such folders that runs killed before their end left behind.
//
// The run that makes a work folder holds the folder lock (folder_lock.h) on it for as long as it works: a
// FolderLock in the work folder, whose file is made before the lock is taken. The system drops the lock
// when the process ends, however it ends, so a later run into the same target can tell a folder whose run
// is gone (its lock can be taken) from one whose run is still going (its lock is held), and removes only
// the first kind.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class FileSystem;
class FolderLock;

// The names of the work folders of one target: `prefix` (".tree.import-") followed by `numbers` runs of
// the digits 0-9 joined by single '-' (1: ".tree.import-17"; 2: ".tree.generating-1-9041").
struct WorkFolderPattern {
  std::string prefix;
  int numbers = 1;

  // True when `name` is exactly a name of this pattern.
  bool Matches(std::string_view name) const;
};

// What RemoveLeftoverWorkFolders did.
struct LeftoverSweep {
  std::vector<std::string> removed;  // the names of the folders removed
  std::vector<std::string> failed;   // "NAME: why" for each folder of an ended run that could not be removed
};

// Removes from `parent` every folder whose name matches `pattern` and whose lock this call can take: a
// work folder whose run has ended. Kept: a folder whose lock is held (its run is still going), one with no
// lock file (a run in its first instant, before it took the lock), and anything that is not a folder of
// its own (a symbolic link is neither followed nor removed). A folder is removed whole, through `files`
// (the listings and every removal), what is inside it not followed through links. Never fails: what
// cannot be listed or removed is left, and said in `failed`.
LeftoverSweep RemoveLeftoverWorkFolders(FileSystem* files, const std::filesystem::path& parent,
                                        const WorkFolderPattern& pattern);

// A work folder made by this run, its lock held until the object is destroyed (or Finish is called).
// Destroying it leaves the folder and its lock file; the run removes or moves the folder itself.
// Not copyable.
class WorkFolder {
 public:
  // Makes the folder `path` (its parent must exist) and takes its lock. Fails with IOError naming the
  // folder when it cannot be made or already exists, or with the lock's Status; nothing is left then.
  static Status Create(const std::filesystem::path& path, std::unique_ptr<WorkFolder>* out);

  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }

  // The name of the lock file inside the folder: not part of what the run builds, so a run that moves
  // the folder's files one by one leaves it where it is.
  static const char* LockFileName();

  // Called right before the folder itself is renamed. Where a folder with an open file in it cannot be
  // renamed (Windows) the lock is released here, its file left in the folder; elsewhere the lock is
  // held through the rename (it is the file's, not its name's) and this does nothing.
  void BeforeRename();

  // Called once the run's work is in place: `folder` is where the work folder now is (the target, after
  // the folder was renamed into place; its own path, after its files were moved out). Removes the lock
  // file from `folder`, while the lock is still held where the system allows it, then releases the lock.
  void Finish(const std::filesystem::path& folder);

 private:
  WorkFolder() = default;
  std::filesystem::path path_;
  std::unique_ptr<FolderLock> lock_;
};

}  // namespace wrenlow
