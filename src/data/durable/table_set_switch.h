// Replacing several files of one folder as one unit that survives a crash: each new file is copied to a
// temporary name in the folder and synced (Stage), then all of them are renamed into place under the
// store's commit marker (Commit), by rules 6 to 8 of durable_writer.cpp. A process killed at any instant
// leaves the folder's files wholly old or wholly new: before the marker is durable, the next open of the
// folder by the store (or CheckTableSet, or Recover) discards the temporary files; once it is durable, the
// renames are finished there.
//
//   TableSetSwitch sw(fs, working_folder, "restore");
//   sw.Stage(backup / "individuals.dbf", "individuals.dbf");   // ... every file of the set
//   sw.Commit();
//
// Not copyable; one thread.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class FileSystem;

class TableSetSwitch {
 public:
  // `marker` names the switch (a plain file name: its marker and temporary files are named after it, so
  // they never meet the store's own). `fs` defaults to the real file system.
  TableSetSwitch(const std::filesystem::path& dir, const std::string& marker, FileSystem* fs = nullptr);
  ~TableSetSwitch();  // discards what was staged and not committed
  TableSetSwitch(const TableSetSwitch&) = delete;
  TableSetSwitch& operator=(const TableSetSwitch&) = delete;

  // Copies `source` (a file anywhere) to a temporary name in the folder and syncs it; at Commit it
  // replaces `final_name` (a plain file name in the folder). On failure the temporary file is removed and
  // the Status (IOError) begins with `final_name`.
  Status Stage(const std::filesystem::path& source, const std::string& final_name);
  // Stage for each (source, final name), the copies made side by side; the first failure in the order
  // given is returned, and then nothing of this call stays staged.
  Status StageAll(const std::vector<std::pair<std::filesystem::path, std::string>>& files);
  // Switches every staged file into place. OK once the switch is durable and done. A failure before the
  // marker is durable leaves every old file in place (and removes the staged files); a failure after it
  // finishes the renames at once where it can (else the next open of the folder does).
  Status Commit();
  // Removes the staged files; nothing in place changes.
  void Discard();

  const std::vector<std::pair<std::string, std::string>>& staged() const { return staged_; }

  // Finishes or drops what a killed process left in `dir` (the store does this itself at open).
  static Status Recover(const std::filesystem::path& dir, FileSystem* fs = nullptr);

 private:
  FileSystem* fs_;
  std::filesystem::path dir_;
  std::string marker_;
  std::vector<std::pair<std::string, std::string>> staged_;  // (temporary name, final name)
  bool done_ = false;
};

// Copies the file `from` to `to` (created or emptied first) in blocks and syncs it. The Status names the
// file that failed and why.
Status CopyFileSynced(FileSystem* fs, const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace wrenlow
