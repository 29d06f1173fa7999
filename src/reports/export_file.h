// Writes an export file whole: to a new file beside it, synced, then renamed over the old one, so a failed
// write (full disk, read-only folder) leaves an older file of that name as it was.
#pragma once

#include <filesystem>
#include <string>

#include "data/durable/file_system.h"
#include "data/status.h"

namespace wrenlow {

// Replaces `folder`/`name` with `bytes`. Failure: a Status whose message gives the reason; no file of that
// name is changed and the new file is removed.
Status WriteExportFile(FileSystem* fs, const std::filesystem::path& folder, const std::string& name,
                       const std::string& bytes);

}  // namespace wrenlow
