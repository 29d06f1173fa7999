// Plugs the help window, the release notes and the About box into the program's window registry.
#pragma once

namespace wrenlow {

class WindowRegistry;

// Registers with `r`:
//   "frmHelp"      WindowArgs.id = the help topic number (0 or a number without a topic: an empty "Help")
//   "frmRelNotes"  no arguments; over the main window
//   "frmAbout"     no arguments; over the main window
void RegisterHelpWindows(WindowRegistry& r);

}  // namespace wrenlow
