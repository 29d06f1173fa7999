#include "tool/dump.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "data/code_page.h"
#include "data/database.h"
#include "data/file_names.h"
#include "data/file_system.h"
#include "data/folder_lock.h"
#include "data/records.h"
#include "data/table.h"

namespace wrenlow::tool {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

Status DumpTable(const std::filesystem::path& folder, std::string_view table, bool with_deleted,
                 std::ostream& out) {
  const std::string want = FoldCase(table);
  const TableId* found = nullptr;
  for (const TableId& t : kAllTables) {
    if (want == TableBaseName(t)) found = &t;
  }
  if (!found) {
    return Status::InvalidArgument(
        "unknown table \"" + std::string(table) +
        "\" (individuals, ahnentafel, marriages, census, userprefs, famgroups, notes)");
  }
  // A program writing the tree could be caught between two writes: dump only a tree nobody writes.
  std::unique_ptr<FolderLock> lock;
  if (Status held = FolderLock::Acquire(folder, FolderLock::Kind::kShared, &lock); !held.ok()) {
    return held.IsBusy() ? Status::Busy(held.message() + " Close it, or dump a copy of the folder.") : held;
  }
  std::unique_ptr<Database> db;
  WRENLOW_RETURN_IF_ERROR(Database::Open(folder, Database::Mode::kReadOnly, &db));
  return DumpRows(db->GetTable(*found), with_deleted, out);
}

Status DumpDbfFile(const std::filesystem::path& dbf, bool with_deleted, std::ostream& out) {
  // The file itself may be named in another case than typed.
  std::filesystem::path file = dbf;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    const std::filesystem::path dir =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string want = file.filename().string();
    auto lower = [](std::string s) {
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
      return s;
    };
    want = lower(want);
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (lower(e.path().filename().string()) == want) file = e.path();
    }
  }
  std::unique_ptr<Table> t;
  WRENLOW_RETURN_IF_ERROR(Table::OpenFile(FileSystem::Default(), file, Table::Mode::kReadOnly, &t));
  // Every field type must be one the CSV can show; the store reads them all, so a refusal here is a type
  // the store does not know.
  for (const DbfField& f : t->fields()) {
    if (std::string_view("CNFLDTIYBMGWPVQ0").find(f.type) == std::string_view::npos) {
      return Status::NotSupported(dbf.filename().string() + ": field " + f.name +
                                  " has the unsupported type '" + std::string(1, f.type) + "'");
    }
  }
  return DumpRows(*t, with_deleted, out);
}

Status DumpRows(const Table& t, bool with_deleted, std::ostream& out) {
  const int code_page = t.code_page();
  auto text = [&](std::string_view bytes) {
    return code_page == 0 || code_page == 1252 ? Cp1252ToUtf8(bytes) : CodePageToUtf8(bytes, code_page);
  };

  // Written in chunks of a few megabytes; a memo that cannot be read ends the dump with its Status.
  std::string csv;
  std::string row;
  bool first = true;
  if (with_deleted) {
    row = "_DELETED";
    first = false;
  }
  for (const DbfField& f : t.fields()) {
    if (f.type == '0') continue;  // the hidden _NullFlags column
    if (!first) row += ',';
    first = false;
    row += CsvField(f.name);
  }
  csv += row + "\r\n";
  std::string value;
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    const bool deleted = t.IsDeleted(r);
    if (deleted && !with_deleted) continue;
    row.clear();
    first = true;
    if (with_deleted) {
      row = deleted ? "*" : "";
      first = false;
    }
    for (int i = 0; i < static_cast<int>(t.fields().size()); ++i) {
      const DbfField& f = t.fields()[i];
      if (f.type == '0') continue;
      WRENLOW_RETURN_IF_ERROR(t.Value(r, i, &value));
      if (f.type == 'C') value = TrimRight(value);
      if (!first) row += ',';
      first = false;
      row += CsvField(f.type == 'C' || f.type == 'M' || f.type == 'V' ? text(value) : value);
    }
    csv += row + "\r\n";
    if (csv.size() > (4u << 20)) {
      out << csv;
      csv.clear();
    }
  }
  out << csv;
  return Status::OK();
}

}  // namespace wrenlow::tool
