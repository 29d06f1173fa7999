/*
 * Registers a factory for the preferences dialog; it looks up the main window each time the
 * factory runs.
 */
#include "prefs/prefs_registration_qt.h"

#include "prefs/user_prefs_dialog.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterPrefsWindows(WindowRegistry& reg) {
  WindowRegistry* r = &reg;
  r->Register("frmUserPrefs", [r](AppState& a, const WindowArgs&) -> QWidget* {
    return new UserPrefsDialog(a, r->Find("frmMain"));
  });
}

}  // namespace wrenlow
