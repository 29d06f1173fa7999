// The three commands of File > Utilities: Clean Up, Back Up and Restore from Backup. Each asks its
// questions through the Prompter and its folder through the CommonDialog, and works on the open tables and
// their files; the menu procedures only hand them the program's services.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/database.h"
#include "shell/common_dialog.h"
#include "shell/prompter.h"

namespace wrenlow {
class FileSystem;
}

namespace wrenlow::maintenance {

// ---- the prompts, exactly as the user sees them ----
Prompt CleanUpDonePrompt();     // "Clean up utility has finished.", "Done"
Prompt BackUpContinuePrompt();  // the eight lines, "Continue?", OK/Cancel
Prompt BackUpPrefsPrompt();     // "Include user preferences?", "Backup User Preferences"
Prompt BackUpFinishedPrompt();  // "Finished backing up files.", "Backup Status"
Prompt RestoreClosePrompt();    // "Wrenlow will need to close", "Import/Backup Status" + 14 blanks
Prompt RestorePrefsPrompt();    // "Include user preferences?", "Import/Restore User Preferences"
inline constexpr const char* kBackUpFilter = "All Wrenlow2 Files (*.*)";
inline constexpr const char* kRestoreTitle = "Location to import data from:";
inline constexpr const char* kRestoreFileName = "Individuals.dbf";
inline constexpr const char* kRestoreFilter = "Wrenlow2 Files (Individuals.*)";

// Clean Up: packs INDIVIDUALS, AHNENTAFEL, MARRIAGES, CENSUS, FAMGROUPS and NOTES (USERPREFS never) and
// shows "Clean up utility has finished.". A pack that fails changes no table and is reported instead (stop
// icon, the store's message). Returns the pack's Status.
Status RunCleanUp(Database& db, Prompter& prompter);

struct BackUpReport {
  enum class Outcome {
    kCancelled,   // Cancel at "Continue?"
    kNoFolder,    // the folder dialog was cancelled, or the working folder itself was chosen
    kComplete,    // every file copied ("Finished backing up files.")
    kIncomplete,  // a copy failed and was reported
  };
  Outcome outcome = Outcome::kCancelled;
  std::filesystem::path folder;        // the chosen folder
  bool prefs_copied = false;           // userprefs.dbf written to the folder
  std::vector<std::string> bak_files;  // the -BAK working copies this run made (and removed)
  Status failure;                      // the first failed copy
};

// Back Up: asks "Continue?", picks the folder (starting in the working folder), copies the six data
// tables and USERPREFS from the open tables into -BAK working copies in the working folder (live records
// only, indexes built over them), copies the fifteen data files into the chosen folder under temporary
// names (synced), asks "Include user preferences?" and on Yes copies userprefs.dbf the same way, then
// renames them all into place together under a commit marker (a crash leaves the earlier set or the new
// one),
// removes the -BAK copies it made itself (no other file), and reports: "Finished backing up files." when
// everything was copied, otherwise one stop message saying that the backup is incomplete and naming the
// file and the reason. The chosen folder never holds a partly written file under a table's name.
BackUpReport RunBackUp(Database& db, Prompter& prompter, CommonDialog& dialogs, FileSystem* fs = nullptr);

struct RestoreHooks {
  std::filesystem::path start_folder;   // where the folder dialog starts (the user's home folder)
  std::function<void()> close_windows;  // closes the windows that use the tables (before they close)
  std::function<void()> end_program;    // closes the main window and runs Cleanup
};

enum class RestoreOutcome {
  kNoFolder,      // the dialog was cancelled, or the working folder was chosen: nothing asked, nothing done
  kRefused,       // the chosen folder holds no complete, readable set (reported); the program keeps running
  kCancelled,     // Cancel at "will need to close"
  kFailed,        // a copy failed before anything was closed (reported); the program keeps running
  kRestored,      // the set was switched in and the program ended
  kSwitchFailed,  // the switch failed after the tables closed (reported); the old set stayed, the program
                  // ended
};

// Restore from Backup: picks the folder, checks that it holds the six data tables complete and readable
// (each opening as the store opens it at start-up) and refuses it otherwise with a message naming the file
// and the fault; asks "will need to close" and "Include user preferences?" (on Yes, a userprefs.dbf of the
// folder is checked too; a missing one is skipped without a message); copies the files to temporary names
// in the working folder (synced) while the tables are still open; then closes the windows and the tables,
// switches the copies in under the store's commit marker (a crash leaves every table wholly old or wholly
// new, and the next start finishes or drops the switch) and ends the program.
RestoreOutcome RunRestore(Database& db, Prompter& prompter, CommonDialog& dialogs, const RestoreHooks& hooks,
                          FileSystem* fs = nullptr);

}  // namespace wrenlow::maintenance
