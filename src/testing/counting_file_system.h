// For tests and benchmarks: a file system that hands every call to another one and counts the bytes
// written to files (File::WriteAt), by the ending of the file's name. Safe to use from several threads
// (the store writes .cdx files on a thread of its own).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "data/durable/file_system.h"
#include "testing/forwarding_file_system.h"

namespace wrenlow::testing {

class CountingFileSystem : public ForwardingFileSystem {
 public:
  explicit CountingFileSystem(FileSystem* base) : ForwardingFileSystem(base) {}
  CountingFileSystem(const CountingFileSystem&) = delete;
  CountingFileSystem& operator=(const CountingFileSystem&) = delete;

  // Bytes written since the last Reset to files whose name ends in `ending` (".cdx", case as written:
  // the store's own files are lower case), temporary new files of that name included.
  uint64_t BytesWritten(std::string_view ending) const {
    std::lock_guard<std::mutex> l(mu_);
    uint64_t n = 0;
    for (const auto& [name, bytes] : written_) {
      if (Names(name, ending)) n += bytes;
    }
    return n;
  }
  void Reset() {
    std::lock_guard<std::mutex> l(mu_);
    written_.clear();
  }

  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override {
    std::unique_ptr<File> inner;
    WRENLOW_RETURN_IF_ERROR(base()->Open(p, mode, &inner));
    *f = std::make_unique<Counted>(this, p.filename().string(), std::move(inner));
    return Status::OK();
  }
  Status ReplaceWithoutWriteback(const std::filesystem::path& from,
                                 const std::filesystem::path& to) override {
    return base()->ReplaceWithoutWriteback(from, to);
  }

 private:
  // Whether `name` (perhaps ending in ".wrenlow-new" or another temporary ending) is a file of `ending`.
  static bool Names(const std::string& name, std::string_view ending) {
    for (size_t at = name.find(ending); at != std::string::npos; at = name.find(ending, at + 1)) {
      const size_t after = at + ending.size();
      if (after == name.size() || name[after] == '.') return true;
    }
    return false;
  }

  class Counted : public File {
   public:
    Counted(CountingFileSystem* fs, std::string name, std::unique_ptr<File> inner)
        : fs_(fs), name_(std::move(name)), inner_(std::move(inner)) {}
    Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
      return inner_->ReadAt(offset, n, out, got);
    }
    Status WriteAt(uint64_t offset, const char* data, size_t n) override {
      {
        std::lock_guard<std::mutex> l(fs_->mu_);
        fs_->written_[name_] += n;
      }
      return inner_->WriteAt(offset, data, n);
    }
    Status Truncate(uint64_t size) override { return inner_->Truncate(size); }
    Status Sync() override { return inner_->Sync(); }
    Status Size(uint64_t* size) override { return inner_->Size(size); }
    void StartWriteback(uint64_t offset, uint64_t n) override { inner_->StartWriteback(offset, n); }
    Status Map(uint64_t length, uint64_t reserve, std::unique_ptr<FileView>* out) override {
      return inner_->Map(length, reserve, out);
    }

   private:
    CountingFileSystem* fs_;
    std::string name_;
    std::unique_ptr<File> inner_;
  };

  mutable std::mutex mu_;
  std::map<std::string, uint64_t> written_;
};

}  // namespace wrenlow::testing
