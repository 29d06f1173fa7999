// A probe for timing the program's start-up from outside: loaded into the program with LD_PRELOAD, it
// watches the events of the application and, when the window named frmMain is first shown and then first
// painted, writes "shown <ns>" and "painted <ns>" (the steady clock) to standard output and closes that
// window, which ends the program through its normal shutdown. Used by startup_bench only.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

long long Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Probe : public QObject {
 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if ((e->type() != QEvent::Show && e->type() != QEvent::Paint) || !o->isWidgetType()) return false;
    QWidget* top = static_cast<QWidget*>(o)->window();
    if (top->objectName() != QLatin1String("frmMain")) return false;
    if (e->type() == QEvent::Show && o == top && shown_ == 0) shown_ = Now();
    if (e->type() == QEvent::Paint && shown_ != 0 && !done_) {
      done_ = true;
      std::printf("shown %lld\npainted %lld\n", shown_, Now());
      std::fflush(stdout);
      QPointer<QWidget> w = top;
      QMetaObject::invokeMethod(
          top,
          [w] {
            if (w) w->close();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  long long shown_ = 0;
  bool done_ = false;
};

void InstallProbe() { QCoreApplication::instance()->installEventFilter(new Probe); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
