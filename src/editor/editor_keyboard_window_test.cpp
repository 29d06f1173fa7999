// Window tests of working the record editor, Add Parents and the order dialog from the keyboard: access
// keys, the box that has the focus when the editor opens, the census return shown after a Save, and the
// status list that Delete clears.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "editor/add_edit_window.h"
#include "editor/add_parents_dialog.h"
#include "editor/editor_page_widget.h"
#include "editor/editor_registration_qt.h"
#include "editor/sort_dialog.h"
#include "testing/test_app_qt.h"

using namespace wrenlow;
using wrenlow::testing::T;
using wrenlow::testing::TestApp;
using wrenlow::testing::Titles;
using wrenlow::testing::TypeInto;

namespace {

template <typename T>
T* Child(QWidget* in, const char* name) {
  T* c = in->findChild<T*>(QString::fromLatin1(name));
  if (!c) qFatal("no control %s in %s", name, qPrintable(in->objectName()));
  return c;
}

// The access key a caption gives (the letter after a single '&'), upper case; 0 for none.
QChar AccessKey(const QString& caption) {
  for (int i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return QChar();
}

QString Plain(QString caption) { return caption.remove(QLatin1Char('&')); }

struct Keyed {
  QString who;  // object name or caption, for the messages
  QChar key;
};

// Every access key a user can press in `window` as it stands: the captions of visible buttons and group
// boxes, the labels that lead to a control, and the tab captions.
QList<Keyed> AccessKeys(QWidget* window) {
  QList<Keyed> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      caption = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      caption = g->title();
    else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
      caption = l->text();
    const QChar k = AccessKey(caption);
    if (!k.isNull()) out.push_back({w->objectName().isEmpty() ? Plain(caption) : w->objectName(), k});
    if (auto* bar = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < bar->count(); ++i) {
        const QChar t = AccessKey(bar->tabText(i));
        if (!t.isNull()) out.push_back({Plain(bar->tabText(i)), t});
      }
    }
  }
  return out;
}

// The keys the buttons of these windows are known by.
const QMap<QString, QChar>& NamedKeys() {
  static const QMap<QString, QChar> keys{{"cmdSave", 'S'},       {"cmdCancel", 'C'},   {"cmdCloseForm", 'L'},
                                         {"cmdClose", 'L'},      {"cmdAdd", 'A'},      {"cmdDelete", 'D'},
                                         {"cmdAddParents", 'P'}, {"cmdSortMarr", 'O'}, {"cmdSortKids", 'O'}};
  return keys;
}

// The captions the buttons show (the access key is only underlined).
const QMap<QString, QString>& Captions() {
  static const QMap<QString, QString> c{{"cmdSave", "Save"},
                                        {"cmdCancel", "Cancel"},
                                        {"cmdCloseForm", "Close"},
                                        {"cmdClose", "Close"},
                                        {"cmdAdd", "Add"},
                                        {"cmdDelete", "Delete"},
                                        {"cmdAddParents", "Add Parents"},
                                        {"cmdSortMarr", "Sort Marriages"},
                                        {"cmdSortKids", "Sort Children"}};
  return c;
}

// Checks `window`: access keys unique; every push button with a caption has one, the named ones theirs.
void CheckAccessKeys(QWidget* window, const QString& where) {
  QMap<QChar, QString> seen;
  for (const Keyed& k : AccessKeys(window)) {
    QVERIFY2(!seen.contains(k.key),
             qPrintable(
                 QStringLiteral("%1: Alt+%2 is both %3 and %4").arg(where, k.key, seen.value(k.key), k.who)));
    seen.insert(k.key, k.who);
  }
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(window) || b->text().isEmpty()) continue;
    const QString name = b->objectName();
    QVERIFY2(!AccessKey(b->text()).isNull(), qPrintable(where + ": " + name + " has no access key"));
    QVERIFY2(NamedKeys().contains(name), qPrintable(where + ": unexpected button " + name));
    QCOMPARE(AccessKey(b->text()), NamedKeys().value(name));
    QCOMPARE(Plain(b->text()), Captions().value(name));
    const auto key = static_cast<Qt::Key>(Qt::Key_A + (NamedKeys().value(name).unicode() - 'A'));
    QCOMPARE(b->shortcut(), QKeySequence(QKeyCombination(Qt::AltModifier, key)));
  }
}

}  // namespace

class EditorKeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void everyWindowHasUniqueAccessKeys();
  void altSSavesAndAltLClosesTheEditor();
  void editorOpensInTheFirstBoxOfItsPage_data();
  void editorOpensInTheFirstBoxOfItsPage();
  void typingIntoAnEmptyCensusPageAsksForTheBlankFirst();
  void savedCensusReturnStaysShownAmongReturnsOfOneYear_data();
  void savedCensusReturnStaysShownAmongReturnsOfOneYear();
  void deleteOnTheStatusListClearsTheStatus_data();
  void deleteOnTheStatusListClearsTheStatus();
};

void EditorKeyboardTest::everyWindowHasUniqueAccessKeys() {
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  t.Marry(man, t.AddPerson("Beth", "Dove", "F"), 2);
  t.AddPerson("Al", "Lark", "M", man, wife, 1);
  t.AddPerson("Bea", "Lark", "F", man, wife, 2);
  auto* ed = t.OpenEditor<AddEditWindow>(man);
  QVERIFY(ed);
  // Each page in turn: its buttons and the frame's Close are what the keys can reach.
  for (int n = 1; n <= 6; ++n) {
    ed->ShowPage(n);
    QTRY_VERIFY(ed->page(n)->isVisible());
    CheckAccessKeys(ed, QStringLiteral("editor page %1").arg(n));
    if (QTest::currentTestFailed()) return;
  }
  QVERIFY(ed->findChild<QAbstractButton*>("cmdCloseForm")->isVisible());

  ed->ShowPage(3);
  Child<QAbstractButton>(ed->page(3), "cmdSortKids")->click();
  auto* sort = qobject_cast<SortDialog*>(t.registry().Find("frmSort"));
  QVERIFY(sort);
  CheckAccessKeys(sort, QStringLiteral("order dialog"));
  sort->close();

  // Add Parents for the root person, who has none.
  auto* root = t.OpenEditor<AddEditWindow>(1);
  Child<QAbstractButton>(root->page(1), "cmdAddParents")->click();
  auto* parents = qobject_cast<AddParentsDialog*>(t.registry().Find("frmAddParents"));
  QVERIFY(parents);
  CheckAccessKeys(parents, QStringLiteral("Add Parents"));
}

void EditorKeyboardTest::altSSavesAndAltLClosesTheEditor() {
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* ed = t.OpenEditor<AddEditWindow>(id);
  QLineEdit* first = Child<QLineEdit>(ed->page(1), "txtFName");
  first->selectAll();
  TypeInto(first, "Jack");
  QVERIFY(ed->changes1());
  QTest::keyClick(first, Qt::Key_S, Qt::AltModifier);
  // An access key presses its button the way a click does, once the button has shown itself pressed.
  QTRY_VERIFY(!ed->changes1());
  QCOMPARE(T(t.db().PersonById(id).f_name), std::string("Jack"));
  QPointer<QWidget> alive(ed);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
  QTRY_VERIFY(!alive || !alive->isVisible());
  QVERIFY(t.prompter().asked().empty());
}

void EditorKeyboardTest::editorOpensInTheFirstBoxOfItsPage_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("box");
  QTest::newRow("individual") << 1 << "txtTitle";
  QTest::newRow("marriages") << 2 << "txtTitle";
  QTest::newRow("children") << 3 << "txtTitle";
  QTest::newRow("census") << 4 << "txtYear";
  QTest::newRow("history") << 5 << "edbHistory";
  QTest::newRow("misc") << 6 << "edbMisc";
}

void EditorKeyboardTest::editorOpensInTheFirstBoxOfItsPage() {
  QFETCH(int, page);
  QFETCH(QString, box);
  TestApp t(&RegisterEditorWindows);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  t.AddPerson("Al", "Lark", "M", man, wife, 1);
  TestApp::Check(t.db().AppendFamilyMember(4, man));
  CensusReturn c = CensusReturn::Blank();
  c.fam_num = 4;
  c.c_year = "188";  // room for one more character in the four of the Year box
  TestApp::Check(t.db().AppendCensus(c));
  auto* ed = t.OpenEditor<AddEditWindow>(man, page);
  QVERIFY(ed);
  QTRY_VERIFY(QApplication::focusWidget());
  QCOMPARE(QApplication::focusWidget()->objectName(), box);
  QVERIFY(ed->page(page)->isAncestorOf(QApplication::focusWidget()));
  // Opening is not the user entering a box: nothing is asked and nothing is marked.
  QVERIFY(t.prompter().asked().empty());
  QVERIFY(!ed->changes(page));
  // The first key goes into that box.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
  QVERIFY(ed->changes(page));
}

void EditorKeyboardTest::typingIntoAnEmptyCensusPageAsksForTheBlankFirst() {
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  auto* ed = t.OpenEditor<AddEditWindow>(id, 4);
  QLineEdit* year = Child<QLineEdit>(ed->page(4), "txtYear");
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(year));
  QVERIFY(t.prompter().asked().empty());
  t.prompter().Queue(Answer::kOk);
  QTest::keyClicks(year, "1881");
  QCOMPARE(Titles(t.prompter()), QStringList{"Add a record blank?"});
  QVERIFY(ed->bAddCensus());
  QCOMPARE(year->text(), QStringLiteral("1881"));
  Child<QAbstractButton>(ed->page(4), "cmdSave")->click();
  QVERIFY(!ed->changes4());
  t.Reopen();
  const int64_t fam = t.db().FamilyOf(id);
  QVERIFY(fam > 0);
  QCOMPARE(t.db().CensusOf(fam).size(), size_t(1));
  QCOMPARE(T(t.db().CensusOf(fam)[0].c_year), std::string("1881"));
}

void EditorKeyboardTest::savedCensusReturnStaysShownAmongReturnsOfOneYear_data() {
  QTest::addColumn<int>("shown");     // the return edited, in year order
  QTest::addColumn<QString>("year");  // the year it is saved with
  QTest::addColumn<int>("place");     // where it stands afterwards, in year order
  QTest::newRow("second of two 1881s") << 1 << "1881" << 1;
  QTest::newRow("first of two 1881s") << 0 << "1881" << 0;
  QTest::newRow("1891 moved to 1881") << 2 << "1881" << 2;  // after the two older 1881 returns
  QTest::newRow("second 1881 moved to 1861") << 1 << "1861" << 0;
}

void EditorKeyboardTest::savedCensusReturnStaysShownAmongReturnsOfOneYear() {
  QFETCH(int, shown);
  QFETCH(QString, year);
  QFETCH(int, place);
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t id = t.AddPerson("John", "Lark", "M");
  TestApp::Check(t.db().AppendFamilyMember(7, id));
  // In year order (returns of one year in the order they were added): Kent 1881, Essex 1881, Surrey 1891.
  struct Row {
    const char *year, *county;
  };
  for (Row r : {Row{"1881", "Kent"}, Row{"1881", "Essex"}, Row{"1891", "Surrey"}}) {
    CensusReturn c = CensusReturn::Blank();
    c.fam_num = 7;
    c.c_year = r.year;
    c.county = r.county;
    TestApp::Check(t.db().AppendCensus(c));
  }
  auto* ed = t.OpenEditor<AddEditWindow>(id, 4);
  QWidget* pg = ed->page(4);
  QLineEdit* year_box = Child<QLineEdit>(pg, "txtYear");
  QLineEdit* county = Child<QLineEdit>(pg, "txtCounty");
  for (int i = 0; i < shown; ++i) Child<QAbstractButton>(pg, "cmdNext")->click();
  QCOMPARE(ed->shownCensusIndex(), size_t(shown));
  const QString before = county->text();
  year_box->selectAll();
  TypeInto(year_box, year);
  county->selectAll();
  TypeInto(county, before + " East");
  Child<QAbstractButton>(pg, "cmdSave")->click();
  QVERIFY(!ed->changes4());
  // The page shows the return just saved, at its place in year order.
  QCOMPARE(county->text(), before + " East");
  QCOMPARE(year_box->text(), year);
  QCOMPARE(ed->shownCensusIndex(), size_t(place));
  t.Reopen();
  const std::vector<CensusReturn> rows = t.db().CensusOf(7);
  QCOMPARE(rows.size(), size_t(3));
  QCOMPARE(QString::fromStdString(T(rows[place].county)), before + " East");
  QCOMPARE(QString::fromStdString(T(rows[place].c_year)), year);
}

void EditorKeyboardTest::deleteOnTheStatusListClearsTheStatus_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<int>("key");
  QTest::newRow("individual, Delete") << 1 << int(Qt::Key_Delete);
  QTest::newRow("individual, Backspace") << 1 << int(Qt::Key_Backspace);
  QTest::newRow("children, Delete") << 3 << int(Qt::Key_Delete);
}

void EditorKeyboardTest::deleteOnTheStatusListClearsTheStatus() {
  QFETCH(int, page);
  QFETCH(int, key);
  TestApp t(&RegisterEditorWindows);
  t.SetConfirmations(false);
  const int64_t man = t.AddPerson("John", "Lark", "M");
  const int64_t wife = t.AddPerson("Ann", "Wren", "F");
  t.Marry(man, wife, 1);
  const int64_t son = t.AddPerson("Al", "Lark", "M", man, wife, 1);
  const int64_t edited = page == 1 ? man : son;
  Person p = t.db().PersonById(edited);
  p.verifstat = "Probable";
  TestApp::Check(t.db().UpdatePerson(p));
  auto* ed = t.OpenEditor<AddEditWindow>(man, page);
  auto* status = Child<QComboBox>(ed->page(page), "cboStatus");
  QCOMPARE(status->currentText(), QStringLiteral("Probable"));
  status->setFocus(Qt::TabFocusReason);
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(status));
  QTest::keyClick(status, static_cast<Qt::Key>(key));
  QCOMPARE(status->currentIndex(), -1);
  QCOMPARE(status->currentText(), QString());
  QVERIFY(ed->changes(page));
  // The list keeps its three choices.
  QCOMPARE(status->count(), 3);
  QCOMPARE(status->itemText(0), QStringLiteral("Verified"));
  QCOMPARE(status->itemText(2), QStringLiteral("Possible"));
  Child<QAbstractButton>(ed->page(page), "cmdSave")->click();
  QVERIFY(!ed->changes(page));
  t.Reopen();
  QCOMPARE(T(t.db().PersonById(edited).verifstat), std::string());
  // A status can be chosen again afterwards.
  status->setCurrentIndex(0);
  QCOMPARE(status->currentText(), QStringLiteral("Verified"));
}

QTEST_MAIN(EditorKeyboardTest)
#include "editor_keyboard_window_test.moc"
