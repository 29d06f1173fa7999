// The narrow interface through which the store touches files, so that tests can cut writes short, fail
// syncs or count operations. Paths are std::filesystem paths; the real implementation works on Linux and
// Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class FileView;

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
  // A view of the first `length` bytes of the file (which holds at least that many) in memory, with room
  // to grow up to `reserve` bytes where the platform can reserve it. NotSupported where files cannot be
  // viewed (the caller then reads them); other errors name the file.
  virtual Status Map(uint64_t length, uint64_t reserve, std::unique_ptr<FileView>* out);
};

// The bytes of a file seen in memory without being copied: reading the memory reads the file's bytes,
// and writing to the memory changes this process's copy only, never the file. It may be given room
// beyond the file's bytes, so that the memory can grow in place. Lives on after its File is closed.
// Not copyable.
//
// Bytes not yet written here follow the file: a later change of the file, by this process or another,
// shows through them; Detach() cuts a range loose first. (On Windows the file's last part of 64 KB, where
// the room begins, is read into memory when the view is made, and so does not follow the file.) A file must
// not be cut shorter than its view while the view lives: on POSIX systems reading a page no longer in the
// file ends the process (SIGBUS), and Windows refuses to cut a file that is viewed. The store views only what
// it never cuts, and the folder lock keeps Wrenlow's own programs from changing the files under one another.
class FileView {
 public:
  FileView() = default;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  virtual ~FileView() = default;

  virtual char* data() = 0;
  virtual size_t size() const = 0;      // the bytes of the file viewed
  virtual size_t capacity() const = 0;  // bytes usable from data() on: size() and what Grow added
  // Makes the memory usable up to `n` bytes from data() on (what lies beyond size() reads as zeros until
  // written). False, and nothing changed, when the room reserved is too small.
  virtual bool Grow(size_t n) = 0;
  // Gives the bytes [from, from + n) memory of their own, so that no later change of the file shows
  // through them. Requires from + n <= capacity().
  void Detach(size_t from, size_t n);
  // Lets the memory of the whole pages within [from, from + n) go; reading them later reads the file
  // again. Only for bytes never written here (their changes would be lost). A no-op where the platform
  // has no such call.
  virtual void Release(size_t /*from*/, size_t /*n*/) {}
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
  // Whether a file this process holds open or views can be replaced by a rename only once every handle
  // and view of it is gone, and cut shorter only once every view of it is gone. So on Windows (MoveFileEx
  // refuses to replace a file while a handle of it is open or a view of it lives, SetEndOfFile to cut one
  // while a view lives); not on POSIX systems. Where it is so, the store lets go of its own handles and
  // views of a file before it replaces or cuts it (and takes them again after). The default is the answer
  // of this platform's files, which is right for every file system that ends in them.
  virtual bool PinsOpenFiles() const;
  virtual Status Remove(const std::filesystem::path& p) = 0;  // OK when already absent
  virtual Status List(const std::filesystem::path& dir, std::vector<std::string>* names) = 0;
  virtual Status CreateDirs(const std::filesystem::path& dir) = 0;
  // Makes renames and creations inside `dir` durable (a no-op where the platform has no such call).
  virtual Status SyncDir(const std::filesystem::path& dir) = 0;
  // The whole file p, viewed in memory (File::Map) where it can be, else read into *copy; *bytes is the
  // file's contents either way, valid while *view (or *copy) lives.
  Status ReadOrMap(const std::filesystem::path& p, std::unique_ptr<FileView>* view, std::string* copy,
                   std::string_view* bytes);

  // The real file system of this machine. Owned by the library; lives for the whole run.
  static FileSystem* Default();
};

// Makes the memory allocator hand large freed blocks back to the operating system at once, so that the
// large buffers a long run makes and frees again and again (index files written in the background) do not
// stay counted against the process. Called once at the start of a program; does nothing where the
// allocator has no such setting.
void ReturnLargeFreedBlocks();

}  // namespace wrenlow
