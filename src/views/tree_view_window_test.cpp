// The descendancy tree window: the tree in its model, details on click and on keyboard moves, the editor
// on a double-click of the details, Refresh, the message without a person, one instance at the old one's
// place, and the smallest size.
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <string>
#include <vector>

#include "testing/test_app_qt.h"
#include "views/descendancy_tree.h"
#include "views/descendancy_tree_model_qt.h"
#include "views/tree_view_window.h"
#include "views/views_registration_qt.h"

namespace wrenlow {

using testing::Someone;
using testing::TestApp;

// Drives real tree windows through a registry of its own and checks what a user would see. Each
// test slot builds a fresh Fixture, whose people, registry and log of opened windows are shared by
// nothing else, then opens the window by its registered name and finds the controls by object
// name. Clicks and keys go in as simulated events, and the results are read from the label texts,
// the model's nodes, the log and the list of prompts asked. Exposure, moves, resizes and deletions
// may need the event loop, so the tests wait for them before relying on them.
class TreeViewWindowTest : public QObject {
  Q_OBJECT

 private:
  // The root (1), his wife (2), their children Anne (4, ORD 1) and Bob (3, ORD 2), Bob's son Tom (5).
  struct Fixture {
    // Declared before the log, so it is constructed first and destroyed last.
    TestApp t;
    std::vector<std::string> opened;
    Fixture() {
      // The three numbers after the sex are father, mother and ORD: Bob (3) has 1, 2, 2 and Anne
      // (4) has 1, 2, 1, so Anne sorts first although her record number is higher.
      t.Put(Someone(1, "Walter", "Kinney", "M", 0, 0, 0, true));
      t.Put(Someone(2, "Mary", "Ashworth", "F", 0, 0, 0, true));
      t.Put(Someone(3, "Bob", "Kinney", "M", 1, 2, 2, true));
      t.Put(Someone(4, "Anne", "Kinney", "F", 1, 2, 1, false));
      t.Put(Someone(5, "Tom", "Kinney", "M", 3, 0, 1, false));
      t.Marry(1, 2, 1);
      RegisterViewsWindows(t.registry());
      for (const char* name : {"frmAddEdit", "frmHelp"}) {
        std::string n = name;
        t.registry().Register(n, [this, n](AppState&, const WindowArgs& a) -> QWidget* {
          opened.push_back(n + ":" + std::to_string(a.id) + ":" + std::to_string(a.page));
          return new QWidget();
        });
      }
    }
    TreeViewWindow* Open(int64_t id) {
      // The cast gives null if the registry returns nothing or a widget of another class.
      return qobject_cast<TreeViewWindow*>(t.registry().Open("frmTreeView", WindowArgs{id, 0, 0, {}}));
    }
  };

  // The lookup is not checked: a name that matches no label would dereference null and crash
  // rather than fail a comparison.
  static QString Label(QWidget* w, const char* name) { return w->findChild<QLabel*>(name)->text(); }

 private slots:
  void showsTheTreeAndTheDetailsOfTheNodeChosen() {
    Fixture f;
    TreeViewWindow* w = f.Open(1);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QString("Tree View"));
    QCOMPARE(w->minimumSize(), QSize(750, 600));
    QCOMPARE(Label(w, "lblLabel2"), QString("Click on a name to see detailed information on the right."));
    QVERIFY(!w->findChild<QPushButton*>("cmdPrint")->isEnabled());
    QVERIFY(!w->findChild<QPushButton*>("cmdExpand")->isEnabled());
    QCOMPARE(w->findChild<QPushButton*>("cmdExpand")->text(), QString("(Expand All)"));
    QCOMPARE(w->findChild<QPushButton*>("cmdRefresh")->toolTip(), QString("Refresh View"));
    // The details start empty even though the current node is already 0, the root.
    for (const char* l : {"lblKey", "lblName", "lblQView", "lblMiscInfo"}) QVERIFY(Label(w, l).isEmpty());

    auto* tree = w->findChild<QTreeView*>("oTree");
    QAbstractItemModel* m = tree->model();
    // QCOMPARE wants both sides of one type, hence the cast to the base class.
    QCOMPARE(m, static_cast<QAbstractItemModel*>(w->model()));
    QCOMPARE(m->rowCount(), 1);
    const QModelIndex root = m->index(0, 0);
    QCOMPARE(m->data(root).toString(), QString("Walter Kinney  "));
    // Two rows, not three: the wife is not a node of her own, and appears only in the root's
    // details further down.
    QCOMPARE(m->rowCount(root), 2);
    QCOMPARE(m->data(m->index(0, 0, root)).toString(), QString("Anne Kinney "));
    QCOMPARE(m->data(m->index(1, 0, root)).toString(), QString("** Bob Kinney "));
    // A child's key is C and the record number padded with blanks on the left, while a root's is R
    // and the bare number, as in "R3".
    QCOMPARE(m->data(m->index(1, 0, root), DescendancyTreeModel::kKeyRole).toString(),
             QString("C         3"));
    QCOMPARE(m->data(m->index(0, 0, m->index(1, 0, root))).toString(), QString("Tom Kinney "));
    QVERIFY(tree->isExpanded(root));

    // Before any node is chosen a double-click on the details acts on the root.
    QTest::mouseDClick(w->findChild<QLabel*>("lblKey"), Qt::LeftButton);
    QCOMPARE(f.opened, (std::vector<std::string>{"frmAddEdit:1:1"}));

    // The click goes to the viewport because visualRect gives viewport coordinates. It also makes
    // the root the current item, from which the arrow keys below move.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(root).center());
    QCOMPARE(Label(w, "lblKey"), QString(" Record number: 1\n Ahnentafel number: 1"));
    QVERIFY(Label(w, "lblQView").contains(" Spouse: \n Mary Ashworth \n"));
    QCOMPARE(Label(w, "lblMiscInfo"), QString("Notes:\n"));
    QTest::keyClick(tree, Qt::Key_Down);
    // Anne's text has no Ahnentafel line, unlike the root's.
    QCOMPARE(Label(w, "lblKey"), QString(" Record number: 4"));
    QCOMPARE(w->currentNode(), 1);
    // Anne has no children, so the next row down is her brother Bob.
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(Label(w, "lblKey"), QString(" Record number: 3"));
    QTest::mouseDClick(w->findChild<QLabel*>("lblName"), Qt::LeftButton);
    QCOMPARE(f.opened.back(), std::string("frmAddEdit:3:1"));

    QTest::mouseClick(w->findChild<QLabel*>("imgHelp"), Qt::LeftButton);
    QCOMPARE(f.opened.back(), std::string("frmHelp:7:0"));
    QVERIFY(f.t.prompter().asked().empty());
  }

  void refreshShowsANewChildAndTheWindowStays() {
    Fixture f;
    TreeViewWindow* w = f.Open(3);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->move(60, 40);
    // The window system may apply a move late, so the position is polled before it serves as the
    // reference for the check after the refresh.
    QTRY_COMPARE(w->pos(), QPoint(60, 40));
    // Bob and his son Tom.
    QCOMPARE(w->model()->nodes().size(), size_t{2});
    // Sue has ORD 2 against Tom's 1, so her node comes last and back() finds her.
    f.t.Put(Someone(6, "Sue", "Kinney", "F", 3, 0, 2, false));
    QCOMPARE(w->model()->nodes().size(), size_t{2});  // the tree does not follow the tables by itself
    w->findChild<QPushButton*>("cmdRefresh")->click();
    QCOMPARE(w->model()->nodes().size(), size_t{3});
    QCOMPARE(w->model()->nodes().back().key, std::string("C         6"));
    QVERIFY(w->isVisible());
    QCOMPARE(w->pos(), QPoint(60, 40));
    QVERIFY(f.t.prompter().asked().empty());
  }

  void withoutAPersonItAsksForANumberAndCloses() {
    Fixture f;
    // The hidden instance of start-up asks nothing.
    QPointer<QWidget> hidden = f.t.registry().CreateHidden("frmTreeView");
    QVERIFY(hidden);
    // Lets pending events run, so a prompt that was merely queued would show up in the next check.
    QTest::qWait(0);
    QVERIFY(f.t.prompter().asked().empty());

    QPointer<TreeViewWindow> w = f.Open(0);
    // The guarded pointer turns null only when the window is destroyed, so this proves more than
    // that it was hidden.
    QTRY_VERIFY(w.isNull());
    QCOMPARE(f.t.prompter().asked().size(), size_t{1});
    QCOMPARE(f.t.prompter().asked()[0], TreeNeedNumberPrompt());
    QCOMPARE(f.t.prompter().asked()[0].Text(), std::string("Please use Search to select a number first."));

    // A root that matches nobody: an empty tree, no message, and a double-click does nothing.
    TreeViewWindow* empty = f.Open(99);
    QVERIFY(QTest::qWaitForWindowExposed(empty));
    QCOMPARE(empty->model()->rowCount(), 0);
    QTest::mouseDClick(empty->findChild<QLabel*>("lblKey"), Qt::LeftButton);
    QVERIFY(f.opened.empty());
    // Still one prompt, the one from id 0: an id of 99 is not below 1, so it does not count as a
    // missing number.
    QCOMPARE(f.t.prompter().asked().size(), size_t{1});
  }

  void opensOnceAtTheOldWindowsPlace() {
    Fixture f;
    TreeViewWindow* first = f.Open(1);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    first->move(150, 70);
    QTRY_COMPARE(first->pos(), QPoint(150, 70));
    // Guarded because the first window is deleted later in this test; the plain pointer is only
    // good for comparing until then.
    QPointer<TreeViewWindow> old = first;
    TreeViewWindow* second = f.Open(3);
    QVERIFY(second && second != first);
    QCOMPARE(second->pos(), QPoint(150, 70));
    // The old window may outlive the call that replaced it, so its end is polled.
    QTRY_VERIFY(old.isNull());
    QCOMPARE(f.t.registry().Find("frmTreeView"), second);
    // The new window has its own root, Bob, and not the tree of the window it replaced.
    QCOMPARE(second->model()->nodes().front().key, std::string("R3"));
  }

  void theTreeTakesTheExtraSpace() {
    Fixture f;
    TreeViewWindow* w = f.Open(1);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Starts from the minimum size, so the geometry noted here is the tightest layout.
    w->resize(750, 600);
    QTRY_COMPARE(w->size(), QSize(750, 600));
    auto* tree = w->findChild<QTreeView*>("oTree");
    const QRect small = tree->geometry();
    const QRect refresh = w->findChild<QPushButton*>("cmdRefresh")->geometry();
    w->resize(950, 700);
    QTRY_COMPARE(w->size(), QSize(950, 700));
    // From 750 x 600 to 950 x 700 the window gains 200 x 100, and the tree must gain exactly that.
    QCOMPARE(tree->geometry().size(), small.size() + QSize(200, 100));
    const QRect moved = w->findChild<QPushButton*>("cmdRefresh")->geometry();
    QCOMPARE(moved.topLeft(), refresh.topLeft() + QPoint(200, 100));
    // Only the top left corner of each control is tested, mapped to window coordinates because a
    // control may sit inside another widget.
    for (const char* name : {"lblKey", "lblName", "lblQView", "lblMiscInfo", "cmdRefresh", "imgHelp"})
      QVERIFY2(w->rect().contains(w->findChild<QWidget*>(name)->mapTo(w, QPoint(0, 0))), name);
  }
};

}  // namespace wrenlow

// Supplies main with a QApplication, which widgets need, and runs the private slots as tests. The
// moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(wrenlow::TreeViewWindowTest)
#include "tree_view_window_test.moc"
