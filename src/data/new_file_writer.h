// A new file written front to back in pieces as they become ready, then synced (durable_writer.cpp, rule
// 6: a new file is synced before it is switched in). Every 16 MB written is handed to the disk at once, so
// that the sync at the end waits for little more than the last of it, as durable::WriteNewFilePieces does
// for pieces that are all ready.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "data/durable/file_system.h"
#include "data/status.h"

namespace wrenlow {

class NewFileWriter {
 public:
  Status Open(FileSystem* fs, const std::filesystem::path& path) {
    return fs->Open(path, FileSystem::OpenMode::kCreateTruncate, &f_);
  }
  Status Append(std::string_view bytes) {
    if (bytes.empty()) return Status::OK();
    WRENLOW_RETURN_IF_ERROR(f_->WriteAt(at_, bytes.data(), bytes.size()));
    at_ += bytes.size();
    if (at_ - handed_ >= kRun) {
      f_->StartWriteback(handed_, at_ - handed_);
      handed_ = at_;
    }
    return Status::OK();
  }
  // Syncs the file and closes it.
  Status Finish() {
    Status st = f_->Sync();
    f_.reset();
    return st;
  }

 private:
  static constexpr uint64_t kRun = uint64_t{16} << 20;
  std::unique_ptr<File> f_;
  uint64_t at_ = 0, handed_ = 0;
};

}  // namespace wrenlow
