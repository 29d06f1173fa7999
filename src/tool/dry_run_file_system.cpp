/*
 * Layers unsaved edits over another file system. A map from normalized path to Node holds the
 * state of touched paths; a path without a node is answered by the base. NodeOf loads a node for a
 * real file, recording its path and size but none of its bytes. Open wraps the node in a
 * DryRunFile, whose reads combine real bytes with in-memory extents and whose writes go to the
 * extents alone. Rename and Remove work by replacing map entries, and Changes compares the map
 * with what each path held at first. One mutex guards the maps and all nodes.
 */
#include "tool/dry_run_file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace wrenlow::tool {

// The bytes of a file are those of `base` below `base_size`, zeros up to `size`, and over both the
// extents written since.
struct DryRunFileSystem::Node {
  // False makes the node a marker that hides a real file of the same path; a missing entry would
  // let the base answer instead.
  bool exists = true;
  std::filesystem::path base;  // the real file; empty when the file was created here
  uint64_t base_size = 0;
  uint64_t size = 0;
  // Since extents never overlap, Truncate needs to shorten the last one at most, and ReadAt needs
  // to look at only one extent that starts before its range.
  std::map<uint64_t, std::string> extents;  // by offset; never overlapping or touching
  bool changed = false;

  // Merges the new bytes with every extent they meet. With "ab" at 2 and "cd" at 5, writing "XYZ"
  // at 3 spans 2 to 7 and leaves the single extent "aXYZd" at 2.
  void Write(uint64_t off, const char* data, size_t n) {
    // An empty write neither grows the file nor marks it changed.
    if (n == 0) return;
    uint64_t start = off, end = off + n;
    // The extents this one overlaps or touches are merged with it.
    auto first = extents.upper_bound(off);
    if (first != extents.begin()) {
      auto prev = std::prev(first);
      // Equality counts too: an extent ending exactly at `off` is joined, which keeps neighbours
      // from touching.
      if (prev->first + prev->second.size() >= off) first = prev;
    }
    auto last = first;
    while (last != extents.end() && last->first <= end) {
      start = std::min(start, last->first);
      end = std::max<uint64_t>(end, last->first + last->second.size());
      ++last;
    }
    std::string merged(static_cast<size_t>(end - start), '\0');
    for (auto it = first; it != last; ++it) {
      std::memcpy(merged.data() + (it->first - start), it->second.data(), it->second.size());
    }
    // Copied after the old extents so that the newest bytes win where they overlap.
    std::memcpy(merged.data() + (off - start), data, n);
    extents.erase(first, last);
    extents.emplace(start, std::move(merged));
    size = std::max(size, off + n);
    changed = true;
  }

  // Cuts or grows the file. Growing only raises `size`, and the added range reads as zeros.
  void Truncate(uint64_t to) {
    size = to;
    // Lowered for good: if the file grows again later, the real bytes past the cut must read as
    // zeros, not reappear.
    base_size = std::min(base_size, to);
    for (auto it = extents.lower_bound(to); it != extents.end();) it = extents.erase(it);
    if (!extents.empty()) {
      // Extents starting at or after `to` are gone by now, so only the last one left can cross the
      // cut. Cutting "aXYZd" at 2 to size 4 keeps "aX".
      auto& [at, bytes] = *std::prev(extents.end());
      if (at + bytes.size() > to) bytes.resize(static_cast<size_t>(to - at));
    }
    changed = true;
  }
};

namespace {

// Spellings such as "a/./b" and "a/b" must find the same node. The normalization is purely lexical
// and does not consult the disk.
std::string Key(const std::filesystem::path& p) { return p.lexically_normal().string(); }

// An open handle on a node. It shares the file system's mutex and base by raw pointer, so the
// DryRunFileSystem must outlive it.
class DryRunFile : public File {
 public:
  DryRunFile(std::shared_ptr<DryRunFileSystem::Node> node, std::mutex* mu, FileSystem* base_fs)
      : node_(std::move(node)), mu_(mu), base_fs_(base_fs) {}

  // Builds the result in layers: zeros, then real bytes, then extents. The state is copied under
  // the lock and the real file is read after releasing it. Reading 4 bytes at 4 of "0123456789"
  // with "aXYZd" written at 2 fetches "4567", then lays "YZd" over it, giving "YZd7".
  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    *got = 0;
    uint64_t base_size = 0, size = 0;
    std::filesystem::path base;
    std::vector<std::pair<uint64_t, std::string>> over;  // the written bytes within the range
    {
      std::lock_guard<std::mutex> lock(*mu_);
      size = node_->size;
      base_size = node_->base_size;
      base = node_->base;
      // Reading at or past the end succeeds with `*got` at 0.
      if (offset >= size) return Status::OK();
      n = static_cast<size_t>(std::min<uint64_t>(n, size - offset));
      const uint64_t end = offset + n;
      auto it = node_->extents.upper_bound(offset);
      // The extent before `offset` may reach into the range; if it ends too early, the `from < to`
      // test drops it.
      if (it != node_->extents.begin()) --it;
      for (; it != node_->extents.end() && it->first < end; ++it) {
        const uint64_t from = std::max(offset, it->first);
        const uint64_t to = std::min<uint64_t>(end, it->first + it->second.size());
        if (from < to) over.emplace_back(from, it->second.substr(from - it->first, to - from));
      }
    }
    std::memset(out, 0, n);
    if (offset < base_size) {
      if (!base_file_)
        WRENLOW_RETURN_IF_ERROR(base_fs_->Open(base, FileSystem::OpenMode::kRead, &base_file_));
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n, base_size - offset));
      size_t read = 0;
      WRENLOW_RETURN_IF_ERROR(base_file_->ReadAt(offset, want, out, &read));
      // The size was taken when the node was loaded, so fewer bytes than that are reported as an
      // error instead of being passed off as zeros.
      if (read != want) return Status::IOError(base.string() + ": short read");
    }
    for (const auto& [at, bytes] : over) std::memcpy(out + (at - offset), bytes.data(), bytes.size());
    *got = n;
    return Status::OK();
  }
  Status WriteAt(uint64_t offset, const char* data, size_t n) override {
    std::lock_guard<std::mutex> lock(*mu_);
    node_->Write(offset, data, n);
    return Status::OK();
  }
  Status Truncate(uint64_t size) override {
    std::lock_guard<std::mutex> lock(*mu_);
    node_->Truncate(size);
    return Status::OK();
  }
  Status Sync() override { return Status::OK(); }
  Status Size(uint64_t* size) override {
    std::lock_guard<std::mutex> lock(*mu_);
    *size = node_->size;
    return Status::OK();
  }

 private:
  std::shared_ptr<DryRunFileSystem::Node> node_;
  std::mutex* mu_;
  FileSystem* base_fs_;
  std::unique_ptr<File> base_file_;  // opened on the first read of the real bytes
};

}  // namespace

// Finds or loads the node of a path. `*absent` is true for a removed path and for a real file that
// cannot be opened or sized; the result may then be null, so callers check `*absent` before using
// it.
std::shared_ptr<DryRunFileSystem::Node> DryRunFileSystem::NodeOf(const std::filesystem::path& p,
                                                                 bool* absent) {
  const std::string key = Key(p);
  auto it = nodes_.find(key);
  if (it != nodes_.end()) {
    *absent = !it->second->exists;
    return it->second;
  }
  auto node = std::make_shared<Node>();
  std::unique_ptr<File> f;
  if (!base_->Exists(p) || !base_->Open(p, OpenMode::kRead, &f).ok()) {
    *absent = true;
    return nullptr;
  }
  uint64_t size = 0;
  if (!f->Size(&size).ok()) {
    *absent = true;
    return nullptr;
  }
  node->base = p;
  node->base_size = node->size = size;
  nodes_.emplace(key, node);
  existed_.emplace(key, true);
  *absent = false;
  return node;
}

Status DryRunFileSystem::Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string key = Key(p);
  if (mode == OpenMode::kCreateTruncate) {
    auto node = std::make_shared<Node>();
    node->changed = true;
    // The first answer is kept, so creating, removing and recreating a path does not alter whether
    // it counts as created.
    if (!existed_.count(key)) existed_.emplace(key, base_->Exists(p));
    nodes_[key] = node;
    *f = std::make_unique<DryRunFile>(node, &mu_, base_);
    return Status::OK();
  }
  // A file nothing was done to yet is read straight from the real one.
  if (mode == OpenMode::kRead && !nodes_.count(key)) return base_->Open(p, mode, f);
  bool absent = false;
  std::shared_ptr<Node> node = NodeOf(p, &absent);
  if (absent) return Status::NotFound(p.string() + ": no such file");
  *f = std::make_unique<DryRunFile>(node, &mu_, base_);
  return Status::OK();
}

// The lock ends with the inner block because Open, Size and ReadAt take the same non-recursive
// mutex.
Status DryRunFileSystem::ReadAll(const std::filesystem::path& p, std::string* out) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!nodes_.count(Key(p))) return base_->ReadAll(p, out);
  }
  std::unique_ptr<File> f;
  WRENLOW_RETURN_IF_ERROR(Open(p, OpenMode::kRead, &f));
  uint64_t size = 0;
  WRENLOW_RETURN_IF_ERROR(f->Size(&size));
  out->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  WRENLOW_RETURN_IF_ERROR(f->ReadAt(0, out->size(), out->data(), &got));
  out->resize(got);
  return Status::OK();
}

bool DryRunFileSystem::Exists(const std::filesystem::path& p) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = nodes_.find(Key(p));
  return it != nodes_.end() ? it->second->exists : base_->Exists(p);
}

// Moves the node itself, so its extents and its link to the real bytes go along, and handles open
// on it keep working. The old path gets a marker that hides the real file.
Status DryRunFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::lock_guard<std::mutex> lock(mu_);
  bool absent = false;
  std::shared_ptr<Node> node = NodeOf(from, &absent);
  if (absent) return Status::NotFound(from.string() + ": no such file");
  const std::string to_key = Key(to);
  if (!existed_.count(to_key)) existed_.emplace(to_key, base_->Exists(to));
  // Set even if no byte was written, or Changes would leave out the target of a plain rename.
  node->changed = true;
  nodes_[to_key] = node;
  auto gone = std::make_shared<Node>();
  gone->exists = false;
  nodes_[Key(from)] = gone;
  return Status::OK();
}

// Succeeds even when the path holds no file; Changes then skips it. Handles already open keep
// their node alive.
Status DryRunFileSystem::Remove(const std::filesystem::path& p) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string key = Key(p);
  if (!existed_.count(key)) existed_.emplace(key, base_->Exists(p));
  auto gone = std::make_shared<Node>();
  gone->exists = false;
  nodes_[key] = gone;
  return Status::OK();
}

// Starts from the real names, then adds or erases those of touched paths directly in `dir`. The
// set keeps a name found in both from appearing twice and returns the names sorted.
Status DryRunFileSystem::List(const std::filesystem::path& dir, std::vector<std::string>* names) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> found;
  WRENLOW_RETURN_IF_ERROR(base_->List(dir, &found));
  std::set<std::string> all(found.begin(), found.end());
  const std::filesystem::path here = dir.lexically_normal();
  for (const auto& [key, node] : nodes_) {
    const std::filesystem::path p(key);
    if (p.parent_path().lexically_normal() != here) continue;
    if (node->exists) {
      all.insert(p.filename().string());
    } else {
      all.erase(p.filename().string());
    }
  }
  names->assign(all.begin(), all.end());
  return Status::OK();
}

Status DryRunFileSystem::CreateDirs(const std::filesystem::path& dir) {
  (void)dir;
  return Status::OK();
}

Status DryRunFileSystem::SyncDir(const std::filesystem::path& dir) {
  (void)dir;
  return Status::OK();
}

// Reports the net effect per path. Writing "b.cdx.new" and renaming it over an existing "b.cdx"
// yields one entry, "b.cdx" with `created` false.
std::vector<DryRunFileSystem::Change> DryRunFileSystem::Changes() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Change> out;
  for (const auto& [key, node] : nodes_) {
    auto was = existed_.find(key);
    const bool existed = was != existed_.end() && was->second;
    if (!node->exists && !existed) continue;  // created and removed again
    // Opening a file for writing loads a node, but that alone is no change.
    if (node->exists && !node->changed) continue;
    out.push_back({std::filesystem::path(key), node->exists, node->exists ? node->size : 0, !existed});
  }
  return out;
}

}  // namespace wrenlow::tool
