// Wrenlow: starts the program on the family tree of the current folder.
#include <QApplication>

#include "editor/editor_registration_qt.h"
#include "help/help_registration_qt.h"
#include "mainscreen/mainscreen_registration_qt.h"
#include "prefs/prefs_registration_qt.h"
#include "shell/startup_qt.h"
#include "views/views_registration_qt.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  wrenlow::Startup startup;
  // Each folder with windows registers them, and its procedures, through its registrar.
  wrenlow::RegisterMainscreenWindows(startup.windows());
  wrenlow::RegisterEditorWindows(startup.windows());
  wrenlow::RegisterViewsWindows(startup.windows());
  wrenlow::RegisterPrefsWindows(startup.windows());
  wrenlow::RegisterHelpWindows(startup.windows());
  return startup.Run();
}
