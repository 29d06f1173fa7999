// RunInBackground: the task runs off the windows' thread while that thread goes on handling events, its
// Status comes back, the progress dialog's Cancel stops it, and input meant for other windows is dropped
// while it runs.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/background_task_qt.h"

namespace wrenlow {
namespace {

QProgressDialog* ProgressDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "dlgProgress") return qobject_cast<QProgressDialog*>(w);
  return nullptr;
}

}  // namespace

class BackgroundTaskTest : public QObject {
  Q_OBJECT

 private slots:
  void theTaskRunsOffThisThreadWhileItsEventsAreHandled() {
    // The task waits for a timer of this thread: it ends only if events are handled while it runs.
    std::atomic<bool> timer_ran{false};
    std::thread::id task_thread;
    QTimer::singleShot(20, [&] { timer_ran = true; });
    const Status s = RunInBackground(nullptr, "Task", "Working ...", [&](const TaskProgress& progress) {
      task_thread = std::this_thread::get_id();
      while (!timer_ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      progress(1000);
      return Status::IOError("the task's own failure");
    });
    QVERIFY(timer_ran);
    QVERIFY(task_thread != std::this_thread::get_id());
    QCOMPARE(QString::fromStdString(s.ToString()), QString("I/O error: the task's own failure"));
  }

  void cancelInTheProgressDialogStopsTheTask() {
    std::atomic<int> asked{0};
    QTimer::singleShot(0, [] {
      QProgressDialog* d = nullptr;
      QTRY_VERIFY((d = ProgressDialog()) && d->isVisible());  // shows once the task has run a moment
      QCOMPARE(d->windowTitle(), QString("Export GEDCOM"));
      QCOMPARE(d->labelText(), QString("Exporting ..."));
      QPushButton* cancel = d->findChild<QPushButton*>();
      QVERIFY(cancel);
      QCOMPARE(cancel->text(), QString("Cancel"));
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    const Status s =
        RunInBackground(nullptr, "Export GEDCOM", "Exporting ...", [&](const TaskProgress& progress) {
          while (progress(++asked % 1000)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          return Status::Cancelled("stopped");
        });
    QVERIFY(s.IsCancelled());
    QVERIFY(asked > 1);
    QVERIFY(!ProgressDialog());  // gone with the call
  }

  void escapeInTheProgressDialogCancelsToo() {
    QTimer::singleShot(0, [] {
      QProgressDialog* d = nullptr;
      QTRY_VERIFY((d = ProgressDialog()) && d->isVisible());
      QTest::keyClick(d, Qt::Key_Escape);
    });
    const Status s = RunInBackground(nullptr, "Task", "Working ...", [&](const TaskProgress& progress) {
      while (progress(0)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return Status::Cancelled("stopped");
    });
    QVERIFY(s.IsCancelled());
  }

  void inputForOtherWindowsIsDroppedWhileTheTaskRuns() {
    QWidget other;
    auto* button = new QPushButton("Change the tree", &other);
    int clicks = 0;
    connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    std::atomic<bool> tried{false};
    QTimer::singleShot(0, [&] {
      QTest::mouseClick(button, Qt::LeftButton);
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Space);
      QVERIFY(other.close() == false);  // a close request is refused too
      tried = true;
    });
    const Status s = RunInBackground(&other, "Task", "Working ...", [&](const TaskProgress&) {
      while (!tried) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return Status::OK();
    });
    QVERIFY(s.ok());
    QCOMPARE(clicks, 0);
    QVERIFY(other.isVisible());
    // Afterwards the window takes input again.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
  }
};

}  // namespace wrenlow

QTEST_MAIN(wrenlow::BackgroundTaskTest)
#include "background_task_qt_test.moc"
