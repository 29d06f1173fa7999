// The real file system: POSIX calls on Linux and macOS, the C runtime's calls on Windows.
#include "data/file_system.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace wrenlow {
namespace {

// Takes the error number as an argument because later calls may overwrite errno. The text has the
// file name without its folder.
std::string ErrText(const std::filesystem::path& p, const char* what, int err) {
  return p.filename().string() + ": " + what + " failed: " + std::strerror(err);
}

#ifdef _WIN32
int OsOpen(const std::filesystem::path& p, int flags) {
  // Without _O_BINARY the C runtime would translate line ends, and byte offsets and sizes would no
  // longer match the file.
  return _wopen(p.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}
// Sets the file position first, then reads from there. Either step gives -1 on failure with errno
// set, as pread does, so OsFile can treat both platforms alike.
long long OsPread(int fd, char* buf, size_t n, uint64_t off) {
  if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return _read(fd, buf, static_cast<unsigned>(n));
}
long long OsPwrite(int fd, const char* buf, size_t n, uint64_t off) {
  if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return _write(fd, buf, static_cast<unsigned>(n));
}
int OsSync(int fd) { return _commit(fd); }
// _chsize_s returns an error number rather than -1, so it is mapped to the 0 or -1 the other
// helpers give.
int OsTruncate(int fd, uint64_t size) { return _chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1; }
int OsClose(int fd) { return _close(fd); }
int OsSize(int fd, uint64_t* size) {
  long long s = _filelengthi64(fd);
  if (s < 0) return -1;
  *size = static_cast<uint64_t>(s);
  return 0;
}
constexpr int kRead = _O_RDONLY, kReadWrite = _O_RDWR, kCreate = _O_RDWR | _O_CREAT | _O_TRUNC;
#else
// A signal can interrupt the call before it has done anything, so EINTR means try again. O_CLOEXEC
// keeps the descriptor from passing to a program started by exec. The mode matters only when a
// file is created, and the umask still applies.
int OsOpen(const std::filesystem::path& p, int flags) {
  int fd;
  do {
    fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
// pread takes the offset with the call and leaves the descriptor's own position alone, so threads
// can read one open file side by side.
long long OsPread(int fd, char* buf, size_t n, uint64_t off) {
  ssize_t r;
  do {
    r = ::pread(fd, buf, n, static_cast<off_t>(off));
  } while (r < 0 && errno == EINTR);
  return r;
}
long long OsPwrite(int fd, const char* buf, size_t n, uint64_t off) {
  ssize_t r;
  do {
    r = ::pwrite(fd, buf, n, static_cast<off_t>(off));
  } while (r < 0 && errno == EINTR);
  return r;
}
int OsSync(int fd) {
#ifdef __APPLE__
  return ::fsync(fd);
#else
  // fdatasync also writes a changed file size but may skip metadata such as times, which saves
  // work. When it fails, the result of a full fsync decides.
  return ::fdatasync(fd) == 0 ? 0 : ::fsync(fd);
#endif
}
int OsTruncate(int fd, uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }
int OsClose(int fd) { return ::close(fd); }
int OsSize(int fd, uint64_t* size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}
constexpr int kRead = O_RDONLY, kReadWrite = O_RDWR, kCreate = O_RDWR | O_CREAT | O_TRUNC;
#endif

class OsFile : public File {
 public:
  OsFile(int fd, std::filesystem::path p) : fd_(fd), path_(std::move(p)) {}
  ~OsFile() override { OsClose(fd_); }
  // A copy would close the same descriptor twice, the second time perhaps after the system had
  // given its number to another file.
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // The system may return fewer bytes than asked, so the loop goes on until n are read or a read
  // gives 0, the end of the file. Asking for 10 bytes at offset 95 of a 100-byte file reads 5,
  // then 0, and returns OK with *got = 5. On an error *got is not set.
  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    size_t done = 0;
    while (done < n) {
      long long r = OsPread(fd_, out + done, n - done, offset + done);
      if (r < 0) return Status::IOError(ErrText(path_, "read", errno));
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::OK();
  }

  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    size_t done = 0;
    while (done < n) {
      long long r = OsPwrite(fd_, data + done, n - done, offset + done);
      // A result of 0 sets no errno and would keep the loop going forever, so it is reported as
      // EIO. Bytes written before a failure stay in the file.
      if (r <= 0) return Status::IOError(ErrText(path_, "write", r < 0 ? errno : EIO));
      done += static_cast<size_t>(r);
    }
    return Status::OK();
  }

  Status Truncate(uint64_t size) override {
    if (OsTruncate(fd_, size) != 0) return Status::IOError(ErrText(path_, "truncate", errno));
    return Status::OK();
  }

  Status Sync() override {
    if (OsSync(fd_) != 0) return Status::IOError(ErrText(path_, "sync", errno));
    return Status::OK();
  }

  Status Size(uint64_t* size) override {
    if (OsSize(fd_, size) != 0) return Status::IOError(ErrText(path_, "size", errno));
    return Status::OK();
  }

  void StartWriteback(uint64_t offset, uint64_t n) override {
#if defined(__linux__)
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)n;
#endif
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

class OsFileSystem : public FileSystem {
 public:
  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override {
    // Only kCreateTruncate makes a file, and it empties one already there; the other two modes
    // need the file to exist.
    int flags = mode == OpenMode::kRead ? kRead : mode == OpenMode::kReadWrite ? kReadWrite : kCreate;
    int fd = OsOpen(p, flags);
    if (fd < 0) {
      int err = errno;
      // A missing parent folder gives ENOENT as well, so creating a file can also end in NotFound.
      if (err == ENOENT) return Status::NotFound(p.filename().string() + ": no such file");
      return Status::IOError(ErrText(p, "open", err));
    }
    *f = std::make_unique<OsFile>(fd, p);
    return Status::OK();
  }

  // The size is taken once: bytes appended later are not read, and if the file shrinks meanwhile
  // the buffer is cut to what was read. *out changes only on success.
  Status ReadAll(const std::filesystem::path& p, std::string* out) override {
    std::unique_ptr<File> f;
    WRENLOW_RETURN_IF_ERROR(Open(p, OpenMode::kRead, &f));
    uint64_t size = 0;
    WRENLOW_RETURN_IF_ERROR(f->Size(&size));
    std::string buf;
    buf.resize(static_cast<size_t>(size));
    size_t got = 0;
    WRENLOW_RETURN_IF_ERROR(f->ReadAt(0, buf.size(), buf.data(), &got));
    buf.resize(got);
    *out = std::move(buf);
    return Status::OK();
  }

  bool Exists(const std::filesystem::path& p) override {
    std::error_code ec;
    // A path that cannot be examined, for example for lack of permission, counts as absent.
    return std::filesystem::exists(p, ec);
  }

  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
#ifdef _WIN32
    // Without the replace flag the move fails when the target exists. Write-through makes the call
    // wait until the move is on the disk, which matters because SyncDir does nothing here.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::IOError(from.filename().string() + ": rename to " + to.filename().string() + " failed");
    }
#else
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return Status::IOError(ErrText(from, ("rename to " + to.filename().string()).c_str(), errno));
    }
#endif
    return Status::OK();
  }

#if defined(__linux__) && defined(RENAME_EXCHANGE)
  Status ReplaceWithoutWriteback(const std::filesystem::path& from,
                                 const std::filesystem::path& to) override {
    // Only a regular file is swapped: anything else (nothing there, a folder, a link) gets Rename's answer.
    struct stat st;
    // lstat looks at the name itself; stat would follow a link and take it for the regular file it
    // points to.
    if (::lstat(to.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Rename(from, to);
    // The exchange is atomic, so `to` names either the old file or the new one throughout. If
    // `from` is missing the exchange fails as well, and Rename then reports the error.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
      return Rename(from, to);  // e.g. a file system without the swap
    }
    // The old file is now at `from`. Removing it is best effort: the replacement is made either way.
    (void)::unlink(from.c_str());
    return Status::OK();
  }
#endif

  Status Remove(const std::filesystem::path& p) override {
    std::error_code ec;
    // An absent path sets no error. An empty folder is removed too, while one with entries fails.
    std::filesystem::remove(p, ec);
    if (ec) return Status::IOError(p.filename().string() + ": remove failed: " + ec.message());
    return Status::OK();
  }

  // Gives bare names in no particular order, subfolders included, without "." and "..".
  Status List(const std::filesystem::path& dir, std::vector<std::string>* names) override {
    std::error_code ec;
    std::vector<std::string> out;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return Status::IOError(dir.string() + ": cannot list the folder: " + ec.message());
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) return Status::IOError(dir.string() + ": cannot list the folder: " + ec.message());
      out.push_back(it->path().filename().string());
    }
    *names = std::move(out);
    return Status::OK();
  }

  // Makes missing parents as well; a folder that already exists is no error.
  Status CreateDirs(const std::filesystem::path& dir) override {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Status::IOError(dir.string() + ": cannot create the folder: " + ec.message());
    return Status::OK();
  }

  Status SyncDir(const std::filesystem::path& dir) override {
#ifdef _WIN32
    (void)dir;
    return Status::OK();
#else
    // The parent path of a bare file name is empty and stands for the current folder, which open
    // needs as ".".
    int fd = OsOpen(dir.empty() ? std::filesystem::path(".") : dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return Status::IOError(ErrText(dir, "open folder", errno));
    int r = ::fsync(fd);
    // Kept before the close, which may change errno.
    int err = errno;
    OsClose(fd);
    // Some file systems cannot sync a folder and answer EINVAL; that is not counted as a failure.
    if (r != 0 && err != EINVAL) return Status::IOError(ErrText(dir, "sync folder", err));
    return Status::OK();
#endif
  }
};

}  // namespace

FileSystem* FileSystem::Default() {
  // Made on first use, which the language guards against racing threads, and never deleted, so it
  // can still be used while static objects are destroyed at exit.
  static OsFileSystem* fs = new OsFileSystem();
  return fs;
}

void AdviseLargePages(void* p, size_t n) {
#if defined(MADV_HUGEPAGE)
  // The call fails if p is not on a page boundary; the result is ignored and the memory then stays
  // as it was.
  madvise(p, n, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace wrenlow
