// frmLookUp on a real family tree: the messages, the dialog staying open after them, and the result.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "data/database.h"
#include "search/look_up_dialog.h"
#include "shell/app_state.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"
#include "testing/test_app_qt.h"

namespace wrenlow {

class LookUpDialogTest : public QObject {
  Q_OBJECT

 private:
  using Fixture = testing::TestApp;

  // Replaces the box's whole text and clicks "Find" as a user would. The children are looked up by
  // object name; if the dialog renames one, findChild gives null and the test crashes here.
  static void Type(LookUpDialog& d, const QString& text) {
    auto* box = d.findChild<QLineEdit*>("txtText1");
    box->setText(text);
    QTest::mouseClick(d.findChild<QPushButton*>("cmdLookup"), Qt::LeftButton);
  }

 private slots:
  void aDialogOfFixedSizeWithOnlyACloseBox() {
    Fixture f;
    LookUpDialog d(f.app());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const Qt::WindowFlags flags = d.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(d.minimumSize(), d.maximumSize());
  }

  void messagesLeaveTheDialogOpenWithTheTypedText() {
    Fixture f;
    f.app().current.id = 5;  // as before the dialog
    LookUpDialog d(f.app());
    QCOMPARE(d.windowTitle(), QString("Quick Find"));
    d.show();
    struct Case {
      const char* text;
      const char* message;
    };
    const Case cases[] = {{"0", "That number is not valid."},    {"", "That number is not valid."},
                          {"-2", "That number is not valid."},   {"B12", "That number is not valid."},
                          {"1.5", "That person was not found."}, {"77", "That person was not found."}};
    for (const Case& c : cases) {
      f.prompter().Clear();
      Type(d, c.text);
      QCOMPARE(int(f.prompter().asked().size()), 1);
      QCOMPARE(f.prompter().asked()[0].Text(), std::string(c.message));
      QCOMPARE(f.prompter().asked()[0].title, std::string("Warning: Not Found"));
      QVERIFY(d.isVisible());
      QCOMPARE(d.findChild<QLineEdit*>("txtText1")->text(), QString(c.text));
    }
    d.reject();                        // the close box
    QCOMPARE(d.result(), int64_t{5});  // current.id unchanged
  }

  void findingANumberClosesTheDialogWithItsPerson() {
    Fixture f;
    Person p = Person::Blank();
    p.id_num = 9;
    p.f_name = "Nine";
    p.a_flag = true;
    QVERIFY(f.db().AppendPerson(p).ok());
    QVERIFY(f.db().AppendNumber(9, 30).ok());
    QVERIFY(f.db().AppendNumber(9, 12).ok());
    LookUpDialog d(f.app());
    d.show();
    Type(d, "12 and more");
    QVERIFY(f.prompter().asked().empty());
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int64_t{9});
    QCOMPARE(f.app().current.number, uint64_t{12});
  }

  void typingOneInANewTreeFindsTheRootPerson() {
    Fixture f;
    LookUpDialog d(f.app());
    d.show();
    Type(d, "1");
    QVERIFY(f.prompter().asked().empty());
    QCOMPARE(d.result(), int64_t{1});
    QCOMPARE(f.app().current.number, uint64_t{1});
  }

  void numberOneHeldByNobodyOpensTheEditorWithoutAPerson() {
    Fixture f;
    // A tree whose root number is gone (a foreign or damaged tree).
    AhnenRow root = f.db().RowWithNumber(1);
    QVERIFY(root.found());
    QVERIFY(f.db().SetDeleted(TableId::kAhnentafel, root.recno, true).ok());
    std::vector<int64_t> editor;
    f.registry().Register("frmAddEdit", [&editor](AppState&, const WindowArgs& a) -> QWidget* {
      editor.push_back(a.id);
      return new QWidget();
    });
    LookUpDialog d(f.app());
    d.show();
    Type(d, "1");
    QCOMPARE(editor, (std::vector<int64_t>{0}));
    QVERIFY(d.isVisible());
    QCOMPARE(f.app().current.id, int64_t{1});
    QCOMPARE(f.app().current.number, uint64_t{1});
    d.reject();
    QCOMPARE(d.result(), int64_t{1});
    f.registry().Close("frmAddEdit");
  }
};

}  // namespace wrenlow

QTEST_MAIN(wrenlow::LookUpDialogTest)
#include "look_up_dialog_test.moc"
