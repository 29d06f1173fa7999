/*
 * Supplies the fixed lists of tables and files that backup and restore walk through, and the
 * folder and file name comparisons they rely on. FilesIn builds a map keyed by lower-case name,
 * and ActualName looks names up in it, so both must fold case in the same way.
 */
#include "maintenance/set_files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "data/durable/file_system.h"

namespace wrenlow::maintenance {
namespace {

// The cast matters: tolower is undefined for negative values, which a plain char above 127 can be.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const std::vector<SetFile>& DataSetFiles() {
  static const std::vector<SetFile> files = {
      {TableId::kIndividuals, ".dbf"}, {TableId::kIndividuals, ".cdx"}, {TableId::kIndividuals, ".fpt"},
      {TableId::kAhnentafel, ".dbf"},  {TableId::kAhnentafel, ".cdx"},  {TableId::kCensus, ".dbf"},
      {TableId::kCensus, ".cdx"},      {TableId::kFamGroups, ".dbf"},   {TableId::kFamGroups, ".cdx"},
      {TableId::kMarriages, ".dbf"},   {TableId::kMarriages, ".cdx"},   {TableId::kMarriages, ".fpt"},
      {TableId::kNotes, ".dbf"},       {TableId::kNotes, ".cdx"},       {TableId::kNotes, ".fpt"},
  };
  return files;
}

const std::vector<TableId>& DataTables() {
  static const std::vector<TableId> tables = {TableId::kIndividuals, TableId::kAhnentafel,
                                              TableId::kMarriages,   TableId::kCensus,
                                              TableId::kFamGroups,   TableId::kNotes};
  return tables;
}

bool SameFolder(const std::filesystem::path& a_in, const std::filesystem::path& b_in) {
  if (a_in.empty() || b_in.empty()) return false;
  // A trailing separator names the same folder; the C++ library of Windows does not see "a" and "a\" as
  // the same file, so it is dropped before the file system is asked.
  auto without_trailing_separator = [](const std::filesystem::path& p) {
    // "/data/" becomes "/data", while a bare root such as "/" has no relative part and is kept
    // whole.
    return p.has_relative_path() && !p.has_filename() ? p.parent_path() : p;
  };
  const std::filesystem::path a = without_trailing_separator(a_in), b = without_trailing_separator(b_in);
  std::error_code ec;
  if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) {
    bool same = std::filesystem::equivalent(a, b, ec);
    // An error from either query falls through to the comparison by path text.
    if (!ec) return same;
  }
  auto norm = [](const std::filesystem::path& p) {
    std::error_code e;
    std::filesystem::path n = std::filesystem::weakly_canonical(std::filesystem::absolute(p, e), e);
    if (e) n = p.lexically_normal();
    std::string s = n.string();
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
#if defined(_WIN32) || defined(__APPLE__)
    s = Lower(s);
#endif
    return s;
  };
  return norm(a) == norm(b);
}

Status FilesIn(FileSystem* fs, const std::filesystem::path& dir, std::map<std::string, std::string>* out) {
  std::vector<std::string> names;
  WRENLOW_RETURN_IF_ERROR(fs->List(dir, &names));
  // emplace keeps the first of two names that differ only in case, so sorting makes the choice
  // repeatable: "Notes.dbf" wins over "notes.dbf".
  std::sort(names.begin(), names.end());
  // Cleared only after List succeeds, so a failure leaves the caller's map as it was.
  out->clear();
  for (const auto& n : names) out->emplace(Lower(n), n);
  return Status::OK();
}

std::string ActualName(const std::map<std::string, std::string>& files, const std::string& plain) {
  auto it = files.find(Lower(plain));
  // Backup uses the result as its target name, so an existing "NOTES.DBF" is replaced under that
  // spelling instead of gaining a second file beside it.
  return it == files.end() ? plain : it->second;
}

}  // namespace wrenlow::maintenance
