// What File > Utilities > "Export GEDCOM..." and "Import GEDCOM..." decide and say, apart from their
// dialogs: the export's file types and file name, the refusal of a folder that cannot take a new tree, the
// import report as the window shows it, and every message of the two commands as a Prompt to show.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "data/status.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_import.h"
#include "shell/prompter.h"

namespace wrenlow {
class FileSystem;
}

namespace wrenlow::gedcom {

inline constexpr const char* kExportTitle = "Export GEDCOM";
inline constexpr const char* kImportTitle = "Import GEDCOM";

// The file types of the export's save-file dialog, the default first.
inline constexpr const char* kExportFileTypes[] = {"GEDCOM 5.5.1 (*.ged)", "GEDCOM 7.0 (*.ged)"};
// The file types of the import's open-file dialog, the default first.
inline constexpr const char* kImportFileTypes[] = {"GEDCOM files (*.ged)", "All files (*)"};

// The GEDCOM version (ExportOptions::major_version) of one of kExportFileTypes: 7 for "GEDCOM 7.0 (*.ged)",
// 5 for anything else.
int ExportVersionFor(const std::string& file_type);

// The file the export writes when the user chose `chosen`: that path, with ".ged" added when its name has no
// extension.
std::filesystem::path ExportFilePath(const std::filesystem::path& chosen);

// The name the export's dialog proposes: the name of the tree's folder with ".ged" ("family.ged" when the
// folder has no name of its own, a root).
std::string ProposedExportName(const std::filesystem::path& tree_folder);

// "Exported N persons and M families to PATH." (information, OK).
Prompt ExportDonePrompt(const ExportStats& stats, const std::filesystem::path& file);
// What failed, and that no file was written (stop, OK).
Prompt ExportFailedPrompt(const Status& failure, const std::filesystem::path& file);

// Why `folder` cannot take an imported tree: it holds (some of) a family tree's tables, it holds other
// files, or it is no folder. Nothing when it is absent or an empty folder (the import's own rule), or when
// it cannot be read (the import then says why).
std::optional<Prompt> ImportFolderRefusal(FileSystem* files, const std::filesystem::path& folder);
// What failed, and that nothing was made in `folder` (stop, OK).
Prompt ImportFailedPrompt(const Status& failure, const std::filesystem::path& file,
                          const std::filesystem::path& folder);

// The text of the import report window: the summary first, then where the report file is, then the
// report's lines of what was changed or skipped.
std::string ImportReportWindowText(const ImportReport& report, const std::filesystem::path& folder);

// Whether to open the new tree now (question, Yes/No, Yes first).
Prompt OpenImportedTreePrompt(const std::filesystem::path& folder);
// The program could not be started on the new tree (stop, OK); this one goes on.
Prompt StartFailedPrompt(const std::filesystem::path& folder);

}  // namespace wrenlow::gedcom
