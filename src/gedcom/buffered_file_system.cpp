#include "gedcom/buffered_file_system.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "data/durable/durable_writer.h"
#include "data/util/task_group.h"

namespace wrenlow::gedcom {
namespace {

// Images with at least this many bytes to write are written on threads of their own in Flush.
constexpr size_t kThreadedWrite = size_t{1} << 20;

}  // namespace

struct BufferedFileSystem::Image {
  std::mutex mu;                    // guards the members below, for handles and writers on different threads
  std::unique_ptr<File> file;       // the underlying file, open read-write
  bool defer_sync = false;          // Sync only writes; the file system's Flush syncs
  size_t write_through = SIZE_MAX;  // the file system's
  std::string bytes;
  size_t dirty_from = SIZE_MAX, dirty_to = 0;  // the range written since the last flush
  bool truncated = false;                      // the file got shorter since the last flush
  // Set when `file` was closed so that a rename could replace the file (where open files cannot be
  // replaced): the bytes then go nowhere, as they reach a file no name leads to on other systems.
  bool replaced = false;
  // Written through: `bytes` is empty and every read and write goes to `file` (set once the file grew past
  // write_through, after the bytes held were written).
  bool direct = false;
  // A write through handed to a thread of its own (bytes the file system was lent): the range it writes,
  // its result, and the writes made to other parts of the file meanwhile, applied after it in their order.
  std::thread behind;
  uint64_t behind_from = 0, behind_to = 0;
  Status behind_status;
  std::vector<std::pair<uint64_t, std::string>> queued;
  std::shared_ptr<const Lent> lent;  // the file system's

  ~Image() { (void)Settle(); }
  bool dirty() const { return dirty_from < dirty_to || truncated; }
  // Without its file (closed for a rename that failed, and not opened again): an error.
  Status NoFile() const { return Status::IOError("a file closed for a rename could not be opened again"); }
  // Waits for the write behind, if any, then makes the writes queued behind it; the first failure of
  // them. Called with mu held (or by the last owner).
  Status Settle() {
    if (!behind.joinable()) return Status::OK();
    behind.join();
    Status first = std::exchange(behind_status, Status::OK());
    for (const auto& write : queued) {
      Status s = Through(
          [&write](File* f) { return f->WriteAt(write.first, write.second.data(), write.second.size()); });
      if (first.ok()) first = s;
    }
    queued.clear();
    return first;
  }
  // Writes the range written since the last flush; called with mu held.
  Status Flush() {
    WRENLOW_RETURN_IF_ERROR(Settle());
    if (!file) {
      if (!replaced) return NoFile();
      dirty_from = SIZE_MAX;
      dirty_to = 0;
      truncated = false;
      return Status::OK();
    }
    if (dirty_from < dirty_to) {
      WRENLOW_RETURN_IF_ERROR(file->WriteAt(dirty_from, bytes.data() + dirty_from, dirty_to - dirty_from));
    }
    if (truncated) WRENLOW_RETURN_IF_ERROR(file->Truncate(bytes.size()));
    dirty_from = SIZE_MAX;
    dirty_to = 0;
    truncated = false;
    return Status::OK();
  }
  // Writes what is held and lets go of it: from now on the file is read and written directly. Called
  // with mu held, with `file` open.
  Status GoDirect() {
    WRENLOW_RETURN_IF_ERROR(Flush());
    std::string().swap(bytes);
    direct = true;
    return Status::OK();
  }
  // The file written through, or what a write through a replaced file does (nothing); called with mu held.
  Status Through(const std::function<Status(File*)>& op) const {
    if (file) return op(file.get());
    return replaced ? Status::OK() : NoFile();
  }
};

namespace {

class BufferedFile : public File {
 public:
  explicit BufferedFile(std::shared_ptr<BufferedFileSystem::Image> image) : image_(std::move(image)) {}
  ~BufferedFile() override {
    // A handle closed unsynced: its changes still reach the file (as the operating system would do). Its
    // write behind is done before it is closed: the bytes were lent only that long.
    std::lock_guard<std::mutex> lock(image_->mu);
    (void)image_->Settle();
    if (image_.use_count() <= 2 && image_->dirty()) (void)image_->Flush();
  }

  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    std::lock_guard<std::mutex> lock(image_->mu);
    if (image_->direct) {
      *got = 0;
      WRENLOW_RETURN_IF_ERROR(image_->Settle());
      return image_->Through([&](File* f) { return f->ReadAt(offset, n, out, got); });
    }
    const std::string& b = image_->bytes;
    *got = offset >= b.size() ? 0 : std::min<size_t>(n, b.size() - offset);
    if (*got) std::memcpy(out, b.data() + offset, *got);
    return Status::OK();
  }
  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    std::lock_guard<std::mutex> lock(image_->mu);
    if (!image_->direct && image_->file && offset + n > image_->write_through)
      WRENLOW_RETURN_IF_ERROR(image_->GoDirect());
    if (image_->direct) return WriteDirect(offset, data, n);
    std::string& b = image_->bytes;
    if (offset <= b.size() && offset + n > b.size()) {
      // Past the end (an append): the new bytes are copied once, not zero-filled first.
      const size_t inside = b.size() - offset;
      std::memcpy(b.data() + offset, data, inside);
      b.append(data + inside, n - inside);
    } else {
      if (offset + n > b.size()) b.resize(offset + n, '\0');
      std::memcpy(b.data() + offset, data, n);
    }
    image_->dirty_from = std::min<size_t>(image_->dirty_from, offset);
    image_->dirty_to = std::max<size_t>(image_->dirty_to, offset + n);
    return Status::OK();
  }
  Status Truncate(uint64_t size) override {
    std::lock_guard<std::mutex> lock(image_->mu);
    if (image_->direct) {
      WRENLOW_RETURN_IF_ERROR(image_->Settle());
      return image_->Through([&](File* f) { return f->Truncate(size); });
    }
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
    std::lock_guard<std::mutex> lock(image_->mu);
    if (image_->defer_sync) return Status::OK();  // written and synced by the file system's Flush
    WRENLOW_RETURN_IF_ERROR(image_->Flush());
    if (!image_->file) return image_->replaced ? Status::OK() : image_->NoFile();
    return image_->file->Sync();
  }
  Status Size(uint64_t* size) override {
    std::lock_guard<std::mutex> lock(image_->mu);
    if (image_->direct) {
      *size = 0;
      WRENLOW_RETURN_IF_ERROR(image_->Settle());
      return image_->Through([&](File* f) { return f->Size(size); });
    }
    *size = image_->bytes.size();
    return Status::OK();
  }

 private:
  // A write of a file written through; called with the image's mu held.
  Status WriteDirect(uint64_t offset, const char* data, size_t n) {
    BufferedFileSystem::Image& im = *image_;
    if (im.behind.joinable()) {
      if (offset >= im.behind_to || offset + n <= im.behind_from) {
        im.queued.emplace_back(offset, std::string(data, n));  // after the write behind, in order
        return Status::OK();
      }
      WRENLOW_RETURN_IF_ERROR(im.Settle());  // the same bytes: in their order
    }
    if (im.file && n >= im.write_through && im.lent && im.lent->Holds(data, n)) {
      File* f = im.file.get();
      try {
        im.behind =
            std::thread([&im, f, offset, data, n] { im.behind_status = f->WriteAt(offset, data, n); });
        im.behind_from = offset;
        im.behind_to = offset + n;
        return Status::OK();
      } catch (const std::system_error&) {
        // No thread: written here.
      }
    }
    return im.Through([&](File* f) { return f->WriteAt(offset, data, n); });
  }

  std::shared_ptr<BufferedFileSystem::Image> image_;
};

}  // namespace

Status BufferedFileSystem::Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) {
  std::lock_guard<std::mutex> lock(mu_);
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
  image->defer_sync = defer_syncs_;
  image->write_through = write_through_;
  image->lent = lent_;
  WRENLOW_RETURN_IF_ERROR(base_->Open(p, mode, &image->file));
  if (mode == OpenMode::kReadWrite) {
    uint64_t size = 0;
    WRENLOW_RETURN_IF_ERROR(image->file->Size(&size));
    image->direct = size > write_through_;  // too large to hold: written through from the start
    if (image->direct) size = 0;
    image->bytes.resize(size);
    size_t got = 0;
    if (size) WRENLOW_RETURN_IF_ERROR(image->file->ReadAt(0, size, image->bytes.data(), &got));
    image->bytes.resize(got);
  }
  images_[p] = image;
  if (defer_syncs_) to_sync_.push_back(image);
  *f = std::make_unique<BufferedFile>(image);
  return Status::OK();
}

Status BufferedFileSystem::FlushPath(const std::filesystem::path& p) {
  auto it = images_.find(p);
  if (it == images_.end()) return Status::OK();
  std::lock_guard<std::mutex> image_lock(it->second->mu);
  // A write behind too is done first: the file is about to be read or renamed past this image.
  WRENLOW_RETURN_IF_ERROR(it->second->Settle());
  return it->second->dirty() ? it->second->Flush() : Status::OK();
}

Status BufferedFileSystem::ReadAll(const std::filesystem::path& p, std::string* out) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = images_.find(p);
  if (it != images_.end()) {
    std::lock_guard<std::mutex> image_lock(it->second->mu);
    WRENLOW_RETURN_IF_ERROR(it->second->Settle());
    if (!it->second->direct) {
      *out = it->second->bytes;
      return Status::OK();
    }
  }
  return base_->ReadAll(p, out);
}

Status BufferedFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::lock_guard<std::mutex> lock(mu_);
  WRENLOW_RETURN_IF_ERROR(FlushPath(from));
  // Where a file cannot be replaced while it is open (Windows), the image of the file renamed over closes
  // its file first (after StartWriting's thread is done with it), and opens it again if the rename fails.
  // Its bytes are not written: the file is being replaced.
  auto old = images_.find(to);
  const bool let_go = old != images_.end() && old->second->file && base_->PinsOpenFiles();
  if (let_go) {
    WaitForStartedWrites();
    std::lock_guard<std::mutex> image_lock(old->second->mu);
    (void)old->second->Settle();  // the file is being replaced
    old->second->file.reset();
  }
  if (Status s = base_->Rename(from, to); !s.ok()) {
    if (let_go) {
      std::lock_guard<std::mutex> image_lock(old->second->mu);
      Status reopened = base_->Open(to, OpenMode::kReadWrite, &old->second->file);
      if (!reopened.ok()) return Status::IOError(s.message() + "; then " + reopened.message());
    }
    return s;
  }
  if (old != images_.end()) {
    // The file renamed over is gone: it needs no sync.
    if (let_go) {
      std::lock_guard<std::mutex> image_lock(old->second->mu);
      old->second->replaced = true;
    }
    to_sync_.erase(std::remove(to_sync_.begin(), to_sync_.end(), old->second), to_sync_.end());
    images_.erase(old);
  }
  auto it = images_.find(from);
  if (it != images_.end()) {
    images_[to] = it->second;
    images_.erase(it);
  }
  return Status::OK();
}

Status BufferedFileSystem::Remove(const std::filesystem::path& p) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = images_.find(p);
  if (it != images_.end()) {
    // A removed file needs no sync.
    to_sync_.erase(std::remove(to_sync_.begin(), to_sync_.end(), it->second), to_sync_.end());
    images_.erase(it);
  }
  return base_->Remove(p);
}

Status BufferedFileSystem::SyncDir(const std::filesystem::path& dir) {
  if (!defer_syncs_) return base_->SyncDir(dir);
  std::lock_guard<std::mutex> lock(mu_);
  dirs_to_sync_.insert(dir);
  return Status::OK();
}

BufferedFileSystem::~BufferedFileSystem() { WaitForStartedWrites(); }

bool BufferedFileSystem::Lent::Holds(const char* data, size_t n) const {
  return begin != nullptr && data >= begin && n <= static_cast<size_t>(end - data) && data <= end;
}

void BufferedFileSystem::LendBytes(const char* data, size_t n) {
  std::lock_guard<std::mutex> lock(mu_);
  auto lent = std::make_shared<Lent>();
  lent->begin = data;
  lent->end = data + n;
  lent_ = lent;
  for (auto& [path, image] : images_) {
    std::lock_guard<std::mutex> image_lock(image->mu);
    image->lent = lent_;
  }
}

void BufferedFileSystem::WaitForStartedWrites() {
  if (early_writer_.joinable()) early_writer_.join();
}

void BufferedFileSystem::StartWriting() {
  std::lock_guard<std::mutex> lock(mu_);
  if (early_writer_.joinable()) return;  // one at a time; Flush writes whatever it left
  std::vector<std::shared_ptr<Image>> images;
  for (auto& [path, image] : images_) images.push_back(image);
  try {
    early_writer_ = std::thread([images = std::move(images)] {
      for (const auto& image : images) {
        uint64_t size = 0;
        {
          std::lock_guard<std::mutex> image_lock(image->mu);
          if (image->direct) {
            // Written already (or being written behind, which is not waited for here): only the writeback
            // is asked for.
            if (image->behind.joinable()) continue;
            if (!image->file || !image->file->Size(&size).ok()) continue;
            image->file->StartWriteback(0, size);
            continue;
          }
          if (!image->dirty()) continue;
          Status s = image->Flush();
          if (!s.ok()) {
            // Still dirty: Flush writes it again and reports the failure then.
            continue;
          }
          size = image->bytes.size();
        }
        image->file->StartWriteback(0, size);
      }
    });
  } catch (const std::system_error&) {
    // No thread: Flush writes everything, as without this call.
  }
}

Status BufferedFileSystem::Flush() {
  WaitForStartedWrites();
  std::lock_guard<std::mutex> lock(mu_);
  // The dirty images (those renamed over or closed and reopened included), each written on a thread of
  // its own when it is large.
  std::vector<std::pair<Image*, bool>> dirty;  // and whether it is large
  auto note = [&dirty](Image* image) {
    std::lock_guard<std::mutex> image_lock(image->mu);
    if (!image->dirty()) return;
    for (const auto& d : dirty) {
      if (d.first == image) return;
    }
    dirty.emplace_back(
        image, image->dirty_from < image->dirty_to && image->dirty_to - image->dirty_from >= kThreadedWrite);
  };
  for (auto& [path, image] : images_) note(image.get());
  for (const auto& image : to_sync_) note(image.get());
  std::vector<Status> written(dirty.size());
  {
    TaskGroup writers;
    for (size_t i = 0; i < dirty.size(); ++i) {
      Image* image = dirty[i].first;
      auto write = [image, &written, i] {
        std::lock_guard<std::mutex> image_lock(image->mu);
        written[i] = image->Flush();
      };
      if (dirty[i].second) {
        writers.Run(write);
      } else {
        write();
      }
    }
  }
  Status first;
  for (const Status& s : written) {
    if (first.ok() && !s.ok()) first = s;
  }
  if (!first.ok() || !defer_syncs_) return first;
  std::vector<File*> files;
  for (const auto& image : to_sync_) {
    if (!image->file) return image->NoFile();
    files.push_back(image->file.get());
  }
  if (!files.empty()) first = durable::SyncFiles(files);
  for (const auto& dir : dirs_to_sync_) {
    Status s = base_->SyncDir(dir);
    if (first.ok() && !s.ok()) first = s;
  }
  if (first.ok()) {
    to_sync_.clear();
    dirs_to_sync_.clear();
  }
  return first;
}

}  // namespace wrenlow::gedcom
