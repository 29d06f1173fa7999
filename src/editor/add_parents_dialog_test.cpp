// Window tests of the Add Parents gate and dialog.
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "editor/add_edit_window.h"
#include "editor/add_parents_dialog.h"
#include "editor/editor_registration_qt.h"
#include "testing/test_app_qt.h"

using namespace wrenlow;
using wrenlow::testing::T;
using wrenlow::testing::TestApp;
using wrenlow::testing::Titles;
using wrenlow::testing::TypeInto;

// Works through the registered windows and the recording prompter: one test follows a successful
// save from the editor's button to the stored rows, the other covers cases in which no dialog may
// appear.
class AddParentsDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void gateFromEditorOpensDialogAndSaveWritesBothParents();
  void gateRefusals();
};

void AddParentsDialogTest::gateFromEditorOpensDialogAndSaveWritesBothParents() {
  TestApp t(&RegisterEditorWindows);
  // The root person (1) holds Ahnentafel number 1 and is on the direct line.
  Person root = t.db().PersonById(1);
  // With no title but a suffix, the caption must start directly at the first name and end in "II".
  root.title = "";
  root.f_name = "Ada";
  root.l_name = "Lark";
  root.sjn = "II";
  TestApp::Check(t.db().UpdatePerson(root));
  auto* ed = t.OpenEditor<AddEditWindow>(1);
  ed->findChild<QWidget*>("pgIndividual")->findChild<QAbstractButton*>("cmdAddParents")->click();
  auto* dlg = qobject_cast<AddParentsDialog*>(t.registry().Find("frmAddParents"));
  QVERIFY(dlg);
  QVERIFY(dlg->isVisible());
  QCOMPARE(dlg->childnumber(), 1);
  QCOMPARE(dlg->windowTitle(), QStringLiteral("Add Parents for Ada Lark II"));
  QVERIFY(!dlg->findChild<QLineEdit*>("txtAhnen")->isEnabled());
  int boxes = 0;
  for (QLineEdit* e : dlg->findChildren<QLineEdit*>()) {
    // A spin box contains a QLineEdit of its own, which findChildren also returns. Those and the
    // disabled txtAhnen are left out of the count.
    if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || !e->isEnabled()) continue;
    ++boxes;
    QVERIFY2(e->contextMenuPolicy() == Qt::CustomContextMenu, qPrintable(e->objectName()));
    QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
  }
  // Nine text boxes for each parent plus the date and place of marriage: 2 x 9 + 2 = 20.
  QCOMPARE(boxes, 20);
  QCOMPARE(dlg->findChild<QSpinBox*>("spnFPrivacyLvl")->maximum(), 3);
  TypeInto(dlg->findChild<QLineEdit*>("txtFFName"), " Tom ");
  TypeInto(dlg->findChild<QLineEdit*>("txtFLName"), "Lark");
  TypeInto(dlg->findChild<QLineEdit*>("txtMFName"), "Eve");
  TypeInto(dlg->findChild<QLineEdit*>("txtMarried"), "1820");
  dlg->findChild<QSpinBox*>("spnMPrivacyLvl")->setValue(2);
  // QPointer turns null when the widget is deleted, so the wait after the click can accept either
  // a deleted or a hidden dialog without touching a dangling pointer.
  QPointer<QWidget> alive(dlg);
  dlg->findChild<QAbstractButton*>("cmdSave")->click();
  QCOMPARE(Titles(t.prompter()), QStringList{"Record Save"});
  QTRY_VERIFY(!alive || !alive->isVisible());
  t.Reopen();
  Person child = t.db().PersonById(1);
  Person f = t.db().PersonById(child.f_num);
  Person m = t.db().PersonById(child.m_num);
  QCOMPARE(T(f.f_name), std::string("Tom"));
  QCOMPARE(T(f.sex), std::string("M"));
  QCOMPARE(T(m.f_name), std::string("Eve"));
  QCOMPARE(m.priv_lvl, int64_t(2));
  // The child's number is 1, so the father gets 2 x 1 = 2 and the mother 2 x 1 + 1 = 3.
  QCOMPARE(t.db().FirstNumberOf(f.id_num), uint64_t(2));
  QCOMPARE(t.db().FirstNumberOf(m.id_num), uint64_t(3));
  QCOMPARE(T(t.db().MarriagesAsGroom(f.id_num).at(0).dom), std::string("1820"));
  // A second opening for the same child is refused.
  t.prompter().Clear();
  // Both parents now exist, so no integrity prompt comes before "Stop".
  t.registry().Call("AddParents", 1);
  QCOMPARE(Titles(t.prompter()), QStringList{"Stop"});
  QCOMPARE(t.prompter().asked()[0].Text(), std::string("One or both parents are already entered."));
}

void AddParentsDialogTest::gateRefusals() {
  TestApp t(&RegisterEditorWindows);
  const int64_t mother = t.AddPerson("Eve", "Lark", "F");
  // The father's number 77 names nobody while the mother is real, so exactly one integrity prompt
  // is expected ahead of "Stop".
  const int64_t child = t.AddPerson("Cal", "Lark", "M", 77, mother);
  t.registry().Call("AddParents", 0);
  QCOMPARE(Titles(t.prompter()), QStringList{"Error"});
  QCOMPARE(t.prompter().asked()[0].Text(), std::string("You need to select an individual first."));
  t.prompter().Clear();
  t.registry().Call("AddParents", child);
  QCOMPARE(Titles(t.prompter()), (QStringList{"Dataset Integrity Issue", "Stop"}));
  QCOMPARE(t.prompter().asked()[0].Text(),
           std::string("Individual record references F_NUM(77)\rRecord doesn't exist"));
  // A hidden dialog may be registered under this name, so finding one is a failure only if it is
  // visible.
  QVERIFY(!t.registry().Find("frmAddParents") || !t.registry().Find("frmAddParents")->isVisible());
}

QTEST_MAIN(AddParentsDialogTest)
#include "add_parents_dialog_test.moc"
