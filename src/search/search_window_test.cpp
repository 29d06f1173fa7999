// The full search window: one instance at the old one's place, the search into the grid, details on click
// and on keyboard moves, "Go" making the person current in the real main window, the editor on a
// double-click, Clear, the resize rule and the help picture.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include <string>
#include <vector>

#include "mainscreen/main_window.h"
#include "search/search_registration_qt.h"
#include "search/search_result_model_qt.h"
#include "search/search_window.h"
#include "testing/test_app_qt.h"

namespace wrenlow {

using testing::Someone;
using testing::TestApp;

// Each slot builds its own Fixture, so tables, windows and the current person do not carry over
// from one test to the next. The windows are opened through the registry, as in the program, and
// then driven by their object names, by simulated mouse and key input, or by direct calls.
class SearchWindowTest : public QObject {
  Q_OBJECT

 private:
  // A small tree: the root (1) and four more persons, and a recorder for the windows the search opens.
  struct Fixture {
    TestApp t;
    std::vector<std::string> opened;
    Fixture() {
      t.Put(Someone(1, "Walter", "Kinney", "M", 0, 0, 0, true));
      t.Put(Someone(2, "Anne", "King", "F", 0, 0, 0, false));
      t.Put(Someone(3, "Thomas", "Atkins", "M", 0, 0, 0, false));
      // Stored text is in code page 1252, where the byte DC is "Ü"; the cell read back below is
      // compared with the UTF-8 form C3 9C.
      t.Put(Someone(4, "Hans", "M\xDCller", "M", 0, 0, 0, false));
      t.Put(Someone(5, "Bob", "King", "M", 0, 0, 0, false));
      RegisterSearchWindows(t.registry());
      for (const char* name : {"frmAddEdit", "frmHelp"}) {
        std::string n = name;
        // The lambda keeps `this` to write into `opened`, so a Fixture has to stay where it was
        // made and must not be copied.
        t.registry().Register(n, [this, n](AppState&, const WindowArgs& a) -> QWidget* {
          // An entry reads name, identifier, page: "frmAddEdit:5:1" is the editor opened on person
          // 5 with page 1.
          opened.push_back(n + ":" + std::to_string(a.id) + ":" + std::to_string(a.page));
          return new QWidget();
        });
      }
    }
    SearchWindow* Open() { return qobject_cast<SearchWindow*>(t.registry().Open("frmSearch")); }
  };

  // setText does not press Enter, so typing alone starts no search; each test calls Search,
  // presses the key or clicks the button itself.
  static void Type(SearchWindow* w, const char* box, const QString& text) {
    w->findChild<QLineEdit*>(box)->setText(text);
  }
  static QString Details(SearchWindow* w) { return w->findChild<QLabel*>("lblDetail")->text(); }
  static QTableView* Grid(SearchWindow* w) { return w->findChild<QTableView*>("Grid1"); }
  static QString Cell(SearchWindow* w, int row, int col) {
    // Reads the model directly, so a cell can be checked whether or not the grid has painted it.
    return w->model()->data(w->model()->index(row, col)).toString();
  }

 private slots:
  void controlsHaveTheirCaptionsAndToolTips() {
    Fixture f;
    SearchWindow* w = f.Open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("Search"));
    QCOMPARE(w->minimumSize(), QSize(733, 460));
    QCOMPARE(w->maximumWidth(), 850);
    const struct {
      const char *name, *caption, *tip;
    } buttons[] = {{"cmdSearch", "Search", "Search"},
                   {"cmdClear", "Clear", "Clear input boxes"},
                   {"cmdGo", "Go", "Reload Main page"},
                   {"cmdClose", "Close", "Save changes and close"}};
    for (const auto& b : buttons) {
      auto* p = w->findChild<QPushButton*>(b.name);
      QVERIFY2(p, b.name);
      QCOMPARE(p->text(), QString(b.caption));
      QCOMPARE(p->toolTip(), QString(b.tip));
    }
    for (const auto& [name, caption] : {std::pair{"lblRecNo", "Record Number"},
                                        {"lblFNAME", "First Name"},
                                        {"lblLNAME", "Last Name"},
                                        {"lblTitle", "Full Title"}})
      QCOMPARE(w->findChild<QLabel*>(name)->text(), QString(caption));
    QCOMPARE(w->findChild<QCheckBox*>("chkFuzzy")->text(), QString("Fuzzy Search"));
    QCOMPARE(w->findChild<QLabel*>("Image1")->toolTip(), QString("Help"));
    QStringList headers;
    for (int c = 0; c < w->model()->columnCount(); ++c)
      headers << w->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers,
             (QStringList{"Record Number", "First Name", "Last Name", "Born", "Died", "Full Title"}));
    QVERIFY(Details(w).isEmpty());
  }

  void opensOnceAtTheOldWindowsPlace() {
    Fixture f;
    SearchWindow* first = f.Open();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    first->move(140, 90);
    QTRY_COMPARE(first->pos(), QPoint(140, 90));
    // The QPointer turns null when the first window is destroyed. A plain pointer could not show
    // that, and must not be used after that point.
    QPointer<SearchWindow> old = first;
    SearchWindow* second = f.Open();
    QVERIFY(second && second != first);
    QCOMPARE(second->pos(), QPoint(140, 90));
    // QTRY keeps the event loop running while it waits, which a deferred deletion needs.
    QTRY_VERIFY(old.isNull());
    QCOMPARE(f.t.registry().Find("frmSearch"), second);
    int windows = 0;
    // Counts by object name over all top-level widgets, so a first window that was left behind
    // would make this 2.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "frmSearch") ++windows;
    QCOMPARE(windows, 1);
  }

  void searchFillsTheGridAndEmptyInputsKeepIt() {
    Fixture f;
    SearchWindow* w = f.Open();
    Type(w, "txtLNAME", "kin");
    QTest::keyClick(w->findChild<QLineEdit*>("txtLNAME"), Qt::Key_Return);  // Enter searches
    // "kin" finds the names that begin with it, whatever the case: the two Kings and Kinney, but
    // not Atkins. Rows with the same last name come in order of first name, so Anne stands before
    // Bob.
    QCOMPARE(w->model()->rowCount(), 3);
    QCOMPARE(Cell(w, 0, 1), QString("Anne"));
    QCOMPARE(Cell(w, 1, 1), QString("Bob"));
    QCOMPARE(Cell(w, 2, 2), QString("Kinney"));
    QCOMPARE(Cell(w, 2, 0), QString("1"));

    w->findChild<QCheckBox*>("chkFuzzy")->setChecked(true);
    w->Search();
    // The fuzzy search also finds the letters inside a name, so "Atkins" joins the three and sorts
    // first.
    QCOMPARE(w->model()->rowCount(), 4);
    QCOMPARE(Cell(w, 0, 2), QString("Atkins"));

    Type(w, "txtLNAME", QString::fromUtf8("m\xc3\xbc"));  // "mü" finds "Müller"
    w->Search();
    QCOMPARE(w->model()->rowCount(), 1);
    QCOMPARE(Cell(w, 0, 2), QString::fromUtf8("M\xc3\x9cller"));

    // The bytes C4 80 are U+0100, which code page 1252 lacks. The one row from the search before
    // has to go: a name that cannot be stored finds nobody, unlike blank boxes, which keep the
    // grid.
    Type(w, "txtLNAME", QString::fromUtf8("\xc4\x80"));  // a letter no stored name can hold
    w->Search();
    QCOMPARE(w->model()->rowCount(), 0);

    // Fills the grid again so that Clear has something to leave alone. The fuzzy box is still
    // ticked, hence four rows and not three.
    Type(w, "txtLNAME", "kin");
    w->Search();
    QCOMPARE(w->model()->rowCount(), 4);
    w->Clear();  // the boxes empty, the grid stays
    for (const char* box : {"txtRecNo", "txtFNAME", "txtLNAME", "txtTitle"})
      QVERIFY(w->findChild<QLineEdit*>(box)->text().isEmpty());
    QCOMPARE(w->model()->rowCount(), 4);
    w->findChild<QPushButton*>("cmdSearch")->click();  // nothing typed: the grid keeps its result
    QCOMPARE(w->model()->rowCount(), 4);

    // A record number outweighs the names: record 3 is Thomas Atkins, found although "king" does
    // not match him.
    Type(w, "txtRecNo", "3");
    Type(w, "txtLNAME", "king");
    w->Search();
    QCOMPARE(w->model()->rowCount(), 1);
    QCOMPARE(Cell(w, 0, 1), QString("Thomas"));
    // Text that is no number still counts as a record number typed: the result is empty, and the
    // search does not fall back on "king", which would find two persons.
    Type(w, "txtRecNo", "x");
    w->Search();
    QCOMPARE(w->model()->rowCount(), 0);
  }

  void detailsFollowClicksAndKeysAndGoMakesThePersonCurrent() {
    Fixture f;
    // The real main window is registered here, so that the test can see "Go" reach its text and
    // not only the shared state.
    f.t.registry().Register("frmMain", [](AppState& app, const WindowArgs&) { return new MainWindow(app); });
    auto* main = qobject_cast<MainWindow*>(f.t.registry().Open("frmMain"));
    QVERIFY(main);
    SearchWindow* w = f.Open();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    w->Go();  // no details shown yet: nothing happens
    QCOMPARE(f.t.app().current.id, int64_t{0});

    Type(w, "txtLNAME", "king");
    w->Search();
    QTableView* grid = Grid(w);
    // visualRect is in the viewport's coordinates, so the clicks have to go to the viewport and
    // not to the grid itself.
    const QRect first = grid->visualRect(w->model()->index(0, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
    QVERIFY(Details(w).startsWith(" Record number: 2\n Name: Anne King \n Born: "));
    // The arrow keys send no click, so from here on the details can follow only through the
    // selection model's currentChanged.
    QTest::keyClick(grid, Qt::Key_Down);
    QVERIFY(Details(w).startsWith(" Record number: 5\n"));
    QTest::keyClick(grid, Qt::Key_Up);
    QVERIFY(Details(w).startsWith(" Record number: 2\n"));
    // With two rows Ctrl+End goes to Bob King in the second. The step up before it matters: from
    // the last row the current index would not change its row.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(Details(w).startsWith(" Record number: 5\n"));

    w->findChild<QPushButton*>("cmdGo")->click();
    QCOMPARE(f.t.app().current.id, int64_t{5});
    QTRY_VERIFY(main->findChild<QPlainTextEdit*>("edtFamily")->toPlainText().contains("Bob King"));
    QVERIFY(w->isVisible());  // the search stays open

    // A later search empties the details; "Go" still goes to the person shown last, but a double-click on
    // the empty details opens nothing.
    Type(w, "txtLNAME", "atk");
    w->Search();
    QVERIFY(Details(w).isEmpty());
    // Puts the current person back to 1, so that the 5 below can come only from this second "Go".
    f.t.app().current.id = 1;
    w->Go();
    QCOMPARE(f.t.app().current.id, int64_t{5});
    QTest::mouseDClick(w->findChild<QLabel*>("lblDetail"), Qt::LeftButton);
    QVERIFY(f.opened.empty());
  }

  void doubleClicksOpenTheEditorWithoutChangingTheCurrentPerson() {
    Fixture f;
    SearchWindow* w = f.Open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    f.t.app().current.id = 1;
    Type(w, "txtLNAME", "king");
    w->Search();
    QTableView* grid = Grid(w);
    const QRect second = grid->visualRect(w->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    // The single click before it and the presses within the double-click load the details too, but
    // only the double-click signal opens the editor, so exactly one entry is recorded.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(Details(w).startsWith(" Record number: 5\n"));
    QCOMPARE(f.opened, (std::vector<std::string>{"frmAddEdit:5:1"}));
    // The panel is a second way to the same editor, through the window's event filter, and adds an
    // equal entry.
    QTest::mouseDClick(w->findChild<QLabel*>("lblDetail"), Qt::LeftButton);
    QCOMPARE(f.opened, (std::vector<std::string>{"frmAddEdit:5:1", "frmAddEdit:5:1"}));
    // Opening the editor passes the person in the arguments and leaves the current person alone;
    // only "Go" changes it.
    QCOMPARE(f.t.app().current.id, int64_t{1});

    QTest::mouseClick(w->findChild<QLabel*>("Image1"), Qt::LeftButton);
    // The help topic, 15, stands in the identifier's place, and the page is 0.
    QCOMPARE(f.opened.back(), std::string("frmHelp:15:0"));
  }

  void theGridFollowsTheWindowSize() {
    Fixture f;
    SearchWindow* w = f.Open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTableView* grid = Grid(w);
    // The rule's grid (727 wide at the smallest width, growing with the window) within margins of 10
    // pixels, where the rule counts 3: 14 pixels less.
    QCOMPARE(grid->size(), QSize(727 - 14, 254));
    const int record_number_width = grid->columnWidth(0);
    w->resize(800, 560);
    QTRY_COMPARE(w->size(), QSize(800, 560));
    // The window grew by 100 pixels in height and the grid took all of them, 254 to 354; the strip
    // below it stays the same height.
    QCOMPARE(grid->size(), QSize(794 - 14, 354));
    // The 67 added pixels are shared among five columns, 13 each: 150 becomes 163 and 75 becomes
    // 88. The record number column takes no part.
    QCOMPARE(grid->columnWidth(1), 163);
    QCOMPARE(grid->columnWidth(3), 88);
    QCOMPARE(grid->columnWidth(0), record_number_width);
    w->resize(801, 560);  // odd: the columns keep their widths
    QTRY_COMPARE(grid->size(), QSize(795 - 14, 354));
    QCOMPARE(grid->columnWidth(1), 163);
    // Nothing below the grid falls outside the window.
    for (const char* name : {"lblDetail", "cmdGo", "cmdClose", "Image1"}) {
      // These controls are direct children of the window, so their geometry can be compared with
      // its rect and with the grid's geometry as it is.
      const QRect r = w->findChild<QWidget*>(name)->geometry();
      QVERIFY2(w->rect().contains(r), name);
      QVERIFY2(r.top() >= grid->geometry().bottom(), name);
    }
  }

  void theGridHasTheWindowsMarginsAndOneFont() {
    Fixture f;
    SearchWindow* w = f.Open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTableView* grid = Grid(w);
    // At the smallest size, as it opens, all six columns fit beside the scroll bar.
    Type(w, "txtLNAME", "kin");
    QTest::mouseClick(w->findChild<QPushButton*>("cmdSearch"), Qt::LeftButton);
    QTRY_COMPARE(w->model()->rowCount(), 3);
    // The header's length is the sum of the six column widths, and the viewport is what the frame
    // and the scroll bar leave of the grid; a longer header would bring up a horizontal scroll
    // bar.
    QVERIFY(grid->horizontalHeader()->length() <= grid->viewport()->width());
    const int left = w->findChild<QLabel*>("lblRecNo")->geometry().left();
    for (const QSize size : {QSize(733, 460), QSize(800, 600)}) {
      w->resize(size);
      QTRY_COMPARE(w->size(), size);
      QCOMPARE(grid->geometry().left(), left);
      // QRect::right() is left + width - 1, the last pixel inside, hence the 1 taken off here: at
      // 733 it is 733 - 1 - 722 = 10, the same as the left margin.
      QCOMPARE(w->width() - 1 - grid->geometry().right(), left);
    }
    QCOMPARE(grid->horizontalHeader()->font(), grid->font());
    // A window with a minimise button and no maximise button.
    QVERIFY(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  }

  void openingClosesTheOrderDialog() {
    Fixture f;
    f.t.registry().Register("frmSort",
                            [](AppState&, const WindowArgs&) -> QWidget* { return new QWidget(); });
    // The order dialog has to be open before the search is made, or the checks below would pass
    // without showing anything.
    QVERIFY(f.t.registry().Open("frmSort"));
    // Start-up's hidden instance is the real window, made without showing or asking anything.
    auto* hidden = qobject_cast<SearchWindow*>(f.t.registry().CreateHidden("frmSearch"));
    QVERIFY(hidden);
    QVERIFY(!hidden->isVisible());
    QVERIFY(f.t.prompter().asked().empty());
    QVERIFY(f.t.registry().Find("frmSort"));  // a hidden search leaves the order dialog alone
    f.Open();
    QVERIFY(!f.t.registry().Find("frmSort"));
  }
};

}  // namespace wrenlow

// Makes the QApplication the widgets need and runs the private slots. The class is declared in a
// .cpp file, so moc's output for it has to be included after the class, as the next line does.
QTEST_MAIN(wrenlow::SearchWindowTest)
#include "search_window_test.moc"
