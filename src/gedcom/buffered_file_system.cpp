#include "gedcom/buffered_file_system.h"

#include <algorithm>
#include <cstring>

namespace wrenlow::gedcom {

struct BufferedFileSystem::Image {
  std::unique_ptr<File> file;  // the underlying file, open read-write
  std::string bytes;
  size_t dirty_from = SIZE_MAX, dirty_to = 0;  // the range written since the last flush
  bool truncated = false;                      // the file got shorter since the last flush

  bool dirty() const { return dirty_from < dirty_to || truncated; }
  Status Flush() {
    if (dirty_from < dirty_to) {
      WRENLOW_RETURN_IF_ERROR(file->WriteAt(dirty_from, bytes.data() + dirty_from, dirty_to - dirty_from));
    }
    if (truncated) WRENLOW_RETURN_IF_ERROR(file->Truncate(bytes.size()));
    dirty_from = SIZE_MAX;
    dirty_to = 0;
    truncated = false;
    return Status::OK();
  }
};

namespace {

class BufferedFile : public File {
 public:
  explicit BufferedFile(std::shared_ptr<BufferedFileSystem::Image> image) : image_(std::move(image)) {}
  ~BufferedFile() override {
    // A handle closed unsynced: its changes still reach the file (as the operating system would do).
    if (image_.use_count() <= 2 && image_->dirty()) (void)image_->Flush();
  }

  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    const std::string& b = image_->bytes;
    *got = offset >= b.size() ? 0 : std::min<size_t>(n, b.size() - offset);
    if (*got) std::memcpy(out, b.data() + offset, *got);
    return Status::OK();
  }
  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    std::string& b = image_->bytes;
    if (offset + n > b.size()) b.resize(offset + n, '\0');
    std::memcpy(b.data() + offset, data, n);
    image_->dirty_from = std::min<size_t>(image_->dirty_from, offset);
    image_->dirty_to = std::max<size_t>(image_->dirty_to, offset + n);
    return Status::OK();
  }
  Status Truncate(uint64_t size) override {
    std::string& b = image_->bytes;
    if (size < b.size()) {
      image_->truncated = true;
      image_->dirty_to = std::min<size_t>(image_->dirty_to, size);
    } else if (size > b.size()) {
      image_->dirty_from = std::min<size_t>(image_->dirty_from, b.size());
      image_->dirty_to = std::max<size_t>(image_->dirty_to, size);
    }
    b.resize(size, '\0');
    return Status::OK();
  }
  Status Sync() override {
    WRENLOW_RETURN_IF_ERROR(image_->Flush());
    return image_->file->Sync();
  }
  Status Size(uint64_t* size) override {
    *size = image_->bytes.size();
    return Status::OK();
  }

 private:
  std::shared_ptr<BufferedFileSystem::Image> image_;
};

}  // namespace

Status BufferedFileSystem::Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) {
  if (mode == OpenMode::kRead) {
    WRENLOW_RETURN_IF_ERROR(FlushPath(p));
    return base_->Open(p, mode, f);
  }
  auto it = images_.find(p);
  if (it != images_.end() && mode == OpenMode::kReadWrite) {
    *f = std::make_unique<BufferedFile>(it->second);
    return Status::OK();
  }
  auto image = std::make_shared<Image>();
  WRENLOW_RETURN_IF_ERROR(base_->Open(p, mode, &image->file));
  if (mode == OpenMode::kReadWrite) {
    uint64_t size = 0;
    WRENLOW_RETURN_IF_ERROR(image->file->Size(&size));
    image->bytes.resize(size);
    size_t got = 0;
    if (size) WRENLOW_RETURN_IF_ERROR(image->file->ReadAt(0, size, image->bytes.data(), &got));
    image->bytes.resize(got);
  }
  images_[p] = image;
  *f = std::make_unique<BufferedFile>(image);
  return Status::OK();
}

Status BufferedFileSystem::FlushPath(const std::filesystem::path& p) {
  auto it = images_.find(p);
  if (it == images_.end() || !it->second->dirty()) return Status::OK();
  return it->second->Flush();
}

Status BufferedFileSystem::ReadAll(const std::filesystem::path& p, std::string* out) {
  auto it = images_.find(p);
  if (it != images_.end()) {
    *out = it->second->bytes;
    return Status::OK();
  }
  return base_->ReadAll(p, out);
}

Status BufferedFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  WRENLOW_RETURN_IF_ERROR(FlushPath(from));
  WRENLOW_RETURN_IF_ERROR(base_->Rename(from, to));
  images_.erase(to);
  auto it = images_.find(from);
  if (it != images_.end()) {
    images_[to] = it->second;
    images_.erase(it);
  }
  return Status::OK();
}

Status BufferedFileSystem::Remove(const std::filesystem::path& p) {
  images_.erase(p);
  return base_->Remove(p);
}

Status BufferedFileSystem::Flush() {
  Status first;
  for (auto& [path, image] : images_) {
    if (!image->dirty()) continue;
    Status s = image->Flush();
    if (first.ok() && !s.ok()) first = s;
  }
  return first;
}

}  // namespace wrenlow::gedcom
