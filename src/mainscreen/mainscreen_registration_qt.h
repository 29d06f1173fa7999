// Plugs the main window into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers with `r`:
//   "frmMain"  the main window (its WindowArgs are not read).
// The main window itself sets the procedures "ShowMain" and "RefreshMain" while it exists. Quick find
// (frmLookUp) is the search folder's procedure "QuickFind" (search/search_registration_qt.h).
void RegisterMainscreenWindows(WindowRegistry& r);

}  // namespace wrenlow
