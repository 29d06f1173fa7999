// Window tests of the record editor frame and its pages, on real widgets offscreen with scripted answers.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "editor/add_edit_window.h"
#include "editor/editor_page_widget.h"
#include "editor/editor_registration_qt.h"
#include "shell/message_box_prompter_qt.h"
#include "testing/test_app_qt.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

using namespace wrenlow;
using wrenlow::testing::T;
using wrenlow::testing::TestApp;
using wrenlow::testing::Titles;
using wrenlow::testing::TypeInto;

namespace {

// Hands a page over as a plain QWidget, so the helpers below need nothing but its child controls
// and object name.
QWidget* Page(AddEditWindow* w, int n) { return w->page(n); }

// Finds a control by class and object name at any depth below the page. A missing one, or one of
// another class, ends the run through qFatal, so callers use the result without a null check. The
// search starts at a page because names repeat: txtFName is on the Individual, Marriage and
// Children pages.
template <typename T>
T* Child(QWidget* page, const char* name) {
  T* c = page->findChild<T*>(QString::fromLatin1(name));
  if (!c) qFatal("no control %s on %s", name, qPrintable(page->objectName()));
  return c;
}

QLineEdit* Box(AddEditWindow* w, int page, const char* name) { return Child<QLineEdit>(Page(w, page), name); }
// Asks for the common base class, so the lookup holds whatever kind of button a page uses for the
// name.
QAbstractButton* Button(AddEditWindow* w, int page, const char* name) {
  return Child<QAbstractButton>(Page(w, page), name);
}
// Reads the light from a dynamic property of the label, not from its picture. A label that never
// had the property set also reads as false, so it is the checks for true that prove the property
// is kept.
bool Lit(AddEditWindow* w, int page) {
  return Child<QLabel>(Page(w, page), "imgLight")->property("lit").toBool();
}

// The real message boxes, answered by a click as soon as each one is open.
class ClickingPrompter : public Prompter {
 public:
  // Takes the next queued answer, or the prompt's default once the queue is empty. The count goes
  // up before the box opens, so it includes a question that is still on the screen.
  Answer Ask(const Prompt& p) override {
    ++shown;
    const Answer want = answers.empty() ? p.default_answer : answers.takeFirst();
    // The click has to be scheduled before the box opens: real.Ask does not return until the box
    // is answered, and the timer fires inside the box's own event loop.
    QTimer::singleShot(0, [want] { Click(want); });
    return real.Ask(p);
  }
  // Presses the button on whatever message box is modal. If the timer fires before the box is up,
  // it tries again on a later turn of the event loop, so that the answer is not lost.
  static void Click(Answer want) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      QTimer::singleShot(0, [want] { Click(want); });
      return;
    }
    // An answer other than OK, Yes or No becomes Cancel. The box must really have the chosen
    // button, as QMessageBox::button gives null for one it lacks; so queue only answers that the
    // prompt offers.
    QMessageBox::StandardButton b = want == Answer::kOk    ? QMessageBox::Ok
                                    : want == Answer::kYes ? QMessageBox::Yes
                                    : want == Answer::kNo  ? QMessageBox::No
                                                           : QMessageBox::Cancel;
    box->button(b)->click();
  }
  MessageBoxPrompter real;
  QList<Answer> answers;
  int shown = 0;
};

}  // namespace

// QTest runs the private slots one by one, and a slot ending in _data supplies the rows for the
// test of the same name. The tests share nothing: each builds its own TestApp, fills it with a few
// persons, drives the window through its controls and then usually reopens the tables to see what
// was stored.
class AddEditWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void captionTabsAndNavigationByPartnerCount_data();
  void captionTabsAndNavigationByPartnerCount();
  void typingMarksPageAndCancelRestores();
  void individualSaveWritesRowAndConfirms();
  void unencodableCharacterIsRefusedNamingTheBox();
  void enteringEmptyCensusPageAsksForBlankAndSaveCreatesGroup();
  void marriagePageRefusesBlankWithoutSex();
  void addingPartnerForManWritesPersonAndMarriage();
  void nextPartnerSurvivesReactivationAndSaveWritesIt();
  void childAddedWithShownSecondPartner();
  void childlessCoupleFollowsTheShownPartner();
  void closeWithChangesOnTwoPagesSavesInPageOrder();
  void closeNoCancelsEverything();
  void switchingPersonWithOtherTabChangedIsRefused();
  void swapSwitchesToShownPartner();
  void reactivationRefillsStoredValuesKeepingLight();
  void newOpeningReplacesOldWithoutAsking();
  void openingWithoutNumberWarnsAndCloses();
  void historyAndMiscSaveIntoOneNotesRow();
  void realMessageBoxesNeitherRepeatTheQuestionNorRefillThePage();
  void everyBoxHasTheEditMenuAndTheLightSaves();
  void childSexLockFollowsTheShownChild();
  void censusReturnMovesToItsNewYearAfterSave();
  void addWithUnsavedChanges_data();
  void addWithUnsavedChanges();
  void everyPageFitsTheSmallestWindow();
  void tabFollowsThePageFromBurialToNotes_data();
  void tabFollowsThePageFromBurialToNotes();
};

// The three rows stand on the sides of two limits: Swap needs at least one partner, stepping and
// sorting need more than one. The sex choice is free only while there is no partner.
void AddEditWindowTest::captionTabsAndNavigationByPartnerCount_data() {
  QTest::addColumn<int>("partners");
  QTest::addColumn<bool>("swap");
  QTest::addColumn<bool>("stepping");  // Previous, Next, Sort Marriages and the list
  QTest::addColumn<bool>("sexChoice");
  QTest::newRow("none") << 0 << false << false << true;
  QTest::newRow("one") << 1 << true << false << false;
  QTest::newRow("three") << 3 << true << true << false;
}

void AddEditWindowTest::captionTabsAndNavigationByPartnerCount() {
  QFETCH(int, partners);
  QFETCH(bool, swap);
  QFETCH(bool, stepping);
  QFETCH(bool, sexChoice);
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  // AddPerson takes no title or suffix, so the row is read back, completed and written again
  // before the editor opens and builds its caption from it.
  Person p = t.db().PersonById(man);
  p.title = "Dr.";
  p.sjn = "Jr.";
  TestApp::Check(t.db().UpdatePerson(p));
  for (int i = 0; i < partners; ++i) {
    const int64_t wife = t.AddPerson(i == 1 ? "Beth" : "Ann", "Wren", "F");
    // The second wife alone gets the flag, so in the row with three partners exactly one line of
    // the list must carry a star.
    if (i == 1) {
      Person b = t.db().PersonById(wife);
      b.a_flag = true;
      TestApp::Check(t.db().UpdatePerson(b));
    }
    t.Marry(man, wife, i + 1);
  }
  auto* w = t.OpenEditor<AddEditWindow>(man);
  QVERIFY(w);
  QCOMPARE(w->windowTitle(), QStringLiteral("Edit:   Dr. John Lark Jr."));
  // Leaving is meant to go through the Close button, which asks about unsaved pages, so the frame
  // must offer no close box of its own.
  QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
  QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  auto* tabs = w->findChild<QTabWidget*>();
  QStringList captions;
  for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
  QCOMPARE(captions,
           (QStringList{"Individual", "Marriages/Unions", "Children", "Census", "History", "Misc"}));

  // isVisible is false for a control on a tab page that is not in front, so page 2 has to be shown
  // before its buttons are checked. The page 1 checks further down ask for enabled and checked,
  // which do not depend on that.
  w->ShowPage(2);
  QCOMPARE(Button(w, 2, "CmdSwap")->isVisible(), swap);
  for (const char* n : {"cmdPrev", "cmdNext", "cmdSortMarr"}) {
    QCOMPARE(Button(w, 2, n)->isVisible(), stepping);
    QCOMPARE(Button(w, 2, n)->isEnabled(), stepping);
  }
  auto* list = Child<QLabel>(Page(w, 2), "lblSpouses");
  QCOMPARE(list->isVisible(), stepping);
  if (stepping) {
    // Each name is preceded by five columns: ">>" at the start marks the partner shown, a star in
    // the fourth column marks the one with a_flag. The names therefore line up whichever marks a
    // line has.
    QCOMPARE(list->text(), QStringLiteral(">>   Ann Wren\n   * Beth Wren\n     Ann Wren"));
  }
  // In spite of its name this box holds the line of the edited person, title and suffix included,
  // and not the partner's.
  QCOMPARE(Box(w, 2, "txtSpouseName")->text(), QStringLiteral("Dr. John Lark Jr."));
  QCOMPARE(Child<QRadioButton>(Page(w, 1), "optMale")->isEnabled(), sexChoice);
  QCOMPARE(Child<QRadioButton>(Page(w, 1), "optFemale")->isEnabled(), sexChoice);
  QVERIFY(Child<QRadioButton>(Page(w, 1), "optMale")->isChecked());
  // Delete stays disabled on both pages in each of the three rows, so it does not depend on the
  // number of partners.
  QVERIFY(!Button(w, 2, "cmdDelete")->isEnabled());
  QVERIFY(!Button(w, 1, "cmdDelete")->isEnabled());
}

void AddEditWindowTest::typingMarksPageAndCancelRestores() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(id);
  // Read through the Qt property, so the test also pins the property's name; it returns the same
  // flag as changes(1).
  QVERIFY(!w->property("changes1").toBool());
  QVERIFY(!Lit(w, 1));
  QLineEdit* f = Box(w, 1, "txtFName");
  // The keys land behind the stored text, giving "Johnny". Tests that want to replace a value
  // select or clear it first.
  TypeInto(f, "ny");
  QVERIFY(w->property("changes1").toBool());
  QVERIFY(Lit(w, 1));
  QCOMPARE(f->text(), QStringLiteral("Johnny"));
  // A change of the privacy spinner or a check box marks the page as well; other pages stay clean.
  for (int n = 2; n <= 6; ++n) QVERIFY(!w->changes(n));
  Button(w, 1, "cmdCancel")->click();
  QCOMPARE(f->text(), QStringLiteral("John"));
  QVERIFY(!w->property("changes1").toBool());
  QVERIFY(!Lit(w, 1));
  Child<QCheckBox>(Page(w, 1), "chkVet")->click();
  QVERIFY(w->changes(1));
  // Typing, Cancel and the check box must all work without a question; Cancel drops the typing at
  // once.
  QVERIFY(t.prompter().asked().empty());
  // The privacy spinner stops at 3 on this page.
  QCOMPARE(Child<QSpinBox>(Page(w, 1), "spnPrivacyLvl")->maximum(), 3);
  // The limit belongs to the page: the spinner of the same name goes one step further for a child
  // than for the edited person.
  QCOMPARE(Child<QSpinBox>(Page(w, 3), "spnPrivacyLvl")->maximum(), 4);
}

void AddEditWindowTest::individualSaveWritesRowAndConfirms() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "");
  auto* w = t.OpenEditor<AddEditWindow>(id);
  // Typed with blanks at both ends; the value expected after the save has neither.
  TypeInto(Box(w, 1, "txtBorn"), "  12 May 1850  ");
  TypeInto(Box(w, 1, "txtLName"), "s");
  Child<QCheckBox>(Page(w, 1), "chkDNA")->click();
  Button(w, 1, "cmdSave")->click();
  QCOMPARE(Titles(t.prompter()), QStringList{"Record Save"});
  QCOMPARE(t.prompter().asked()[0].Text(), std::string("Update Successful"));
  QVERIFY(!w->changes(1));
  QVERIFY(!Lit(w, 1));
  // The title is rebuilt by PersonRenamed from the window's working data, so the new name here
  // shows that the Save updated that data too, and not just the table.
  QCOMPARE(w->windowTitle(), QStringLiteral("Edit:   John Larks"));
  // The values are read after a reopen, so they come from what was stored and not from what the
  // window or the open database still holds.
  t.Reopen();
  Person p = t.db().PersonById(id);
  QCOMPARE(T(p.dob), std::string("12 May 1850"));
  QCOMPARE(T(p.l_name), std::string("Larks"));
  QVERIFY(p.dnamatch);
  QCOMPARE(T(p.sex), std::string());  // blank sex with no option chosen stays blank
  // Saving with nothing changed still writes and confirms; with confirmations off nothing is shown.
  t.SetConfirmations(false);
  t.prompter().Clear();
  Button(w, 1, "cmdSave")->click();
  QVERIFY(t.prompter().asked().empty());
}

void AddEditWindowTest::unencodableCharacterIsRefusedNamingTheBox() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(id);
  QLineEdit* f = Box(w, 1, "txtFName");
  f->selectAll();
  TypeInto(f, QStringLiteral("J\u0100n"));
  // A second, valid value goes in beside the bad one. The refusal has to hold back the whole
  // record, so the birth date must still be empty after the reopen.
  TypeInto(Box(w, 1, "txtBorn"), "1850");
  Button(w, 1, "cmdSave")->click();
  QCOMPARE(t.prompter().asked().size(), size_t(1));
  const Prompt& p = t.prompter().asked()[0];
  QCOMPARE(p.icon, PromptIcon::kStop);
  const QString text = QString::fromStdString(p.Text());
  // The message must use the caption the user sees, not the control's name, and show the
  // character, so that it can be found in a long page.
  QVERIFY2(text.contains(QStringLiteral("First Name")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("\u0100")), qPrintable(text));
  // The page keeps what was typed and its light; nothing reached the table.
  QCOMPARE(f->text(), QStringLiteral("J\u0100n"));
  QVERIFY(w->changes(1));
  QVERIFY(Lit(w, 1));
  t.Reopen();
  QCOMPARE(T(t.db().PersonById(id).f_name), std::string("John"));
  QCOMPARE(T(t.db().PersonById(id).dob), std::string());
  // Characters code page 1252 holds are stored and read back as typed.
  f->clear();
  TypeInto(f, QStringLiteral("Jos\u00e9 \u20ac"));
  Button(w, 1, "cmdSave")->click();
  t.Reopen();
  // In code page 1252 the accented e is byte E9 and the euro sign byte 80. The euro tells this
  // code page from Latin-1, which has no such sign.
  QCOMPARE(T(t.db().PersonById(id).f_name), std::string("Jos\xE9 \x80"));
}

void AddEditWindowTest::enteringEmptyCensusPageAsksForBlankAndSaveCreatesGroup() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  // Opening on page 4 gives the focus to that page's first box from within the constructor; that
  // must not count as the user entering it.
  auto* w = t.OpenEditor<AddEditWindow>(id, 4);
  QCOMPARE(w->currentpage(), 4);
  QVERIFY(t.prompter().asked().empty());  // showing the page alone asks nothing
  // Turning to the page while the focus is on another page, by Ctrl+Tab or by a click on its tab, asks
  // nothing.
  w->ShowPage(3);
  QWidget* sort = Button(w, 3, "cmdSortKids");
  // The focus is set after ShowPage, which moves it to the tab bar when it was on another page.
  // Without this step the key press and the click below would not start from inside page 3.
  sort->setFocus(Qt::MouseFocusReason);
  // The key press reaches the tab widget's event filter, which moves the focus to the tab bar
  // before the page turns. Otherwise the hidden page could hand its focus to a box of the census
  // page and set off the blank question.
  QTest::keyClick(sort, Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(w->currentpage(), 4);
  w->ShowPage(3);
  sort->setFocus(Qt::MouseFocusReason);
  QTabBar* bar = w->findChild<QTabWidget*>()->tabBar();
  // Tab rectangles count from 0 and pages from 1, so tab 3 is page 4.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
  QCOMPARE(w->currentpage(), 4);
  QVERIFY(t.prompter().asked().empty());
  // The answer is queued first because the question is asked inside the setFocus call that
  // follows; the titles are compared right after it, with no waiting.
  t.prompter().Queue(Answer::kOk);
  Box(w, 4, "txtCounty")->setFocus(Qt::MouseFocusReason);
  QCOMPARE(Titles(t.prompter()), QStringList{"Add a record blank?"});
  const Prompt& q = t.prompter().asked()[0];
  QCOMPARE(q.buttons, PromptButtons::kOkCancel);
  QVERIFY(w->bAddCensus());
  // A prepared blank sets bAddCensus and turns the light on but is no change yet. CloseForm looks
  // at the change flags alone, so it would not ask about an untouched blank.
  QVERIFY(!w->changes(4));
  QVERIFY(Lit(w, 4));
  // The focus may move to Year only after the question has closed, so this check lets the event
  // loop run until it does.
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Box(w, 4, "txtYear")));
  for (const char* n : {"cmdAdd", "cmdDelete", "cmdPrev", "cmdNext"}) QVERIFY(!Button(w, 4, n)->isEnabled());
  // Entering another box while nothing is typed clears again and goes back to Year, without a question.
  Box(w, 4, "txtEntry03")->setFocus(Qt::MouseFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Box(w, 4, "txtYear")));
  QCOMPARE(t.prompter().asked().size(), size_t(1));
  QTest::keyClicks(Box(w, 4, "txtYear"), "1881");
  QVERIFY(w->changes4());
  // Once Year holds typing the page counts as changed, and entering County or an entry line no
  // longer clears the boxes or sends the focus back.
  TypeInto(Box(w, 4, "txtCounty"), "Kent");
  TypeInto(Box(w, 4, "txtEntry01"), "John Lark");
  Button(w, 4, "cmdSave")->click();
  QVERIFY(!w->changes4());
  QVERIFY(!w->bAddCensus());
  QVERIFY(!Lit(w, 4));
  QVERIFY(Button(w, 4, "cmdAdd")->isEnabled());
  t.Reopen();
  // John was in no family group. A census return is stored under a group, so the save has to
  // create one with him as its single member before the return can be found through it.
  const int64_t fam = t.db().FamilyOf(id);
  QVERIFY(fam > 0);
  QCOMPARE(t.db().FamilyMembers(fam), std::vector<int64_t>{id});
  auto returns = t.db().CensusOf(fam);
  QCOMPARE(returns.size(), size_t(1));
  QCOMPARE(T(returns[0].c_year), std::string("1881"));
  QCOMPARE(T(returns[0].county), std::string("Kent"));
  QCOMPARE(T(returns[0].info[0]), std::string("John Lark"));
}

void AddEditWindowTest::marriagePageRefusesBlankWithoutSex() {
  TestApp t(&RegisterEditorWindows);
  // The stored sex is empty. For a man the page stores the new partner as F and him as the groom;
  // with no sex it has nothing to go by, so it refuses instead of guessing.
  const int64_t id = t.AddPerson("Pat", "Lark", "");
  auto* w = t.OpenEditor<AddEditWindow>(id, 2);
  Button(w, 2, "cmdAdd")->click();
  QCOMPARE(Titles(t.prompter()), QStringList{"Missing Data"});
  QCOMPARE(t.prompter().asked()[0].Text(), std::string("You must first enter a sex on the Individual page"));
  // The flag Add turned on stays on; the boxes and the light are as they were.
  QVERIFY(w->bAddMarr());
  QVERIFY(!Lit(w, 2));
  QVERIFY(Button(w, 2, "cmdAdd")->isEnabled());
}

void AddEditWindowTest::addingPartnerForManWritesPersonAndMarriage() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(man, 2);
  // Entering a box of the empty page asks the blank question; Cancel leaves the page as it was.
  t.prompter().Queue(Answer::kCancel);
  Box(w, 2, "txtLName")->setFocus(Qt::MouseFocusReason);
  QCOMPARE(Titles(t.prompter()), QStringList{"Add a record blank?"});
  QCOMPARE(t.prompter().asked()[0].lines,
           (std::vector<std::string>{"You will need to add a blank", "record before adding a marriage.", "",
                                     "Add a Blank Record?"}));
  QVERIFY(!w->bAddMarr());
  QVERIFY(!Lit(w, 2));
  // Add prepares the blank at once, without a question.
  t.prompter().Clear();
  Button(w, 2, "cmdAdd")->click();
  QVERIFY(t.prompter().asked().empty());
  QVERIFY(w->bAddMarr());
  QVERIFY(Lit(w, 2));
  for (const char* n : {"cmdAdd", "cmdDelete"}) QVERIFY(!Button(w, 2, n)->isEnabled());
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Box(w, 2, "txtFName")));
  // Typed straight into First Name without setting the focus, since the check before has shown
  // that Add already put it there.
  QTest::keyClicks(Box(w, 2, "txtFName"), "Mary");
  TypeInto(Box(w, 2, "txtLName"), "Wren");
  TypeInto(Box(w, 2, "txtMarried"), "1875");
  Button(w, 2, "cmdSave")->click();
  QVERIFY(!w->changes2());
  QVERIFY(!w->bAddMarr());
  // The page takes on the look of a person with one partner straight after the save, without being
  // reopened: Swap appears, while Previous and Sort Marriages stay hidden.
  QVERIFY(Button(w, 2, "CmdSwap")->isVisible());
  QVERIFY(!Button(w, 2, "cmdPrev")->isVisible());
  QVERIFY(!Button(w, 2, "cmdSortMarr")->isVisible());
  QVERIFY(Button(w, 2, "cmdAdd")->isEnabled());
  // With a partner the sex choice is locked.
  QVERIFY(!Child<QRadioButton>(Page(w, 1), "optMale")->isEnabled());
  t.Reopen();
  // Counts on the new partner taking the number after the man's, the last one given out. Adding
  // another person before the save would break this.
  const int64_t wife = man + 1;
  Person p = t.db().PersonById(wife);
  QCOMPARE(T(p.f_name), std::string("Mary"));
  // Nobody typed a sex for her; it follows from the man's M.
  QCOMPARE(T(p.sex), std::string("F"));
  auto ms = t.db().MarriagesAsGroom(man);
  QCOMPARE(ms.size(), size_t(1));
  QCOMPARE(ms[0].b_num, wife);
  QCOMPARE(ms[0].m_order, int64_t(1));
  QCOMPARE(T(ms[0].dom), std::string("1875"));
}

void AddEditWindowTest::nextPartnerSurvivesReactivationAndSaveWritesIt() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t a = t.AddPerson("Ann", "Wren", "F");
  const int64_t b = t.AddPerson("Beth", "Dove", "F");
  t.Marry(man, a, 1);
  t.Marry(man, b, 2);
  auto* w = t.OpenEditor<AddEditWindow>(man, 2);
  Button(w, 2, "cmdNext")->click();
  QCOMPARE(Box(w, 2, "txtFName")->text(), QStringLiteral("Beth"));
  Button(w, 2, "cmdNext")->click();  // stays on the last
  QCOMPARE(Box(w, 2, "txtFName")->text(), QStringLiteral("Beth"));
  // Activating a second window sets the editor's refill flag, and coming back runs Activate. That
  // refills the pages but does not run loadcursors, which would set the shown partner back to 0;
  // so Beth must still be shown.
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
  QCOMPARE(Box(w, 2, "txtFName")->text(), QStringLiteral("Beth"));
  QVERIFY(
      Child<QLabel>(Page(w, 2), "lblSpouses")->text().startsWith(QStringLiteral("     Ann Wren\n>>   Beth")));
  TypeInto(Box(w, 2, "txtMWhere"), "York");
  Button(w, 2, "cmdSave")->click();
  t.Reopen();
  auto ms = t.db().MarriagesAsGroom(man);
  QCOMPARE(ms.size(), size_t(2));
  // The first marriage must stay empty. A save that wrote to the first partner instead of the
  // shown one would put York here.
  QCOMPARE(T(ms[0].m_where), std::string());
  QCOMPARE(T(ms[1].m_where), std::string("York"));
  QCOMPARE(ms[1].b_num, b);
  // Previous on the first partner keeps it shown.
  Button(w, 2, "cmdPrev")->click();
  Button(w, 2, "cmdPrev")->click();
  QCOMPARE(Box(w, 2, "txtFName")->text(), QStringLiteral("Ann"));
}

void AddEditWindowTest::childAddedWithShownSecondPartner() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t a = t.AddPerson("Ann", "Wren", "F");
  const int64_t b = t.AddPerson("Beth", "Dove", "F");
  t.Marry(man, a, 1);
  t.Marry(man, b, 2);
  // The existing child has order 4, so the new one must be stored with 5, one above the highest.
  // Taking the number of children plus one would give 2.
  t.AddPerson("Tom", "Lark", "M", man, a, 4);
  auto* w = t.OpenEditor<AddEditWindow>(man, 2);
  Button(w, 2, "cmdNext")->click();
  w->ShowPage(3);
  QCOMPARE(Box(w, 3, "txtFName")->text(), QStringLiteral("Tom"));
  // For a stored child the mother comes from the child's own record, so Ann is shown although Beth
  // is the partner chosen on the Marriage page.
  QCOMPARE(Box(w, 3, "txtMother")->text(), QStringLiteral("Ann Wren"));
  Button(w, 3, "cmdAdd")->click();
  QVERIFY(w->bAddChild());
  QCOMPARE(Box(w, 3, "txtLName")->text(), QStringLiteral("Lark"));
  QCOMPARE(Box(w, 3, "txtFather")->text(), QStringLiteral("John Lark"));
  // For a new child the couple is the edited person and the partner shown on page 2, now Beth. The
  // last name is filled in as well, and is stored below although nobody types it.
  QCOMPARE(Box(w, 3, "txtMother")->text(), QStringLiteral("Beth Dove"));
  QVERIFY(Child<QRadioButton>(Page(w, 3), "optFemale")->isEnabled());
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Box(w, 3, "txtFName")));
  QTest::keyClicks(Box(w, 3, "txtFName"), "Sue");
  Child<QRadioButton>(Page(w, 3), "optFemale")->click();
  Button(w, 3, "cmdSave")->click();
  QVERIFY(!w->changes3());
  // After the save the page stays on the new child and does not fall back to the first.
  QCOMPARE(Box(w, 3, "txtFName")->text(), QStringLiteral("Sue"));
  t.Reopen();
  auto kids = t.db().ChildrenOfFather(man);
  QCOMPARE(kids.size(), size_t(2));
  QCOMPARE(T(kids[1].f_name), std::string("Sue"));
  QCOMPARE(kids[1].m_num, b);
  QCOMPARE(kids[1].ord, int64_t(5));
  QCOMPARE(T(kids[1].l_name), std::string("Lark"));
  QCOMPARE(T(kids[1].sex), std::string("F"));
}

void AddEditWindowTest::childlessCoupleFollowsTheShownPartner() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  t.Marry(man, t.AddPerson("Ann", "Wren", "F"), 1);
  t.Marry(man, t.AddPerson("Beth", "Dove", "F"), 2);
  auto* w = t.OpenEditor<AddEditWindow>(man, 2);
  // The Children page is read while the Marriage page is in front. Activation fills the six pages
  // together, so a hidden one has its values too.
  QCOMPARE(Box(w, 3, "txtMother")->text(), QStringLiteral("Ann Wren"));
  // Changing the partner runs PartnersChanged, which refills the Children page as long as it has
  // neither unsaved typing nor a pending blank. With no child to show, the page gives the couple
  // itself.
  Button(w, 2, "cmdNext")->click();
  QCOMPARE(Box(w, 3, "txtFather")->text(), QStringLiteral("John Lark"));
  QCOMPARE(Box(w, 3, "txtMother")->text(), QStringLiteral("Beth Dove"));
  Button(w, 2, "cmdPrev")->click();
  QCOMPARE(Box(w, 3, "txtMother")->text(), QStringLiteral("Ann Wren"));
}

void AddEditWindowTest::closeWithChangesOnTwoPagesSavesInPageOrder() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  // With confirmations off, the list of prompts below holds just the Close question and the
  // refusal, not a message for the page that was saved.
  t.SetConfirmations(false);
  auto* w = t.OpenEditor<AddEditWindow>(id, 4);
  Box(w, 4, "txtYear")->setFocus(Qt::MouseFocusReason);  // blank question, OK
  QTest::keyClicks(Box(w, 4, "txtYear"), "1891");
  TypeInto(Box(w, 4, "txtCounty"), QStringLiteral("K\u0100nt"));  // the Census page cannot be saved
  w->ShowPage(1);
  TypeInto(Box(w, 1, "txtBWhere"), "Dover");
  // Drops the blank question from the list, so that the titles compared below begin with the Close
  // question.
  t.prompter().Clear();
  t.prompter().Queue(Answer::kYes);
  // A QPointer turns null when the window is destroyed. The checks after Close can therefore
  // accept both a deleted and a merely hidden window without touching a dead object.
  QPointer<AddEditWindow> alive(w);
  w->findChild<QPushButton*>("cmdCloseForm")->click();
  QCOMPARE(Titles(t.prompter()), (QStringList{"Save?", "Cannot Save"}));
  QCOMPARE(t.prompter().asked()[0].buttons, PromptButtons::kYesNoCancel);
  // The Individual page was saved first; the refused Census page keeps the window open on its values.
  QVERIFY(alive);
  // CloseForm saves page 1 and then page 4. The refusal on page 4 brings that page to the front
  // and returns before the window closes, but does not undo the save already made, so the first
  // flag is off and the fourth still on.
  QVERIFY(!w->changes1());
  QVERIFY(w->changes4());
  QCOMPARE(w->currentpage(), 4);
  t.Reopen();
  QCOMPARE(T(t.db().PersonById(id).b_where), std::string("Dover"));
  // The refused census save must not leave a family group behind; 0 means the person is in none.
  QCOMPARE(t.db().FamilyOf(id), int64_t(0));
  // Mended, the Close saves the census return and the window closes.
  Box(w, 4, "txtCounty")->clear();
  TypeInto(Box(w, 4, "txtCounty"), "Kent");
  // Only page 4 is still marked changed, so this Yes saves that one page and the window then
  // closes.
  t.prompter().Queue(Answer::kYes);
  w->findChild<QPushButton*>("cmdCloseForm")->click();
  QTRY_VERIFY(!alive || !alive->isVisible());
  t.Reopen();
  const int64_t fam = t.db().FamilyOf(id);
  QVERIFY(fam > 0);
  QCOMPARE(T(t.db().CensusOf(fam).at(0).county), std::string("Kent"));
}

void AddEditWindowTest::closeNoCancelsEverything() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(id);
  TypeInto(Box(w, 1, "txtFName"), "ny");
  w->ShowPage(5);
  TypeInto(w->findChild<QPlainTextEdit*>("edbHistory"), "A story");
  QVERIFY(w->changes5());
  QPointer<AddEditWindow> alive(w);
  // Cancel leaves CloseForm before a page is saved or cancelled, so both pages keep their typing
  // for the second attempt, which answers No.
  t.prompter().Queue(Answer::kCancel);
  w->CloseForm();
  QVERIFY(alive && alive->isVisible());
  t.prompter().Queue(Answer::kNo);
  w->CloseForm();
  QTRY_VERIFY(!alive || !alive->isVisible());
  t.Reopen();
  QCOMPARE(T(t.db().PersonById(id).f_name), std::string("John"));
  // Saving the history text would have created a family group, so 0 shows that the notes were
  // dropped as well as the name.
  QCOMPARE(t.db().FamilyOf(id), int64_t(0));
}

void AddEditWindowTest::switchingPersonWithOtherTabChangedIsRefused() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  // A switch also needs a current person. It is set here so that the unchanged number at the end
  // can come only from the changed History page, and not from a missing current person.
  t.app().current.id = man;
  auto* w = t.OpenEditor<AddEditWindow>(man, 5);
  TypeInto(w->findChild<QPlainTextEdit*>("edbHistory"), "Notes");
  w->ShowPage(2);
  // Page 2 itself is clean; the flag that blocks the switch is on page 5. No offer to save is
  // made: the user has to go back to that tab and settle it there.
  Button(w, 2, "CmdSwap")->click();
  QCOMPARE(Titles(t.prompter()), QStringList{"Pending changes"});
  QCOMPARE(t.prompter().asked()[0].Text(), std::string("You have unsaved changes on another tab"));
  QCOMPARE(t.prompter().asked()[0].icon, PromptIcon::kStop);
  QCOMPARE(w->edited_id(), man);
  QVERIFY(w->changes5());
}

void AddEditWindowTest::swapSwitchesToShownPartner() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  auto* w = t.OpenEditor<AddEditWindow>(man, 2);
  // Without a current person in the main window nothing happens.
  Button(w, 2, "CmdSwap")->click();
  QCOMPARE(w->edited_id(), man);
  // The current person serves only as a condition for the switch. The last check makes sure that
  // the swap leaves it on the man.
  t.app().current.id = man;
  // Unsaved typing on the current page: checksave asks, No discards, then the switch happens.
  TypeInto(Box(w, 2, "txtMWhere"), "York");
  // No makes checksave cancel the page, which clears its change flag, so checksave returns true
  // and the switch goes on.
  t.prompter().Queue(Answer::kNo);
  Button(w, 2, "CmdSwap")->click();
  QCOMPARE(Titles(t.prompter()), QStringList{"Save?"});
  // Yes and No only: unlike the question of the Close button, this one offers no Cancel.
  QCOMPARE(t.prompter().asked()[0].buttons, PromptButtons::kYesNo);
  QCOMPARE(w->edited_id(), wife);
  QCOMPARE(w->windowTitle(), QStringLiteral("Edit:   Ann Wren"));
  // The two have changed places: Ann is now the edited person, and the Marriage page, read again
  // for her, shows John as the partner.
  QCOMPARE(Box(w, 1, "txtFName")->text(), QStringLiteral("Ann"));
  QCOMPARE(Box(w, 2, "txtFName")->text(), QStringLiteral("John"));
  QVERIFY(!w->changes2());
  QCOMPARE(t.app().current.id, man);
}

void AddEditWindowTest::reactivationRefillsStoredValuesKeepingLight() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(id);
  TypeInto(Box(w, 1, "txtFName"), "ny");
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
  // Activate fills the boxes from the working data but does not touch the change flags. The typed
  // letters are gone, while the flag and the light stay on until Save or Cancel.
  QCOMPARE(Box(w, 1, "txtFName")->text(), QStringLiteral("John"));
  QVERIFY(w->changes1());
  QVERIFY(Lit(w, 1));
}

void AddEditWindowTest::newOpeningReplacesOldWithoutAsking() {
  TestApp t(&RegisterEditorWindows);
  const int64_t a = t.AddPerson("John", "Lark", "M");
  const int64_t b = t.AddPerson("Ann", "Wren", "F");
  auto* first = t.OpenEditor<AddEditWindow>(a);
  first->move(140, 90);
  TypeInto(Box(first, 1, "txtFName"), "ny");
  // The position is read back instead of reusing 140, 90, as the window system may place the
  // window elsewhere.
  const QPoint where = first->pos();
  QPointer<AddEditWindow> old(first);
  auto* second = t.OpenEditor<AddEditWindow>(b);
  QVERIFY(second != first);
  QVERIFY(t.prompter().asked().empty());
  // The old window may be deleted some time after the new one has opened, so the check waits for
  // the pointer to turn null.
  QTRY_VERIFY(!old);
  QCOMPARE(second->pos(), where);
  QCOMPARE(second->edited_id(), b);
  QCOMPARE(t.registry().Find("frmAddEdit"), static_cast<QWidget*>(second));
  t.Reopen();
  // The unsaved letters of the replaced window were neither asked about nor written.
  QCOMPARE(T(t.db().PersonById(a).f_name), std::string("John"));
}

void AddEditWindowTest::openingWithoutNumberWarnsAndCloses() {
  TestApp t(&RegisterEditorWindows);
  // These arguments carry no person number, which leaves the edited number below 1. The first
  // activation then warns and closes the window.
  WindowArgs args;
  QPointer<QWidget> w = t.registry().Open("frmAddEdit", args);
  QVERIFY(w);
  // The warning comes with the activation event, after Open has returned, hence the wait. The
  // window closes itself next, which is why it is held in a QPointer.
  QTRY_COMPARE(Titles(t.prompter()), QStringList{"Warning: Need Number"});
  QCOMPARE(t.prompter().asked()[0].Text(),
           std::string(
               "Please use Search->Quick Search or click on the binoculars icon to select a number first."));
  QTRY_VERIFY(!w || !w->isVisible());
  // The hidden start-up instance asks nothing.
  t.prompter().Clear();
  QPointer<QWidget> hidden = t.registry().CreateHidden("frmAddEdit");
  QVERIFY(hidden);
  // Lets waiting events run, so that a question would show up if there were one. A window that is
  // never shown gets no activation, and Activate is where the number is checked.
  QTest::qWait(0);
  QVERIFY(t.prompter().asked().empty());
}

void AddEditWindowTest::historyAndMiscSaveIntoOneNotesRow() {
  TestApp t(&RegisterEditorWindows);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(id, 5);
  auto* hist = w->findChild<QPlainTextEdit*>("edbHistory");
  // Holds leading and trailing blanks and an empty line, because notes must be stored exactly as
  // typed.
  TypeInto(hist, "  Came from Kent.\n\nSettled.  ");
  Button(w, 5, "cmdSave")->click();
  QCOMPARE(Titles(t.prompter()), QStringList{"Record Update"});
  QCOMPARE(t.prompter().asked()[0].Text(), std::string("Record Saved."));
  w->ShowPage(6);
  auto* misc = w->findChild<QPlainTextEdit*>("edbMisc");
  TypeInto(misc, "Ask aunt");
  // The typed copy survives a re-activation of the editor.
  w->Activate();
  // Unlike the Individual page, whose boxes go back to the stored values, a notes page keeps its
  // typing when it is filled again.
  QCOMPARE(misc->toPlainText(), QStringLiteral("Ask aunt"));
  Button(w, 6, "cmdSave")->click();
  t.Reopen();
  const int64_t fam = t.db().FamilyOf(id);
  QVERIFY(fam > 0);
  Notes n = t.db().NotesOf(fam);
  // Line ends are stored as carriage return and line feed though the edit box works with the line
  // feed alone; the two ends of an empty line each become such a pair. The blanks at both ends
  // stay.
  QCOMPARE(n.histnotes, std::string("  Came from Kent.\r\n\r\nSettled.  "));
  // Both texts come from the same row, so saving Misc must not have wiped the history saved before
  // it.
  QCOMPARE(n.miscnotes, std::string("Ask aunt"));
  // Cancel after typing brings back the stored text.
  w->ShowPage(5);
  TypeInto(hist, "xyz");
  Button(w, 5, "cmdCancel")->click();
  QCOMPARE(hist->toPlainText(), QStringLiteral("  Came from Kent.\n\nSettled.  "));
  QVERIFY(!w->changes5());
}

void AddEditWindowTest::realMessageBoxesNeitherRepeatTheQuestionNorRefillThePage() {
  TestApp t(&RegisterEditorWindows);
  ClickingPrompter boxes;
  // From here on the questions go to real boxes and t.prompter() hears none of them; boxes.shown
  // is the count to check.
  t.app().prompter = &boxes;
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(id, 4);
  // The question box takes the focus away and gives it back: that is not the user entering a box again.
  boxes.answers = {Answer::kCancel};
  Box(w, 4, "txtCounty")->setFocus(Qt::MouseFocusReason);
  QCOMPARE(boxes.shown, 1);
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
  QCoreApplication::processEvents();
  QCOMPARE(boxes.shown, 1);
  QVERIFY(!w->bAddCensus());
  // Entering another box asks again; OK prepares the blank.
  Box(w, 4, "txtDate")->setFocus(Qt::MouseFocusReason);
  // The queue is empty by now, so the box is answered with the prompt's default.
  QCOMPARE(boxes.shown, 2);
  w->activateWindow();  // what the window system does when the box has closed
  QVERIFY(QTest::qWaitForWindowActive(w));
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Box(w, 4, "txtYear")));
  QCoreApplication::processEvents();
  QCOMPARE(boxes.shown, 2);
  QVERIFY(w->bAddCensus());
  // A refused Save shows its message; when the editor is active again the typed values are still there.
  w->ShowPage(1);
  QLineEdit* f = Box(w, 1, "txtFName");
  TypeInto(f, QStringLiteral("\u0100"));
  Button(w, 1, "cmdSave")->click();
  QCOMPARE(boxes.shown, 3);
  w->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(w));
  QCoreApplication::processEvents();
  // Ask counts an open prompt in prompting_, so the message box does not set the refill flag. If
  // it did, this activation would put the stored John back, as a visit to another window does.
  QCOMPARE(f->text(), QStringLiteral("John\u0100"));
  QVERIFY(w->changes1());
}

void AddEditWindowTest::everyBoxHasTheEditMenuAndTheLightSaves() {
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* w = t.OpenEditor<AddEditWindow>(id);
  QStringList without;
  int boxes = 0;
  // Walks the controls of the whole window, including the pages that are not in front, and gathers
  // the names of the boxes that fail, so one run reports them together.
  for (QWidget* e : w->findChildren<QWidget*>()) {
    if (!qobject_cast<QLineEdit*>(e) && !qobject_cast<QPlainTextEdit*>(e)) continue;
    if (qobject_cast<QAbstractSpinBox*>(e->parentWidget())) continue;  // a spinner's own text
    ++boxes;
    if (e->contextMenuPolicy() != Qt::CustomContextMenu) {
      without << e->parentWidget()->objectName() + "/" + e->objectName();
    }
  }
  QCOMPARE(without, QStringList());
  // Keeps the check above from passing merely because the search found few boxes or none.
  QVERIFY(boxes > 50);
  QLineEdit* f = Box(w, 1, "txtFName");
  // The event is built by hand and sent to the box. With the custom policy Qt then emits a signal
  // instead of opening the box's standard menu, and the program's menu appears as a child of the
  // box.
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), f->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(f, &right);
  QMenu* menu = nullptr;
  // The assignment is part of the condition, so each try looks for the menu again until it has
  // opened.
  QTRY_VERIFY((menu = f->findChild<QMenu*>()) != nullptr);
  QVERIFY(menu->findChild<QAction*>("actCut"));
  // An open popup takes the mouse input, so the menu is closed before the light is clicked.
  menu->close();
  // Clicking the light of a changed page saves it; on a clean page it does nothing.
  TypeInto(Box(w, 1, "txtBuried"), "Hythe");
  QTest::mouseClick(Child<QLabel>(Page(w, 1), "imgLight"), Qt::LeftButton);
  QVERIFY(!w->changes1());
  QVERIFY(!Lit(w, 1));
  t.Reopen();
  QCOMPARE(T(t.db().PersonById(id).buried), std::string("Hythe"));
}

void AddEditWindowTest::childSexLockFollowsTheShownChild() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  const int64_t son = t.AddPerson("Tom", "Lark", "M", man, wife, 1);
  t.AddPerson("Sue", "Lark", "F", man, wife, 2);
  // Tom's marriage is what locks his sex choice; Sue has none, so hers stays free. The father's
  // own marriage plays no part in it.
  t.Marry(son, t.AddPerson("Kay", "Dove", "F"), 1);
  auto* w = t.OpenEditor<AddEditWindow>(man, 3);
  auto* male = Child<QRadioButton>(Page(w, 3), "optMale");
  QCOMPARE(Box(w, 3, "txtFName")->text(), QStringLiteral("Tom"));
  QVERIFY(male->isChecked());
  QVERIFY(!male->isEnabled());
  Button(w, 3, "cmdNext")->click();
  QCOMPARE(Box(w, 3, "txtFName")->text(), QStringLiteral("Sue"));
  // The lock is worked out again for each child shown; a lock set for Tom must not stay on when
  // Sue comes up.
  QVERIFY(male->isEnabled());
  Button(w, 3, "cmdNext")->click();  // stays on the last child
  QCOMPARE(Box(w, 3, "txtFName")->text(), QStringLiteral("Sue"));
  // Previous with unsaved typing asks first; Yes saves, then the page moves.
  TypeInto(Box(w, 3, "txtDOB"), "1872");
  t.SetConfirmations(false);
  t.prompter().Queue(Answer::kYes);
  // Yes saves Sue and then goes on to Tom. The Add button differs: there a Yes saves and stops.
  Button(w, 3, "cmdPrev")->click();
  QCOMPARE(Titles(t.prompter()), QStringList{"Save?"});
  QCOMPARE(Box(w, 3, "txtFName")->text(), QStringLiteral("Tom"));
  QVERIFY(!male->isEnabled());
  t.Reopen();
  // Sue is the second child by order, so her row is at index 1.
  QCOMPARE(T(t.db().ChildrenOfFather(man).at(1).dob), std::string("1872"));
}

void AddEditWindowTest::censusReturnMovesToItsNewYearAfterSave() {
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  // Puts John into group 7 directly, so the returns written next under that number are his.
  TestApp::Check(t.db().AppendFamilyMember(7, id));
  for (const char* y : {"1861", "1871", "1881"}) {
    CensusReturn c = CensusReturn::Blank();
    c.fam_num = 7;
    c.c_year = y;
    TestApp::Check(t.db().AppendCensus(c));
  }
  auto* w = t.OpenEditor<AddEditWindow>(id, 4);
  QLineEdit* year = Box(w, 4, "txtYear");
  QCOMPARE(year->text(), QStringLiteral("1861"));
  Button(w, 4, "cmdPrev")->click();
  QCOMPARE(year->text(), QStringLiteral("1861"));
  year->selectAll();
  TypeInto(year, "1891");
  Button(w, 4, "cmdSave")->click();
  // The returns are kept in year order, so changing 1861 to 1891 moves the shown one from the
  // first place to the last: 1871, 1881, 1891. The page has to follow it there instead of showing
  // the new first return.
  QCOMPARE(year->text(), QStringLiteral("1891"));
  Button(w, 4, "cmdNext")->click();  // now the latest: stays
  QCOMPARE(year->text(), QStringLiteral("1891"));
  Button(w, 4, "cmdPrev")->click();
  QCOMPARE(year->text(), QStringLiteral("1881"));
  t.Reopen();
  std::vector<std::string> years;
  for (const CensusReturn& c : t.db().CensusOf(7)) years.push_back(T(c.c_year));
  // The row changed to 1891 was the first one appended, yet it comes last: the order follows the
  // year and not the position in the table.
  QCOMPARE(years, (std::vector<std::string>{"1871", "1881", "1891"}));
}

void AddEditWindowTest::addWithUnsavedChanges_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("stored");  // the county on disk afterwards
  QTest::addColumn<bool>("blank");      // a blank return is pending afterwards
  QTest::addColumn<QString>("shown");   // the county box afterwards
  // The rows cover the three ways out with Kent stored and Essex typed. After Yes, Essex is stored
  // but no blank is prepared, so the user presses Add again. No drops Essex and shows an empty
  // blank. Cancel keeps Essex in the box and Kent in the table.
  QTest::newRow("yes saves and stops") << int(Answer::kYes) << "Essex" << false << "Essex";
  QTest::newRow("no discards and adds") << int(Answer::kNo) << "Kent" << true << "";
  QTest::newRow("cancel does nothing") << int(Answer::kCancel) << "Kent" << false << "Essex";
}

void AddEditWindowTest::addWithUnsavedChanges() {
  QFETCH(int, answer);
  QFETCH(QString, stored);
  QFETCH(bool, blank);
  QFETCH(QString, shown);
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  TestApp::Check(t.db().AppendFamilyMember(3, id));
  CensusReturn c = CensusReturn::Blank();
  c.fam_num = 3;
  c.c_year = "1861";
  c.county = "Kent";
  TestApp::Check(t.db().AppendCensus(c));
  auto* w = t.OpenEditor<AddEditWindow>(id, 4);
  QLineEdit* county = Box(w, 4, "txtCounty");
  county->selectAll();
  TypeInto(county, "Essex");
  t.prompter().Queue(static_cast<Answer>(answer));
  Button(w, 4, "cmdAdd")->click();
  // Add asks a question of its own, with another title than the "Save?" asked by Previous and by
  // Close.
  QCOMPARE(Titles(t.prompter()), QStringList{"Warning: Unsaved Information"});
  QCOMPARE(t.prompter().asked()[0].lines,
           (std::vector<std::string>{"Do you want to save the current record?", "",
                                     "Select YES to save changes", "Select NO to discard changes"}));
  QCOMPARE(w->bAddCensus(), blank);
  QCOMPARE(county->text(), shown);
  t.Reopen();
  QCOMPARE(QString::fromStdString(T(t.db().CensusOf(3).at(0).county)), stored);
}

// Expands to the program's main, which builds the application and runs the slots of the class. The
// two tests defined below it still run, as the slots are found through the class declaration. The
// class sits in a .cpp file, so its moc output has to be included at the end.
QTEST_MAIN(AddEditWindowTest)
void AddEditWindowTest::everyPageFitsTheSmallestWindow() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  // The second partner brings out the stepping buttons and the list on the Marriage page, so that
  // page is measured with more controls in it.
  t.Marry(man, t.AddPerson("Beth", "Dove", "F"), 2);
  t.AddPerson("Tom", "Lark", "M", man, wife, 1);
  auto* w = t.OpenEditor<AddEditWindow>(man);
  w->resize(w->minimumSize());
  for (int n = 1; n <= 6; ++n) {
    w->ShowPage(n);
    QTRY_VERIFY(Page(w, n)->isVisible());
    // Lets the layout of the page just shown settle before its controls are measured.
    QApplication::processEvents();
    // A control squeezed below its smallest size cuts its caption or its text.
    for (QWidget* c : Page(w, n)->findChildren<QWidget*>()) {
      // Hidden controls have no size that matters, and names beginning with qt_ belong to parts Qt
      // makes itself, such as the text field inside a spinner.
      if (!c->isVisible() || c->objectName().startsWith(QLatin1String("qt_")) ||
          !(qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) ||
            qobject_cast<QAbstractSpinBox*>(c)))
        continue;
      const QSize least = c->minimumSizeHint();
      // The test stops at the first control that is too small, so the message names the page, the
      // control and both sizes.
      QVERIFY2(c->width() >= least.width() && c->height() >= least.height(),
               qPrintable(QStringLiteral("page %1: %2 \"%3\" is %4x%5, needs %6x%7")
                              .arg(n)
                              .arg(QString::fromLatin1(c->metaObject()->className()), c->objectName())
                              .arg(c->width())
                              .arg(c->height())
                              .arg(least.width())
                              .arg(least.height())));
    }
  }
}

void AddEditWindowTest::tabFollowsThePageFromBurialToNotes_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<QStringList>("stops");  // after txtBuried, in the order Tab reaches them
  // A group of radio buttons is a single stop for Tab, at the checked button. Tom is male, so
  // optMale stands for the pair and optFemale is not listed. The Children page has the same order
  // without chkDNA.
  QTest::newRow("individual") << 1 << QStringList{"optMale",    "spnPrivacyLvl", "cboStatus", "chkDNA",
                                                  "chkNotable", "chkVet",        "Edit1"};
  QTest::newRow("children") << 3 << QStringList{"optMale",    "spnPrivacyLvl", "cboStatus",
                                                "chkNotable", "chkVet",        "Edit1"};
}

void AddEditWindowTest::tabFollowsThePageFromBurialToNotes() {
  QFETCH(int, page);
  QFETCH(QStringList, stops);
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  const int64_t son = t.AddPerson("Tom", "Lark", "M", man, wife, 1);
  // The son is unmarried, so his own sex choice is enabled; the father's Children page shows the son.
  auto* w = t.OpenEditor<AddEditWindow>(page == 1 ? son : man, page);
  QLineEdit* buried = Box(w, page, "txtBuried");
  buried->setFocus(Qt::TabFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buried));
  // Tab passes over disabled controls, so with a locked sex choice the first stop would be
  // spnPrivacyLvl and the comparison would fail.
  for (const QString& stop : stops) {
    // Each key goes to whichever control has the focus at that moment, so the walk follows the
    // real tab order and a wrong stop fails at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    QVERIFY(f);
    QCOMPARE(f->objectName(), stop);
  }
}

#include "add_edit_window_test.moc"
