/*
 * Sends changes to a wrapped file system through a gate that counts them and makes chosen ones
 * fail. A change passes AllowChange, then the countdown for its kind if there is one, then base_;
 * while a power cut is modelled, a successful change is recorded afterwards. Contents are recorded
 * per inode and names per folder, so a file sync and a folder sync make different things durable.
 * MaterializeLocked turns that record back into real files. op_mu_ spans a modelled change and its
 * record and is taken before mu_, which guards the counters and the model; the opposite order
 * could deadlock.
 */
#include "data/durable/fault_file_system.h"

#include <algorithm>

namespace wrenlow {

// The inode ties an open file to its contents, not its name, so writes made after a rename still
// reach the right record.
class FaultFile : public File {
 public:
  // `inode`: the file's inode in the power-cut model; 0 when it is not modelled.
  FaultFile(FaultFileSystem* fs, std::unique_ptr<File> base, std::string name, int inode)
      : fs_(fs), base_(std::move(base)), name_(std::move(name)), inode_(inode) {}

  // Reads pass neither the gate nor the locks: they are not counted and still reach the base file
  // after a crash.
  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    return base_->ReadAt(offset, n, out, got);
  }

  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    std::unique_lock<std::mutex> op = Serialize();
    size_t partial = 0;
    // Only the call that triggers the crash gets a nonzero partial; later calls find crashed_ set
    // and write nothing. The cap of n - 1 keeps a torn write incomplete: 100 partial bytes of a
    // 10-byte write become 9.
    if (!fs_->AllowChange(&FaultFileSystem::Counts::writes, &partial)) {
      // The torn part is written as far as the real file takes it; the caller sees the injected failure.
      if (partial > 0 && n > 1) (void)Write(offset, data, std::min(partial, n - 1));
      return fs_->Injected(name_ + ": write");
    }
    size_t keep = 0;
    if (fs_->WriteFails(&keep)) {
      if (keep > 0 && n > 1) (void)Write(offset, data, std::min(keep, n - 1));  // as above
      return fs_->Injected(name_ + ": write");
    }
    return Write(offset, data, n);
  }

  Status Truncate(uint64_t size) override {
    std::unique_lock<std::mutex> op = Serialize();
    if (!fs_->AllowChange(&FaultFileSystem::Counts::truncates)) return fs_->Injected(name_ + ": truncate");
    Status s = base_->Truncate(size);
    if (s.ok() && inode_) {
      std::lock_guard<std::mutex> l(fs_->mu_);
      fs_->RecordLocked(inode_, {true, size, {}});
    }
    return s;
  }

  Status Sync() override {
    std::unique_lock<std::mutex> op = Serialize();
    if (!fs_->AllowChange(&FaultFileSystem::Counts::syncs)) return fs_->Injected(name_ + ": sync");
    if (fs_->SyncFails()) return fs_->Injected(name_ + ": sync");
    Status s = base_->Sync();
    if (s.ok() && inode_) {
      std::lock_guard<std::mutex> l(fs_->mu_);
      fs_->SyncedLocked(inode_);
    }
    return s;
  }

  Status Size(uint64_t* size) override { return base_->Size(size); }

 private:
  // With no inode the returned lock holds no mutex, so files outside the model do not wait for
  // each other here.
  std::unique_lock<std::mutex> Serialize() {
    return inode_ ? std::unique_lock<std::mutex>(fs_->op_mu_) : std::unique_lock<std::mutex>();
  }
  Status Write(uint64_t offset, const char* data, size_t n) {
    Status s = base_->WriteAt(offset, data, n);
    if (s.ok() && inode_) {
      std::lock_guard<std::mutex> l(fs_->mu_);
      // A write torn by CrashAfter arrives with crashed_ already set: it reaches the base file but
      // not the model.
      if (!fs_->crashed_) fs_->RecordLocked(inode_, {false, offset, std::string(data, n)});
    }
    return s;
  }

  // Not owned: changes go through it, so it must outlive the file.
  FaultFileSystem* fs_;
  std::unique_ptr<File> base_;
  std::string name_;
  int inode_;
};

namespace {

// Gives one map key to spellings of a folder such as "store", "store/" and "store/.". A trailing
// slash leaves an empty file name after normalising, and parent_path drops it. The work is purely
// lexical: links are not resolved.
std::filesystem::path FolderKey(const std::filesystem::path& dir) {
  std::filesystem::path n = dir.lexically_normal();
  if (!n.has_filename() && n.has_parent_path()) n = n.parent_path();
  return n;
}

}  // namespace

FaultFileSystem::FaultFileSystem(FileSystem* base) : base_(base) {}

FaultFileSystem::~FaultFileSystem() {
  // base_ is used here, so the wrapped file system must still exist. A failure at this point has
  // nobody to go to and is dropped.
  for (const auto& [p, contents] : unplaced_) (void)PutInPlace(p, contents);
}

void FaultFileSystem::CrashAfter(int n, size_t partial_bytes) {
  std::lock_guard<std::mutex> l(mu_);
  crash_after_ = n;
  crash_partial_ = partial_bytes;
  crashed_ = false;
}
void FaultFileSystem::FailNthWrite(int n, size_t keep_bytes) {
  std::lock_guard<std::mutex> l(mu_);
  fail_write_ = n;
  fail_write_keep_ = keep_bytes;
}
void FaultFileSystem::FailNthSync(int n) {
  std::lock_guard<std::mutex> l(mu_);
  fail_sync_ = n;
}
void FaultFileSystem::FailNthRename(int n) {
  std::lock_guard<std::mutex> l(mu_);
  fail_rename_ = n;
}
void FaultFileSystem::ClearFaults() {
  std::lock_guard<std::mutex> l(mu_);
  crash_after_ = -1;
  crashed_ = false;
  power_cut_planned_ = false;
  fail_write_ = fail_sync_ = fail_rename_ = 0;
}

// Refused calls are counted too. With crash_after_ at 2, two calls pass and lower it to 0, the
// third sets crashed_ and fails, and later ones fail at the first test. A null counter, as for
// creating a file or folders, counts in changes alone.
bool FaultFileSystem::AllowChange(int Counts::*counter, size_t* partial) {
  std::lock_guard<std::mutex> l(mu_);
  if (counter) ++(counts_.*counter);
  ++counts_.changes;
  if (crashed_) return false;
  if (crash_after_ < 0) return true;
  if (crash_after_ > 0) {
    --crash_after_;
    return true;
  }
  crashed_ = true;
  if (partial) *partial = crash_partial_;
  // The durable state is put in place before the failing call could touch the base, so nothing of
  // that call remains.
  if (power_cut_planned_) {
    MaterializeLocked();
    if (partial) *partial = 0;  // what the power cut leaves is the model's, not a torn write
  }
  return false;
}

bool FaultFileSystem::WriteFails(size_t* keep) {
  std::lock_guard<std::mutex> l(mu_);
  // Starting at 3, the calls leave 2, 1 and 0, and the third fails. At 0 the first test stops the
  // countdown, so the fault fires once.
  if (fail_write_ > 0 && --fail_write_ == 0) {
    *keep = fail_write_keep_;
    return true;
  }
  return false;
}

bool FaultFileSystem::SyncFails() {
  std::lock_guard<std::mutex> l(mu_);
  return fail_sync_ > 0 && --fail_sync_ == 0;
}

bool FaultFileSystem::RenameFails() {
  std::lock_guard<std::mutex> l(mu_);
  return fail_rename_ > 0 && --fail_rename_ == 0;
}

void FaultFileSystem::CountOpen() {
  std::lock_guard<std::mutex> l(mu_);
  ++counts_.opens;
}

Status FaultFileSystem::Injected(const std::string& what) const {
  return Status::IOError(what + " failed (injected fault)");
}

Status FaultFileSystem::Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) {
  CountOpen();
  const bool model = mode != OpenMode::kRead && Modelling();
  std::unique_lock<std::mutex> op =
      model ? std::unique_lock<std::mutex>(op_mu_) : std::unique_lock<std::mutex>();
  int inode = 0;
  // Must come before the base open: kCreateTruncate would wipe the old contents before the model
  // had read them as durable.
  if (model) {
    std::lock_guard<std::mutex> l(mu_);
    inode = TouchLocked(p);
  }
  if (mode == OpenMode::kCreateTruncate && !AllowChange(nullptr))
    return Injected(p.filename().string() + ": create");
  std::unique_ptr<File> base;
  WRENLOW_RETURN_IF_ERROR(base_->Open(p, mode, &base));
  if (model) {
    std::lock_guard<std::mutex> l(mu_);
    if (mode == OpenMode::kCreateTruncate) {
      // A new file gets a live name only. Its durable entry stays 0 until SyncDir, so a cut
      // removes it even when the file itself was synced.
      if (inode == 0) {
        inode = next_inode_++;
        inodes_[inode] = Inode();
        folders_[FolderKey(p.parent_path())].live[p.filename().string()] = inode;
      } else {
        // Emptying an existing file is an unsynced change like others: until the next Sync a cut
        // can bring the old contents back.
        RecordLocked(inode, {true, 0, {}});
      }
    }
  }
  *f = std::make_unique<FaultFile>(this, std::move(base), p.filename().string(), inode);
  return Status::OK();
}

Status FaultFileSystem::ReadAll(const std::filesystem::path& p, std::string* out) {
  return base_->ReadAll(p, out);
}

bool FaultFileSystem::Exists(const std::filesystem::path& p) { return base_->Exists(p); }

Status FaultFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const bool model = Modelling();
  std::unique_lock<std::mutex> op =
      model ? std::unique_lock<std::mutex>(op_mu_) : std::unique_lock<std::mutex>();
  // Both names must be known before the move, or the state a cut restores would be read after it.
  if (model) {
    std::lock_guard<std::mutex> l(mu_);
    TouchLocked(from);
    TouchLocked(to);
  }
  if (!AllowChange(&Counts::renames)) return Injected(from.filename().string() + ": rename");
  if (RenameFails()) return Injected(from.filename().string() + ": rename");
  Status s = base_->Rename(from, to);
  if (s.ok() && model) {
    std::lock_guard<std::mutex> l(mu_);
    int& src = folders_[FolderKey(from.parent_path())].live[from.filename().string()];
    // Copied before src is cleared, so renaming a file to itself keeps its inode. When inode 5
    // replaces inode 3, the live name gives 5 while the durable one stays 3 until the folder is
    // synced.
    const int moved = src;
    src = 0;
    folders_[FolderKey(to.parent_path())].live[to.filename().string()] = moved;
  }
  return s;
}

Status FaultFileSystem::Remove(const std::filesystem::path& p) {
  const bool model = Modelling();
  std::unique_lock<std::mutex> op =
      model ? std::unique_lock<std::mutex>(op_mu_) : std::unique_lock<std::mutex>();
  if (model) {
    std::lock_guard<std::mutex> l(mu_);
    TouchLocked(p);
  }
  if (!AllowChange(&Counts::removes)) return Injected(p.filename().string() + ": remove");
  Status s = base_->Remove(p);
  if (s.ok() && model) {
    std::lock_guard<std::mutex> l(mu_);
    // Set to 0 rather than erased, since MaterializeLocked walks the live names and must still
    // find this one to restore it. The inode's contents are kept for the same reason.
    folders_[FolderKey(p.parent_path())].live[p.filename().string()] = 0;
  }
  return s;
}

Status FaultFileSystem::List(const std::filesystem::path& dir, std::vector<std::string>* names) {
  return base_->List(dir, names);
}

Status FaultFileSystem::CreateDirs(const std::filesystem::path& dir) {
  if (!AllowChange(nullptr)) return Injected(dir.filename().string() + ": create folder");
  return base_->CreateDirs(dir);
}

Status FaultFileSystem::SyncDir(const std::filesystem::path& dir) {
  const bool model = Modelling();
  std::unique_lock<std::mutex> op =
      model ? std::unique_lock<std::mutex>(op_mu_) : std::unique_lock<std::mutex>();
  if (!AllowChange(&Counts::dir_syncs)) return Injected("folder sync");
  if (SyncFails()) return Injected("folder sync");
  Status s = base_->SyncDir(dir);
  if (s.ok() && model) {
    std::lock_guard<std::mutex> l(mu_);
    Folder& f = folders_[FolderKey(dir)];
    // Zeros are copied too, which makes removals durable. Contents are not: a new file written but
    // never synced comes back empty under its durable name when unsynced changes are dropped.
    for (const auto& [name, inode] : f.live) f.durable[name] = inode;
  }
  return s;
}

// ---- the power-cut model ----

void FaultFileSystem::ModelPowerLoss() {
  std::lock_guard<std::mutex> l(mu_);
  modelling_ = true;
}

void FaultFileSystem::CutPowerAfter(int n, PowerCut kind) {
  std::lock_guard<std::mutex> l(mu_);
  crash_after_ = n;
  crash_partial_ = 0;
  crashed_ = false;
  power_cut_planned_ = true;
  power_kind_ = kind;
}

void FaultFileSystem::CutPowerNow(PowerCut kind) {
  // Waits for a modelled change in progress, so the cut sees it either recorded or not begun.
  std::lock_guard<std::mutex> op(op_mu_);
  std::lock_guard<std::mutex> l(mu_);
  if (crashed_) return;
  crashed_ = true;
  power_kind_ = kind;
  MaterializeLocked();
}

int FaultFileSystem::TouchLocked(const std::filesystem::path& p) {
  Folder& f = folders_[FolderKey(p.parent_path())];
  const std::string name = p.filename().string();
  auto it = f.live.find(name);
  if (it != f.live.end()) return it->second;
  int inode = 0;
  if (base_->Exists(p)) {
    // First seen: what is there now is taken as durable.
    inode = next_inode_++;
    if (!base_->ReadAll(p, &inodes_[inode].synced).ok()) inodes_[inode].synced.clear();
  }
  // An absent file is noted as 0 in both maps, so a cut knows to remove whatever is created there
  // later.
  f.live[name] = f.durable[name] = inode;
  return inode;
}

// Callers pass a nonzero inode, as 0 stands for no file.
void FaultFileSystem::RecordLocked(int inode, Op op) { inodes_[inode].unsynced.push_back(std::move(op)); }

void FaultFileSystem::SyncedLocked(int inode) {
  Inode& n = inodes_[inode];
  for (const Op& op : n.unsynced) ApplyOp(op, &n.synced);
  n.unsynced.clear();
}

void FaultFileSystem::ApplyOp(const Op& op, std::string* contents) {
  if (op.truncate) {
    contents->resize(static_cast<size_t>(op.offset), '\0');
    return;
  }
  // A write past the end fills the gap with zeros: 4 bytes at offset 10 of a 6-byte file give 14
  // bytes, with 6 to 9 zero.
  const size_t end = static_cast<size_t>(op.offset) + op.bytes.size();
  if (contents->size() < end) contents->resize(end, '\0');
  std::copy(op.bytes.begin(), op.bytes.end(), contents->begin() + static_cast<std::ptrdiff_t>(op.offset));
}

void FaultFileSystem::MaterializeLocked() {
  constexpr uint64_t kSector = 512;
  for (const auto& [dir, folder] : folders_) {
    for (const auto& [name, live_inode] : folder.live) {
      const std::filesystem::path p = dir / name;
      auto d = folder.durable.find(name);
      const int inode = d == folder.durable.end() ? 0 : d->second;
      if (inode == 0) {
        if (!PutInPlace(p, std::nullopt)) unplaced_.emplace_back(p, std::nullopt);
        continue;
      }
      const Inode& n = inodes_[inode];
      std::string contents = n.synced;
      if (power_kind_ == PowerCut::kTearLastWrite && !n.unsynced.empty()) {
        // The disk wrote the last change first, and of a write across sectors only those before its last
        // 512-byte boundary; every earlier unsynced change was lost.
        Op last = n.unsynced.back();
        if (!last.truncate) {
          const uint64_t end = last.offset + last.bytes.size();
          // A write of 1000 bytes at 300 ends at 1300; the last boundary inside it is 1299 / 512 *
          // 512 = 1024, so 724 bytes stay. Using end - 1 keeps a write that ends on a boundary
          // from counting that boundary, and the test for 0 avoids unsigned wraparound.
          const uint64_t cut = end == 0 ? 0 : ((end - 1) / kSector) * kSector;
          if (cut > last.offset) last.bytes.resize(static_cast<size_t>(cut - last.offset));
        }
        ApplyOp(last, &contents);
      }
      if (!PutInPlace(p, contents)) unplaced_.emplace_back(p, std::move(contents));
    }
  }
}

bool FaultFileSystem::PutInPlace(const std::filesystem::path& p, const std::optional<std::string>& contents) {
  // A removal reported as done is not enough: the name must also be gone, or the caller queues it
  // for the destructor.
  if (!contents) return base_->Remove(p).ok() && !base_->Exists(p);
  // A new file in place of the old, so that files the store still holds open no longer reach it. Where
  // open files are pinned (Windows), the removal of a file still open waits for its last handle, and a
  // new file of that name would go with it: the file is then rewritten in place (its store's writes fail
  // from now on), which a view of it refuses until the view is gone.
  if (!base_->PinsOpenFiles()) (void)base_->Remove(p);
  std::unique_ptr<File> f;
  if (!base_->Open(p, OpenMode::kCreateTruncate, &f).ok()) return false;
  (void)f->WriteAt(0, contents->data(), contents->size());
  (void)f->Sync();
  return true;
}

}  // namespace wrenlow
