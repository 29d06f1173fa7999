/*
 * Runs the two commands from their dialogs to their closing message. Each asks for its paths
 * first, then hands the work to RunInBackground and waits for its Status: a cancel returns without
 * a word, and any other result leads to a prompt. The lambdas fill a stats or report object of the
 * caller, which is read only after that wait has ended. Paths cross to and from the dialogs as
 * UTF-8 strings, an empty one meaning that the user cancelled. Import adds a loop that repeats the
 * folder question, and after its report it may start a second program and end this run.
 */
#include "gedcom/gedcom_commands_qt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QWidget>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "data/database.h"
#include "gedcom/gedcom_commands.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_import.h"
#include "shell/app_state.h"
#include "shell/background_task_qt.h"
#include "shell/common_dialog.h"
#include "shell/launcher.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;

// A plain std::string would be read in the platform's narrow encoding, which on Windows need not
// be UTF-8; char8_t states it.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

QString Shown(const fs::path& p) { return QString::fromStdString(Utf8(p)); }

// The window the progress dialog stands over: the main window, else the active one.
QWidget* Owner(AppState& app) {
  QWidget* main = app.windows ? app.windows->Find("frmMain") : nullptr;
  return main ? main : QApplication::activeWindow();
}

std::string HomeFolder() { return QDir::homePath().toStdString(); }

// Sets app.tables_lent for as long as it lives.
class LentTables {
 public:
  explicit LentTables(AppState& app) : app_(app) { app_.tables_lent = true; }
  ~LentTables() { app_.tables_lent = false; }
  // A copy's destructor would clear the flag while the first object still needs it set.
  LentTables(const LentTables&) = delete;
  LentTables& operator=(const LentTables&) = delete;

 private:
  AppState& app_;
};

// The folder for the new tree, asked until the user picks one the import can fill or cancels (empty).
fs::path AskNewTreeFolder(AppState& app, const fs::path& start) {
  for (;;) {
    const std::string chosen = app.dialogs->ChooseFolder("Folder for the new family tree", Utf8(start));
    if (chosen.empty()) return fs::path();
    const fs::path folder = PathOf(chosen);
    const std::optional<Prompt> refusal = gedcom::ImportFolderRefusal(app.files, folder);
    if (!refusal) return folder;
    app.prompter->Ask(*refusal);
  }
}

}  // namespace

void RunExportGedcom(AppState& app) {
  if (!app.db || !app.dialogs || !app.prompter) return;
  if (app.windows) app.windows->CheckSplash();
  const std::vector<std::string> types(std::begin(gedcom::kExportFileTypes),
                                       std::end(gedcom::kExportFileTypes));
  std::string type;
  const std::string chosen = app.dialogs->SaveFile(
      gedcom::kExportTitle, HomeFolder(), gedcom::ProposedExportName(app.db->folder()), types, &type);
  if (chosen.empty()) return;
  const fs::path file = gedcom::ExportFilePath(PathOf(chosen));

  gedcom::ExportOptions opt;
  opt.major_version = gedcom::ExportVersionFor(type);
  opt.files = app.files;
  gedcom::ExportStats stats;
  const Database& db = *app.db;
  Status s;
  {
    // The flag is up before the task starts and, by the end of this block, down again before any
    // message is shown.
    LentTables lent(app);
    s = RunInBackground(Owner(app), gedcom::kExportTitle,
                        "Exporting the family tree to " + Shown(file) + " ...",
                        [&](const TaskProgress& progress) {
                          // The progress hook exists only once the task runs, so it goes into the
                          // task's own copy of the options.
                          gedcom::ExportOptions o = opt;
                          o.progress = progress;
                          return gedcom::ExportGedcomFile(db, file, o, &stats);
                        });
  }
  // A cancelled Status is not ok either, so this test must come before the one for failure.
  if (s.IsCancelled()) return;
  app.prompter->Ask(s.ok() ? gedcom::ExportDonePrompt(stats, file) : gedcom::ExportFailedPrompt(s, file));
}

void RunImportGedcom(AppState& app) {
  if (!app.dialogs || !app.prompter) return;
  if (app.windows) app.windows->CheckSplash();
  const std::vector<std::string> types(std::begin(gedcom::kImportFileTypes),
                                       std::end(gedcom::kImportFileTypes));
  const std::string chosen = app.dialogs->OpenFile(gedcom::kImportTitle, HomeFolder(), types);
  if (chosen.empty()) return;
  const fs::path file = PathOf(chosen);
  const fs::path folder = AskNewTreeFolder(app, file.parent_path());
  if (folder.empty()) return;

  gedcom::ImportOptions opt;
  opt.clock = app.clock;
  gedcom::ImportReport report;
  // No tables are lent here: the import works from `file` into `folder` and is given nothing of
  // app.db.
  const Status s = RunInBackground(Owner(app), gedcom::kImportTitle, "Importing " + Shown(file) + " ...",
                                   [&](const TaskProgress& progress) {
                                     gedcom::ImportOptions o = opt;
                                     o.progress = progress;
                                     return gedcom::ImportGedcomFile(file, folder, o, &report);
                                   });
  if (s.IsCancelled()) return;
  if (!s.ok()) {
    app.prompter->Ask(gedcom::ImportFailedPrompt(s, file, folder));
    return;
  }

  if (app.windows) {
    WindowArgs args;
    args.text = gedcom::ImportReportWindowText(report, folder);
    // Opened hidden so that exec() is what shows it, modally; the question below then waits until
    // the report is closed.
    if (auto* w =
            qobject_cast<QDialog*>(app.windows->Open("frmImportReport", args, WindowRegistry::Show::kHidden)))
      w->exec();
  }
  if (app.prompter->Ask(gedcom::OpenImportedTreePrompt(folder)) != Answer::kYes) return;
  // Having no launcher counts as a failed start. Cleanup comes after this test, so a failure
  // leaves this run going.
  if (!app.launcher || !app.launcher->StartProgram({"--folder", Utf8(folder)})) {
    app.prompter->Ask(gedcom::StartFailedPrompt(folder));
    return;
  }
  if (app.cleanup) app.cleanup();
}

}  // namespace wrenlow
