// The text-editing shortcut menu and its find and replace dialogs on the three kinds of text box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <memory>

#include "shell/edit_context_menu_qt.h"
#include "shell/find_dialog_qt.h"
#include "shell/replace_dialog_qt.h"
#include "testing/scripted_prompter.h"

namespace wrenlow {

using testing::ScriptedPrompter;

// Each slot builds its own prompter and widgets, so no text carries over from one test to the
// next. The prompter is declared first because the menus and dialogs are given a pointer to it,
// and locals are destroyed in reverse order.
class EditContextMenuTest : public QObject {
  Q_OBJECT

 private:
  // The actions belong to the menu, so a returned pointer is good only while that menu lives. The
  // name must be an object name that Build sets, as an unknown one gives null.
  static QAction* Act(QMenu* m, const char* name) { return m->findChild<QAction*>(name); }

 private slots:
  void entriesCaptionsAndKeys() {
    ScriptedPrompter prompter;
    QLineEdit edit("abc");
    // With a null parent no widget owns the menu, so the unique_ptr has to delete it.
    std::unique_ptr<QMenu> m(EditContextMenu::Build(&edit, &prompter, nullptr));
    QStringList captions;
    // Separators become "-", so the comparison checks the grouping and order as well as the
    // captions and their mnemonics.
    for (QAction* a : m->actions()) captions << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(captions, (QStringList{"&Undo", "-", "Cu&t", "&Copy", "&Paste", "Delete", "-", "Se&lect All",
                                    "-", "&Find...", "R&eplace..."}));
    QCOMPARE(Act(m.get(), "actUndo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(Act(m.get(), "actFind")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(Act(m.get(), "actReplace")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QCOMPARE(Act(m.get(), "actDelete")->shortcut(), QKeySequence(Qt::Key_Delete));
    QCOMPARE(Act(m.get(), "actFind")->statusTip(), QString("Searches for specified text"));
    QCOMPARE(Act(m.get(), "actReplace")->statusTip(), QString("Replaces specified text with different text"));
    QCOMPARE(Act(m.get(), "actUndo")->statusTip(), QString("Undoes the last command or action"));
    QVERIFY(m->toolTipsVisible());
    QCOMPARE(Act(m.get(), "actFind")->toolTip(), QString("Searches for specified text"));
  }

  void editingEntriesActOnWritableTextOnly() {
    ScriptedPrompter prompter;
    QLineEdit line("Hello world");
    // Position 6, length 5 selects "world"; deleting it leaves "Hello " with its trailing space.
    line.setSelection(6, 5);
    {
      std::unique_ptr<QMenu> m(EditContextMenu::Build(&line, &prompter, nullptr));
      Act(m.get(), "actDelete")->trigger();
    }
    QCOMPARE(line.text(), QString("Hello "));

    QPlainTextEdit page;
    page.setPlainText("Line one\nLine two");
    page.setReadOnly(true);
    std::unique_ptr<QMenu> m(EditContextMenu::Build(&page, &prompter, nullptr));
    for (const char* name : {"actUndo", "actCut", "actPaste", "actDelete"}) {
      QVERIFY2(!Act(m.get(), name)->isEnabled(), name);
      // Being greyed out is not enough: the entry is also triggered, and the text is compared
      // after the loop.
      Act(m.get(), name)->trigger();
    }
    QCOMPARE(page.toPlainText(), QString("Line one\nLine two"));
    Act(m.get(), "actSelectAll")->trigger();
    // Select All has just changed the selection, so a fresh menu is built to check Copy against
    // selected text.
    std::unique_ptr<QMenu> again(EditContextMenu::Build(&page, &prompter, nullptr));
    QVERIFY(Act(again.get(), "actCopy")->isEnabled());
    Act(again.get(), "actCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("Line one\nLine two"));
  }

  void findSelectsEachOccurrenceAndSaysWhenThereIsNoMore() {
    ScriptedPrompter prompter;
    QPlainTextEdit page;
    page.setPlainText("Smith\nJones\nsmith");
    page.setReadOnly(true);
    FindDialog d(&page, &prompter);
    d.findChild<QLineEdit*>("txtFindWhat")->setText("smith");
    QVERIFY(d.FindNext());
    QCOMPARE(page.textCursor().selectionStart(), 0);
    QVERIFY(d.FindNext());
    // "Smith" and "Jones" take five characters and a line break each, so the second match starts
    // at 6 + 6 = 12.
    QCOMPARE(page.textCursor().selectionStart(), 12);
    QVERIFY(!d.FindNext());
    QCOMPARE(page.textCursor().selectionStart(), 12);  // the last match stays selected
    QCOMPARE(int(prompter.asked().size()), 1);
    QCOMPARE(prompter.asked()[0].lines, (std::vector<std::string>{"Cannot find \"smith\""}));
    // The search goes on from the cursor and does not wrap, so it must return to the start before
    // the next check.
    page.moveCursor(QTextCursor::Start);
    d.findChild<QCheckBox*>("chkMatchCase")->setChecked(true);
    QVERIFY(d.FindNext());
    QCOMPARE(page.textCursor().selectionStart(), 12);  // "Smith" no longer matches
  }

  void findWorksInAOneLineBox() {
    ScriptedPrompter prompter;
    QLineEdit line("ab ab ab");
    // A QLineEdit created with text has its cursor at the end, where no match would follow. From 0
    // the matches start at 0, 3 and 6, so two searches end on 3.
    line.setCursorPosition(0);
    FindDialog d(&line, &prompter);
    d.findChild<QLineEdit*>("txtFindWhat")->setText("ab");
    QVERIFY(d.FindNext());
    QVERIFY(d.FindNext());
    QCOMPARE(line.selectionStart(), 3);
  }

  void replaceChangesWritableTextAndNeverReadOnlyText() {
    ScriptedPrompter prompter;
    QTextEdit notes;
    notes.setPlainText("the cat and the dog");
    ReplaceDialog d(&notes, &prompter);
    d.findChild<QLineEdit*>("txtFindWhat")->setText("the");
    d.findChild<QLineEdit*>("txtReplaceWith")->setText("a");
    QCOMPARE(d.ReplaceAll(), 2);
    QCOMPARE(notes.toPlainText(), QString("a cat and a dog"));
    notes.undo();
    QCOMPARE(notes.toPlainText(), QString("the cat and the dog"));  // one undo step

    QLineEdit line("x-x");
    ReplaceDialog one(&line, &prompter);
    one.findChild<QLineEdit*>("txtFindWhat")->setText("x");
    one.findChild<QLineEdit*>("txtReplaceWith")->setText("yy");
    line.setCursorPosition(0);
    QVERIFY(one.FindNext());
    // Replace changes just the match FindNext selected, so the second "x" stays.
    one.Replace();
    QCOMPARE(line.text(), QString("yy-x"));

    QPlainTextEdit page;
    page.setPlainText("keep this");
    page.setReadOnly(true);
    ReplaceDialog ro(&page, &prompter);
    // The word does occur in the text, so the count of 0 below comes from the read-only state and
    // not from a failed search.
    ro.findChild<QLineEdit*>("txtFindWhat")->setText("keep");
    QVERIFY(!ro.findChild<QPushButton*>("cmdReplaceAll")->isEnabled());
    // Called directly, past the disabled button, to show that the dialog itself refuses too.
    QCOMPARE(ro.ReplaceAll(), 0);
    QCOMPARE(page.toPlainText(), QString("keep this"));
  }

  void ctrlFAndCtrlLOpenTheDialogsForTheFocusedBox() {
    ScriptedPrompter prompter;
    QWidget window;
    auto* page = new QPlainTextEdit(&window);
    page->setPlainText("find me");
    page->setReadOnly(true);
    EditContextMenu::Install(page, &prompter);
    window.show();
    QApplication::setActiveWindow(&window);
    // Shortcuts react only in the active window, so the keys must wait for activation and focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    page->setFocus();
    QTRY_VERIFY(page->hasFocus());
    QTest::keyClick(page, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(window.findChild<FindDialog*>());
    QTest::keyClick(page, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(window.findChild<ReplaceDialog*>());
    // findChildren returns a list of its own, so closing dialogs does not disturb the loop.
    for (QDialog* d : window.findChildren<QDialog*>()) d->close();
  }

  void rightClickOpensTheMenuAtTheMouse() {
    ScriptedPrompter prompter;
    QLineEdit line("text");
    EditContextMenu::Install(&line, &prompter);
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    // Emitting the signal by hand stands in for the right-click and tests the connection Install
    // made, without a real mouse event.
    emit line.customContextMenuRequested(QPoint(3, 3));
    QMenu* m = nullptr;
    QTRY_VERIFY((m = line.findChild<QMenu*>("mnuEditShortcut")) && m->isVisible());
    m->close();
  }
};

}  // namespace wrenlow

// Supplies main with a QApplication, which widgets need, and runs the private slots as tests.
QTEST_MAIN(wrenlow::EditContextMenuTest)
#include "edit_context_menu_qt_test.moc"
