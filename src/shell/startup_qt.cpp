#include "shell/startup_qt.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/durable/folder_lock.h"
#include "data/repair_log.h"
#include "data/util/clock.h"
#include "shell/common_dialog_qt.h"
#include "shell/folder_option.h"
#include "shell/launcher_qt.h"
#include "shell/link_opener_qt.h"
#include "shell/message_box_prompter_qt.h"
#include "shell/printer.h"
#include "shell/splash_window.h"

namespace wrenlow {

const char* const Startup::kHiddenAtStart[8] = {"frmAddEdit",     "frmAddParents",    "frmSort",
                                                "frmPedPageView", "frmPedPageViewLg", "frmSearch",
                                                "frmTreeView",    "frmHelp"};
const char* const Startup::kCleanupOrder[12] = {"frmAbout",       "frmRelNotes",   "frmLookUp", "frmHelp",
                                                "frmAddEdit",     "frmAddParents", "frmMain",   "frmTreeView",
                                                "frmPedPageView", "frmUserPrefs",  "frmSort",   "frmSearch"};

Startup::Startup() : windows_(std::make_unique<WindowRegistry>(&app_)) {
  own_prompter_ = std::make_unique<MessageBoxPrompter>();
  own_dialogs_ = std::make_unique<QtCommonDialog>();
  own_links_ = std::make_unique<QtLinkOpener>();
  own_launcher_ = std::make_unique<QtLauncher>();
  app_.launcher = own_launcher_.get();
  app_.prompter = own_prompter_.get();
  app_.dialogs = own_dialogs_.get();
  app_.links = own_links_.get();
  app_.printer = nullptr;  // until OwnPrinter: the report layouts live outside the shell
  app_.windows = windows_.get();
  app_.files = FileSystem::Default();
  app_.clock = Clock::Real();
  app_.cleanup = [this] { Cleanup(); };
}

Startup::~Startup() {
  // The windows go before the tables they read and the values they hold on to. The registry deletes
  // only the windows its factories made; a splash that was never shown (SHOWSPLASH 0) and never met
  // CheckSplash is closed here, which deletes it with the registry's pending deletions.
  if (windows_) windows_->CheckSplash();
  windows_.reset();
  CloseTables();
  db_.reset();
  lock_.reset();
}

void Startup::CloseTables() {
  index_timer_.reset();
  if (db_) (void)db_->Close();  // see Cleanup
}

void Startup::UseServices(Prompter* p, CommonDialog* d, LinkOpener* l, Printer* printer) {
  app_.prompter = p;
  app_.dialogs = d;
  app_.links = l;
  app_.printer = printer;
}

void Startup::OwnPrinter(std::unique_ptr<Printer> printer) {
  own_printer_ = std::move(printer);
  app_.printer = own_printer_.get();
}

bool Startup::Start(const std::filesystem::path& folder) {
  // Anything open from an earlier start is closed and the current values start afresh.
  CloseTables();
  db_.reset();
  lock_.reset();
  AppState fresh;
  fresh.prompter = app_.prompter;
  fresh.dialogs = app_.dialogs;
  fresh.links = app_.links;
  fresh.launcher = app_.launcher;
  fresh.printer = app_.printer;
  fresh.windows = app_.windows;
  fresh.files = app_.files;
  fresh.clock = app_.clock;
  fresh.cleanup = app_.cleanup;
  app_ = fresh;
  ended_ = false;
  cleaning_ = false;

  const std::u8string where = folder.u8string();
  Status s = FolderLock::Acquire(folder, FolderLock::Kind::kExclusive, &lock_);
  if (s.IsBusy()) {
    if (app_.prompter) app_.prompter->Stop("Wrenlow 2.0", {s.message(), "Nothing has been changed."});
    return false;
  }
  TreeOpening opening;
  if (s.ok()) s = OpenTreeForProgram(folder, app_.files, app_.clock, tree_check_, &db_, &opening);
  if (!s.ok()) {
    db_.reset();
    FolderLock::Abandon(&lock_);
    if (app_.prompter) {
      app_.prompter->Stop("Wrenlow 2.0", {"The family tree in " + std::string(where.begin(), where.end()) +
                                              " cannot be opened.",
                                          s.message(), "Nothing has been changed."});
    }
    return false;
  }
  app_.db = db_.get();
  // A save changes the tables at once and their .cdx files within a flush period. A tick only takes a
  // snapshot of the changed tables' key fields; the files are made and written off this thread. A failed
  // write leaves the table stale, so the next tick tries again and Close writes it at the latest.
  index_timer_ = std::make_unique<QTimer>();
  index_timer_->setInterval(kIndexFlushMs);
  QObject::connect(index_timer_.get(), &QTimer::timeout, [this] {
    if (db_ && !app_.tables_lent && db_->IndexesStale()) (void)db_->FlushIndexes();
  });
  index_timer_->start();
  app_.unsaved_light = ":/imagesfiles/save.svg";
  app_.saved_light = ":/imagesfiles/saved.svg";

  for (const char* name : kHiddenAtStart) windows_->CreateHidden(name);

  const Prefs prefs = db_->GetPrefs();
  auto* splash = new SplashWindow(folder);
  splash->setAttribute(Qt::WA_DeleteOnClose);
  windows_->Track(splash);
  if (prefs.showsplash == 1) splash->exec();  // a click closes it

  QWidget* main = windows_->Open("frmMain", WindowArgs{}, WindowRegistry::Show::kHidden);
  if (main) {
    if (QScreen* scr = QGuiApplication::primaryScreen())
      main->move(scr->availableGeometry().center() - main->rect().center());
    if (main->windowState() & Qt::WindowMaximized)
      main->showMaximized();
    else
      main->show();
    main->raise();
    main->activateWindow();
  }
  ReportRepairs(folder, opening);
  return true;
}

void Startup::ReportRepairs(const std::filesystem::path& folder, const TreeOpening& opening) {
  // The open has logged its repairs already (and what it could not repair); the log keeps every repair of
  // every start, newest last. Here the lines not yet shown are shown, those of an earlier start that ended
  // before it could show them included, and then marked as shown.
  const std::vector<std::string> lines = RepairMessage(app_.files, folder, opening);
  if (lines.empty() || !app_.prompter) return;
  app_.prompter->Notice("Wrenlow 2.0", lines);
  // A mark that cannot be written only shows the same lines again at the next start.
  (void)MarkRepairsShown(app_.files, folder);
}

int Startup::Run() {
  // `--folder DIR` makes DIR the current folder first (folder_option.h).
  std::vector<std::string> args;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
  const FolderChoice choice = ChooseDataFolder(args, QDir::homePath().toStdString());
  Status entered = choice.error.empty() ? Status::OK() : Status::InvalidArgument(choice.error);
  if (entered.ok() && !choice.folder.empty()) entered = EnterDataFolder(choice.folder);
  if (!entered.ok()) {
    app_.prompter->Stop("Cannot Open Folder", {entered.message()});
    return 1;
  }
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec || !Start(folder)) return 1;
  if (ended_) return 0;
  // Closing the last window by itself does not end the program; Cleanup does.
  qApp->setQuitOnLastWindowClosed(false);
  QApplication::exec();
  return 0;
}

void Startup::Cleanup() {
  if (cleaning_ || ended_) return;
  cleaning_ = true;
  for (const char* name : kCleanupOrder) windows_->Close(name);
  index_timer_.reset();
  if (db_) {
    // Close only writes the .cdx files, which every open checks against the tables and rebuilds where
    // they do not match; every save was durable when it returned. So a failure here loses nothing, and
    // at the end of the program there is no window left to report it in.
    (void)db_->Close();
    ++tables_closed_;
  }
  lock_.reset();
  ended_ = true;
  // Ends the running event loops; with none running (Cleanup during start-up) Run sees ended() instead,
  // and no later event loop is told to quit at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

}  // namespace wrenlow
