// The narrow interface through which the store touches files, so that tests can cut writes short, fail
// syncs or count operations. Paths are std::filesystem paths; the real implementation works on Linux and
// Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got is what was read (short at the end of the file).
  virtual Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) = 0;
  virtual Status WriteAt(uint64_t offset, const char* data, size_t n) = 0;
  virtual Status Truncate(uint64_t size) = 0;
  virtual Status Sync() = 0;  // data and size on stable storage when it returns OK
  virtual Status Size(uint64_t* size) = 0;
  // Asks the system to start writing bytes [offset, offset + n) to the disk without waiting for it, so
  // that a large file written piece by piece is mostly on the disk by the time it is synced. Only a hint:
  // does nothing where the platform has no such call; Sync is still what makes the bytes durable.
  virtual void StartWriteback(uint64_t offset, uint64_t n) {
    (void)offset;
    (void)n;
  }
};

class FileSystem {
 public:
  enum class OpenMode { kRead, kReadWrite, kCreateTruncate };
  virtual ~FileSystem() = default;
  virtual Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) = 0;
  virtual Status ReadAll(const std::filesystem::path& p, std::string* out) = 0;
  virtual bool Exists(const std::filesystem::path& p) = 0;
  // Replaces `to` with `from` in one step.
  virtual Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Rename for a file that is never synced and may be lost in a crash of the machine (one that can be
  // made again). It too replaces `to` with `from` in one step, but a file system that writes the new file
  // out at once when a rename replaces a file (ext4 does, and the call then waits for the disk) is not
  // made to: where `to` is a regular file the two are swapped and the old one, now at `from`, removed.
  // After a crash soon after, `to` may be empty. The default is Rename.
  virtual Status ReplaceWithoutWriteback(const std::filesystem::path& from, const std::filesystem::path& to) {
    return Rename(from, to);
  }
  virtual Status Remove(const std::filesystem::path& p) = 0;  // OK when already absent
  virtual Status List(const std::filesystem::path& dir, std::vector<std::string>* names) = 0;
  virtual Status CreateDirs(const std::filesystem::path& dir) = 0;
  // Makes renames and creations inside `dir` durable (a no-op where the platform has no such call).
  virtual Status SyncDir(const std::filesystem::path& dir) = 0;

  // The real file system of this machine. Owned by the library; lives for the whole run.
  static FileSystem* Default();
};

// Asks the operating system to back a large block of memory with large pages where it can. Only a hint:
// does nothing where the platform has no such call or refuses it.
void AdviseLargePages(void* p, size_t n);

}  // namespace wrenlow
