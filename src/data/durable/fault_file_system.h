// A FileSystem for tests that wraps another one, counts what the store does, and makes chosen operations
// fail: a write cut short, a failing sync, or a "crash" after which every change fails, as if the process
// had died at that instant (what reached the wrapped file system stays, nothing later does). Safe to use
// from several threads (the store reads its tables side by side).
//
// It can also model a power cut, which loses more than a crash: what the kernel had not yet written to the
// disk. With ModelPowerLoss it keeps, for every file it sees changed, the contents as of the file's last
// sync, and for every folder the names as of the folder's last sync. When the power is cut the wrapped file
// system is set to that state: each file back to its last synced contents (or, in the torn variant, with
// the last unsynced write of each file on top, torn at a 512-byte boundary: as if the disk had written it
// first and only in part), and each name created, renamed or removed since the folder's last sync undone.
// Folders themselves are taken as durable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/durable/file_system.h"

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
  // Puts in place what a power cut could not while the files were still open (see CutPowerAfter).
  ~FaultFileSystem() override;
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

  enum class PowerCut {
    kDropUnsynced,   // every file as of its last sync
    kTearLastWrite,  // as of the last sync, plus the last unsynced write of each file: whole when it lies in
                     // one 512-byte sector, else only its sectors before the last boundary inside it
  };
  // Starts keeping the model of what is durable. Call it before the files to be cut are opened: a file
  // opened earlier is not modelled.
  void ModelPowerLoss();
  // After `n` more changing calls the power fails: the wrapped file system is set to the modelled durable
  // state and every later change fails, as after CrashAfter. Requires ModelPowerLoss. A file that cannot be
  // replaced while the store still holds it open or viewed (Windows: see FileSystem::PinsOpenFiles) is
  // put in its modelled state when this file system is destroyed, which is after the store that held it.
  void CutPowerAfter(int n, PowerCut kind);
  // Cuts the power now (nothing when it is already cut).
  void CutPowerNow(PowerCut kind);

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

  // ---- the power-cut model (all under mu_) ----
  struct Op {
    bool truncate = false;
    uint64_t offset = 0;  // truncate: the new size
    std::string bytes;
  };
  struct Inode {
    std::string synced;        // the contents as of the last sync
    std::vector<Op> unsynced;  // changes since, in order
  };
  struct Folder {
    std::map<std::string, int> durable, live;  // name -> inode (0: no such file), names seen only
  };
  bool Modelling() const {
    std::lock_guard<std::mutex> l(mu_);
    return modelling_;
  }
  int TouchLocked(const std::filesystem::path& p);  // the inode now named p (0: none), first seen now
  void RecordLocked(int inode, Op op);
  void SyncedLocked(int inode);
  void MaterializeLocked();
  // Makes p hold `contents` (or removes it, with none); false when the file is held and cannot be.
  bool PutInPlace(const std::filesystem::path& p, const std::optional<std::string>& contents);
  static void ApplyOp(const Op& op, std::string* contents);
  // What MaterializeLocked could not put in place, in order: the destructor does it.
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> unplaced_;
  // Held around a modelled change and its record in the model, so that a cut never falls between them.
  std::mutex op_mu_;
  bool modelling_ = false;
  bool power_cut_planned_ = false;
  PowerCut power_kind_ = PowerCut::kDropUnsynced;
  int next_inode_ = 1;
  std::map<int, Inode> inodes_;
  std::map<std::filesystem::path, Folder> folders_;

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
