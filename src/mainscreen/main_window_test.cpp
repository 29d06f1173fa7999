// The main window on a real family tree: the visit history, the moves and their current numbers, the
// choice lists, the editor openings and the enabled states of the tool row.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <vector>

#include "family/nav_popup_widget.h"
#include "mainscreen/main_window.h"
#include "search/search_registration_qt.h"
#include "testing/test_app_qt.h"

namespace wrenlow {

using testing::Someone;
using Tree = testing::TestApp;

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // The tree of these tests:
  //   1 John Root (M, root, #1), married to 13 Ann Other (not direct line).
  //   10 Carl Line (M, direct line) holds 20 then 6; his father 11 Fred Line holds 40 then 12; Carl is
  //   married to 12 Gina Wife (direct line) who holds 15 then 7, daughter of 30 Otto Wife who holds 30
  //   then 14. 11 has no marriage.
  //   20 Hugo Many (M) with children 22 Ida (ORD 1) and 21 Jon (ORD 2), both direct line, and 23 Kim
  //   (ORD 3) who is not.
  static void Build(Tree& t) {
    t.Put(Someone(1, "John", "Root", "M", 0, 0, 0, true));
    t.Put(Someone(13, "Ann", "Other", "F"));
    t.Marry(1, 13, 1);
    t.Put(Someone(11, "Fred", "Line", "M", 0, 0, 0, true));
    t.Number(11, 40);
    t.Number(11, 12);
    t.Put(Someone(10, "Carl", "Line", "M", 11, 0, 0, true));
    t.Number(10, 20);
    t.Number(10, 6);
    t.Put(Someone(30, "Otto", "Wife", "M", 0, 0, 0, true));
    t.Number(30, 30);
    t.Number(30, 14);
    t.Put(Someone(12, "Gina", "Wife", "F", 30, 0, 0, true));
    t.Number(12, 15);
    t.Number(12, 7);
    t.Marry(10, 12, 1);
    t.Put(Someone(20, "Hugo", "Many", "M"));
    t.Put(Someone(22, "Ida", "Many", "F", 20, 0, 1, true));
    t.Put(Someone(21, "Jon", "Many", "M", 20, 0, 2, true));
    t.Put(Someone(23, "Kim", "Many", "F", 20, 0, 3));
  }

  static QToolButton* Button(MainWindow& w, const char* name) { return w.findChild<QToolButton*>(name); }

  // Makes `id` current the way full search "Go" does: current.id, then the main window's activation.
  static void Visit(Tree& t, MainWindow& w, int64_t id, uint64_t number = 0) {
    t.app().current.id = id;
    t.app().current.number = number;
    w.Activate();
  }

  static std::vector<int64_t> HistoryIds(const MainWindow& w) {
    std::vector<int64_t> ids;
    for (const HistoryEntry& e : w.history().entries()) ids.push_back(e.id_num);
    return ids;
  }

 private slots:
  void historyDropsTheEntriesAfterTheCurrentOne() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    Visit(t, w, 1);
    Visit(t, w, 10);
    Visit(t, w, 11);
    QTest::mouseClick(Button(w, "cmdBack"), Qt::LeftButton);
    QTest::mouseClick(Button(w, "cmdBack"), Qt::LeftButton);
    QCOMPARE(t.app().current.id, int64_t{1});
    Visit(t, w, 20);
    QCOMPARE(HistoryIds(w), (std::vector<int64_t>{1, 20}));
    QVERIFY(!Button(w, "cmdForward")->isEnabled());
    QVERIFY(Button(w, "cmdBack")->isEnabled());
    QCOMPARE(w.history().entries().back().f_name.substr(0, 4), std::string("Hugo"));
  }

  void backAndForwardStopAtTheEnds() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    QVERIFY(!Button(w, "cmdBack")->isEnabled());
    QVERIFY(!Button(w, "cmdForward")->isEnabled());
    QVERIFY(!Button(w, "cmdHistory")->isEnabled());
    Visit(t, w, 1);
    QVERIFY(Button(w, "cmdHistory")->isEnabled());
    QVERIFY(!Button(w, "cmdBack")->isEnabled());
    Visit(t, w, 10);
    Visit(t, w, 11);
    QTest::mouseClick(Button(w, "cmdBack"), Qt::LeftButton);  // position 2
    QVERIFY(Button(w, "cmdBack")->isEnabled());
    QVERIFY(Button(w, "cmdForward")->isEnabled());
    QTest::mouseClick(Button(w, "cmdBack"), Qt::LeftButton);  // position 1
    QVERIFY(!Button(w, "cmdBack")->isEnabled());
    QTest::mouseClick(Button(w, "cmdBack"), Qt::LeftButton);  // disabled: nothing
    QCOMPARE(t.app().current.id, int64_t{1});
    QCOMPARE(w.history().ptr(), int64_t{1});
    QTest::mouseClick(Button(w, "cmdForward"), Qt::LeftButton);
    QTest::mouseClick(Button(w, "cmdForward"), Qt::LeftButton);
    QCOMPARE(t.app().current.id, int64_t{11});
    QVERIFY(!Button(w, "cmdForward")->isEnabled());
    QVERIFY(Button(w, "cmdBack")->isEnabled());
    QCOMPARE(HistoryIds(w), (std::vector<int64_t>{1, 10, 11}));  // moving in the history adds nothing
  }

  void reactivationRecordsNothingButShowsChangedNames() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    Visit(t, w, 10);
    t.Put(Someone(10, "Carlos", "Line", "M", 11, 0, 0, true));  // as the editor would save it
    w.Activate();
    QCOMPARE(HistoryIds(w), (std::vector<int64_t>{10}));
    NavPopup* list = w.ShowHistoryList(QPoint(10, 10));
    QVERIFY(list);
    QVERIFY(list->actions().at(0)->text().contains("Carlos Line"));
    list->close();
  }

  void movesAlongALineThatReachesAnAncestorTwice() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    Visit(t, w, 10, 6);  // as quick find of 6 leaves it
    QCOMPARE(t.app().current.number, uint64_t{6});
    QCOMPARE(t.app().current.father_id, int64_t{11});
    QTest::mouseClick(Button(w, "CmdFather"), Qt::LeftButton);
    QCOMPARE(t.app().current.id, int64_t{11});
    QCOMPARE(t.app().current.number, uint64_t{12});  // not his first stored number, 40
    QCOMPARE(w.navstate(), ahnen::NavHint::kNone);
    QTest::mouseClick(Button(w, "CmdChild"), Qt::LeftButton);
    QCOMPARE(t.app().current.id, int64_t{10});
    QCOMPARE(t.app().current.number, uint64_t{6});  // not his first stored number, 20
    QTest::mouseClick(Button(w, "CmdSwap"), Qt::LeftButton);
    QCOMPARE(t.app().current.id, int64_t{12});
    QCOMPARE(t.app().current.number, uint64_t{7});  // not her first stored number, 15
    const std::string first_line = w.genptr().family.substr(0, w.genptr().family.find('\r'));
    QVERIFY2(first_line.size() > 2 && first_line.substr(first_line.size() - 2) == " 7", first_line.c_str());
  }

  void spousesParentsButtonGoesToTheFatherInLawUnderTheMatchingNumber() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    Visit(t, w, 10, 6);
    QCOMPARE(t.app().current.spouse_id, int64_t{12});
    QCOMPARE(t.app().current.spouse_father_id, int64_t{30});
    QTest::mouseClick(Button(w, "cmdMother"), Qt::LeftButton);
    QCOMPARE(t.app().current.id, int64_t{30});
    QCOMPARE(t.app().current.number, uint64_t{14});             // 2 x 7, not his first stored number, 30
    QTest::mouseClick(Button(w, "cmdMother"), Qt::LeftButton);  // Otto has no spouse: nothing
    QCOMPARE(t.app().current.id, int64_t{30});
    QCOMPARE(HistoryIds(w), (std::vector<int64_t>{10, 30}));
  }

  void resizingFollowsTheWindow() {
    Tree t;
    MainWindow w(t.app());
    w.show();
    w.resize(1000, 700);
    QTRY_COMPARE(w.centralWidget()->width(), 1000);
    const MainLayout& l = w.layout_sizes();
    QCOMPARE(l.tab_w, 1000);
    QCOMPARE(l.strip_w, 1004);
    QCOMPARE(w.findChild<QTabWidget*>("pgfMain")->width(), 1000);
    QCOMPARE(w.findChild<QPlainTextEdit*>("edtFamily")->height(), l.tab_h - 33);
    // The window stops above the rule's limits, so the pages always follow it.
    w.resize(500, 100);
    QTRY_COMPARE(w.size(), w.minimumSize());
    QVERIFY(w.centralWidget()->width() > 634);
    QCOMPARE(w.findChild<QTabWidget*>("pgfMain")->width(), w.centralWidget()->width());
  }

  void theSmallestWindowShowsTheToolRowAndThePagesScroll() {
    Tree t;
    MainWindow w(t.app());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(50, 50);
    QTRY_COMPARE(w.size(), w.minimumSize());
    QVERIFY(w.menuBar()->sizeHint().width() <= w.width());
    // Every tool button in view.
    QWidget* client = w.centralWidget();
    for (QToolButton* b : w.findChildren<QToolButton*>()) {
      if (b->parentWidget()->objectName() != "o_shapeToolbar") continue;
      const QRect r(b->mapTo(client, QPoint(0, 0)), b->size());
      QVERIFY2(client->rect().contains(r), qPrintable(b->objectName()));
    }
    // Each page's text area lies within its page, scroll bars included, and scrolls lines wider than it.
    auto* pages = w.findChild<QTabWidget*>("pgfMain");
    const char* const names[4] = {"edtFamily", "edtCensus", "edtHistory", "edtMisc"};
    for (int i = 0; i < 4; ++i) {
      pages->setCurrentIndex(i);
      auto* text = w.findChild<QPlainTextEdit*>(names[i]);
      QCOMPARE(text->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
      QTRY_VERIFY2(text->parentWidget()->rect().contains(text->geometry()), names[i]);
    }
    pages->setCurrentIndex(0);
    auto* family = w.findChild<QPlainTextEdit*>("edtFamily");
    QCOMPARE(family->lineWrapMode(), QPlainTextEdit::NoWrap);
    family->setPlainText(QString(200, 'x'));
    QTRY_VERIFY(family->horizontalScrollBar()->isVisible());
    const QRect bar(family->horizontalScrollBar()->mapTo(family->parentWidget(), QPoint(0, 0)),
                    family->horizontalScrollBar()->size());
    QVERIFY(family->parentWidget()->rect().contains(bar));
  }

  void swapNeedsAPersonAboveOneWithADefaultSpouse() {
    struct Case {
      int64_t from;
      int64_t want;
    };
    const Case cases[] = {{1, 1}, {11, 11}, {10, 12}};  // root; no spouse; married
    for (const Case& c : cases) {
      Tree t;
      Build(t);
      MainWindow w(t.app());
      Visit(t, w, c.from);
      QTest::mouseClick(Button(w, "CmdSwap"), Qt::LeftButton);
      QCOMPARE(t.app().current.id, c.want);
    }
  }

  void childButtonTakesTheLowestDirectLineChildOrStays() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    Visit(t, w, 20);
    QTest::mouseClick(Button(w, "CmdChild"), Qt::LeftButton);
    QCOMPARE(t.app().current.id, int64_t{21});  // Jon: lower identifier than Ida, though Ida comes first
    QTest::mouseClick(Button(w, "CmdChild"), Qt::LeftButton);  // Jon has no children
    QCOMPARE(t.app().current.id, int64_t{21});
    QCOMPARE(HistoryIds(w), (std::vector<int64_t>{20, 21}));
  }

  void childListShowsDirectLineEntriesInBoldItalic() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    QVERIFY(!w.ShowChildList(QPoint(5, 5)));  // no current person: no list
    Visit(t, w, 20);
    NavPopup* list = w.ShowChildList(QPoint(5, 5));
    QVERIFY(list);
    QCOMPARE(list->count(), 3);
    const QList<QAction*> a = list->actions();
    QCOMPARE(a[0]->text(), QString("Ida"));
    QCOMPARE(a[1]->text(), QString("Jon"));
    QCOMPARE(a[2]->text(), QString("Kim"));
    QVERIFY(a[0]->font().bold() && a[0]->font().italic());
    QVERIFY(a[1]->font().bold() && a[1]->font().italic());
    QVERIFY(!a[2]->font().bold() && !a[2]->font().italic());
    list->Choose(3);
    QCOMPARE(t.app().current.id, int64_t{23});
    QVERIFY(!w.ShowSpouseList(QPoint(5, 5)));  // Kim has no spouse
  }

  void historyListIsNewestFirstWithTheCurrentEntryMarked() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    Visit(t, w, 1);
    Visit(t, w, 10);
    Visit(t, w, 20);
    QTest::mouseClick(Button(w, "cmdBack"), Qt::LeftButton);
    NavPopup* list = w.ShowHistoryList(QPoint(5, 5));
    QVERIFY(list);
    const QList<QAction*> a = list->actions();
    QCOMPARE(a.size(), 3);
    QCOMPARE(a[0]->text(), QString("        20  Hugo Many"));
    QCOMPARE(a[1]->text(), QString("        10  Carl Line"));
    QCOMPARE(a[2]->text(), QString("         1  John Root"));
    QCOMPARE(list->current(), 2);
    QVERIFY(a[1]->font().bold() && a[1]->font().italic());
    QVERIFY(!a[0]->font().bold());
    list->Choose(3);
    QCOMPARE(t.app().current.id, int64_t{1});
    QCOMPARE(HistoryIds(w), (std::vector<int64_t>{1, 10, 20}));
    QCOMPARE(w.history().ptr(), int64_t{1});
  }

  void doubleClicksOpenTheEditorOnTheMatchingPage() {
    Tree t;
    Build(t);
    std::vector<WindowArgs> opened;
    MainWindow w(t.app());
    w.OpenEditorForTab(2);  // not registered yet: nothing happens
    t.registry().Register("frmAddEdit", [&opened](AppState&, const WindowArgs& a) -> QWidget* {
      opened.push_back(a);
      return new QWidget();
    });
    auto* tabs = w.findChild<QTabWidget*>("pgfMain");
    QVERIFY(tabs);
    emit tabs->tabBar()->tabBarDoubleClicked(1);  // no current person: nothing
    QVERIFY(opened.empty());
    Visit(t, w, 10);
    const int want[4] = {1, 4, 5, 6};
    for (int tab = 0; tab < 4; ++tab) emit tabs->tabBar()->tabBarDoubleClicked(tab);
    auto* misc = w.findChild<QPlainTextEdit*>("edtMisc");
    QTest::mouseDClick(misc->viewport(), Qt::LeftButton);
    QCOMPARE(int(opened.size()), 5);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(opened[i].id, int64_t{10});
      QCOMPARE(opened[i].page, want[i]);
    }
    QCOMPARE(opened[4].page, 6);
    t.registry().Close("frmAddEdit");
  }

  void editAndAddParentsWaitForTheFirstPerson() {
    Tree t;
    Build(t);
    std::vector<int64_t> gate;
    t.registry().SetProc("AddParents", [&gate](int64_t id) { gate.push_back(id); });
    MainWindow w(t.app());
    for (const char* b : {"cmdEdit", "cmdAddParents", "cmdDescendant"}) QVERIFY(!Button(w, b)->isEnabled());
    for (const char* b : {"CmdFather", "CmdChild", "cmdMother", "CmdSwap", "cmdPedigree", "Command2",
                          "cmdSearch1", "cmdFind"})
      QVERIFY(Button(w, b)->isEnabled());
    Visit(t, w, 11);
    for (const char* b : {"cmdEdit", "cmdAddParents", "cmdDescendant"}) QVERIFY(Button(w, b)->isEnabled());
    QTest::mouseClick(Button(w, "cmdAddParents"), Qt::LeftButton);
    QCOMPARE(gate, (std::vector<int64_t>{11}));
    QCOMPARE(Button(w, "CmdFather")->toolTip(), QString("Individual's Parents"));
    QCOMPARE(Button(w, "cmdFind")->toolTip(), QString("Quick Search"));
    QCOMPARE(w.windowTitle(), QString("Wrenlow 2.0  [alpha build 70]"));
  }

  void pagesShowTheTextsAsLinesAndKeepTheirTab() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    auto* tabs = w.findChild<QTabWidget*>("pgfMain");
    emit tabs->tabBar()->tabBarClicked(2);
    QCOMPARE(w.activetab(), 3);
    Visit(t, w, 10, 6);
    QCOMPARE(tabs->currentIndex(), 2);
    auto* family = w.findChild<QPlainTextEdit*>("edtFamily");
    QVERIFY(family->isReadOnly());
    const QString text = family->toPlainText();
    QVERIFY(!text.contains('\r'));
    QVERIFY(text.startsWith("Carl Line"));
    QCOMPARE(text.count('\n'), int(std::count(w.genptr().family.begin(), w.genptr().family.end(), '\r')));
    QCOMPARE(w.findChild<QPlainTextEdit*>("edtCensus")->toPlainText(),
             QString("No census returns are available."));
    QVERIFY(family->font().fixedPitch());
    // Memo texts typed in an editor box end their lines with "\r\n": one line break each.
    QVERIFY(t.db().AppendFamilyMember(5, 10).ok());
    Notes n;
    n.fam_num = 5;
    n.histnotes = "line one\r\nline two\rline three";
    QVERIFY(t.db().AppendNotes(n).ok());
    Visit(t, w, 10);
    QCOMPARE(w.findChild<QPlainTextEdit*>("edtHistory")->toPlainText(),
             QString("line one\nline two\nline three"));
    QCOMPARE(w.findChild<QPlainTextEdit*>("edtMisc")->toPlainText(), QString());
  }

  // A history typed as long paragraphs reads without scrolling sideways; the fixed-column pages keep
  // every line whole.
  void notesWrapWhileTheFixedPagesKeepTheirLines() {
    Tree t;
    Build(t);
    QVERIFY(t.db().AppendFamilyMember(5, 10).ok());
    Notes n;
    n.fam_num = 5;
    for (int i = 0; i < 40; ++i) n.histnotes += "The family moved again that year. ";
    n.miscnotes = n.histnotes;
    QVERIFY(t.db().AppendNotes(n).ok());
    MainWindow w(t.app());
    w.resize(700, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Visit(t, w, 10, 6);
    auto* tabs = w.findChild<QTabWidget*>("pgfMain");
    for (const char* name : {"edtHistory", "edtMisc"}) {
      auto* notes = w.findChild<QPlainTextEdit*>(name);
      tabs->setCurrentWidget(notes->parentWidget());
      QTRY_VERIFY(notes->isVisible());
      QTRY_COMPARE(notes->horizontalScrollBar()->maximum(), 0);
      QVERIFY(notes->document()->firstBlock().layout()->lineCount() > 3);  // one paragraph, many lines
    }
    for (const char* name : {"edtFamily", "edtCensus"})
      QCOMPARE(w.findChild<QPlainTextEdit*>(name)->lineWrapMode(), QPlainTextEdit::NoWrap);
  }

  // A page chosen from the keyboard is the one the next rebuild brings to the front.
  void aPageChosenFromTheKeyboardStaysInFront() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Visit(t, w, 10, 6);
    auto* tabs = w.findChild<QTabWidget*>("pgfMain");
    QCOMPARE(tabs->currentIndex(), 0);
    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(w.activetab(), 2);
    Visit(t, w, 20);
    QCOMPARE(tabs->currentIndex(), 1);
  }

  void startMaxMaximisesTheWindow() {
    Tree t;
    t.SetPrefs([](Prefs& p) { p.startmax = 1; });
    MainWindow big(t.app());
    QVERIFY(big.windowState() & Qt::WindowMaximized);
    t.SetPrefs([](Prefs& p) { p.startmax = 0; });
    MainWindow normal(t.app());
    QVERIFY(!(normal.windowState() & Qt::WindowMaximized));
  }

  void coloursComeFromThePreferenceRowOnActivation() {
    Tree t;
    Build(t);
    MainWindow w(t.app());
    t.SetPrefs([](Prefs& p) {
      p.formcolor = 0x0000FF;         // red
      p.edbcolor = 0x00FF00;          // green
      p.textcolor = 255 + 256 * 128;  // orange-ish: red 255, green 128
    });
    t.SetPrefs([](Prefs& p) {
      p.textfont2 = "Liberation Serif";
      p.textsize2 = 20;  // sizes are not applied
    });
    w.Activate();
    QCOMPARE(w.findChild<QPlainTextEdit*>("edtHistory")->font().family(), QString("Liberation Serif"));
    QCOMPARE(w.findChild<QPlainTextEdit*>("edtHistory")->font().pointSize(), 10);
    QCOMPARE(w.findChild<QPlainTextEdit*>("edtFamily")->font().family(), QString("Courier New"));
    QCOMPARE(w.palette().color(QPalette::Window), QColor(255, 0, 0));
    auto* family = w.findChild<QPlainTextEdit*>("edtFamily");
    QCOMPARE(family->palette().color(QPalette::Base), QColor(0, 255, 0));
    QCOMPARE(family->palette().color(QPalette::Text), QColor(255, 128, 0));
  }

  void anotherWindowHandsBackThroughShowMain() {
    Tree t;
    Build(t);
    {
      MainWindow w(t.app());
      t.app().current.id = 20;  // as full search "Go" sets it
      QVERIFY(t.registry().Call("ShowMain"));
      QCOMPARE(HistoryIds(w), (std::vector<int64_t>{20}));
      QVERIFY(w.genptr().family.find("Hugo") == 0);
    }
    QVERIFY(!t.registry().Call("ShowMain"));  // no main window: nothing
  }

  void quickFindMakesTheTypedNumberCurrent() {
    Tree t(&RegisterSearchWindows);  // quick find is the search folder's procedure
    Build(t);
    MainWindow w(t.app());
    w.show();
    bool typed = false;
    // The dialog is modal: it is answered from inside its own event loop.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || d->objectName() != "frmLookUp") return;
      poll.stop();
      d->findChild<QLineEdit*>("txtText1")->setText("12");
      QTest::mouseClick(d->findChild<QPushButton*>("cmdLookup"), Qt::LeftButton);
      typed = true;
    });
    poll.start();
    QTest::mouseClick(Button(w, "cmdFind"), Qt::LeftButton);
    QVERIFY(typed);
    QCOMPARE(t.app().current.id, int64_t{11});
    QCOMPARE(t.app().current.number, uint64_t{12});  // shown under the number typed, not his first one (40)
    QCOMPARE(HistoryIds(w), (std::vector<int64_t>{11}));
    QVERIFY(Button(w, "cmdEdit")->isEnabled());
    QVERIFY(t.prompter().asked().empty());
  }

  // After quick find, and after a message it showed, the keyboard goes back to the window that asked
  // (with no window manager to hand it over, the menu keys would otherwise reach nothing).
  void quickFindHandsTheKeyboardBack() {
    Tree t(&RegisterSearchWindows);  // quick find is the search folder's procedure
    Build(t);
    MainWindow w(t.app());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTimer poll;
    poll.setInterval(10);
    int step = 0;
    connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || d->objectName() != "frmLookUp") return;
      poll.stop();
      step = 1;
      // A number nobody holds: the scripted message, then the dialog is closed by its close box.
      d->findChild<QLineEdit*>("txtText1")->setText("99");
      QTest::mouseClick(d->findChild<QPushButton*>("cmdLookup"), Qt::LeftButton);
      d->reject();
    });
    poll.start();
    QTest::mouseClick(Button(w, "cmdFind"), Qt::LeftButton);
    QCOMPARE(step, 1);
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    QTRY_VERIFY(w.isActiveWindow());
    QCOMPARE(QApplication::activeWindow(), &w);
  }

  void arrowButtonsChangeTheirPictureUnderTheMouse() {
    Tree t;
    MainWindow w(t.app());
    QToolButton* up = Button(w, "CmdFather");
    const qint64 plain = up->icon().cacheKey();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(up, &enter);
    const qint64 hover = up->icon().cacheKey();
    QVERIFY(hover != plain);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(up, &leave);
    QCOMPARE(up->icon().pixmap(24).toImage(), QIcon(":/imagesfiles/arrowu.svg").pixmap(24).toImage());
    QVERIFY(!QIcon(":/imagesfiles/ArrowU_O.svg").isNull());
    QVERIFY(!QIcon(":/imagesfiles/arrowu_d.svg").pixmap(24).isNull());
  }
};

}  // namespace wrenlow

QTEST_MAIN(wrenlow::MainWindowTest)
#include "main_window_test.moc"
