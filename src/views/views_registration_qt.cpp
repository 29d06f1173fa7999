#include "views/views_registration_qt.h"

#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterViewsWindows(WindowRegistry& r) {
  (void)r;
}

}  // namespace wrenlow
