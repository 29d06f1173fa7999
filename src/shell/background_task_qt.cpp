#include "shell/background_task_qt.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace wrenlow {
namespace {

// What the task's thread and this one share.
struct Shared {
  std::atomic<int> done{0};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};
  Status result;  // written by the task's thread before `finished`, read here after it has ended
};

// Drops input meant for any widget outside the progress dialog while it is installed on the application.
class InputHold : public QObject {
 public:
  explicit InputHold(QWidget* dialog) : dialog_(dialog) { qApp->installEventFilter(this); }
  ~InputHold() override { qApp->removeEventFilter(this); }
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    if (!IsInput(e->type())) return false;
    auto* w = qobject_cast<QWidget*>(target);
    if (w == nullptr) return false;  // the window-system side; it hands the event on to its widget
    if (dialog_ && (w == dialog_ || dialog_->isAncestorOf(w))) return false;
    e->ignore();  // a close request stays refused
    return true;
  }

 private:
  static bool IsInput(QEvent::Type t) {
    switch (t) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::Close:
        return true;
      default:
        return false;
    }
  }

  QPointer<QWidget> dialog_;
};

}  // namespace

Status RunInBackground(QWidget* owner, const QString& title, const QString& label,
                       const std::function<Status(const TaskProgress& progress)>& task) {
  auto shared = std::make_shared<Shared>();

  QProgressDialog dialog(label, "Cancel", 0, 1000, owner);
  dialog.setObjectName("dlgProgress");
  dialog.setWindowTitle(title);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(kShowProgressAfterMs);
  dialog.setValue(0);  // starts the wait after which the dialog shows
  InputHold hold(&dialog);

  auto cancel = [shared, &dialog] {
    shared->cancelled = true;
    dialog.setLabelText("Cancelling...");
  };
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, cancel);
  QObject::connect(&dialog, &QDialog::rejected, &dialog, cancel);  // Escape

  QEventLoop loop;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, &dialog, [shared, &dialog] {
    // Setting the first value again would restart the dialog's wait before it shows.
    const int done = shared->done.load();
    if (!shared->cancelled && done != dialog.value()) dialog.setValue(done);
  });
  poll.start();

  std::thread worker([shared, &task, &loop] {
    shared->result = task([shared](int done) {
      shared->done = std::max(0, std::min(done, 1000));
      return !shared->cancelled.load();
    });
    shared->finished = true;
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  while (!shared->finished) loop.exec();
  worker.join();
  poll.stop();
  dialog.hide();
  return shared->result;
}

}  // namespace wrenlow
