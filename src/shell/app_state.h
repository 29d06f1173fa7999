// The program's current values, the open family tree, the four services and the registry of
// single-instance windows: one object, made at start-up and handed to every window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/current_person.h"

namespace wrenlow {

class Database;
class Prompter;
class CommonDialog;
class LinkOpener;
class Printer;
class Launcher;
class WindowRegistry;

class FileSystem;
class Clock;

struct AppState {
  // The open tables; owned elsewhere (start-up), valid for the whole run.
  Database* db = nullptr;

  // Services; owned elsewhere. Tests put scripted ones here.
  Prompter* prompter = nullptr;
  CommonDialog* dialogs = nullptr;
  LinkOpener* links = nullptr;
  Printer* printer = nullptr;
  Launcher* launcher = nullptr;  // starts another run of the program (on a new family tree)
  WindowRegistry* windows = nullptr;

  // What the windows write files and read the time of day through (the store's FileSystem and Clock);
  // owned elsewhere. Start-up sets the real ones; tests may put their own here.
  FileSystem* files = nullptr;
  Clock* clock = nullptr;

  // Ends the program (Cleanup): closes the open windows in their fixed order, closes the tables exactly
  // once and ends the event loop. Set by start-up; empty (does nothing) where a test runs without it.
  std::function<void()> cleanup;

  // True while a task on another thread reads the open tables (the GEDCOM export): nothing on the
  // windows' thread may touch them meanwhile, so the periodic index flush waits for its next turn.
  bool tables_lent = false;

  // Current values.
  CurrentPerson current;       // the main window's current person, its number, spouse and fathers
  std::string unsaved_light;   // cLightOn: picture of the editor's light for unsaved changes
  std::string saved_light;     // cLightOff: picture of the editor's light for saved pages
  std::string current_light;   // cSource: which editor page's light is current ("frmAddEdit.<page>.imgLight")
  std::string history_export;  // mhistfile: text buffer of the history export
  std::string misc_export;     // mmiscfile: text buffer of the miscellany export
};

}  // namespace wrenlow
