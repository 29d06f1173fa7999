// The real file system: POSIX calls on Linux and macOS, the C runtime's calls on Windows.
#include "data/durable/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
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
#if defined(__GLIBC__)
#include <malloc.h>  // mallopt
#endif
#endif

#include "data/util/large_page_allocator.h"

namespace wrenlow {
namespace {

std::string ErrText(const std::filesystem::path& p, const char* what, int err) {
  return p.filename().string() + ": " + what + " failed: " + std::strerror(err);
}

#ifdef _WIN32
// Files are opened with every kind of sharing, FILE_SHARE_DELETE included: the C runtime's _wopen leaves
// that out, and Windows then refuses to rename or remove a file while any handle of it is open (a file
// written through a handle and renamed into place before the handle is closed, as the store and its
// buffered file system do). errno is set as _wopen would set it.
int OsOpen(const std::filesystem::path& p, int flags) {
  const bool write = (flags & (_O_RDWR | _O_WRONLY)) != 0;
  const DWORD access = write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD disposition = (flags & _O_CREAT) && (flags & _O_TRUNC) ? CREATE_ALWAYS
                            : (flags & _O_CREAT)                     ? OPEN_ALWAYS
                            : (flags & _O_TRUNC)                     ? TRUNCATE_EXISTING
                                                                     : OPEN_EXISTING;
  HANDLE h = CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    errno = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ENOENT
            : err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION
                ? EACCES
            : err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? EEXIST
            : err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL ? ENOSPC
                                                                      : EIO;
    return -1;
  }
  // Binary (no _O_TEXT): the bytes are read and written as they are.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), write ? 0 : _O_RDONLY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}
long long OsPread(int fd, char* buf, size_t n, uint64_t off) {
  if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return _read(fd, buf, static_cast<unsigned>(n));
}
long long OsPwrite(int fd, const char* buf, size_t n, uint64_t off) {
  if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return _write(fd, buf, static_cast<unsigned>(n));
}
int OsSync(int fd) { return _commit(fd); }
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
int OsOpen(const std::filesystem::path& p, int flags) {
  int fd;
  do {
    fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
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

#ifdef _WIN32
// Address space is reserved for the view and its room at once, as on POSIX systems. The file is viewed
// (copy-on-write) over the start of the reservation in whole units of the system's allocation granularity
// (64 KB), and the rest of the reservation is memory of the view's own, committed as it is needed: an
// address can be reserved only at a unit boundary, so the file's last part unit is read into that memory
// rather than viewed.
class OsFileView : public FileView {
 public:
  OsFileView(char* base, size_t viewed, size_t size, size_t usable, size_t reserved, size_t page)
      : base_(base), viewed_(viewed), size_(size), usable_(usable), reserved_(reserved), page_(page) {}
  ~OsFileView() override {
    if (viewed_ > 0) UnmapViewOfFile(base_);
    if (reserved_ > viewed_) VirtualFree(base_ + viewed_, 0, MEM_RELEASE);
  }
  char* data() override { return base_; }
  size_t size() const override { return size_; }
  size_t capacity() const override { return usable_; }
  bool Grow(size_t n) override {
    if (n <= usable_) return true;
    if (n > reserved_) return false;
    const size_t want = std::min(reserved_, (n + page_ - 1) / page_ * page_);
    if (!VirtualAlloc(base_ + usable_, want - usable_, MEM_COMMIT, PAGE_READWRITE)) return false;
    usable_ = want;
    return true;
  }

 private:
  char* base_;
  size_t viewed_;    // viewed from the file (a unit multiple); the reservation of the room follows it
  size_t size_;      // the bytes of the file this view holds
  size_t usable_;    // viewed, then committed (page multiple)
  size_t reserved_;  // the whole reservation from base_ (unit multiple)
  size_t page_;
};

Status MapFile(int fd, const std::filesystem::path& p, uint64_t length, uint64_t reserve,
               std::unique_ptr<FileView>* out) {
  auto cannot = [&p] { return Status::NotSupported(p.filename().string() + ": the file cannot be viewed"); };
  if (length == 0 || length > std::numeric_limits<size_t>::max() / 4) return cannot();
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return Status::IOError(ErrText(p, "map", EBADF));
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize, unit = info.dwAllocationGranularity;
  auto round_up = [](size_t n, size_t to) { return (n + to - 1) / to * to; };
  const size_t size = static_cast<size_t>(length);
  const size_t viewed = size / unit * unit;
  const size_t reserved = round_up(
      std::max<size_t>(
          size, static_cast<size_t>(std::min<uint64_t>(reserve, std::numeric_limits<size_t>::max() / 4))),
      unit);
  HANDLE mapping = nullptr;
  if (viewed > 0) {
    mapping = CreateFileMappingW(h, nullptr, PAGE_WRITECOPY, static_cast<DWORD>(uint64_t{viewed} >> 32),
                                 static_cast<DWORD>(viewed & 0xFFFFFFFFu), nullptr);
    if (!mapping) return cannot();
  }
  // The view and the room's reservation are placed one after the other where a free reservation of the
  // whole was found a moment before; another thread may take the place meanwhile, and then it is tried
  // again.
  char* base = nullptr;
  for (int attempt = 0; attempt < 16 && !base; ++attempt) {
    char* at = static_cast<char*>(VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS));
    if (!at) break;
    if (viewed == 0) {
      base = at;  // nothing viewed: the reservation is the room
      break;
    }
    VirtualFree(at, 0, MEM_RELEASE);
    if (MapViewOfFileEx(mapping, FILE_MAP_COPY, 0, 0, viewed, at) != at) continue;
    if (reserved > viewed &&
        VirtualAlloc(at + viewed, reserved - viewed, MEM_RESERVE, PAGE_NOACCESS) != at + viewed) {
      UnmapViewOfFile(at);
      continue;
    }
    base = at;
  }
  if (mapping) CloseHandle(mapping);  // the view keeps what it views
  if (!base) return cannot();
  auto view = std::make_unique<OsFileView>(base, viewed, size, viewed, reserved, page);
  // The last part unit: read into memory of the view's own.
  if (size > viewed) {
    if (!view->Grow(size)) return cannot();
    size_t done = viewed;
    while (done < size) {
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(uint64_t{done} & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(uint64_t{done} >> 32);
      DWORD got = 0;
      if (!ReadFile(h, base + done, static_cast<DWORD>(size - done), &got, &at) || got == 0) {
        return Status::IOError(ErrText(p, "read", EIO));
      }
      done += got;
    }
  }
  *out = std::move(view);
  return Status::OK();
}
#else
// Address space is reserved (inaccessible) for the view and its room at once; the file is mapped privately
// over its start and the room made usable as it is needed. The start is aligned to 2 MB, so that where the
// system holds the file's pages as large pages it can map them as such.
class OsFileView : public FileView {
 public:
  OsFileView(char* base, size_t size, size_t mapped, size_t reserved)
      : base_(base), size_(size), usable_(mapped), reserved_(reserved) {}
  ~OsFileView() override { ::munmap(base_, reserved_); }
  char* data() override { return base_; }
  size_t size() const override { return size_; }
  size_t capacity() const override { return usable_; }
  void Release(size_t from, size_t n) override {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t begin = (from + page - 1) / page * page, end = std::min(from + n, usable_) / page * page;
    if (begin < end) ::madvise(base_ + begin, end - begin, MADV_DONTNEED);
  }
  bool Grow(size_t n) override {
    if (n <= usable_) return true;
    if (n > reserved_) return false;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t want = std::min(reserved_, (n + page - 1) / page * page);
    if (::mprotect(base_ + usable_, want - usable_, PROT_READ | PROT_WRITE) != 0) return false;
    usable_ = want;
    return true;
  }

 private:
  char* base_;
  size_t size_;
  size_t usable_;    // mapped from the file, then made usable by Grow (page multiple)
  size_t reserved_;  // the whole reservation from base_ (page multiple)
};

Status MapFile(int fd, const std::filesystem::path& p, uint64_t length, uint64_t reserve,
               std::unique_ptr<FileView>* out) {
  if (length == 0 || length > std::numeric_limits<size_t>::max() / 4) {
    return Status::NotSupported(p.filename().string() + ": the file cannot be viewed");
  }
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  constexpr size_t kAlign = size_t{2} << 20;
  auto round_up = [](size_t n, size_t to) { return (n + to - 1) / to * to; };
  const size_t mapped = round_up(static_cast<size_t>(length), page);
  const size_t reserved = round_up(
      std::max<size_t>(
          mapped, static_cast<size_t>(std::min<uint64_t>(reserve, std::numeric_limits<size_t>::max() / 4))),
      page);
  void* r = ::mmap(nullptr, reserved + kAlign, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (r == MAP_FAILED) return Status::NotSupported(ErrText(p, "reserving memory for a view", errno));
  char* raw = static_cast<char*>(r);
  char* base = reinterpret_cast<char*>(round_up(reinterpret_cast<uintptr_t>(raw), kAlign));
  if (base > raw) ::munmap(raw, static_cast<size_t>(base - raw));
  const size_t after = static_cast<size_t>(raw + reserved + kAlign - (base + reserved));
  if (after > 0) ::munmap(base + reserved, after);
  void* m = ::mmap(base, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (m == MAP_FAILED) {
    int err = errno;
    ::munmap(base, reserved);
    return Status::NotSupported(ErrText(p, "map", err));
  }
  // Pages not in memory yet are read in as large pages where the system can (few translation misses on
  // random lookups later), and read ahead: the caller reads most of them.
#if defined(MADV_HUGEPAGE)
  ::madvise(base, mapped, MADV_HUGEPAGE);
#endif
  ::madvise(base, mapped, MADV_WILLNEED);
  *out = std::make_unique<OsFileView>(base, static_cast<size_t>(length), mapped, reserved);
  return Status::OK();
}
#endif

class OsFile : public File {
 public:
  OsFile(int fd, std::filesystem::path p) : fd_(fd), path_(std::move(p)) {}
  ~OsFile() override { OsClose(fd_); }
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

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

  Status Map(uint64_t length, uint64_t reserve, std::unique_ptr<FileView>* out) override {
    return MapFile(fd_, path_, length, reserve, out);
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
    int flags = mode == OpenMode::kRead ? kRead : mode == OpenMode::kReadWrite ? kReadWrite : kCreate;
    int fd = OsOpen(p, flags);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT) return Status::NotFound(p.filename().string() + ": no such file");
      return Status::IOError(ErrText(p, "open", err));
    }
    *f = std::make_unique<OsFile>(fd, p);
    return Status::OK();
  }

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
    return std::filesystem::exists(p, ec);
  }

  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
#ifdef _WIN32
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
    if (::lstat(to.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Rename(from, to);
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
    std::filesystem::remove(p, ec);
    if (ec) return Status::IOError(p.filename().string() + ": remove failed: " + ec.message());
    return Status::OK();
  }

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
    int fd = OsOpen(dir.empty() ? std::filesystem::path(".") : dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return Status::IOError(ErrText(dir, "open folder", errno));
    int r = ::fsync(fd);
    int err = errno;
    OsClose(fd);
    if (r != 0 && err != EINVAL) return Status::IOError(ErrText(dir, "sync folder", err));
    return Status::OK();
#endif
  }
};

}  // namespace

bool FileSystem::PinsOpenFiles() const {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

Status File::Map(uint64_t, uint64_t, std::unique_ptr<FileView>*) {
  return Status::NotSupported("the file cannot be viewed");
}

void FileView::Detach(size_t from, size_t n) {
  if (n == 0) return;
  // Writing a byte of a page gives the page memory of its own; the byte written is the one read.
  volatile char* p = data();
  constexpr size_t kStride = 4096;  // no larger than a page anywhere
  for (size_t at = from; at < from + n; at += kStride) p[at] = p[at];
  p[from + n - 1] = p[from + n - 1];
}

Status FileSystem::ReadOrMap(const std::filesystem::path& p, std::unique_ptr<FileView>* view,
                             std::string* copy, std::string_view* bytes) {
  std::unique_ptr<File> f;
  WRENLOW_RETURN_IF_ERROR(Open(p, OpenMode::kRead, &f));
  uint64_t size = 0;
  WRENLOW_RETURN_IF_ERROR(f->Size(&size));
  std::unique_ptr<FileView> v;
  Status st = size > 0 ? f->Map(size, size, &v) : Status::NotSupported("empty");
  if (st.ok()) {
    *bytes = std::string_view(v->data(), v->size());
    *view = std::move(v);
    return Status::OK();
  }
  if (!st.IsNotSupported()) return st;
  copy->resize(static_cast<size_t>(size));
  size_t got = 0;
  WRENLOW_RETURN_IF_ERROR(f->ReadAt(0, copy->size(), copy->data(), &got));
  copy->resize(got);
  view->reset();
  *bytes = *copy;
  return Status::OK();
}

FileSystem* FileSystem::Default() {
  static OsFileSystem* fs = new OsFileSystem();
  return fs;
}

void ReturnLargeFreedBlocks() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD)
  // glibc maps blocks from 128 KiB up at first, but after the first such block is freed it raises that
  // bound to the block's size (up to 32 MiB), so later large buffers (a .cdx being made in the background,
  // tens of megabytes each time) come from the heap and stay resident after they are freed. A fixed bound
  // keeps every block of 1 MiB or more mapped, and returned to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void AdviseLargePages(void* p, size_t n) {
#if defined(MADV_HUGEPAGE)
  madvise(p, n, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace wrenlow
