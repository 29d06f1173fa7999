/*
 * Turns paths, counts, statuses and reports into the prompts, proposed names and report text that
 * surround a GEDCOM import or export. The functions keep no state, and none of them shows a prompt
 * or does the import or export: each hands its result back to the caller. Paths enter a text
 * through Utf8, and the folder check builds its prompts through Refusal. Only that check looks at
 * the disk; the naming functions work on the path's text alone.
 */
#include "gedcom/gedcom_commands.h"

#include <string_view>
#include <vector>

#include "data/durable/file_names.h"
#include "data/durable/file_system.h"
#include "data/table_id.h"

namespace wrenlow::gedcom {
namespace {

namespace fs = std::filesystem;

// The path as UTF-8, the prompts' encoding, on every platform.
std::string Utf8(const fs::path& p) {
  // In C++20 u8string() holds char8_t, which std::string does not accept directly, so the
  // characters are copied one by one.
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Whether `name` is one of the files of the seven tables (any case).
bool IsTableFile(const std::string& name) {
  for (TableId t : kAllTables) {
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
      // The whole name must match: a table's name with ".bak" after it is no table file, though it
      // still makes the folder non-empty.
      if (SameFileName(name, std::string(TableBaseName(t)) + ext)) return true;
    }
  }
  return false;
}

Prompt Refusal(std::string first_line) {
  return Prompt{
      kImportTitle,
      {std::move(first_line),
       "An import makes a new family tree and never writes over one: choose a new or empty folder."},
      PromptIcon::kStop,
      PromptButtons::kOk,
      Answer::kOk};
}

}  // namespace

// Any string other than the second file type, an empty one included, gives 5.
int ExportVersionFor(const std::string& file_type) { return file_type == kExportFileTypes[1] ? 7 : 5; }

fs::path ExportFilePath(const fs::path& chosen) {
  if (chosen.has_filename() && !chosen.has_extension()) {
    fs::path p = chosen;
    // += extends the name itself, "smith" to "smith.ged", where /= would add a path component. A
    // name with any extension, such as "smith.txt", is left alone.
    p += ".ged";
    return p;
  }
  return chosen;
}

std::string ProposedExportName(const fs::path& tree_folder) {
  fs::path folder = tree_folder.lexically_normal();
  // "trees/smith/" has an empty last part, so its parent "trees/smith" gives "smith.ged". A root
  // or "." yields no usable name and ends as "family.ged".
  if (!folder.has_filename()) folder = folder.parent_path();  // "dir/" names "dir"
  const std::string name = Utf8(folder.filename());
  return (name.empty() || name == "." || name == ".." ? std::string("family") : name) + ".ged";
}

Prompt ExportDonePrompt(const ExportStats& stats, const fs::path& file) {
  return Prompt{kExportTitle,
                {"Exported " + std::to_string(stats.persons) + " persons and " +
                 std::to_string(stats.families) + " families to " + Utf8(file) + "."},
                PromptIcon::kInformation,
                PromptButtons::kOk,
                Answer::kOk};
}

// The text promises that the target is untouched, so it suits only failures that leave it so.
Prompt ExportFailedPrompt(const Status& failure, const fs::path& file) {
  return Prompt{kExportTitle,
                {"The family tree could not be exported to " + Utf8(file) + ".", failure.message(),
                 "No file was written; an earlier file of that name is as it was."},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

// An empty result means the import may go ahead, as it does for a folder that does not exist yet.
std::optional<Prompt> ImportFolderRefusal(FileSystem* files, const fs::path& folder) {
  if (files == nullptr) files = FileSystem::Default();
  if (!files->Exists(folder)) return std::nullopt;
  std::vector<std::string> names;
  if (!files->List(folder, &names).ok()) {
    // The error_code overloads report failure without throwing.
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
      return Refusal(Utf8(folder) + " is a file, not a folder.");
    return std::nullopt;  // unreadable: the import itself says why
  }
  // Tables are looked for first, since a folder holding them is also non-empty and would otherwise
  // get the vaguer refusal.
  for (const std::string& n : names) {
    if (IsTableFile(n)) return Refusal(Utf8(folder) + " already holds a family tree.");
  }
  if (!names.empty()) return Refusal(Utf8(folder) + " is not empty.");
  return std::nullopt;
}

Prompt ImportFailedPrompt(const Status& failure, const fs::path& file, const fs::path& folder) {
  return Prompt{kImportTitle,
                {Utf8(file) + " could not be imported.", failure.message(),
                 "Nothing was made in " + Utf8(folder) + "."},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

std::string ImportReportWindowText(const ImportReport& report, const fs::path& folder) {
  std::string t = report.Summary() + "\n\n";
  t += "The new family tree is in " + Utf8(folder) + ".\n";
  t += "This report is saved there as " + Utf8(folder / kReportFileName) + ".\n\n";
  t += "Read as " + report.encoding + ".\n";
  if (report.changes.empty()) {
    t += "Everything in the file found its place; nothing was changed or left out.\n";
  } else {
    t += "What was changed or left out:\n";
    for (const std::string& c : report.changes) t += c + "\n";
  }
  return t;
}

Prompt OpenImportedTreePrompt(const fs::path& folder) {
  return Prompt{kImportTitle,
                {"Open the new family tree in " + Utf8(folder) + " now?",
                 "Wrenlow then closes this family tree and starts again on the new one."},
                PromptIcon::kQuestion,
                PromptButtons::kYesNo,
                Answer::kYes};
}

Prompt StartFailedPrompt(const fs::path& folder) {
  return Prompt{
      kImportTitle,
      {"Wrenlow could not be started on " + Utf8(folder) + ".",
       "The new family tree is there: start Wrenlow with --folder " + Utf8(folder) + " to open it."},
      PromptIcon::kStop,
      PromptButtons::kOk,
      Answer::kOk};
}

}  // namespace wrenlow::gedcom
