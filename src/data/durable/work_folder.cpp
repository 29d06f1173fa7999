#include "data/durable/work_folder.h"

#include <system_error>

#include "data/durable/file_system.h"
#include "data/durable/folder_lock.h"

namespace wrenlow {

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

bool IsFolderOfItsOwn(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// Removes the lock file of `folder` and releases `*lock`: the file first, while the lock is still held,
// where the system lets an open file be removed, so that a run that takes the lock after this finds no
// file at its name and knows its folder was taken from it. Best effort: the file is left where it cannot
// be removed.
void RemoveLockFileAndRelease(const fs::path& folder, std::unique_ptr<FolderLock>* lock) {
  std::error_code ignored;
#ifdef _WIN32
  lock->reset();  // Windows removes no file that is open
  fs::remove(folder / FolderLock::kFileName, ignored);
#else
  fs::remove(folder / FolderLock::kFileName, ignored);
  lock->reset();
#endif
}

// Removes everything inside `dir` but the entries named `keep`, through `files`: links and files are
// removed themselves, folders of their own emptied first. The first failure is returned; the rest is
// still tried.
Status EmptyFolder(FileSystem* files, const fs::path& dir, const char* keep) {
  std::vector<std::string> names;
  WRENLOW_RETURN_IF_ERROR(files->List(dir, &names));
  Status first;
  for (const std::string& name : names) {
    if (keep && name == keep) continue;
    const fs::path p = dir / name;
    Status s;
    if (IsFolderOfItsOwn(p)) s = EmptyFolder(files, p, nullptr);
    if (s.ok()) s = files->Remove(p);
    if (first.ok() && !s.ok()) first = s;
  }
  return first;
}

}  // namespace

bool WorkFolderPattern::Matches(std::string_view name) const {
  if (numbers < 1 || name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  int runs = 1;
  bool digit_before = false;
  for (const char c : name.substr(prefix.size())) {
    if (c >= '0' && c <= '9') {
      digit_before = true;
    } else if (c == '-' && digit_before) {
      ++runs;
      digit_before = false;
    } else {
      return false;
    }
  }
  return digit_before && runs == numbers;
}

LeftoverSweep RemoveLeftoverWorkFolders(FileSystem* files, const fs::path& parent,
                                        const WorkFolderPattern& pattern) {
  LeftoverSweep sweep;
  std::vector<std::string> names;
  if (!files->List(parent, &names).ok()) return sweep;  // no parent yet: nothing left in it
  for (const std::string& name : names) {
    if (!pattern.Matches(name)) continue;
    const fs::path folder = parent / name;
    if (!IsFolderOfItsOwn(folder)) continue;
    std::error_code ec;
    // A folder without its lock file is a run that has not yet taken its lock: taking it here would make
    // the file, and take the folder from under that run.
    if (fs::symlink_status(folder / FolderLock::kFileName, ec).type() != fs::file_type::regular) continue;
    std::unique_ptr<FolderLock> lock;
    Status s = FolderLock::Acquire(folder, FolderLock::Kind::kExclusive, &lock);
    if (s.IsBusy()) continue;  // its run is still going
    if (s.ok()) s = EmptyFolder(files, folder, FolderLock::kFileName);
    if (lock) RemoveLockFileAndRelease(folder, &lock);
    if (s.ok()) s = files->Remove(folder);
    if (s.ok()) {
      sweep.removed.push_back(name);
    } else {
      sweep.failed.push_back(name + ": " + s.message());
    }
  }
  return sweep;
}

Status WorkFolder::Create(const fs::path& path, std::unique_ptr<WorkFolder>* out) {
  out->reset();
  std::error_code ec;
  if (!fs::create_directory(path, ec)) {
    return Status::IOError(
        Utf8(path) + ": cannot create the folder: " + (ec ? ec.message() : std::string("it already exists")));
  }
  std::unique_ptr<WorkFolder> w(new WorkFolder());
  w->path_ = path;
  Status s = FolderLock::Acquire(path, FolderLock::Kind::kExclusive, &w->lock_);
  if (s.IsBusy()) {
    // Another run took the folder for one left behind in the instant before this one locked it; it
    // removes it.
    return Status::IOError(Utf8(path) + ": was taken by another run into the same folder");
  }
  if (!s.ok()) {
    w->lock_.reset();
    fs::remove_all(path, ec);
    return s;
  }
  // The same race, lost a moment later: the other run removed the lock file (while it held the lock)
  // before this one took the lock.
  if (fs::symlink_status(path / FolderLock::kFileName, ec).type() != fs::file_type::regular) {
    return Status::IOError(Utf8(path) + ": was taken by another run into the same folder");
  }
  *out = std::move(w);
  return Status::OK();
}

WorkFolder::~WorkFolder() = default;

const char* WorkFolder::LockFileName() { return FolderLock::kFileName; }

void WorkFolder::BeforeRename() {
#ifdef _WIN32
  lock_.reset();
#endif
}

void WorkFolder::Finish(const fs::path& folder) { RemoveLockFileAndRelease(folder, &lock_); }

}  // namespace wrenlow
