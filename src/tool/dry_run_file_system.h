// A file system that reads through to another one and keeps every change in memory: a read-write open of a
// family tree through it does everything it would do to the files, while the files stay exactly as they
// are. `wrenlow-tool check` uses it to learn what an open would repair.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/durable/file_system.h"

namespace wrenlow::tool {

class DryRunFileSystem : public FileSystem {
 public:
  explicit DryRunFileSystem(FileSystem* base) : base_(base) {}

  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override;
  Status ReadAll(const std::filesystem::path& p, std::string* out) override;
  bool Exists(const std::filesystem::path& p) override;
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status Remove(const std::filesystem::path& p) override;
  Status List(const std::filesystem::path& dir, std::vector<std::string>* names) override;
  Status CreateDirs(const std::filesystem::path& dir) override;
  Status SyncDir(const std::filesystem::path& dir) override;

  // A path whose file was written, truncated, created, replaced or removed (only in memory).
  struct Change {
    std::filesystem::path path;
    bool exists = false;  // false: removed
    uint64_t size = 0;
    bool created = false;  // the path held no file before
  };
  std::vector<Change> Changes() const;

  // One path's file as the changes left it (shared by the open files of the path).
  struct Node;

 private:
  std::shared_ptr<Node> NodeOf(const std::filesystem::path& p, bool* absent);  // mu_ held

  FileSystem* base_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;  // the paths touched, by lexically normal path
  std::map<std::string, bool> existed_;                 // whether each touched path held a file at first
};

}  // namespace wrenlow::tool
