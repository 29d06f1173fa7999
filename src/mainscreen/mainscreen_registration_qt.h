// Plugs the main window into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers with `r`:
//   "frmMain"  the main window (its WindowArgs are not read).
// The main window itself sets the procedures "ShowMain" and "RefreshMain" while it exists; the quick-find
// dialog frmLookUp is modal and made by the main window, so it is not registered.
void RegisterMainscreenWindows(WindowRegistry& r);

}  // namespace wrenlow
