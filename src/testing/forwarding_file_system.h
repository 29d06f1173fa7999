// For tests and benchmarks: a file system that hands every call to another one (the real one unless told
// otherwise). A test's file system derives from it and overrides only the calls it changes.
// ReplaceWithoutWriteback is left to its default, which calls this file system's own Rename, so that a
// derived Rename sees every rename.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/durable/file_system.h"

namespace wrenlow::testing {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem* base = FileSystem::Default()) : base_(base) {}
  ForwardingFileSystem(const ForwardingFileSystem&) = delete;
  ForwardingFileSystem& operator=(const ForwardingFileSystem&) = delete;

  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override {
    return base_->Open(p, mode, f);
  }
  Status ReadAll(const std::filesystem::path& p, std::string* out) override { return base_->ReadAll(p, out); }
  bool Exists(const std::filesystem::path& p) override { return base_->Exists(p); }
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return base_->Rename(from, to);
  }
  Status Remove(const std::filesystem::path& p) override { return base_->Remove(p); }
  Status List(const std::filesystem::path& dir, std::vector<std::string>* names) override {
    return base_->List(dir, names);
  }
  Status CreateDirs(const std::filesystem::path& dir) override { return base_->CreateDirs(dir); }
  Status SyncDir(const std::filesystem::path& dir) override { return base_->SyncDir(dir); }

 protected:
  FileSystem* base() const { return base_; }

 private:
  FileSystem* base_;
};

}  // namespace wrenlow::testing
