// Plugs the preferences dialog into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers "frmUserPrefs" (no arguments) with `r`; it opens over the main window when there is one.
void RegisterPrefsWindows(WindowRegistry& r);

}  // namespace wrenlow
