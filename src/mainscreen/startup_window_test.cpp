// Start-up and Cleanup with the real main window: the splash before the main window, the hidden
// long-lived windows, the three exit paths each closing the tables once, and a refused data folder.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/durable/folder_lock.h"
#include "mainscreen/main_window.h"
#include "mainscreen/mainscreen_registration_qt.h"
#include "shell/startup_qt.h"
#include "testing/scripted_common_dialog.h"
#include "testing/scripted_link_opener.h"
#include "testing/scripted_printer.h"
#include "testing/scripted_prompter.h"

namespace wrenlow {

using testing::ScriptedCommonDialog;
using testing::ScriptedLinkOpener;
using testing::ScriptedPrinter;
using testing::ScriptedPrompter;

// Qt Test runs each private slot as a test of its own. A test makes its own folder and tree, then
// Services and then Startup; since Startup is given pointers to the services, they are declared
// before it and so destroyed after it.
class StartupTest : public QObject {
  Q_OBJECT

 private:
  struct Services {
    ScriptedPrompter prompter;
    ScriptedCommonDialog dialogs;
    ScriptedLinkOpener links;
    ScriptedPrinter printer;
  };

  // Must run before Start, which creates the windows from what is registered here. When a list is
  // passed, the hidden windows are replaced by plain widgets that note their name and identifier,
  // such as "frmSort:0". Those factories keep the pointer, so the list has to live as long as
  // windows can be created.
  static void Prepare(Startup& s, Services& sv, std::vector<std::string>* created = nullptr) {
    s.UseServices(&sv.prompter, &sv.dialogs, &sv.links, &sv.printer);
    RegisterMainscreenWindows(s.windows());
    if (created) {
      for (const char* name : Startup::kHiddenAtStart) {
        std::string n = name;
        s.windows().Register(n, [created, n](AppState&, const WindowArgs& a) -> QWidget* {
          created->push_back(n + ":" + std::to_string(a.id));
          return new QWidget();
        });
      }
    }
  }

  // A new family tree in `dir` with SHOWSPLASH set to `splash`.
  static void MakeTree(const QString& dir, int64_t splash) {
    // Opening an empty folder for reading and writing creates the tree. It is closed again here,
    // before the test's own Start opens the same folder.
    std::unique_ptr<Database> db;
    QVERIFY(Database::Open(dir.toStdString(), Database::Mode::kReadWrite, &db).ok());
    Prefs p = db->GetPrefs();
    p.showsplash = splash;
    QVERIFY(db->UpdatePrefs(p).ok());
    QVERIFY(db->Close().ok());
  }

 private slots:
  void withoutSplashTheMainWindowComesFirstAndTheHiddenSplashGoesLater() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 0);
    Services sv;
    Startup s;
    std::vector<std::string> created;
    Prepare(s, sv, &created);
    QVERIFY(s.Start(dir.path().toStdString()));
    // The comparison covers the order of creation as well as the set of windows, and the
    // identifier 0 each was opened with.
    QCOMPARE(created,
             (std::vector<std::string>{"frmAddEdit:0", "frmAddParents:0", "frmSort:0", "frmPedPageView:0",
                                       "frmPedPageViewLg:0", "frmSearch:0", "frmTreeView:0", "frmHelp:0"}));
    for (const char* name : Startup::kHiddenAtStart) QVERIFY(!s.windows().Find(name)->isVisible());
    // The splash window is created even when the preference turns it off; it just stays hidden
    // until CheckSplash lets it go.
    QWidget* splash = s.windows().Find("frmSplash");
    QVERIFY(splash);
    QVERIFY(!splash->isVisible());
    QWidget* main = s.windows().Find("frmMain");
    QVERIFY(main && main->isVisible());
    QVERIFY(sv.prompter.asked().empty());
    // The services outlast the start's fresh current values, the launcher of the real program among them.
    QVERIFY(s.app().prompter == &sv.prompter && s.app().links == &sv.links);
    QVERIFY(s.app().launcher);
    s.windows().CheckSplash();
    // The window does not have to be gone as soon as CheckSplash returns. QTRY_VERIFY keeps the
    // event loop running until the condition holds or its time runs out.
    QTRY_VERIFY(!s.windows().Find("frmSplash"));
    s.Cleanup();
    QCOMPARE(s.tables_closed(), 1);
  }

  void withSplashTheMainWindowWaitsForTheClick() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 1);
    Services sv;
    Startup s;
    Prepare(s, sv);
    // Both flags start at the failing value, so a splash that never appears cannot pass the test.
    bool main_before_click = true;
    bool splash_shown = false;
    // The splash waits in its own event loop; the click comes from there once it is on screen.
    QTimer poll;
    poll.setInterval(10);
    // Start does not return while the splash is up, so the click has to come from a timer that is
    // running beforehand. The timer stops itself before clicking, which keeps the click from being
    // sent twice, and it looks for the main window first, while the splash is still waiting.
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* splash = s.windows().Find("frmSplash");
      if (!splash || !splash->isVisible()) return;
      poll.stop();
      splash_shown = true;
      main_before_click = s.windows().Find("frmMain") != nullptr;
      QTest::mouseClick(splash, Qt::LeftButton);
    });
    poll.start();
    QVERIFY(s.Start(dir.path().toStdString()));
    QVERIFY(splash_shown);
    QVERIFY(!main_before_click);
    QVERIFY(s.windows().Find("frmMain")->isVisible());
    s.Cleanup();
  }

  void everyExitPathClosesTheTablesOnce() {
    enum Path { kExit, kCloseBox, kRestore };
    // Each path gets a new folder and a new Startup, because an ended one cannot show a second
    // exit.
    for (Path path : {kExit, kCloseBox, kRestore}) {
      QTemporaryDir dir;
      MakeTree(dir.path(), 0);
      Services sv;
      Startup s;
      Prepare(s, sv);
      QVERIFY(s.Start(dir.path().toStdString()));
      auto* main = qobject_cast<MainWindow*>(s.windows().Find("frmMain"));
      QVERIFY(main);
      switch (path) {
        case kExit:
          // The entry is found by its text, in which "&" marks the shortcut letter, so the text
          // must match with the mark in it.
          for (QAction* a : main->findChild<QMenu*>("file")->actions())
            if (a->text() == "E&xit") a->trigger();
          break;
        case kCloseBox:
          main->close();
          break;
        case kRestore:
          // Restore closes the main window and then runs Cleanup after replacing the files.
          main->close();
          // Closing the window has already ended the program by this point, so this call checks
          // that a second Cleanup leaves the count at 1.
          s.app().cleanup();
          break;
      }
      QVERIFY(s.ended());
      QCOMPARE(s.tables_closed(), 1);
      s.Cleanup();  // a later call does nothing
      QCOMPARE(s.tables_closed(), 1);
      QTRY_VERIFY(!s.windows().Find("frmMain"));
    }
  }

  // While the tables are open a timer brings the .cdx of each table a save left stale up to date on disk
  // (a save whose keys could not go into the .cdx pages in place; here every save, pages in place being
  // off); it stops before they close.
  void aSaveReachesTheIndexFilesWhileTheProgramRuns() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 0);
    Services sv;
    Startup s;
    Prepare(s, sv);
    QVERIFY(s.Start(dir.path().toStdString()));
    QTimer* timer = s.index_timer();
    QVERIFY(timer && timer->isActive());
    // The interval is in milliseconds, so a stale index waits at most two seconds for the next
    // tick.
    QVERIFY(timer->interval() <= 2000);
    Database* db = s.app().db;
    db->SetIndexPagesInPlace(false);
    Person p = Person::Blank();
    p.id_num = 2;
    p.f_num = 1;
    QVERIFY(db->AppendPerson(p).ok());
    // No events are handled between the save and this check, so the timer cannot have ticked yet
    // and the indexes must still be stale.
    QVERIFY(db->IndexesStale());
    timer->setInterval(0);  // the next tick without waiting for the period
    QTRY_VERIFY(!db->IndexesStale());
    QVERIFY(db->WaitForIndexes().ok());
    // The running program still has the tree open, so the files are judged from a copy in another
    // folder. The copy is made after WaitForIndexes has returned.
    QTemporaryDir copy;
    const std::filesystem::path from = dir.path().toStdString(), to = copy.path().toStdString();
    for (const auto& e : std::filesystem::directory_iterator(from)) {
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), to / e.path().filename());
    }
    Database::OpenReport report;
    std::unique_ptr<Database> other;
    QVERIFY(Database::Open(to, Database::Mode::kReadOnly, &other, &report).ok());
    // An open that had to repair an index would leave a note in the report. An empty list
    // therefore shows that the copied .cdx files already matched their tables, the new person
    // included.
    QVERIFY2(report.notes.empty(), report.notes.empty() ? "" : report.notes.front().c_str());
    s.Cleanup();
    QVERIFY(!s.index_timer());
  }

  void aFolderTheStoreRefusesIsReportedAndLeftAlone() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 0);
    QVERIFY(QFile::remove(QDir(dir.path()).filePath("marriages.dbf")));
    // The list is taken after the table is removed, so the comparison at the end shows that the
    // refused start neither made the table again nor left a log or another new file behind.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    Services sv;
    Startup s;
    Prepare(s, sv);
    QVERIFY(!s.Start(dir.path().toStdString()));
    QCOMPARE(int(sv.prompter.asked().size()), 1);
    const Prompt& p = sv.prompter.asked()[0];
    QCOMPARE(p.icon, PromptIcon::kStop);
    QVERIFY2(p.Text().find("marriages") != std::string::npos, p.Text().c_str());
    QVERIFY(!s.windows().Find("frmMain"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
  }

  void repairsMadeAtOpenAreShownOnceAndLogged() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 0);
    // Only the index is removed here. Unlike a missing .dbf table, it can be built again from the
    // records, so the start goes on and informs the user instead of stopping.
    QVERIFY(QFile::remove(QDir(dir.path()).filePath("marriages.cdx")));
    {
      Services sv;
      Startup s;
      Prepare(s, sv);
      QVERIFY(s.Start(dir.path().toStdString()));
      QCOMPARE(int(sv.prompter.asked().size()), 1);
      const Prompt& p = sv.prompter.asked()[0];
      QCOMPARE(p.icon, PromptIcon::kInformation);
      QCOMPARE(p.lines.front(), std::string("Wrenlow repaired the family tree when it opened it:"));
      QVERIFY2(p.Text().find("marriages.cdx") != std::string::npos, p.Text().c_str());
      QCOMPARE(p.lines.back(),
               std::string("This list is kept in wrenlow-repairs.log in the working folder."));
      QVERIFY(s.windows().Find("frmMain")->isVisible());
      s.Cleanup();
    }
    // The log is read after the first Startup has left its scope. The second start below then
    // opens the same folder, log included, and must not show the old repair again.
    QFile log(QDir(dir.path()).filePath("wrenlow-repairs.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY2(logged.contains("marriages.cdx"), logged.constData());
    log.close();
    // A tree that opens without repairs says nothing.
    Services sv;
    Startup s;
    Prepare(s, sv);
    QVERIFY(s.Start(dir.path().toStdString()));
    QVERIFY(sv.prompter.asked().empty());
    s.Cleanup();
  }

  void aRepairLoggedByAStartThatEndedBeforeShowingItIsShownAtTheNext() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 1);
    QVERIFY(QFile::remove(QDir(dir.path()).filePath("marriages.cdx")));
    {
      // A start ended while its splash was up: the open repaired and logged, nothing was shown.
      std::unique_ptr<Database> db;
      QVERIFY(Database::Open(dir.path().toStdString(), Database::Mode::kReadWrite, &db).ok());
    }
    // The index is back on disk, so the starts below have nothing to repair and whatever they show
    // can come only from the log.
    QVERIFY(QFile::exists(QDir(dir.path()).filePath("marriages.cdx")));
    for (int start = 0; start < 2; ++start) {
      Services sv;
      Startup s;
      Prepare(s, sv);
      // This check would report a fault whenever it ran, so a message without "not repaired"
      // proves that it was not called.
      s.UseTreeCheck([](const Database&, std::vector<std::string>* faults) {
        faults->push_back("individuals.dbf record 2 field PRIV_LVL: \"?x\" is not a number");
      });
      // The splash is clicked away as soon as it is up.
      QTimer::singleShot(0, [] {
        // The splash runs as a modal window inside Start, so the close is queued before Start is
        // called. With no modal window up there is nothing to close.
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
      });
      QVERIFY(s.Start(dir.path().toStdString()));
      if (start == 0) {
        QCOMPARE(int(sv.prompter.asked().size()), 1);
        const Prompt& p = sv.prompter.asked()[0];
        QVERIFY2(p.Text().find("marriages.cdx rebuilt") != std::string::npos, p.Text().c_str());
        // This open repaired nothing: the check did not run, and the tree was found as it was closed.
        QVERIFY2(p.Text().find("not repaired") == std::string::npos, p.Text().c_str());
      } else {
        QVERIFY(sv.prompter.asked().empty());  // shown once
      }
      s.Cleanup();
    }
  }

  void whatTheCheckFindsAfterARepairIsShownInItsWordsAndLogged() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 0);
    QVERIFY(QFile::remove(QDir(dir.path()).filePath("census.cdx")));
    Services sv;
    Startup s;
    Prepare(s, sv);
    const std::string fault = "individuals.dbf record 2 field PRIV_LVL: \"?x\" is not a number";
    // The check is replaced by one that finds a fixed fault, so its exact words can be looked for
    // in the message and in the log. Both the repair and the fault must come in a single message.
    s.UseTreeCheck([fault](const Database&, std::vector<std::string>* faults) { faults->push_back(fault); });
    QVERIFY(s.Start(dir.path().toStdString()));
    QCOMPARE(int(sv.prompter.asked().size()), 1);
    const std::string text = sv.prompter.asked()[0].Text();
    QVERIFY2(text.find("census.cdx rebuilt") != std::string::npos, text.c_str());
    QVERIFY2(text.find("not repaired: " + fault) != std::string::npos, text.c_str());
    s.Cleanup();
    QFile log(QDir(dir.path()).filePath("wrenlow-repairs.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains(QByteArray::fromStdString("not repaired: " + fault)));
  }

  void aSecondProgramOnTheSameTreeSaysSoAndTouchesNothing() {
    QTemporaryDir dir;
    MakeTree(dir.path(), 0);
    // The first program: another process holding the tree's lock.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t first = ::fork();
    if (first == 0) {
      // The lock belongs to this scope, and the endless pause below never leaves it, so the child
      // holds the folder until it is killed. It also never returns into the test code.
      std::unique_ptr<FolderLock> lock;
      const char ok =
          FolderLock::Acquire(dir.path().toStdString(), FolderLock::Kind::kExclusive, &lock).ok() ? '1' : '0';
      (void)!::write(fds[1], &ok, 1);
      for (;;) ::pause();
    }
    char held = 0;
    // The read blocks until the child has tried for the lock and written its answer, so the second
    // start cannot run too early. A '1' means the lock was taken.
    QCOMPARE(::read(fds[0], &held, 1), ssize_t(1));
    ::close(fds[0]);
    ::close(fds[1]);
    QCOMPARE(held, '1');

    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QFile individuals(QDir(dir.path()).filePath("individuals.dbf"));
    QVERIFY(individuals.open(QIODevice::ReadOnly));
    // The bytes are kept as well as the file names, because a changed record could leave the list
    // of files the same.
    const QByteArray bytes = individuals.readAll();
    individuals.close();
    {
      Services sv;
      Startup s;
      Prepare(s, sv);
      QVERIFY(!s.Start(dir.path().toStdString()));
      QCOMPARE(int(sv.prompter.asked().size()), 1);
      const Prompt& p = sv.prompter.asked()[0];
      QCOMPARE(p.icon, PromptIcon::kStop);
      QVERIFY2(p.Text().find("is already open in another Wrenlow program") != std::string::npos,
               p.Text().c_str());
      QVERIFY(!s.windows().Find("frmMain"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
    QVERIFY(individuals.open(QIODevice::ReadOnly));
    QCOMPARE(individuals.readAll(), bytes);
    individuals.close();

    // The first program dies: its lock goes with it and the tree opens.
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    // SIGKILL gives the child no chance to release the lock itself, so the system does it when the
    // process ends. The waitpid call comes before this start so that the process is certainly
    // gone.
    Services sv;
    Startup s;
    Prepare(s, sv);
    QVERIFY(s.Start(dir.path().toStdString()));
    QVERIFY(sv.prompter.asked().empty());
    s.Cleanup();
  }
};

}  // namespace wrenlow

// QTEST_MAIN supplies main() with a QApplication, which the real windows in these tests need. The
// .moc file is included after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(wrenlow::StartupTest)
#include "startup_window_test.moc"
