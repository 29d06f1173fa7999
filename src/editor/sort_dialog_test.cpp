// Window tests of the order dialog: moves written at once, the list read again, the editor reloaded on close.
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "editor/add_edit_window.h"
#include "editor/arrow_button_widget.h"
#include "editor/editor_registration_qt.h"
#include "editor/sort_dialog.h"
#include "testing/test_app_qt.h"

using namespace wrenlow;
using wrenlow::testing::T;
using wrenlow::testing::TestApp;
using wrenlow::testing::TypeInto;

namespace {
// Reads one column from top to bottom as text. It expects an item in every row of that column,
// which Show provides.
QStringList Column(QTableWidget* g, int col) {
  QStringList out;
  for (int r = 0; r < g->rowCount(); ++r) out << g->item(r, col)->text();
  return out;
}
}  // namespace

// Each slot builds its own TestApp and finds widgets by object name, so names such as grdSort and
// cmdUp, set in the dialog's constructor, cannot change without changing these tests.
class SortDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void childrenMoveUpWritesTwoOrdersAndEditorReloads();
  void partnersMoveUpAndDownAtTheEnds();
  void sortButtonDropsUnsavedChangesAndReplacesDialog();
  void arrowsShowHoverAndPressedPictures();
};

// Follows one child move from the editor's button to the stored rows and back into the editor.
// With orders 1, 2 and 3, moving Bea up gives her 2 - 1 = 1 and gives Al the 2 she had, while Cy
// stays at 3.
void SortDialogTest::childrenMoveUpWritesTwoOrdersAndEditorReloads() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  const int64_t a = t.AddPerson("Al", "Lark", "M", man, wife, 1);
  const int64_t b = t.AddPerson("Bea", "Lark", "F", man, wife, 2);
  const int64_t c = t.AddPerson("Cy", "Lark", "M", man, wife, 3);
  auto* ed = t.OpenEditor<AddEditWindow>(man, 3);
  QCOMPARE(ed->findChild<QWidget*>("pgChildren")->findChild<QLineEdit*>("txtFName")->text(),
           QStringLiteral("Al"));
  ed->findChild<QWidget*>("pgChildren")->findChild<QAbstractButton*>("cmdSortKids")->click();
  auto* dlg = qobject_cast<SortDialog*>(t.registry().Find("frmSort"));
  QVERIFY(dlg);
  QCOMPARE(dlg->cForm(), QStringLiteral("C"));
  QCOMPARE(dlg->windowTitle(), QStringLiteral("Children"));
  auto* grid = dlg->findChild<QTableWidget*>("grdSort");
  QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("First & Middle Name(s)"));
  QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Date of Birth"));
  QCOMPARE(Column(grid, 0), (QStringList{"Al", "Bea", "Cy"}));
  grid->selectRow(1);
  dlg->findChild<QAbstractButton*>("cmdUp")->click();
  QCOMPARE(Column(grid, 0), (QStringList{"Bea", "Al", "Cy"}));
  // The selection has followed Bea to row 0, so the next press meets the first-row case without
  // another selectRow.
  QCOMPARE(dlg->selectedRow(), 0);
  dlg->findChild<QAbstractButton*>("cmdUp")->click();  // the first row: nothing
  QCOMPARE(Column(grid, 0), (QStringList{"Bea", "Al", "Cy"}));
  // The orders are checked while the dialog is still open, which shows that the button press wrote
  // them and not the closing.
  t.Reopen();
  QCOMPARE(t.db().PersonById(b).ord, int64_t(1));
  QCOMPARE(t.db().PersonById(a).ord, int64_t(2));
  QCOMPARE(t.db().PersonById(c).ord, int64_t(3));
  // A QPointer turns null when its object is destroyed. The wait below runs the event loop until
  // that happens, and dlg must not be used after it.
  QPointer<SortDialog> alive(dlg);
  dlg->findChild<QAbstractButton*>("cmdClose")->click();
  QTRY_VERIFY(!alive);
  // The editor read its working data again: the Children page starts at the new first child.
  ed->Activate();
  QCOMPARE(ed->findChild<QWidget*>("pgChildren")->findChild<QLineEdit*>("txtFName")->text(),
           QStringLiteral("Bea"));
}

// Orders 1 and 5 leave a gap, so the result tells counting from the moved entry's own number apart
// from a swap of the two numbers.
void SortDialogTest::partnersMoveUpAndDownAtTheEnds() {
  TestApp t(&RegisterEditorWindows);
  const int64_t woman = t.AddPerson("Ann", "Wren", "F");
  const int64_t g1 = t.AddPerson("Tom", "Lark", "M");
  const int64_t g2 = t.AddPerson("Sam", "Dove", "M");
  t.Marry(g1, woman, 1, "1870");
  t.Marry(g2, woman, 5, "1880");
  WindowArgs args;
  args.id = woman;
  args.text = "S";
  // Opens the dialog straight from the registry, with no record editor. The id and the text "S"
  // select the woman's partners.
  auto* dlg = qobject_cast<SortDialog*>(t.registry().Open("frmSort", args));
  QVERIFY(dlg);
  auto* grid = dlg->findChild<QTableWidget*>("grdSort");
  QCOMPARE(dlg->windowTitle(), QStringLiteral("Spouses"));
  QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Date of Marriage"));
  QCOMPARE(Column(grid, 0), (QStringList{"Tom Lark", "Sam Dove"}));
  QCOMPARE(Column(grid, 1), (QStringList{"1870", "1880"}));
  grid->selectRow(1);
  dlg->findChild<QAbstractButton*>("cmdDown")->click();  // the last row: nothing
  QCOMPARE(Column(grid, 0), (QStringList{"Tom Lark", "Sam Dove"}));
  // The refused move selected row 1 again, so it is still Sam who moves here.
  dlg->findChild<QAbstractButton*>("cmdUp")->click();
  QCOMPARE(Column(grid, 0), (QStringList{"Sam Dove", "Tom Lark"}));
  t.Reopen();
  auto ms = t.db().MarriagesAsBride(woman);
  QCOMPARE(ms.size(), size_t(2));
  // Sam went from 5 to 4 and Tom took over the 5, so Sam's marriage is now first.
  QCOMPARE(ms[0].g_num, g2);
  QCOMPARE(ms[0].m_order, int64_t(4));
  QCOMPARE(ms[1].m_order, int64_t(5));
}

// Presses the sort button twice, the second time with unsaved text on the marriage page. The old
// dialog must go, a new one must open, and the text must be dropped without a question to the
// user.
void SortDialogTest::sortButtonDropsUnsavedChangesAndReplacesDialog() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t a = t.AddPerson("Ann", "Wren", "F");
  const int64_t b = t.AddPerson("Beth", "Dove", "F");
  t.Marry(man, a, 1);
  t.Marry(man, b, 2);
  auto* ed = t.OpenEditor<AddEditWindow>(man, 2);
  QWidget* page = ed->findChild<QWidget*>("pgMarriage");
  page->findChild<QAbstractButton*>("cmdSortMarr")->click();
  QPointer<QWidget> first = t.registry().Find("frmSort");
  QVERIFY(first);
  TypeInto(page->findChild<QLineEdit*>("txtMWhere"), "York");
  // Confirms that the typed text counts as a change. Without this, finding the flag clear later
  // would prove nothing.
  QVERIFY(ed->changes2());
  page->findChild<QAbstractButton*>("cmdSortMarr")->click();
  QTRY_VERIFY(!first);
  // The first dialog is known to be destroyed by now, so whatever is found here is a different
  // one.
  QVERIFY(t.registry().Find("frmSort"));
  QVERIFY(!ed->changes2());
  QVERIFY(t.prompter().asked().empty());
  t.Reopen();
  // The place is still empty in the reopened database, so the clear flag means that "York" was
  // discarded and not saved.
  QCOMPARE(T(t.db().MarriagesAsGroom(man)[0].m_where), std::string());
}

// Adds no people, because only the pictures of the arrow button matter here, not the rows of the
// list.
void SortDialogTest::arrowsShowHoverAndPressedPictures() {
  TestApp t(&RegisterEditorWindows);
  WindowArgs args;
  args.id = 1;
  args.text = "C";
  QWidget* dlg = t.registry().Open("frmSort", args);
  // The window has to be on screen before simulated pointer movement can reach the button.
  QVERIFY(QTest::qWaitForWindowExposed(dlg));
  auto* up = dlg->findChild<ArrowButton*>("cmdUp");
  QCOMPARE(up->toolTip(), QStringLiteral("Move selected person up"));
  QCOMPARE(up->pictureState(), QStringLiteral("plain"));
  QTest::mouseMove(up, up->rect().center());
  QTRY_COMPARE(up->pictureState(), QStringLiteral("hover"));
  // Press and release are sent separately so that the state in between can be read.
  QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
  QCOMPARE(up->pictureState(), QStringLiteral("pressed"));
  QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
  // Moving the pointer onto another widget is what ends the hover. The picture may change a little
  // later, hence the retrying comparison.
  QTest::mouseMove(dlg->findChild<QWidget*>("cmdClose"));
  QTRY_COMPARE(up->pictureState(), QStringLiteral("plain"));
}

// Supplies main() with an application object. The moc include after it is needed because a
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(SortDialogTest)
#include "sort_dialog_test.moc"
