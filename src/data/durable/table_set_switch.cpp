/*
 * Copies replacement files into a folder under temporary names and later passes the (temporary,
 * final) name pairs to durable::SwitchFiles. staged_ carries those pairs from staging to commit
 * and gains an entry only once its copy is synced. After done_ is set, staging is refused, a
 * further Commit returns OK without work, and the destructor leaves the folder's files alone.
 */
#include "data/durable/table_set_switch.h"

#include <memory>

#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"
#include "data/util/task_group.h"

namespace wrenlow {

TableSetSwitch::TableSetSwitch(const std::filesystem::path& dir, const std::string& marker, FileSystem* fs)
    : fs_(fs ? fs : FileSystem::Default()), dir_(dir), marker_(marker) {}

TableSetSwitch::~TableSetSwitch() {
  if (!done_) Discard();
}

Status TableSetSwitch::Stage(const std::filesystem::path& source, const std::string& final_name) {
  if (done_) return Status::InvalidArgument(marker_ + ": the switch is already committed");
  if (!durable::IsPlainFileName(final_name) || final_name.find('\t') != std::string::npos) {
    return Status::InvalidArgument("\"" + final_name + "\" is not a plain file name");
  }
  // The marker's name is part of the temporary name, so that the store's own temporary files (a .cdx
  // written when the tables close) never take the same name.
  const std::string tmp = marker_ + "-" + final_name + std::string(durable::kNewSuffix);
  Status st = CopyFileSynced(fs_, source, dir_ / tmp);
  if (!st.ok()) {
    (void)fs_->Remove(dir_ / tmp);
    return Status::IOError(final_name + ": " + st.message());
  }
  staged_.emplace_back(tmp, final_name);
  return Status::OK();
}

Status TableSetSwitch::StageAll(const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
  if (done_) return Status::InvalidArgument(marker_ + ": the switch is already committed");
  // Every name is checked before the first copy starts, so a bad name returns with no temporary
  // file to clean up.
  for (const auto& [source, final_name] : files) {
    if (!durable::IsPlainFileName(final_name) || final_name.find('\t') != std::string::npos) {
      return Status::InvalidArgument("\"" + final_name + "\" is not a plain file name");
    }
  }
  std::vector<std::string> tmps;
  for (const auto& [source, final_name] : files)
    tmps.push_back(marker_ + "-" + final_name + std::string(durable::kNewSuffix));
  // One slot per file, sized before the tasks start: each task writes its own element, so they
  // need no lock. The tasks borrow these locals by reference and must end before the results are
  // read.
  std::vector<Status> results(files.size());
  {
    TaskGroup copiers;
    for (size_t i = 0; i < files.size(); ++i) {
      copiers.Run([this, &files, &tmps, &results, i] {
        results[i] = CopyFileSynced(fs_, files[i].first, dir_ / tmps[i]);
      });
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (results[i].ok()) continue;
    // Copies that succeeded go too, since none of this call's names has reached staged_ yet; pairs
    // from earlier calls stay listed.
    for (const auto& tmp : tmps) (void)fs_->Remove(dir_ / tmp);
    return Status::IOError(files[i].second + ": " + results[i].message());
  }
  for (size_t i = 0; i < files.size(); ++i) staged_.emplace_back(tmps[i], files[i].second);
  return Status::OK();
}

Status TableSetSwitch::Commit() {
  if (done_) return Status::OK();
  durable::FileSwitch sw;
  sw.renames = staged_;
  Status st = durable::SwitchFiles(fs_, dir_, marker_, sw);
  if (!st.ok()) {
    // The marker on disk decides which way to go. Without it the old files stand and the temporary
    // ones can go; with it they must stay, because the pending renames still need them.
    if (!fs_->Exists(dir_ / (marker_ + std::string(durable::kMarkerSuffix)))) {
      Discard();
      return st;
    }
    // Committed, but stopped half-way: finish it now rather than leave the rest to the next open.
    Status rec = durable::RecoverFileSets(fs_, dir_, false, nullptr, nullptr);
    if (!rec.ok()) {
      done_ = true;  // the staged files belong to the marker now
      return st;
    }
  }
  done_ = true;
  staged_.clear();
  return Status::OK();
}

void TableSetSwitch::Discard() {
  for (const auto& [tmp, final_name] : staged_) (void)fs_->Remove(dir_ / tmp);
  staged_.clear();
}

Status TableSetSwitch::Recover(const std::filesystem::path& dir, FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  return durable::RecoverFileSets(fs, dir, false, nullptr, nullptr);
}

Status CopyFileSynced(FileSystem* fs, const std::filesystem::path& from, const std::filesystem::path& to) {
  std::unique_ptr<File> in, out;
  WRENLOW_RETURN_IF_ERROR(fs->Open(from, FileSystem::OpenMode::kRead, &in));
  WRENLOW_RETURN_IF_ERROR(fs->Open(to, FileSystem::OpenMode::kCreateTruncate, &out));
  constexpr size_t kBlock = size_t{8} << 20;
  std::unique_ptr<char[]> buf(new char[kBlock]);
  uint64_t offset = 0;
  while (true) {
    size_t got = 0;
    WRENLOW_RETURN_IF_ERROR(in->ReadAt(offset, kBlock, buf.get(), &got));
    if (got == 0) break;
    WRENLOW_RETURN_IF_ERROR(out->WriteAt(offset, buf.get(), got));
    offset += got;
    // A short read counts as the end of the file: 20 MiB is read as 8, 8 and 4 and stops there,
    // while 16 MiB needs a third read that returns 0. An empty source leaves an empty, synced
    // copy.
    if (got < kBlock) break;
  }
  return out->Sync();
}

}  // namespace wrenlow
