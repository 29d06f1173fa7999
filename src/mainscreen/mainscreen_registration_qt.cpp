/*
 * Ties the name "frmMain" to a factory that builds a new MainWindow around the caller's AppState.
 */
#include "mainscreen/mainscreen_registration_qt.h"

#include "mainscreen/main_window.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterMainscreenWindows(WindowRegistry& r) {
  r.Register("frmMain", [](AppState& app, const WindowArgs&) -> QWidget* { return new MainWindow(app); });
}

}  // namespace wrenlow
