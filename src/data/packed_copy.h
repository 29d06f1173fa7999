// A compacted copy of one open table: its live records only (deleted ones left out), its memos laid out
// afresh, and an index built over the copied records, written under another base name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/status.h"

namespace wrenlow {

class FileSystem;

// Writes table `t` of `db` as `dest_base`.dbf (and .fpt, .cdx where the table has them) in `dest_folder`:
// the new files go to temporary names, are synced, and switch into place together under a commit marker
// (durable_writer.cpp, rules 6 to 8), so a crash leaves the earlier copy or the new one. A file of the same
// name in another letter case is replaced under its own name. *written (when given) receives the names the
// copy's files have in the folder. `dest_base` must be a plain file name and may not name a table of `db`
// when `dest_folder` is its folder. `fs` defaults to the real file system and must be the one `db` uses.
Status CopyTablePacked(const Database& db, TableId t, const std::filesystem::path& dest_folder,
                       const std::string& dest_base, std::vector<std::string>* written = nullptr,
                       FileSystem* fs = nullptr);

}  // namespace wrenlow
