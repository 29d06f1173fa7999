// A FileSystem for tests that wraps another one, counts what the store does, and makes chosen operations
// fail: a write cut short, a failing sync, or a "crash" after which every change fails, as if the process
// had died at that instant (what reached the wrapped file system stays, nothing later does). Safe to use
// from several threads (the store reads its tables side by side).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/file_system.h"

namespace wrenlow {

class FaultFileSystem : public FileSystem {
 public:
  struct Counts {
    int opens = 0;      // opens of any mode
    int writes = 0;     // File::WriteAt calls
    int syncs = 0;      // File::Sync calls
    int truncates = 0;  // File::Truncate calls
    int renames = 0;
    int removes = 0;
    int dir_syncs = 0;
    int changes = 0;  // every call above that can change the disk (all but opens for reading)
  };

  explicit FaultFileSystem(FileSystem* base);
  FaultFileSystem(const FaultFileSystem&) = delete;
  FaultFileSystem& operator=(const FaultFileSystem&) = delete;

  // The next `n` changing calls succeed; every later one fails with IOError. When the failing call is a
  // write, its first `partial_bytes` bytes (at most all but one) still reach the file, as a torn write.
  void CrashAfter(int n, size_t partial_bytes = 0);
  // The `n`-th next write (1 = the next) writes only `keep_bytes` bytes and fails; later writes work.
  void FailNthWrite(int n, size_t keep_bytes = 0);
  // The `n`-th next sync (file or folder) fails; later syncs work.
  void FailNthSync(int n);
  // The `n`-th next rename fails without renaming.
  void FailNthRename(int n);
  void ClearFaults();

  bool crashed() const {
    std::lock_guard<std::mutex> l(mu_);
    return crashed_;
  }
  Counts counts() const {
    std::lock_guard<std::mutex> l(mu_);
    return counts_;
  }
  void ResetCounts() {
    std::lock_guard<std::mutex> l(mu_);
    counts_ = Counts();
  }

  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override;
  Status ReadAll(const std::filesystem::path& p, std::string* out) override;
  bool Exists(const std::filesystem::path& p) override;
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status Remove(const std::filesystem::path& p) override;
  Status List(const std::filesystem::path& dir, std::vector<std::string>* names) override;
  Status CreateDirs(const std::filesystem::path& dir) override;
  Status SyncDir(const std::filesystem::path& dir) override;

 private:
  friend class FaultFile;
  // Counts one call in *counter and, when it changes the disk, in changes; false when it must fail.
  // *partial is set for a crash that tears a write.
  bool AllowChange(int Counts::*counter, size_t* partial = nullptr);
  // For a write that AllowChange let through: true, with the bytes to keep, when it is the one to fail.
  bool WriteFails(size_t* keep);
  bool SyncFails();
  bool RenameFails();
  void CountOpen();
  Status Injected(const std::string& what) const;

  mutable std::mutex mu_;
  FileSystem* base_;
  Counts counts_;
  int crash_after_ = -1;  // changes still allowed; -1 means no crash planned
  size_t crash_partial_ = 0;
  bool crashed_ = false;
  int fail_write_ = 0;
  size_t fail_write_keep_ = 0;
  int fail_sync_ = 0;
  int fail_rename_ = 0;
};

}  // namespace wrenlow
