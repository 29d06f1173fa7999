/*
 * Gives the registry a factory for the report window and two procedures, which look up the
 * application state only when they run and do nothing if there is none.
 */
#include "gedcom/gedcom_registration_qt.h"

#include "gedcom/gedcom_commands_qt.h"
#include "gedcom/import_report_window.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterGedcomWindows(WindowRegistry& reg) {
  // Both procedures keep this pointer, so it must stay valid while they can be called.
  WindowRegistry* r = &reg;
  r->Register("frmImportReport", [](AppState& a, const WindowArgs& args) -> QWidget* {
    QWidget* main = a.windows ? a.windows->Find("frmMain") : nullptr;
    return new ImportReportWindow(a, QString::fromStdString(args.text), main);
  });
  r->SetProc("ExportGedcom", [r](int64_t) {
    if (AppState* a = r->app()) RunExportGedcom(*a);
  });
  r->SetProc("ImportGedcom", [r](int64_t) {
    if (AppState* a = r->app()) RunImportGedcom(*a);
  });
}

}  // namespace wrenlow
