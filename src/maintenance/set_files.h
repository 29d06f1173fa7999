// The files of a backup set and how the maintenance commands compare folders.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/status.h"

namespace wrenlow {
class FileSystem;
}

namespace wrenlow::maintenance {

// One file of a set: its table and its extension (".dbf", ".cdx", ".fpt").
struct SetFile {
  TableId table;
  const char* ext;
  std::string name() const { return std::string(TableBaseName(table)) + ext; }  // "individuals.dbf"
};

// The fifteen files of the six data tables, in the order Back Up and Restore copy them.
const std::vector<SetFile>& DataSetFiles();
// The six data tables in their copy order (INDIVIDUALS, AHNENTAFEL, MARRIAGES, CENSUS, FAMGROUPS, NOTES).
const std::vector<TableId>& DataTables();

// True when `a` and `b` name the same folder of the file system: the same entry when both exist (links
// followed, letter case as the file system treats it); otherwise the same absolute, normalised path, with
// letter case ignored on platforms whose file systems ignore it.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// Lower-case name -> actual name of the files in `dir`.
Status FilesIn(FileSystem* fs, const std::filesystem::path& dir, std::map<std::string, std::string>* out);
// The actual name of `plain` in `files` (as FilesIn gives them) when a file of that name exists in any
// letter case, else `plain` itself.
std::string ActualName(const std::map<std::string, std::string>& files, const std::string& plain);

}  // namespace wrenlow::maintenance
