// A file system that keeps the files it opens for writing in memory and writes them to the underlying file
// system only when they are synced (the changed range, then the sync). For building a new tree in a folder
// nobody else uses, where the store's bulk load syncs once at the end: the many small appends then cost a
// copy each instead of a system call each. Renames, removals and reads see the memory images (a dirty image
// is written before its file is renamed or read whole).
//
// With `write_through`, a file that grows past that many bytes is written through from then on: what was
// held is written, then each read and write goes to the file (a failed write failing at once). The large
// tables and indexes of a new tree are then not held twice, here and in the store, and the system call
// each of their writes costs is small beside the bytes it writes.
//
// With `defer_syncs`, syncs are put off as well: a file's Sync and SyncDir only note what is to be made
// durable, and Flush writes every image and then syncs every file written and every folder noted, side by
// side. For a folder that is renamed into place only after Flush returns, so that nothing in it needs to be
// durable any earlier.
//
// Not for a folder another program may read while it is written. Handles on different files may be used
// from different threads; the file system's own calls may too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/durable/file_system.h"

namespace wrenlow::gedcom {

class BufferedFileSystem : public FileSystem {
 public:
  explicit BufferedFileSystem(FileSystem* base, bool defer_syncs = false, size_t write_through = SIZE_MAX)
      : base_(base), defer_syncs_(defer_syncs), write_through_(write_through) {}
  ~BufferedFileSystem() override;  // waits for StartWriting's thread
  BufferedFileSystem(const BufferedFileSystem&) = delete;
  BufferedFileSystem& operator=(const BufferedFileSystem&) = delete;

  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override;
  Status ReadAll(const std::filesystem::path& p, std::string* out) override;
  bool Exists(const std::filesystem::path& p) override { return base_->Exists(p); }
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status Remove(const std::filesystem::path& p) override;
  Status List(const std::filesystem::path& dir, std::vector<std::string>* names) override {
    return base_->List(dir, names);
  }
  Status CreateDirs(const std::filesystem::path& dir) override { return base_->CreateDirs(dir); }
  Status SyncDir(const std::filesystem::path& dir) override;

  // Writes every dirty image; with `defer_syncs`, then syncs every file written since it was opened here
  // and every folder whose sync was put off. The first failure is returned.
  Status Flush();
  // Starts writing every dirty image to its file on a thread of its own, and asks the system to start
  // putting each on disk, so that Flush later finds little left to write or sync. The files may still be
  // written meanwhile. Flush waits for the thread first, and writes (and reports failures of) whatever
  // it did not write.
  void StartWriting();
  // Waits until what StartWriting began is done (Flush does so first).
  void WaitForStartedWrites();
  // Lends the file system the bytes [data, data + n), which the caller keeps as they are until every file
  // written from them is closed: a write through (of at least `write_through` bytes) made from inside them
  // is then handed to a thread of its own and returns at once. The file's later writes to other bytes wait
  // in memory behind it; its reads, its size, a write of the same bytes, a flush and the closing of a handle
  // wait for it, and the first of them reports its failure (a put-off Sync does not wait). For a store
  // whose table's records are made in place and written in one go (an import), so that the writing goes on
  // while the store does other work. A later call lends other bytes instead.
  void LendBytes(const char* data, size_t n);
  struct Lent {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool Holds(const char* data, size_t n) const;
  };

  struct Image;  // one file's bytes, shared by the handles open on it

 private:
  Status FlushPath(const std::filesystem::path& p);
  FileSystem* base_;
  const bool defer_syncs_;
  const size_t write_through_;
  std::mutex mu_;  // guards the members below
  std::map<std::filesystem::path, std::shared_ptr<Image>> images_;
  std::vector<std::shared_ptr<Image>> to_sync_;  // images written with their sync put off
  std::set<std::filesystem::path> dirs_to_sync_;
  std::thread early_writer_;          // StartWriting's
  std::shared_ptr<const Lent> lent_;  // LendBytes'; given to every image
};

}  // namespace wrenlow::gedcom
