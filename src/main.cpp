// Wrenlow: starts the program on the family tree of the current folder.
#include <QApplication>

#include "editor/editor_registration_qt.h"
#include "help/help_registration_qt.h"
#include "mainscreen/main_window.h"
#include "prefs/prefs_registration_qt.h"
#include "shell/startup_qt.h"
#include "views/views_registration_qt.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  wrenlow::Startup startup;
  wrenlow::WindowRegistry& windows = startup.windows();
  // The window kinds; a later window is one more line here (or one call to its folder's registrar).
  windows.Register("frmMain", [](wrenlow::AppState& app, const wrenlow::WindowArgs&) {
    return new wrenlow::MainWindow(app);
  });
  wrenlow::RegisterEditorWindows(windows);
  wrenlow::RegisterViewsWindows(windows);
  wrenlow::RegisterPrefsWindows(windows);
  wrenlow::RegisterHelpWindows(windows);
  return startup.Run();
}
