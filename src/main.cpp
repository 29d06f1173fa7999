// Wrenlow: starts the program on the family tree of the current folder.
#include <QApplication>

#include "data/durable/file_system.h"
#include "editor/editor_registration_qt.h"
#include "gedcom/gedcom_registration_qt.h"
#include "help/help_registration_qt.h"
#include "mainscreen/mainscreen_registration_qt.h"
#include "maintenance/maintenance_registration_qt.h"
#include "prefs/prefs_registration_qt.h"
#include "reports/reports_registration_qt.h"
#include "search/search_registration_qt.h"
#include "shell/printer.h"
#include "shell/startup_qt.h"
#include "tool/check.h"
#include "views/views_registration_qt.h"

int main(int argc, char** argv) {
  wrenlow::ReturnLargeFreedBlocks();
  QApplication qapp(argc, argv);
  wrenlow::Startup startup;
  // Each folder with windows registers them, and its procedures, through its registrar.
  wrenlow::RegisterMainscreenWindows(startup.windows());
  wrenlow::RegisterEditorWindows(startup.windows());
  wrenlow::RegisterSearchWindows(startup.windows());
  wrenlow::RegisterViewsWindows(startup.windows());
  wrenlow::RegisterMaintenanceWindows(startup.windows());
  wrenlow::RegisterPrefsWindows(startup.windows());
  wrenlow::RegisterHelpWindows(startup.windows());
  wrenlow::RegisterReportsWindows(startup.windows());
  wrenlow::RegisterGedcomWindows(startup.windows());
  startup.OwnPrinter(wrenlow::MakeSystemPrinter(startup.app()));
  // A tree the open had to repair is checked as `wrenlow-tool check` checks it; the shell knows only the
  // function it is handed.
  startup.UseTreeCheck([](const wrenlow::Database& db, std::vector<std::string>* faults) {
    wrenlow::tool::CheckResult r;
    wrenlow::tool::CheckOpenTree(db, &r);
    faults->insert(faults->end(), r.faults.begin(), r.faults.end());
  });
  return startup.Run();
}
