/*
 * Registers one factory per help window, each making a new widget when the registry calls it.
 */
#include "help/help_registration_qt.h"

#include "help/about_window.h"
#include "help/help_window.h"
#include "help/rel_notes_window.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

void RegisterHelpWindows(WindowRegistry& reg) {
  // The factories keep this pointer and look up "frmMain" only when called, so the main window may
  // be registered later.
  WindowRegistry* r = &reg;
  r->Register("frmHelp",
              [](AppState& a, const WindowArgs& args) -> QWidget* { return new HelpWindow(a, args.id); });
  r->Register("frmRelNotes", [r](AppState& a, const WindowArgs&) -> QWidget* {
    return new RelNotesWindow(a, r->Find("frmMain"));
  });
  r->Register("frmAbout", [r](AppState& a, const WindowArgs&) -> QWidget* {
    return new AboutWindow(a, r->Find("frmMain"));
  });
}

}  // namespace wrenlow
