// The real prompter on real message boxes: what the box shows, what closing it without a choice answers,
// that its title bar has room for the whole title and only a close box, and that the window which asked
// has the keyboard again afterwards.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "shell/message_box_prompter_qt.h"

namespace wrenlow {

class MessageBoxPrompterTest : public QObject {
  Q_OBJECT

 private:
  // Asks `p` and, from inside the box's own event loop, hands the box to `inspect` and then answers
  // with `press` (or closes the box without a choice when `press` is NoButton).
  static Answer AskAndAnswer(const Prompt& p, QMessageBox::StandardButton press,
                             const std::function<void(QMessageBox*)>& inspect = nullptr) {
    // Started before Ask, which blocks; the box's event loop then delivers the ticks.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // No message box is up yet, so the next tick tries again.
      if (!box) return;
      // Stopped first, so that one box is inspected and answered only once.
      poll.stop();
      if (inspect) inspect(box);
      // reject() ends the box without pressing a button, which takes Ask through its fallback for
      // unknown results.
      if (press == QMessageBox::NoButton)
        box->reject();
      else
        box->button(press)->click();
    });
    poll.start();
    MessageBoxPrompter prompter;
    return prompter.Ask(p);
  }

 private slots:
  void boxShowsThePromptAsGiven() {
    const Prompt p{"Warning: Not Found",
                   {"That person was not found.", "Second line"},
                   PromptIcon::kStop,
                   PromptButtons::kYesNoCancel,
                   Answer::kNo};
    // Shows that the inspection ran at all; without it, comparisons that were never reached would
    // pass unnoticed.
    bool seen = false;
    // A failing QCOMPARE returns from this lambda only, so the box is still answered and the test
    // does not hang.
    const Answer a = AskAndAnswer(p, QMessageBox::Yes, [&](QMessageBox* box) {
      seen = true;
      QCOMPARE(box->windowTitle(), QString("Warning: Not Found"));
      QCOMPARE(box->text(), QString("That person was not found.\nSecond line"));
      QCOMPARE(box->icon(), QMessageBox::Critical);
      QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    });
    QVERIFY(seen);
    QCOMPARE(a, Answer::kYes);
  }

  // Qt Test runs the slot of the same name once per row. The enums travel as int and are cast back
  // there.
  void closingWithoutAChoiceAnswersTheSafestButton_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << int(PromptButtons::kOk) << int(Answer::kOk);
    QTest::newRow("ok/cancel") << int(PromptButtons::kOkCancel) << int(Answer::kCancel);
    QTest::newRow("yes/no") << int(PromptButtons::kYesNo) << int(Answer::kNo);
    QTest::newRow("yes/no/cancel") << int(PromptButtons::kYesNoCancel) << int(Answer::kCancel);
  }
  void closingWithoutAChoiceAnswersTheSafestButton() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    // The default answer is kOk in every row, also where the box has no OK button, so the expected
    // kNo and kCancel cannot come from the default.
    const Prompt p{
        "Title", {"Text"}, PromptIcon::kQuestion, static_cast<PromptButtons>(buttons), Answer::kOk};
    QCOMPARE(AskAndAnswer(p, QMessageBox::NoButton), static_cast<Answer>(answer));
  }

  void theTitleBarShowsTheWholeTitleAndOnlyACloseBox_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("confirmation") << QString("Confirmation");
    QTest::newRow("merge") << QString("Merge Two Records");
    QTest::newRow("record save") << QString("Record Save");
    QTest::newRow("import/backup") << QString("Import/Backup Status") + QString(14, ' ');
  }
  void theTitleBarShowsTheWholeTitleAndOnlyACloseBox() {
    QFETCH(QString, title);
    // A caption as desktops draw it (bold, a point larger than the text) and the frame beside it: the
    // window's icon and three buttons of 24 pixels.
    QFont caption = QApplication::font();
    caption.setBold(true);
    caption.setPointSizeF(caption.pointSizeF() + 1);
    const int needed = QFontMetrics(caption).horizontalAdvance(title) + 4 * 24;
    int width = 0;
    Qt::WindowFlags flags;
    AskAndAnswer(
        Prompt{title.toStdString(), {"Done"}, PromptIcon::kInformation, PromptButtons::kOk, Answer::kOk},
        QMessageBox::Ok, [&](QMessageBox* box) {
          width = box->width();
          flags = box->windowFlags();
        });
    QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  }

  void theAskingWindowHasTheKeyboardAgain() {
    QDialog asker;
    asker.setObjectName("asker");
    asker.show();
    // Ask takes the active window as the box's parent, so the dialog must be active before the
    // prompt is shown.
    QVERIFY(QTest::qWaitForWindowActive(&asker));
    bool shown = false;
    AskAndAnswer(
        Prompt{"Find", {"Cannot find \"x\""}, PromptIcon::kInformation, PromptButtons::kOk, Answer::kOk},
        QMessageBox::Ok, [&](QMessageBox* box) {
          shown = true;
          QCOMPARE(box->parentWidget(), &asker);
        });
    QVERIFY(shown);
    // Activation arrives through the window system after Ask returns, so the check is retried
    // until it holds or times out.
    QTRY_COMPARE(QApplication::activeWindow(), &asker);
  }
};

}  // namespace wrenlow

QTEST_MAIN(wrenlow::MessageBoxPrompterTest)
#include "message_box_prompter_qt_test.moc"
