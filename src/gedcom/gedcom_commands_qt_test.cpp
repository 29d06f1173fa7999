// File > Utilities > Export GEDCOM... and Import GEDCOM... run through the scripted dialogs, prompter and
// launcher: the export writes the file and says so, a cancel leaves nothing, a failure says what failed;
// the import refuses a folder holding a tree, shows its report in a read-only, resizable window and, on
// Yes, starts the program on the new tree and ends this run.
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "gedcom/gedcom_commands_qt.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_registration_qt.h"
#include "gedcom/import_report_window.h"
#include "shell/window_registry_qt.h"
#include "testing/temp_dir.h"
#include "testing/test_app_qt.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using Tree = testing::TestApp;

// Sorted, since directory_iterator gives its entries in no fixed order and the tests compare whole
// lists.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The tests count four persons and one family after this, one person more than the three named
// here.
void Fill(Tree& t) {
  const int64_t tom = t.AddPerson("Tom", "Lark", "M");
  const int64_t ann = t.AddPerson("Ann", "Wren", "F");
  t.Marry(tom, ann, 1, "1850");
  t.AddChild(tom, ann, "Kid", "M");
}

// Finds the dialog by its object name, as the commands hand out no pointer to it. Null while it is
// not up yet, so a test can poll this.
QProgressDialog* ProgressDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "dlgProgress") return qobject_cast<QProgressDialog*>(w);
  return nullptr;
}

// The real file system, except that creating a file waits until the test lets it go on.
class GateFileSystem : public FileSystem {
 public:
  explicit GateFileSystem(FileSystem* base) : base_(base) {}
  Status Open(const fs::path& p, OpenMode mode, std::unique_ptr<File>* f) override {
    // Only opening a file for writing anew is held up; other opens pass straight through. The wait
    // blocks the export's background thread, while the test's thread goes on handling events.
    // `reached` is set before the wait, so a test that sees it knows the export stands here, with
    // its file not yet created.
    if (mode == OpenMode::kCreateTruncate) {
      reached = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return base_->Open(p, mode, f);
  }
  Status ReadAll(const fs::path& p, std::string* out) override { return base_->ReadAll(p, out); }
  bool Exists(const fs::path& p) override { return base_->Exists(p); }
  Status Rename(const fs::path& from, const fs::path& to) override { return base_->Rename(from, to); }
  Status Remove(const fs::path& p) override { return base_->Remove(p); }
  Status List(const fs::path& dir, std::vector<std::string>* names) override {
    return base_->List(dir, names);
  }
  Status CreateDirs(const fs::path& dir) override { return base_->CreateDirs(dir); }
  Status SyncDir(const fs::path& dir) override { return base_->SyncDir(dir); }

  // Atomic because the test's thread and the export's thread both use them: one sets `reached` and
  // reads `released`, the other the reverse.
  std::atomic<bool> reached{false}, released{false};

 private:
  FileSystem* base_;
};

// Runs `act` on the import report once it shows (modal, after the import's own wait has ended). Polled
// from the event loop rather than waited for, since the waits of the import are further down the stack.
void WhenReportShows(std::function<void(ImportReportWindow*)> act) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* w = qobject_cast<ImportReportWindow*>(QApplication::activeModalWidget());
    // Nothing modal, or another modal window such as the progress dialog: try again at the next
    // tick.
    if (!w) return;
    // Stopped first, so that events handled inside `act` cannot run it a second time. The timer is
    // deleted later because this lambda, which holds `act`, belongs to its connection and is still
    // running.
    poll->stop();
    poll->deleteLater();
    act(w);
  });
  poll->start();
}

}  // namespace

// Each test builds its own Tree, queues the answers for the dialogs and the prompter, and then
// runs a command, which returns only when the whole exchange is over. What was asked, said and
// started is read from the scripted objects afterwards.
class GedcomCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void exportWritesTheChosenFileAndSaysWhatWentThere() {
    Tree t(&RegisterGedcomWindows);
    Fill(t);
    testing::TempDir out;
    t.dialogs().files.push_back((out / "larks").string());  // typed without an extension
    // Called by its registered name, so this also checks that RegisterGedcomWindows ties
    // "ExportGedcom" to the command.
    t.registry().Call("ExportGedcom");

    QCOMPARE(t.dialogs().asked, (std::vector<std::string>{"save:Export GEDCOM"}));
    const auto& req = t.dialogs().file_requests.at(0);
    QCOMPARE(req.types, (std::vector<std::string>{"GEDCOM 5.5.1 (*.ged)", "GEDCOM 7.0 (*.ged)"}));
    // The proposed name comes from the open tree's folder, whatever name is then chosen.
    QCOMPARE(req.file_name, t.folder().filename().string() + ".ged");
    QCOMPARE(Names(out.path()), (std::vector<std::string>{"larks.ged"}));
    const std::string text = testing::ReadFileBytes(out / "larks.ged");
    QVERIFY(text.find("2 VERS 5.5.1") != std::string::npos);
    QVERIFY(text.find("Tom /Lark/") != std::string::npos);
    QCOMPARE(int(t.prompter().asked().size()), 1);
    const Prompt& said = t.prompter().asked()[0];
    QCOMPARE(QString::fromStdString(said.title), QString("Export GEDCOM"));
    QCOMPARE(
        QString::fromStdString(said.Text()),
        QString::fromStdString("Exported 4 persons and 1 families to " + (out / "larks.ged").string() + "."));
    QVERIFY(!t.app().tables_lent);

    // The second file type writes GEDCOM 7.0.
    t.dialogs().files.push_back((out / "seven.ged").string());
    // The first export queued no file type and came out as 5.5.1; here the type alone changes the
    // version, as the ".ged" name is of the same kind.
    t.dialogs().file_types.push_back("GEDCOM 7.0 (*.ged)");
    t.registry().Call("ExportGedcom");
    QVERIFY(testing::ReadFileBytes(out / "seven.ged").find("2 VERS 7.0") != std::string::npos);
  }

  void cancellingTheExportLeavesNothingAndSaysNothing() {
    Tree t(&RegisterGedcomWindows);
    Fill(t);
    testing::TempDir out;
    GateFileSystem gate(FileSystem::Default());
    t.app().files = &gate;
    t.dialogs().files.push_back((out / "larks.ged").string());
    bool lent_meanwhile = false;
    // RunExportGedcom blocks this thread, so the steps of the user are queued first and run from
    // the event loop that turns while the export is waited for.
    QTimer::singleShot(0, [&] {
      QTRY_VERIFY(gate.reached);
      // Read while the gate holds the export, so the flag is seen in the middle of the work and
      // not before or after it.
      lent_meanwhile = t.app().tables_lent;
      QProgressDialog* d = nullptr;
      QTRY_VERIFY((d = ProgressDialog()) && d->isVisible());
      QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
      // Let go only after the click, so the cancel is made before the export can create its file.
      gate.released = true;
    });
    RunExportGedcom(t.app());
    gate.released = true;  // should the timer's checks have failed
    QVERIFY(lent_meanwhile);
    QVERIFY(!t.app().tables_lent);
    QCOMPARE(Names(out.path()), std::vector<std::string>{});  // neither the file nor its new-file
    QVERIFY(t.prompter().asked().empty());
    // The gate is declared after `t` and so destroyed before it; the app must not be left pointing
    // to it.
    t.app().files = FileSystem::Default();
  }

  void aFailedExportSaysWhatFailedAndLeavesNoFile() {
    Tree t(&RegisterGedcomWindows);
    Fill(t);
    testing::TempDir out;
    FaultFileSystem faults(FileSystem::Default());
    // The fault strikes a write, when a file has already been opened for it, so the empty folder
    // below shows that the partial file was removed too.
    faults.FailNthWrite(1, 20);
    t.app().files = &faults;
    t.dialogs().files.push_back((out / "larks.ged").string());
    RunExportGedcom(t.app());
    t.app().files = FileSystem::Default();
    QCOMPARE(Names(out.path()), std::vector<std::string>{});
    QCOMPARE(int(t.prompter().asked().size()), 1);
    const Prompt& said = t.prompter().asked()[0];
    QCOMPARE(said.icon, PromptIcon::kStop);
    QCOMPARE(QString::fromStdString(said.lines.at(0)),
             QString::fromStdString("The family tree could not be exported to " +
                                    (out / "larks.ged").string() + "."));
  }

  void importRefusesAFolderHoldingATreeAndAsksAgain() {
    Tree t(&RegisterGedcomWindows);
    Fill(t);
    testing::TempDir work;
    const fs::path ged = work / "larks.ged";
    // Exported directly and not through the command, so the dialogs and the prompter record only
    // what the import asks.
    QVERIFY(gedcom::ExportGedcomFile(t.db(), ged, gedcom::ExportOptions()).ok());
    const std::vector<std::string> before = Names(t.folder());
    t.dialogs().files.push_back(ged.string());
    t.dialogs().chosen_folders.push_back(t.folder().string());  // the open tree's own folder
    // Then the folder dialog is cancelled.
    RunImportGedcom(t.app());

    // Two folder questions for one queued answer: the refusal leads back to the dialog, and the
    // second time it gives no folder, which ends the command before any import.
    QCOMPARE(t.dialogs().asked,
             (std::vector<std::string>{"open:Import GEDCOM", "choose-folder:Folder for the new family tree",
                                       "choose-folder:Folder for the new family tree"}));
    QCOMPARE(int(t.prompter().asked().size()), 1);
    const Prompt& said = t.prompter().asked()[0];
    QCOMPARE(said.icon, PromptIcon::kStop);
    QCOMPARE(QString::fromStdString(said.lines.at(0)),
             QString::fromStdString(t.folder().string() + " already holds a family tree."));
    // Neither the tree that was refused nor the folder of the GEDCOM file has gained or lost a
    // file.
    QCOMPARE(Names(t.folder()), before);
    QCOMPARE(Names(work.path()), (std::vector<std::string>{"larks.ged"}));
    QVERIFY(t.launcher().started.empty());
  }

  void importShowsItsReportThenYesStartsTheProgramOnTheNewTree() {
    Tree t(&RegisterGedcomWindows);
    Fill(t);
    int cleanups = 0;
    t.app().cleanup = [&cleanups] { ++cleanups; };
    testing::TempDir work;
    const fs::path ged = work / "larks.ged";
    QVERIFY(gedcom::ExportGedcomFile(t.db(), ged, gedcom::ExportOptions()).ok());
    const fs::path folder = work / "Larks";
    fs::create_directory(folder);  // new and empty
    t.dialogs().files.push_back(ged.string());
    t.dialogs().chosen_folders.push_back(folder.string());
    t.prompter().Queue(Answer::kYes);

    bool read_only = false, resizable = false;
    QString shown;
    // Set up before the import is run, since exec() on the report holds this thread until
    // something closes the window.
    WhenReportShows([&](ImportReportWindow* w) {
      auto* text = w->findChild<QPlainTextEdit*>("edtReport");
      read_only = text && text->isReadOnly();
      shown = w->text();
      const QSize was = w->size();
      w->resize(was + QSize(150, 100));
      // A window of fixed size has equal minimum and maximum sizes and would not take the larger
      // size asked for.
      resizable = w->size() == was + QSize(150, 100) && w->minimumSize() != w->maximumSize();
      // Closing the report ends its exec(), and the import goes on to the question that the queued
      // Yes answers.
      QTest::mouseClick(w->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    });
    RunImportGedcom(t.app());

    QVERIFY(read_only);
    QVERIFY(resizable);
    // The counts match the export's message for the same tree, so no person or family was lost on
    // the way through the file.
    QVERIFY2(shown.startsWith("4 persons, 1 families;"), qPrintable(shown));
    QVERIFY(shown.contains(QString::fromStdString((folder / "import-report.txt").string())));
    QVERIFY(fs::exists(folder / "individuals.dbf"));
    QVERIFY(fs::exists(folder / "import-report.txt"));
    QCOMPARE(int(t.prompter().asked().size()), 1);
    QCOMPARE(QString::fromStdString(t.prompter().asked()[0].lines.at(0)),
             QString::fromStdString("Open the new family tree in " + folder.string() + " now?"));
    QCOMPARE(t.launcher().started, (std::vector<std::vector<std::string>>{{"--folder", folder.string()}}));
    QCOMPARE(cleanups, 1);
    // The lambda refers to `cleanups`, which is destroyed before `t`.
    t.app().cleanup = nullptr;
  }

  void noKeepsThisRunAndAFailedStartSaysSo() {
    Tree t(&RegisterGedcomWindows);
    int cleanups = 0;
    t.app().cleanup = [&cleanups] { ++cleanups; };
    testing::TempDir work;
    const fs::path ged = work / "root.ged";
    // The tree goes out as TestApp made it, without Fill; the checks here depend on what follows
    // the import, not on who is in it.
    QVERIFY(gedcom::ExportGedcomFile(t.db(), ged, gedcom::ExportOptions()).ok());
    // Each call serves one report, since the poll ends itself after acting, so it is called anew
    // before each import.
    auto close_report = [] { WhenReportShows([](ImportReportWindow* w) { w->close(); }); };

    t.dialogs().files.push_back(ged.string());
    t.dialogs().chosen_folders.push_back((work / "one").string());  // absent: made by the import
    t.prompter().Queue(Answer::kNo);
    close_report();
    RunImportGedcom(t.app());
    QVERIFY(fs::exists(work / "one" / "individuals.dbf"));
    QVERIFY(t.launcher().started.empty());

    t.dialogs().files.push_back(ged.string());
    t.dialogs().chosen_folders.push_back((work / "two").string());
    t.prompter().Queue(Answer::kYes);
    // The start is still recorded in `started`, though it is answered with a failure.
    t.launcher().answers.push_back(false);
    close_report();
    RunImportGedcom(t.app());
    QCOMPARE(int(t.launcher().started.size()), 1);
    // The prompter keeps what both imports asked, two questions by now, so the failure message is
    // the last entry.
    QCOMPARE(QString::fromStdString(t.prompter().asked().back().lines.at(0)),
             QString::fromStdString("Wrenlow could not be started on " + (work / "two").string() + "."));
    // Neither a No nor a failed start may end this run.
    QCOMPARE(cleanups, 0);
    t.app().cleanup = nullptr;
  }
};

}  // namespace wrenlow

// QTEST_MAIN supplies the QApplication that the widgets need. The moc file is included because the
// Q_OBJECT class stands in this .cpp and not in a header.
QTEST_MAIN(wrenlow::GedcomCommandsTest)
#include "gedcom_commands_qt_test.moc"
