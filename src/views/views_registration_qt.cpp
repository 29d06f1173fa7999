#include "views/views_registration_qt.h"

#include "shell/app_state.h"
#include "shell/window_registry_qt.h"
#include "views/tree_view_window.h"

namespace wrenlow {

void RegisterViewsWindows(WindowRegistry& r) {
  // The descendancy tree.
  r.Register("frmTreeView", [](AppState& a, const WindowArgs& args) -> QWidget* {
    return new TreeViewWindow(a, args.id);
  });
}

}  // namespace wrenlow
