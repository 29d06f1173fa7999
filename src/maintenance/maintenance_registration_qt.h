// Plugs the maintenance commands and windows into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers with `r` the windows "frmMergeDevTool" and "frmPardevtool" (no arguments) and the procedures
// "CleanUp", "BackUp" and "Restore" of File > Utilities (their argument is not used; they use r.app()).
void RegisterMaintenanceWindows(WindowRegistry& r);

}  // namespace wrenlow
