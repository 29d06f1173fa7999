#include "search/search_registration_qt.h"

#include <QApplication>

#include "search/look_up_dialog.h"
#include "search/search_window.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterSearchWindows(WindowRegistry& reg) {
  WindowRegistry* r = &reg;
  r->Register("frmSearch", [](AppState& a, const WindowArgs&) -> QWidget* { return new SearchWindow(a); });
  // The search stands where the user last put it, for the rest of the run.
  r->KeepPlace("frmSearch");
  // Quick find: frmLookUp is modal, so it is run by a procedure rather than opened as a window. The
  // dialog stands over the main window (the active window where there is no main window in the registry).
  r->SetProc("QuickFind", [r](int64_t) {
    AppState* a = r->app();
    if (!a || !a->db) return;
    QWidget* parent = r->Find("frmMain");
    if (!parent) parent = QApplication::activeWindow();
    LookUpDialog d(*a, parent);
    d.exec();
    a->current.id = d.result();
  });
}

}  // namespace wrenlow
