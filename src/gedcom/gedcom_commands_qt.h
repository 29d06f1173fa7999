// File > Utilities > "Export GEDCOM..." and "Import GEDCOM...": the dialogs and messages around the
// export and the import (the rules and texts are gedcom_commands.h's).
//
// Export: a save-file dialog with the types "GEDCOM 5.5.1 (*.ged)" (the default) and "GEDCOM 7.0 (*.ged)";
// the open tree is written whole to the file chosen (through app.files: a new name, renamed into place) or
// not at all; then "Exported N persons and M families to PATH.", or what failed.
//
// Import: an open-file dialog for the GEDCOM file, then a folder dialog for the new tree, asked again while
// the folder chosen holds a tree or other files; the import; the report (frmImportReport, modal); then
// whether to open the new tree now: Yes starts the program on it (app.launcher, "--folder DIR") and ends
// this run through app.cleanup.
//
// Both run off the windows' thread behind a progress dialog with Cancel (background_task_qt.h); a cancel
// leaves nothing behind and says nothing. While the export reads the open tables, app.tables_lent is set.
#pragma once

namespace wrenlow {

struct AppState;

void RunExportGedcom(AppState& app);
void RunImportGedcom(AppState& app);

}  // namespace wrenlow
