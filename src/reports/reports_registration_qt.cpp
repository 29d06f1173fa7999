/*
 * Binds the print and export commands to the window registry as callbacks that each take a
 * person's identifier. A callback first checks that an application state and a database are there,
 * then builds its text from the database and the current values. Printouts go through PrintText to
 * the application's printer; exports go through Export, which writes into the database's folder
 * and then turns the main window to its first tab. Problems are told through the prompter, and
 * pass silently where there is none.
 */
#include "reports/reports_registration_qt.h"

#include <QTabWidget>
#include <QWidget>

#include <string>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "reports/descendant_outline.h"
#include "reports/export_file.h"
#include "reports/family_exports.h"
#include "reports/printer_qt.h"
#include "reports/report_texts.h"
#include "shell/app_state.h"
#include "shell/printer.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace {

// Prints `text` with the report layout "rptPrint". The printer tells of a PDF it wrote; a failure is told
// here.
void PrintText(AppState& app, const std::string& title, const std::string& text, const std::string& font,
               int64_t size) {
  if (!app.printer) {
    if (app.prompter)
      app.prompter->Stop("Print", {"\"" + title + "\" was not printed.", "No printer is set up."});
    return;
  }
  PrintJob job;
  job.layout = "rptPrint";
  job.title = title;
  job.text = text;
  job.font = Trim(font);  // stored blank-padded
  job.size = static_cast<int>(size);
  const Status s = app.printer->Print(job);
  if (!s.ok() && app.prompter)
    app.prompter->Stop("Print", {"\"" + title + "\" was not printed.", s.message()});
}

// After an export the main window shows its Family page.
void ShowFamilyPage(WindowRegistry& r) {
  // Either lookup can give null, and then nothing changes. The page is chosen by position, so
  // Family has to stay the first tab.
  if (QWidget* main = r.Find("frmMain")) {
    if (auto* pages = main->findChild<QTabWidget*>("pgfMain")) pages->setCurrentIndex(0);
  }
}

// Writes one export file in the tables' folder; a failure is told with the file's name and the reason.
void Export(WindowRegistry& r, const std::string& name, const std::string& bytes) {
  // Neither pointer is tested here, so a caller must have passed the `ready` check first.
  AppState& app = *r.app();
  Status s = WriteExportFile(app.files, app.db->folder(), name, bytes);
  if (!s.ok() && app.prompter) {
    app.prompter->Stop("Export", {"The file " + name + " could not be written.", s.message(),
                                  "An older file of that name is unchanged."});
  }
  // Reached after a failed write too.
  ShowFamilyPage(r);
}

std::string Id(int64_t id) { return std::to_string(id); }

}  // namespace

void RegisterReportsWindows(WindowRegistry& r) {
  // The callbacks keep this pointer after the function returns, so the registry must outlive them.
  WindowRegistry* reg = &r;
  // Tested at each call, not at registration, so the procedures can be registered before a
  // database is open. An identifier of 0 or below ends the call without a message.
  auto ready = [reg](int64_t id) { return id > 0 && reg->app() && reg->app()->db; };

  reg->SetProc("PrintFamily", [reg, ready](int64_t id) {
    if (!ready(id)) return;
    AppState& app = *reg->app();
    const Prefs prefs = app.db->GetPrefs();
    PrintText(app, "Family Sheet " + Id(id), FamilySheetText(*app.db, prefs, id, app.current.number),
              prefs.rptfont, prefs.rptsize);
  });
  reg->SetProc("PrintHistory", [reg, ready](int64_t id) {
    if (!ready(id)) return;
    AppState& app = *reg->app();
    const Prefs prefs = app.db->GetPrefs();
    // The notes printouts use the second font and size preference, the family sheet the first.
    PrintText(app, "History " + Id(id), HistoryPrintText(*app.db, id), prefs.rptfont2, prefs.rptsize2);
  });
  reg->SetProc("PrintMisc", [reg, ready](int64_t id) {
    if (!ready(id)) return;
    AppState& app = *reg->app();
    const Prefs prefs = app.db->GetPrefs();
    PrintText(app, "Miscellany " + Id(id), MiscPrintText(*app.db, id), prefs.rptfont2, prefs.rptsize2);
  });
  reg->SetProc("PrintOutline", [reg, ready](int64_t id) {
    if (!ready(id)) return;
    AppState& app = *reg->app();
    // The outline starts from the current number, not from `id`, which only has to pass `ready`:
    // with id 12 and number 5 the title is "Descendant Outline 5".
    if (app.current.number == 0) {
      if (app.prompter)
        app.prompter->Notice("Print",
                             {"The descendant outline starts from a person on the direct line.",
                              "The current person has no Ahnentafel number, so nothing was printed."});
      return;
    }
    PrintText(app, "Descendant Outline " + std::to_string(app.current.number),
              DescendantOutline(*app.db, app.db->GetPrefs(), app.current.number), "Courier", 10);
    QWidget* tree = reg->Find("frmTreeView");
    // A hidden tree window is passed over for the main one. This runs even if printing failed, as
    // PrintText reports no result.
    QWidget* back = tree && tree->isVisible() ? tree : reg->Find("frmMain");
    if (back) {
      back->raise();
      back->activateWindow();
    }
  });

  // Text and HTML family sheets: lines end in carriage return and line feed, so that every editor and
  // browser shows them.
  reg->SetProc("FamilyToText", [reg, ready](int64_t id) {
    if (!ready(id)) return;
    AppState& app = *reg->app();
    SheetRoles roles = FamilySheetRoles(*app.db, app.db->GetPrefs(), id, app.current.number);
    Export(*reg, FamilyTextFileName(id), WithLineEnds(FamilySheetTextFile(roles), "\r\n"));
  });
  reg->SetProc("FamilyToHtml", [reg, ready](int64_t id) {
    if (!ready(id)) return;
    AppState& app = *reg->app();
    SheetRoles roles = FamilySheetRoles(*app.db, app.db->GetPrefs(), id, app.current.number);
    Export(*reg, FamilyHtmlFileName(id), WithLineEnds(FamilySheetHtml(roles), "\r\n"));
  });
  for (bool history : {true, false}) {
    // `history` is captured by value, so each of the two procedures keeps its own setting after
    // the loop ends.
    reg->SetProc(history ? "HistoryToHtml" : "MiscToHtml", [reg, ready, history](int64_t id) {
      if (!ready(id)) return;
      AppState& app = *reg->app();
      std::optional<std::string> source;
      Status s = NotesExportSource(*app.db, app.files, app.db->folder(), id, history, &source);
      // Stopping here leaves both the export file and the shown page untouched.
      if (!s.ok()) {
        if (app.prompter)
          app.prompter->Stop(
              "Export", {"The file " + NotesHtmlFileName(id, history) + " was not written.", s.message()});
        return;
      }
      // Unlike the family sheets, these bytes are written without passing through WithLineEnds.
      Export(*reg, NotesHtmlFileName(id, history), NotesHtml(source));
    });
  }
}

// Only builds the printer and hands over ownership; PrintText uses whatever `app.printer` holds.
std::unique_ptr<Printer> MakeSystemPrinter(AppState& app) {
  return std::make_unique<QtPrinter>(app.prompter, app.links, app.dialogs, std::filesystem::path(),
                                     app.files);
}

}  // namespace wrenlow
