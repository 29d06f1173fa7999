// Start-up and shutdown of the program: one AppState with the open tables, the four services and the
// window registry; the start-up order (tables, current values, hidden long-lived windows, splash, main
// window); and Cleanup, the single shutdown routine shared by File > Exit, the main window's close box
// and restore.
//
//   QApplication qapp(argc, argv);
//   Startup s;
//   s.windows().Register("frmMain", ...);   // and every other window kind
//   return s.Run();
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/repair_log.h"
#include "shell/app_state.h"
#include "shell/launcher.h"
#include "shell/tree_open.h"
#include "shell/window_registry_qt.h"

class QTimer;

namespace wrenlow {

class Database;
class FolderLock;

class Startup {
 public:
  // Makes the real services (message boxes, Qt's common dialogs, the desktop's link handler) and the
  // registry. Needs a QApplication.
  Startup();
  ~Startup();
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  AppState& app() { return app_; }
  WindowRegistry& windows() { return *windows_; }
  // Tests put scripted services in before Start (the Startup does not own them).
  void UseServices(Prompter* p, CommonDialog* d, LinkOpener* l, Printer* printer);
  // The checks of `wrenlow-tool check` that the start-up runs on a tree it had to repair (tree_open.h);
  // set by main(). Without one, repairs are shown without the check.
  void UseTreeCheck(TreeCheck check) { tree_check_ = std::move(check); }
  // The program's printer (the report layouts live outside the shell); owned from here on and put into
  // the AppState.
  void OwnPrinter(std::unique_ptr<Printer> printer);

  // The start-up order for the data folder `folder`: opens the seven tables (a new family tree when the
  // folder holds none), gives the current values their initial values, creates the long-lived windows
  // hidden, shows the splash when USERPREFS.SHOWSPLASH is 1 and waits for the click that closes it (else
  // leaves it hidden for CheckSplash), then creates and shows the main window (frmMain), centred.
  // A folder the store refuses: a stop message naming the file and the fault, nothing changed, false.
  // A folder another Wrenlow program has open (its folder lock): a stop message saying so, nothing
  // touched, false. The folder stays locked for this program until Cleanup.
  // Repairs the store made while opening (a rebuilt index, a cut-off unfinished write) are appended to
  // kRepairLog in the folder by the open itself; where there were any, the tree check (UseTreeCheck) runs
  // and logs what is left unrepaired. Every line of the log not yet shown (this start's, and those of a
  // start that ended before it could show them) is shown in one message once the main window is up.
  bool Start(const std::filesystem::path& folder);
  // Start on the current folder, then the event loop until Cleanup ends it. Returns the exit status:
  // 0 after Cleanup, 1 when the tables could not be opened.
  int Run();

  // Cleanup: closes the open windows in their fixed order, closes the tables, ends the event loop. Runs
  // once; later calls (the main window closing during it, a second exit path) do nothing.
  void Cleanup();
  bool ended() const { return ended_; }
  // How many times the tables were closed (0 before Cleanup, 1 after it).
  int tables_closed() const { return tables_closed_; }

  // The windows made hidden at start-up, in their order, and the windows Cleanup closes, in its order.
  static const char* const kHiddenAtStart[8];
  static const char* const kCleanupOrder[12];
  static constexpr const char* kRepairLog = kRepairLogName;
  // How often, while the tables are open, the .cdx files of the tables changed since their last write are
  // brought up to date on disk (Database::FlushIndexes), so that other tools reading the folder, and a
  // start after a crash, find them current.
  static constexpr int kIndexFlushMs = 2000;
  // The timer that does it: running from the opening of the tables until they close (null otherwise).
  QTimer* index_timer() const { return index_timer_.get(); }

 private:
  void ReportRepairs(const std::filesystem::path& folder, const TreeOpening& opening);
  // Stops the index timer and closes the tables (a failure is ignored: see Cleanup).
  void CloseTables();

  AppState app_;
  std::unique_ptr<WindowRegistry> windows_;
  std::unique_ptr<FolderLock> lock_;  // held from before the tables open until after they close
  std::unique_ptr<Database> db_;
  std::unique_ptr<QTimer> index_timer_;
  std::unique_ptr<Prompter> own_prompter_;
  std::unique_ptr<CommonDialog> own_dialogs_;
  std::unique_ptr<LinkOpener> own_links_;
  std::unique_ptr<Launcher> own_launcher_;
  std::unique_ptr<Printer> own_printer_;
  TreeCheck tree_check_;
  bool ended_ = false;
  bool cleaning_ = false;
  int tables_closed_ = 0;
};

}  // namespace wrenlow
