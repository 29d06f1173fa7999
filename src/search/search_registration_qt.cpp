/*
 * Gives the registry a factory that builds a new SearchWindow at each call and ignores the window
 * arguments.
 */
#include "search/search_registration_qt.h"

#include "search/search_window.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterSearchWindows(WindowRegistry& r) {
  r.Register("frmSearch", [](AppState& a, const WindowArgs&) -> QWidget* { return new SearchWindow(a); });
}

}  // namespace wrenlow
