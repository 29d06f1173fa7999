// Window tests of the two repair tools and of the three table commands as the menus run them: prompts,
// enabling, and what they write.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#include "data/database.h"
#include "maintenance/maintenance_registration_qt.h"
#include "maintenance/table_commands.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"
#include "testing/scripted_common_dialog.h"
#include "testing/scripted_prompter.h"
#include "testing/test_app_qt.h"

using namespace wrenlow;

namespace {

using testing::ScriptedCommonDialog;
using testing::ScriptedPrompter;
using testing::T;

// The shared test application with the maintenance windows registered, and the short calls these tests use.
class Tree : public testing::TestApp {
 public:
  // The base class is built first, so the references can be bound to the objects it hands out.
  // They stay valid for the life of the Tree.
  Tree()
      : TestApp(&RegisterMaintenanceWindows),
        app_(app()),
        prompter_(prompter()),
        dialogs_(dialogs()),
        registry_(registry()) {
    // Replaces the program's cleanup step with a counter, so a test can tell how often a command
    // ended the program.
    app_.cleanup = [this] { ++cleanups_; };
  }
  // Everyone gets the last name Lark, which is what the tests expect wherever a last name is
  // compared.
  int64_t AddPerson(const std::string& f_name, const std::string& sex, int64_t f = 0, int64_t m = 0) {
    return TestApp::AddPerson(f_name, "Lark", sex, f, m);
  }
  void Marry(int64_t g, int64_t b) { TestApp::Marry(g, b, 1); }
  // Waits until the window is on screen, because focus and key presses depend on it. A window that
  // is not exposed in time gives only a warning and the test goes on; a null result is passed to
  // the caller, which has to check it.
  QWidget* Open(const char* name) {
    QWidget* w = registry_.Open(name);
    if (w && !QTest::qWaitForWindowExposed(w)) qWarning("the window was not shown");
    return w;
  }

  AppState& app_;
  ScriptedPrompter& prompter_;
  ScriptedCommonDialog& dialogs_;
  WindowRegistry& registry_;
  int cleanups_ = 0;
};

// Sends real key presses, so the box reports an edit by the user as it would in the program;
// setText would not emit textEdited. Selecting everything first makes the keys replace the old
// number. An empty text sends no keys and so leaves the old content in place.
void Type(QLineEdit* e, const QString& text) {
  e->setFocus(Qt::MouseFocusReason);
  e->selectAll();
  QTest::keyClicks(e, text);
}

// A missing label gives a text such as "<no FNameM>", so a test that expects an empty label fails
// on a wrong name and does not pass by accident.
QString Label(QWidget* w, const char* name) {
  auto* l = w->findChild<QLabel*>(name);
  return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

}  // namespace

// Qt Test runs the private slots one after another. Each test builds its own Tree, so nothing
// written in one is seen by the next.
class DevToolsWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void mergeWindowSearchEnablesMergeAndTypingDisablesIt();
  void mergeWindowChooseButtonsAndMergeWrite();
  void mergeOfOneRecordWithItselfDeletesNothing();
  void connectWindowReportsEveryInconsistencyAndConnects();
  void connectClearAndTheAncestorCheck();
  void menuProceduresAreRegisteredAndAsk();
  // Qt Test pairs this slot with the test below by the _data ending, so the two names must change
  // together.
  void escapeClosesAndTheWindowCannotBeMaximised_data();
  void escapeClosesAndTheWindowCannotBeMaximised();
};

// Follows the Merge button through its states: off at the start, on after a search that finds both
// records, and off again at the first key typed in either box. This keeps Merge from running on
// numbers that were never searched.
void DevToolsWindowTest::mergeWindowSearchEnablesMergeAndTypingDisablesIt() {
  Tree t;
  const int64_t a = t.AddPerson("Ann", "F"), b = t.AddPerson("Anne", "F");
  QWidget* w = t.Open("frmMergeDevTool");
  QVERIFY(w);
  QCOMPARE(w->windowTitle(), QStringLiteral("Developer Tools - usage voids warranty!"));
  QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(!w->findChildren<QLabel*>().isEmpty());
  auto* merge = w->findChild<QPushButton*>("cmdMerge");
  auto* search = w->findChild<QPushButton*>("cmdSearch");
  auto* rec1 = w->findChild<QLineEdit*>("txtRec1");
  auto* rec2 = w->findChild<QLineEdit*>("txtRec2");
  QVERIFY(merge && search && rec1 && rec2);
  QVERIFY(!merge->isEnabled());
  QCOMPARE(Label(w, "FName1"), QString());
  // Both missing: only the last failure is shown.
  Type(rec1, "90");
  // Text that is no number is answered like the number of a missing record.
  Type(rec2, "x");
  search->click();
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  QCOMPARE(t.prompter_.asked()[0].title, std::string("Error"));
  QCOMPARE(t.prompter_.asked()[0].Text(), std::string("Record Number Two not found"));
  QCOMPARE(t.prompter_.asked()[0].icon, PromptIcon::kStop);
  QVERIFY(!merge->isEnabled());
  Type(rec1, QString::number(a));
  Type(rec2, QString::number(b));
  search->click();
  // The count still stands at 1 from the failed search, so the successful one showed no message.
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  QVERIFY(merge->isEnabled());
  // T takes off the padding: "Ann" is three of the label's 28 characters.
  QCOMPARE(T(Label(w, "FName1").toStdString()), std::string("Ann"));
  QCOMPARE(T(Label(w, "FName2").toStdString()), std::string("Anne"));
  QCOMPARE(Label(w, "FName1").size(), 28);  // shown as stored, blanks included
  QCOMPARE(Label(w, "FNameM"), QString());  // Search leaves the merged column alone
  // End drops any selection and puts the caret behind the number, so the 0 is added to it and does
  // not replace it.
  QTest::keyClick(rec2, Qt::Key_End);
  QTest::keyClicks(rec2, "0");
  QVERIFY(!merge->isEnabled());
  search->click();  // record 20 does not exist
  QVERIFY(!merge->isEnabled());
  Type(rec2, QString::number(b));
  search->click();
  QVERIFY(merge->isEnabled());
  // The second box was tried above; the first must switch Merge off as well.
  QTest::keyClicks(rec1, "1");
  QVERIFY(!merge->isEnabled());
}

// Box one names the record that disappears and box two the one that stays. Here Jon goes into
// John, and everything that pointed to Jon has to point to John afterwards.
void DevToolsWindowTest::mergeWindowChooseButtonsAndMergeWrite() {
  Tree t;
  const int64_t dad = t.AddPerson("Dad", "M");
  const int64_t a = t.AddPerson("John", "M");
  const int64_t b = t.AddPerson("Jon", "M", dad);
  // Kid names the disappearing record as father, so the merge must rewrite this link too, or it
  // would lead to nobody.
  const int64_t kid = t.AddPerson("Kid", "F", b);
  QWidget* w = t.Open("frmMergeDevTool");
  // The choose buttons work before a Search too, copying what the side shows (nothing yet).
  w->findChild<QPushButton*>("cmdFNameFrom1")->click();
  QCOMPARE(Label(w, "FNameM"), QString());
  Type(w->findChild<QLineEdit*>("txtRec1"), QString::number(b));
  Type(w->findChild<QLineEdit*>("txtRec2"), QString::number(a));
  w->findChild<QPushButton*>("cmdSearch")->click();
  QVERIFY(t.prompter_.asked().empty());
  // Builds button names such as cmdTitleFrom2 and fills the whole merged column from the record
  // that stays. The column is what gets written, so each field is given a value before Merge.
  for (const char* base : {"Title", "FName", "LName", "sjn", "DOB", "BWhere", "DOD", "DWhere", "Buried"})
    w->findChild<QPushButton*>(QStringLiteral("cmd%1From2").arg(QString::fromLatin1(base)))->click();
  w->findChild<QPushButton*>("cmdFNameFrom1")->click();  // a later press overwrites
  QCOMPARE(T(Label(w, "FNameM").toStdString()), std::string("Jon"));
  QCOMPARE(T(Label(w, "LNameM").toStdString()), std::string("Lark"));
  // The program's current person is the record about to go, so the merge has to move it to the one
  // that stays.
  t.app_.current.id = b;
  w->findChild<QPushButton*>("cmdMerge")->click();
  QVERIFY(!w->findChild<QPushButton*>("cmdMerge")->isEnabled());
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  // Only two fields are listed. The first name was taken from side one, so John becomes Jon; the
  // other chosen values came from the staying record itself. The father has no button in the list
  // above: John had none, so Jon's is carried over.
  QCOMPARE(t.prompter_.asked()[0].Text(), "Record " + std::to_string(b) + " was merged into record " +
                                              std::to_string(a) + ".\rChanged in record " +
                                              std::to_string(a) + ": First Name, Father.");
  QVERIFY(!t.db().HasPerson(b));
  QCOMPARE(T(t.db().PersonById(a).f_name), std::string("Jon"));
  QCOMPARE(t.db().PersonById(a).f_num, dad);
  QCOMPARE(t.db().PersonById(kid).f_num, a);
  QCOMPARE(t.app_.current.id, a);
}

// With one number in both boxes, a plain merge would write the merged column to the record and
// then delete that same record. The test checks that neither happens.
void DevToolsWindowTest::mergeOfOneRecordWithItselfDeletesNothing() {
  Tree t;
  const int64_t a = t.AddPerson("Solo", "M");
  Person p = t.db().PersonById(a);
  // A date and a place are filled in so that a write of the empty merged column would show as a
  // loss.
  p.dob = "1 May 1850";
  p.b_where = "Leeds";
  QVERIFY(t.db().UpdatePerson(p).ok());
  QWidget* w = t.Open("frmMergeDevTool");
  Type(w->findChild<QLineEdit*>("txtRec1"), QString::number(a));
  Type(w->findChild<QLineEdit*>("txtRec2"), QString::number(a));
  w->findChild<QPushButton*>("cmdSearch")->click();
  // Search accepts the pair, since both numbers are found; the refusal comes only when Merge is
  // pressed.
  QVERIFY(w->findChild<QPushButton*>("cmdMerge")->isEnabled());
  // Merge with no arrow used: the merged column is empty, and that must not blank the record.
  w->findChild<QPushButton*>("cmdMerge")->click();
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  QCOMPARE(t.prompter_.asked()[0].Text(), "Record " + std::to_string(a) +
                                              " is in both boxes: a record cannot be merged with itself, and "
                                              "nothing was changed.");
  QVERIFY(t.db().HasPerson(a));
  QCOMPARE(T(t.db().PersonById(a).f_name), std::string("Solo"));
  QCOMPARE(T(t.db().PersonById(a).l_name), std::string("Lark"));
  QCOMPARE(T(t.db().PersonById(a).dob), std::string("1 May 1850"));
  QCOMPARE(T(t.db().PersonById(a).b_where), std::string("Leeds"));
  // The two are the root person and Solo.
  QCOMPARE(t.db().PersonCount(), size_t(2));
}

// Takes one window through a failed search, a passed one, the write, a repeat that now finds
// parents, and the tick that overrides them. The steps build on each other, so their order
// matters.
void DevToolsWindowTest::connectWindowReportsEveryInconsistencyAndConnects() {
  Tree t;
  const int64_t dad = t.AddPerson("Dad", "M"), mum = t.AddPerson("Mum", "F"), kid = t.AddPerson("Kid", "M");
  const int64_t girl = t.AddPerson("Girl", "F");
  t.Marry(dad, mum);
  QWidget* w = t.Open("frmPardevtool");
  QCOMPARE(w->windowTitle(), QStringLiteral("Developer Tools - Connect Child Record to Existing Parents"));
  QVERIFY(!w->windowIcon().isNull());
  auto* connect = w->findChild<QPushButton*>("cmdConnect");
  auto* tick = w->findChild<QCheckBox*>("chkExistingParents");
  QVERIFY(connect && tick);
  QVERIFY(!connect->isEnabled());
  QVERIFY(!tick->isChecked());
  QCOMPARE(
      tick->toolTip(),
      QStringLiteral(
          "This will allow you to change a child's existing parents and override the safety - BE CAREFUL"));
  QCOMPARE(w->findChild<QLabel*>("imgHelp")->toolTip(), QStringLiteral("Help"));
  QCOMPARE(w->findChild<QLabel*>("imgHelp")->cursor().shape(), Qt::PointingHandCursor);
  auto* search = w->findChild<QPushButton*>("cmdSearch");
  Type(w->findChild<QLineEdit*>("txtFather"), QString::number(girl));
  Type(w->findChild<QLineEdit*>("txtMother"), "77");
  // Letters count as 0, which no person has, so the child is reported as not found.
  Type(w->findChild<QLineEdit*>("txtChild"), "abc");
  search->click();
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  const Prompt& p = t.prompter_.asked()[0];
  QCOMPARE(p.title, std::string("Error Report"));
  QCOMPARE(p.icon, PromptIcon::kStop);
  QCOMPARE(p.Text(), std::string("One or more inconsistencies were found:\r\rError - father's sex\r"
                                 "Mother's record not found\rChild's record not found\r"
                                 "No marriage/relationship found for parents\r"));
  // The window shows whoever was found even when the search fails, and leaves the others blank.
  // Unlike in the merge window, the names come without padding, so they are compared without T.
  QCOMPARE(Label(w, "FFName"), QStringLiteral("Girl"));
  QCOMPARE(Label(w, "MFName"), QString());
  QVERIFY(!connect->isEnabled());
  // Empties the list of messages, so that the check after the next search sees only new ones.
  t.prompter_.Clear();
  Type(w->findChild<QLineEdit*>("txtFather"), QString::number(dad));
  Type(w->findChild<QLineEdit*>("txtMother"), QString::number(mum));
  Type(w->findChild<QLineEdit*>("txtChild"), QString::number(kid));
  search->click();
  QVERIFY(t.prompter_.asked().empty());
  QVERIFY(connect->isEnabled());
  QCOMPARE(Label(w, "lblCFName"), QStringLiteral("Kid"));
  connect->click();
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  QCOMPARE(t.prompter_.asked()[0].title, std::string("Confirmation"));
  QCOMPARE(t.prompter_.asked()[0].Text(), std::string("Done"));
  // One search allows one connection; the next needs a new Search.
  QVERIFY(!connect->isEnabled());
  QCOMPARE(t.db().PersonById(kid).f_num, dad);
  QCOMPARE(t.db().PersonById(kid).m_num, mum);
  // The numbers stay in the boxes after the write, which lets the same search be repeated below
  // without typing.
  QCOMPARE(w->findChild<QLineEdit*>("txtChild")->text(), QString::number(kid));
  // The same Search again: the parents are entered now.
  t.prompter_.Clear();
  search->click();
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  QCOMPARE(t.prompter_.asked()[0].Text(), std::string("One or more inconsistencies were found:\r\r"
                                                      "Child's father already entered\r"
                                                      "Child's mother already entered\r"));
  tick->setChecked(true);
  search->click();
  QVERIFY(connect->isEnabled());
  // Adds a digit to the mother's number, so the boxes no longer hold what was searched and Connect
  // must go off.
  QTest::keyClicks(w->findChild<QLineEdit*>("txtMother"), "1");
  QVERIFY(!connect->isEnabled());
}

// Gran is Dad's father, so connecting Gran as a child of Dad would close a loop. The second half
// checks that Clear returns the window to its starting state.
void DevToolsWindowTest::connectClearAndTheAncestorCheck() {
  Tree t;
  const int64_t gran = t.AddPerson("Gran", "M");
  const int64_t dad = t.AddPerson("Dad", "M", gran), mum = t.AddPerson("Mum", "F");
  t.Marry(dad, mum);
  QWidget* w = t.Open("frmPardevtool");
  Type(w->findChild<QLineEdit*>("txtFather"), QString::number(dad));
  Type(w->findChild<QLineEdit*>("txtMother"), QString::number(mum));
  Type(w->findChild<QLineEdit*>("txtChild"), QString::number(gran));
  w->findChild<QPushButton*>("cmdSearch")->click();
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  QCOMPARE(t.prompter_.asked()[0].Text(), std::string("One or more inconsistencies were found:\r\r"
                                                      "Child cannot be an ancestor of its own parents\r"));
  QVERIFY(!w->findChild<QPushButton*>("cmdConnect")->isEnabled());
  // Added while the window is open: the search has to read the database afresh to find this
  // person.
  const int64_t kid = t.AddPerson("Kid", "F");
  Type(w->findChild<QLineEdit*>("txtChild"), QString::number(kid));
  // Kid has no parents, so the search would pass without the tick; it is set to give Clear
  // something to undo.
  w->findChild<QCheckBox*>("chkExistingParents")->setChecked(true);
  w->findChild<QPushButton*>("cmdSearch")->click();
  QVERIFY(w->findChild<QPushButton*>("cmdConnect")->isEnabled());
  w->findChild<QPushButton*>("cmdClear")->click();
  QVERIFY(!w->findChild<QPushButton*>("cmdConnect")->isEnabled());
  QVERIFY(!w->findChild<QCheckBox*>("chkExistingParents")->isChecked());
  // Clear puts "0" in the number boxes and does not leave them empty.
  for (const char* box : {"txtFather", "txtMother", "txtChild"})
    QCOMPARE(w->findChild<QLineEdit*>(box)->text(), QStringLiteral("0"));
  // The name labels of the parents have no prefix, but the full titles and all of the child's
  // labels begin with lbl. A misspelt name here fails the comparison, because Label then returns
  // its "<no ...>" text.
  for (const char* f :
       {"FFName", "FLName", "lblFFullTitle", "FDOB", "FDOD", "MFName", "MLName", "lblMFullTitle", "MDOB",
        "MDOD", "lblCFName", "lblCLName", "lblCFullTitle", "lblCDOB", "lblCDOD"})
    QCOMPARE(Label(w, f), QString());
  // Connect was enabled but never pressed, so neither Search nor Clear may have written a parent.
  QCOMPARE(t.db().PersonById(kid).f_num, int64_t(0));
}

// Calls the three commands by name through the registry, as a menu does. Restore has to come last:
// it reads the set that BackUp wrote and leaves the tables closed.
void DevToolsWindowTest::menuProceduresAreRegisteredAndAsk() {
  Tree t;
  for (const char* proc : {"CleanUp", "BackUp", "Restore"}) QVERIFY(t.registry_.HasProc(proc));
  for (const char* w : {"frmMergeDevTool", "frmPardevtool"}) QVERIFY(t.registry_.IsRegistered(w));
  // Clean Up: one notice.
  QVERIFY(t.registry_.Call("CleanUp"));
  QCOMPARE(t.prompter_.asked().size(), size_t(1));
  QCOMPARE(t.prompter_.asked()[0], maintenance::CleanUpDonePrompt());
  // Back Up into a new folder, Yes to the preferences.
  t.prompter_.Clear();
  QTemporaryDir backup;
  // The folder is queued before the call, because the dialog is answered while the command is
  // still running.
  t.dialogs_.folders.push_back(backup.path().toStdString());
  QVERIFY(t.registry_.Call("BackUp"));
  QCOMPARE(t.prompter_.asked().size(), size_t(3));
  QCOMPARE(t.prompter_.asked()[2], maintenance::BackUpFinishedPrompt());
  // No reply is scripted for the questions, so this file is the proof that the one about the
  // preferences was taken as Yes.
  QVERIFY(std::filesystem::exists(backup.path().toStdString() + "/userprefs.dbf"));
  // Restore from it: the dialog starts in the home folder; the windows close and the program ends.
  t.prompter_.Clear();
  // Gives Restore an open window to close. The pointer must not be used after the call.
  QWidget* merge = t.Open("frmMergeDevTool");
  QVERIFY(merge);
  t.dialogs_.folders.push_back(backup.path().toStdString());
  QVERIFY(t.registry_.Call("Restore"));
  QCOMPARE(t.dialogs_.folder_requests.back().start, QDir::homePath().toStdString());
  QCOMPARE(t.dialogs_.folder_requests.back().title, std::string("Location to import data from:"));
  QCOMPARE(t.prompter_.asked().size(), size_t(2));
  // The cleanup step ran once, and it was Restore that ran it.
  QCOMPARE(t.cleanups_, 1);
  // Person 1 is the root and exists, so the failure does not come from an absent person.
  QVERIFY(!t.db().AppendNumber(1, 5).ok());  // the tables are closed
}

void DevToolsWindowTest::escapeClosesAndTheWindowCannotBeMaximised_data() {
  // The column names and their type must match the QFETCH lines of the test, which look the values
  // up by name.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("box");  // a number box to type into first
  QTest::newRow("merge") << QString("frmMergeDevTool") << QString("txtRec1");
  QTest::newRow("connect") << QString("frmPardevtool") << QString("txtChild");
}

// Runs once for each data row. Escape is sent to a number box that has just been edited, so the
// key has to close the window even while the box has the focus.
void DevToolsWindowTest::escapeClosesAndTheWindowCannotBeMaximised() {
  QFETCH(QString, name);
  QFETCH(QString, box);
  Tree t;
  // A QPointer turns null when the window is deleted; a plain pointer would go on pointing at
  // freed memory and could not be tested.
  QPointer<QWidget> w = t.Open(name.toLatin1().constData());
  QVERIFY(w);
  const Qt::WindowFlags flags = w->windowFlags();
  // With this flag Qt leaves out its default title bar buttons and offers just those asked for,
  // which is why the close button is checked separately.
  QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  // A window of fixed size: desktops that ignore the button hints still offer no maximise for it.
  QCOMPARE(w->minimumSize(), w->maximumSize());
  auto* number = w->findChild<QLineEdit*>(box);
  QVERIFY(number);
  number->setFocus();
  QTest::keyClicks(number, "12");
  QTest::keyClick(number, Qt::Key_Escape);
  // The window may be deleted only when the event loop runs again after the key, so the check is
  // repeated until it holds or times out.
  QTRY_VERIFY(w.isNull());  // closed, and gone as every closed window
  // The registry must drop a closed window too, or a later lookup would return one that is gone.
  QVERIFY(!t.registry_.Find(name.toStdString()));
}

// Supplies main with a QApplication, which widgets need. The moc file is included after it because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(DevToolsWindowTest)
#include "dev_tools_window_test.moc"
