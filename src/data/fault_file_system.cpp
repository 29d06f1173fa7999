/*
 * Calls that can change the disk first ask AllowChange, which counts them and applies the planned
 * crash; writes, syncs and renames then check their own one-shot failure, and what passes goes on
 * to the wrapped file system. Reads, size queries and listings go straight through. Open wraps the
 * file it gets in a FaultFile that points back here, so one plan and one set of counts span all
 * files opened through this object, which must outlive them. The mutex guards the counters and
 * plans and is not held during the wrapped call.
 */
#include "data/fault_file_system.h"

#include <algorithm>

namespace wrenlow {

class FaultFile : public File {
 public:
  FaultFile(FaultFileSystem* fs, std::unique_ptr<File> base, std::string name)
      : fs_(fs), base_(std::move(base)), name_(std::move(name)) {}

  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    return base_->ReadAt(offset, n, out, got);
  }

  // The crash is checked before the single failure, so a write refused by a crash does not use up
  // the FailNthWrite countdown.
  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    size_t partial = 0;
    if (!fs_->AllowChange(&FaultFileSystem::Counts::writes, &partial)) {
      // The torn part is written as far as the real file takes it; the caller sees the injected failure.
      if (partial > 0 && n > 1) (void)base_->WriteAt(offset, data, std::min(partial, n - 1));
      return fs_->Injected(name_ + ": write");
    }
    size_t keep = 0;
    if (fs_->WriteFails(&keep)) {
      // The cap keeps a failed write incomplete: with keep 100 and n 10, 9 bytes are written, and
      // a one-byte write leaves nothing.
      if (keep > 0 && n > 1) (void)base_->WriteAt(offset, data, std::min(keep, n - 1));  // as above
      return fs_->Injected(name_ + ": write");
    }
    return base_->WriteAt(offset, data, n);
  }

  Status Truncate(uint64_t size) override {
    if (!fs_->AllowChange(&FaultFileSystem::Counts::truncates)) return fs_->Injected(name_ + ": truncate");
    return base_->Truncate(size);
  }

  Status Sync() override {
    if (!fs_->AllowChange(&FaultFileSystem::Counts::syncs)) return fs_->Injected(name_ + ": sync");
    if (fs_->SyncFails()) return fs_->Injected(name_ + ": sync");
    return base_->Sync();
  }

  Status Size(uint64_t* size) override { return base_->Size(size); }

 private:
  FaultFileSystem* fs_;
  std::unique_ptr<File> base_;
  std::string name_;
};

FaultFileSystem::FaultFileSystem(FileSystem* base) : base_(base) {}

// With n = 0 the next change already fails. Planning anew also lifts an earlier crash, so the same
// object can go on to another round.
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
// The counts stay; ResetCounts clears those. The leftover byte limits do no harm, as they are read
// only when a plan fires and planning sets them again.
void FaultFileSystem::ClearFaults() {
  std::lock_guard<std::mutex> l(mu_);
  crash_after_ = -1;
  crashed_ = false;
  fail_write_ = fail_sync_ = fail_rename_ = 0;
}

// Refused calls are counted too. After CrashAfter(2) two changes bring crash_after_ from 2 to 0
// and pass; the third sets crashed_ and fails. Later calls stop at crashed_ and leave *partial
// alone, so no more than one write is torn.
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
  return false;
}

bool FaultFileSystem::WriteFails(size_t* keep) {
  std::lock_guard<std::mutex> l(mu_);
  // The test for > 0 comes first so that an unarmed 0 is not counted down. FailNthWrite(2) goes 2
  // to 1 and passes, then 1 to 0 and fails, and at 0 it is spent.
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
  // Refused before the wrapped Open runs, so an existing file keeps its contents. Creating has no
  // counter of its own and shows only in opens and changes.
  if (mode == OpenMode::kCreateTruncate && !AllowChange(nullptr))
    return Injected(p.filename().string() + ": create");
  std::unique_ptr<File> base;
  WRENLOW_RETURN_IF_ERROR(base_->Open(p, mode, &base));
  *f = std::make_unique<FaultFile>(this, std::move(base), p.filename().string());
  return Status::OK();
}

Status FaultFileSystem::ReadAll(const std::filesystem::path& p, std::string* out) {
  return base_->ReadAll(p, out);
}

bool FaultFileSystem::Exists(const std::filesystem::path& p) { return base_->Exists(p); }

// ReplaceWithoutWriteback is not overridden, so its default lands here and is counted and failed
// as a rename.
Status FaultFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!AllowChange(&Counts::renames)) return Injected(from.filename().string() + ": rename");
  if (RenameFails()) return Injected(from.filename().string() + ": rename");
  return base_->Rename(from, to);
}

Status FaultFileSystem::Remove(const std::filesystem::path& p) {
  if (!AllowChange(&Counts::removes)) return Injected(p.filename().string() + ": remove");
  return base_->Remove(p);
}

Status FaultFileSystem::List(const std::filesystem::path& dir, std::vector<std::string>* names) {
  return base_->List(dir, names);
}

Status FaultFileSystem::CreateDirs(const std::filesystem::path& dir) {
  if (!AllowChange(nullptr)) return Injected(dir.filename().string() + ": create folder");
  return base_->CreateDirs(dir);
}

Status FaultFileSystem::SyncDir(const std::filesystem::path& dir) {
  if (!AllowChange(&Counts::dir_syncs)) return Injected("folder sync");
  // Uses the same countdown as File::Sync, though the two are counted apart.
  if (SyncFails()) return Injected("folder sync");
  return base_->SyncDir(dir);
}

}  // namespace wrenlow
