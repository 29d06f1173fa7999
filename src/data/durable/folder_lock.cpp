#include "data/durable/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace wrenlow {

namespace {

std::string Utf8(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

Status HeldElsewhere(const std::filesystem::path& folder) {
  return Status::Busy("The family tree in " + Utf8(folder) + " is already open in another Wrenlow program.");
}

}  // namespace

#ifdef _WIN32

struct FolderLock::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      OVERLAPPED o{};
      UnlockFileEx(file, 0, 1, 0, &o);
      CloseHandle(file);
    }
  }
};

Status FolderLock::Acquire(const std::filesystem::path& folder, Kind kind,
                           std::unique_ptr<FolderLock>* lock) {
  lock->reset();
  const std::filesystem::path p = folder / kFileName;
  auto h = std::make_unique<Handle>();
  // A reader opens the lock file only when it is there, so it writes nothing into the folder.
  const bool exclusive = kind == Kind::kExclusive;
  h->file = CreateFileW(p.c_str(), exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        exclusive ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h->file == INVALID_HANDLE_VALUE) {
    if (kind == Kind::kShared) {
      lock->reset(new FolderLock());
      return Status::OK();
    }
    return Status::IOError(Utf8(p) + ": cannot be created (error " + std::to_string(GetLastError()) + ")");
  }
  const bool made = exclusive && GetLastError() != ERROR_ALREADY_EXISTS;
  OVERLAPPED o{};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == Kind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!LockFileEx(h->file, flags, 0, 1, 0, &o)) return HeldElsewhere(folder);
  lock->reset(new FolderLock());
  (*lock)->handle_ = std::move(h);
  if (made) (*lock)->made_ = p;
  return Status::OK();
}

#else

struct FolderLock::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) ::close(fd);  // closing the descriptor releases the lock
  }
};

Status FolderLock::Acquire(const std::filesystem::path& folder, Kind kind,
                           std::unique_ptr<FolderLock>* lock) {
  lock->reset();
  const std::filesystem::path p = folder / kFileName;
  auto h = std::make_unique<Handle>();
  // A reader opens the lock file only when it is there, so it writes nothing into the folder; a program
  // makes the file before it takes its lock, so a folder without one has no program on it.
  bool made = false;
  if (kind == Kind::kExclusive) {
    h->fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    made = h->fd >= 0;
    if (!made && errno == EEXIST) h->fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  } else {
    h->fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (h->fd < 0) {
    const int err = errno;
    if (kind == Kind::kShared && (err == EROFS || err == EACCES || err == ENOENT)) {
      lock->reset(new FolderLock());
      return Status::OK();
    }
    return Status::IOError(Utf8(p) + ": cannot be opened: " + std::strerror(err));
  }
  const int op = (kind == Kind::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int r;
  do {
    r = ::flock(h->fd, op);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return HeldElsewhere(folder);
    return Status::IOError(Utf8(p) + ": cannot be locked: " + std::strerror(err));
  }
  lock->reset(new FolderLock());
  (*lock)->handle_ = std::move(h);
  if (made) (*lock)->made_ = p;
  return Status::OK();
}

#endif

FolderLock::~FolderLock() = default;

void FolderLock::Abandon(std::unique_ptr<FolderLock>* lock) {
  if (!*lock) return;
  std::filesystem::path made = (*lock)->made_;
  // The file goes while the lock is still held, so no other program can have locked it meanwhile.
  std::error_code ec;
#ifdef _WIN32
  lock->reset();  // Windows removes no file that is open
  if (!made.empty()) std::filesystem::remove(made, ec);
#else
  if (!made.empty()) std::filesystem::remove(made, ec);
  lock->reset();
#endif
}

}  // namespace wrenlow
