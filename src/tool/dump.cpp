#include "tool/dump.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "data/database.h"
#include "data/durable/file_names.h"
#include "data/durable/file_system.h"
#include "data/durable/folder_lock.h"
#include "data/format/code_page.h"
#include "data/records.h"
#include "data/table.h"

namespace wrenlow::tool {

namespace {

// Appends `text` as one CSV field: quoted, with its quotes doubled, only when it holds a comma, a quote or
// a line break.
void AppendCsvField(std::string_view text, std::string* out) {
  bool plain = true;
  for (char c : text) plain &= c != ',' && c != '"' && c != '\r' && c != '\n';
  if (plain) {
    out->append(text);
    return;
  }
  out->push_back('"');
  for (char c : text) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

bool IsAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// `raw` without the blanks (and NULs) a number or date field is padded with.
std::string_view TrimmedNumber(std::string_view raw) {
  size_t b = 0, e = raw.size();
  while (b < e && (raw[b] == ' ' || raw[b] == '\0')) ++b;
  while (e > b && (raw[e - 1] == ' ' || raw[e - 1] == '\0')) --e;
  return raw.substr(b, e - b);
}

}  // namespace

std::string CsvField(std::string_view text) {
  std::string out;
  AppendCsvField(text, &out);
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
  // Only the table asked for is read, checked as an open of the tree checks it.
  std::unique_ptr<Table> t;
  WRENLOW_RETURN_IF_ERROR(Database::OpenTable(folder, *found, &t));
  return DumpRows(*t, with_deleted, out);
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
  const bool cp1252 = code_page == 0 || code_page == 1252;
  // A text as UTF-8, as a CSV field; texts of plain ASCII (most of them) go in as they are.
  auto append_text = [&](std::string_view bytes, std::string* to) {
    if (IsAscii(bytes)) {
      AppendCsvField(bytes, to);
    } else {
      AppendCsvField(cp1252 ? Cp1252ToUtf8(bytes) : CodePageToUtf8(bytes, code_page), to);
    }
  };

  // Each row is built straight into a buffer of a few megabytes, which is then written out; a memo that
  // cannot be read ends the dump with its Status.
  std::string csv;
  bool first = true;
  if (with_deleted) {
    csv = "_DELETED";
    first = false;
  }
  for (const DbfField& f : t.fields()) {
    if (f.type == '0') continue;  // the hidden _NullFlags column
    if (!first) csv += ',';
    first = false;
    AppendCsvField(f.name, &csv);
  }
  csv += "\r\n";
  const int field_count = static_cast<int>(t.fields().size());
  std::string value;
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    const bool deleted = t.IsDeleted(r);
    if (deleted && !with_deleted) continue;
    first = true;
    if (with_deleted) {
      if (deleted) csv += '*';
      first = false;
    }
    for (int i = 0; i < field_count; ++i) {
      const DbfField& f = t.fields()[i];
      if (f.type == '0') continue;
      if (!first) csv += ',';
      first = false;
      // Texts, numbers and dates are shown from the record's bytes; every other type as the table reads it.
      if ((f.type == 'C' || f.type == 'N' || f.type == 'F' || f.type == 'D') && !t.IsNull(r, i)) {
        const std::string_view raw = t.Raw(r, i);
        if (f.type == 'C') {
          const size_t end = raw.find_last_not_of(' ');
          append_text(raw.substr(0, end == std::string_view::npos ? 0 : end + 1), &csv);
        } else {
          AppendCsvField(TrimmedNumber(raw), &csv);
        }
        continue;
      }
      WRENLOW_RETURN_IF_ERROR(t.Value(r, i, &value));
      if (f.type == 'C') {
        const size_t end = value.find_last_not_of(' ');
        value.resize(end == std::string::npos ? 0 : end + 1);
      }
      if (f.type == 'C' || f.type == 'M' || f.type == 'V') {
        append_text(value, &csv);
      } else {
        AppendCsvField(value, &csv);
      }
    }
    csv += "\r\n";
    if (csv.size() > (4u << 20)) {
      out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
      csv.clear();
    }
  }
  out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
  return Status::OK();
}

}  // namespace wrenlow::tool
