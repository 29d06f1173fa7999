/*
 * Connects names to code: two window factories that build a new window on each request, and three
 * procedures that pass the program's database, prompter and dialogs to the table commands. The
 * procedures fetch the application state when they run, not when they are registered, and do
 * nothing if a part they need is absent.
 */
#include "maintenance/maintenance_registration_qt.h"

#include <QDir>

#include "maintenance/merge_dev_tool_window.h"
#include "maintenance/par_dev_tool_window.h"
#include "maintenance/table_commands.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterMaintenanceWindows(WindowRegistry& reg) {
  // The lambdas keep a copy of this pointer, so the registry has to outlive the procedures stored
  // in it.
  WindowRegistry* r = &reg;
  r->Register("frmMergeDevTool",
              [](AppState& a, const WindowArgs&) -> QWidget* { return new MergeDevToolWindow(a); });
  r->Register("frmPardevtool",
              [](AppState& a, const WindowArgs&) -> QWidget* { return new ParDevToolWindow(a); });
  r->SetProc("CleanUp", [r](int64_t) {
    AppState* a = r->app();
    if (a && a->db && a->prompter) maintenance::RunCleanUp(*a->db, *a->prompter);
  });
  r->SetProc("BackUp", [r](int64_t) {
    AppState* a = r->app();
    if (!a || !a->db || !a->prompter || !a->dialogs) return;
    r->CheckSplash();
    maintenance::RunBackUp(*a->db, *a->prompter, *a->dialogs);
  });
  r->SetProc("Restore", [r](int64_t) {
    AppState* a = r->app();
    if (!a || !a->db || !a->prompter || !a->dialogs) return;
    maintenance::RestoreHooks hooks;
    hooks.start_folder = QDir::homePath().toStdU16String();
    hooks.close_windows = [r] {
      for (const char* name :
           {"frmUserPrefs", "frmSearch", "frmSort", "frmTreeView", "frmPedPageView", "frmAddEdit"})
        r->Close(name);
    };
    // The main window is closed before cleanup runs, and cleanup is optional.
    hooks.end_program = [r, a] {
      r->Close("frmMain");
      if (a->cleanup) a->cleanup();
    };
    maintenance::RunRestore(*a->db, *a->prompter, *a->dialogs, hooks);
  });
}

}  // namespace wrenlow
