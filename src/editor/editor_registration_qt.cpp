/*
 * Tells the window registry how to build the editor's three windows by name and adds a procedure
 * that runs the Add Parents gate; the windows are made inside the factories, not at registration.
 */
#include "editor/editor_registration_qt.h"

#include "editor/add_edit_window.h"
#include "editor/add_parents_dialog.h"
#include "editor/sort_dialog.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterEditorWindows(WindowRegistry& reg) {
  WindowRegistry* r = &reg;
  r->Register("frmAddEdit", [](AppState& a, const WindowArgs& args) -> QWidget* {
    // A page outside 1 to 6 falls back to 1: 0 and 7 both show page 1, 4 shows page 4.
    return new AddEditWindow(a, args.id, args.page >= 1 && args.page <= 6 ? args.page : 1);
  });
  // The editor stands where the user last put it, for the rest of the run.
  r->KeepPlace("frmAddEdit");
  r->Register("frmSort", [](AppState& a, const WindowArgs& args) -> QWidget* {
    return new SortDialog(a, args.text.empty() ? 0 : args.text[0], args.id);
  });
  r->Register("frmAddParents", [](AppState& a, const WindowArgs& args) -> QWidget* {
    return new AddParentsDialog(a, args.id);
  });
  r->SetProc("AddParents", [r](int64_t n) {
    if (r->app()) RunAddParentsGate(*r->app(), n);
  });
}

}  // namespace wrenlow
