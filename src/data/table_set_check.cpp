#include "data/table_set_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/util/task_group.h"

namespace wrenlow {
namespace {

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
  // be negative, hence the cast.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  // The size test must come first: for a shorter name the subtraction would wrap and substr would
  // throw.
  return s.size() >= suffix.size() && std::string_view(s).substr(s.size() - suffix.size()) == suffix;
}

// Lower-case name -> actual name of the files in `dir`, with the pending renames of committed switches.
Status ListFolder(FileSystem* fs, const std::filesystem::path& dir, std::map<std::string, std::string>* out) {
  std::map<std::string, std::string> pending;
  WRENLOW_RETURN_IF_ERROR(durable::RecoverFileSets(fs, dir, /*read_only=*/true, &pending, nullptr));
  std::vector<std::string> names;
  WRENLOW_RETURN_IF_ERROR(fs->List(dir, &names));
  // Sorting settles which of two names differing only in case is kept, as emplace ignores the
  // second: of "A.dbf" and "a.dbf", "A.dbf" wins.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    if (EndsWith(n, durable::kNewSuffix) || EndsWith(n, durable::kMarkerSuffix)) continue;
    out->emplace(Lower(n), n);
  }
  for (const auto& [final_name, tmp] : pending) {
    // An empty temporary name means the switch leaves no file under that name, so it must not
    // count as present.
    if (tmp.empty()) {
      out->erase(final_name);
    } else {
      (*out)[final_name] = tmp;
    }
  }
  return Status::OK();
}

Status CheckOne(FileSystem* fs, const TableFileSet& files, std::vector<std::string>* notes) {
  const TableSchema& s = SchemaOf(files.table);
  Table::Paths p;
  p.dbf = files.dbf;
  p.fpt = files.fpt;
  p.cdx = files.cdx;
  std::unique_ptr<Table> table;
  WRENLOW_RETURN_IF_ERROR(Table::Open(fs, p, Table::Mode::kReadOnly, &table));
  std::vector<int> map;
  WRENLOW_RETURN_IF_ERROR(BindFields(s, *table, &map));
  if (!s.tags.empty()) {
    std::string bytes;
    // A .cdx that cannot be read ends up as a note too, not as a failure of the table.
    Status st = fs->ReadAll(files.cdx, &bytes);
    if (st.ok()) st = CheckCdxBytes(s, *table, map, bytes);
    if (!st.ok()) {
      notes->push_back(files.cdx.filename().string() + " does not match its table (" + st.message() +
                       "); it is rebuilt when the tables are next opened");
    }
  }
  return Status::OK();
}

}  // namespace

Status CheckTableSet(const std::filesystem::path& folder, const std::vector<TableId>& tables,
                     TableSetCheck* out, FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  *out = TableSetCheck();
  if (!fs->Exists(folder)) return Status::NotFound(folder.string() + ": no such folder");
  std::map<std::string, std::string> names;
  WRENLOW_RETURN_IF_ERROR(ListFolder(fs, folder, &names));
  for (TableId t : tables) {
    const TableSchema& s = SchemaOf(t);
    TableFileSet f;
    f.table = t;
    auto need = [&](const std::string& ext, std::filesystem::path* path) -> Status {
      const std::string plain = std::string(s.base) + ext;
      // The keys of the map are lower-case, so the schema's base name must be as well.
      auto it = names.find(plain);
      if (it == names.end()) return Status::NotFound(folder.string() + ": " + plain + " is missing");
      *path = folder / it->second;
      return Status::OK();
    };
    WRENLOW_RETURN_IF_ERROR(need(".dbf", &f.dbf));
    if (s.has_memo()) WRENLOW_RETURN_IF_ERROR(need(".fpt", &f.fpt));
    if (!s.tags.empty()) WRENLOW_RETURN_IF_ERROR(need(".cdx", &f.cdx));
    out->files.push_back(f);
  }
  // Sized before the tasks start, so no slot moves while they write and no lock is needed.
  std::vector<Status> results(out->files.size());
  std::vector<std::vector<std::string>> notes(out->files.size());
  {
    // The inner block ends the group before the results are read below.
    TaskGroup workers;
    for (size_t i = 0; i < out->files.size(); ++i) {
      workers.Run([fs, out, &results, &notes, i] { results[i] = CheckOne(fs, out->files[i], &notes[i]); });
    }
  }
  for (size_t i = 0; i < results.size(); ++i) {
    WRENLOW_RETURN_IF_ERROR(results[i]);
    out->notes.insert(out->notes.end(), notes[i].begin(), notes[i].end());
  }
  return Status::OK();
}

}  // namespace wrenlow
