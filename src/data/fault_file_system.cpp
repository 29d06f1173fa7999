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

  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    ++fs_->counts_.writes;
    size_t partial = 0;
    if (!fs_->AllowChange(&partial)) {
      if (partial > 0 && n > 1) base_->WriteAt(offset, data, std::min(partial, n - 1));
      return fs_->Injected(name_ + ": write");
    }
    if (fs_->fail_write_ > 0 && --fs_->fail_write_ == 0) {
      if (fs_->fail_write_keep_ > 0 && n > 1)
        base_->WriteAt(offset, data, std::min(fs_->fail_write_keep_, n - 1));
      return fs_->Injected(name_ + ": write");
    }
    return base_->WriteAt(offset, data, n);
  }

  Status Truncate(uint64_t size) override {
    ++fs_->counts_.truncates;
    if (!fs_->AllowChange()) return fs_->Injected(name_ + ": truncate");
    return base_->Truncate(size);
  }

  Status Sync() override {
    ++fs_->counts_.syncs;
    if (!fs_->AllowChange()) return fs_->Injected(name_ + ": sync");
    if (fs_->fail_sync_ > 0 && --fs_->fail_sync_ == 0) return fs_->Injected(name_ + ": sync");
    return base_->Sync();
  }

  Status Size(uint64_t* size) override { return base_->Size(size); }

 private:
  FaultFileSystem* fs_;
  std::unique_ptr<File> base_;
  std::string name_;
};

FaultFileSystem::FaultFileSystem(FileSystem* base) : base_(base) {}

void FaultFileSystem::CrashAfter(int n, size_t partial_bytes) {
  crash_after_ = n;
  crash_partial_ = partial_bytes;
  crashed_ = false;
}
void FaultFileSystem::FailNthWrite(int n, size_t keep_bytes) {
  fail_write_ = n;
  fail_write_keep_ = keep_bytes;
}
void FaultFileSystem::FailNthSync(int n) { fail_sync_ = n; }
void FaultFileSystem::FailNthRename(int n) { fail_rename_ = n; }
void FaultFileSystem::ClearFaults() {
  crash_after_ = -1;
  crashed_ = false;
  fail_write_ = fail_sync_ = fail_rename_ = 0;
}

bool FaultFileSystem::AllowChange(size_t* partial) {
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

Status FaultFileSystem::Injected(const std::string& what) const {
  return Status::IOError(what + " failed (injected fault)");
}

Status FaultFileSystem::Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) {
  ++counts_.opens;
  if (mode == OpenMode::kCreateTruncate && !AllowChange())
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

Status FaultFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  ++counts_.renames;
  if (!AllowChange()) return Injected(from.filename().string() + ": rename");
  if (fail_rename_ > 0 && --fail_rename_ == 0) return Injected(from.filename().string() + ": rename");
  return base_->Rename(from, to);
}

Status FaultFileSystem::Remove(const std::filesystem::path& p) {
  ++counts_.removes;
  if (!AllowChange()) return Injected(p.filename().string() + ": remove");
  return base_->Remove(p);
}

Status FaultFileSystem::List(const std::filesystem::path& dir, std::vector<std::string>* names) {
  return base_->List(dir, names);
}

Status FaultFileSystem::CreateDirs(const std::filesystem::path& dir) {
  if (!AllowChange()) return Injected(dir.filename().string() + ": create folder");
  return base_->CreateDirs(dir);
}

Status FaultFileSystem::SyncDir(const std::filesystem::path& dir) {
  ++counts_.dir_syncs;
  if (!AllowChange()) return Injected("folder sync");
  if (fail_sync_ > 0 && --fail_sync_ == 0) return Injected("folder sync");
  return base_->SyncDir(dir);
}

}  // namespace wrenlow
