#include "shell/window_registry_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPoint>
#include <QTimer>

namespace wrenlow {

WindowRegistry::~WindowRegistry() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QPointer<QWidget>& w : made_) delete w.data();
}

void WindowRegistry::Watch(const std::string& name, QWidget* w) {
  const QObject* raw = w;
  live_raw_[name] = raw;
  QObject::connect(w, &QObject::destroyed, &guard_, [this, name, raw] {
    auto it = live_raw_.find(name);
    if (it == live_raw_.end() || it->second != raw) return;  // replaced or closed through the registry
    live_raw_.erase(it);
    live_.erase(name);
    QTimer::singleShot(0, &guard_, [this] { Call("RefreshMain"); });
  });
}

void WindowRegistry::Register(const std::string& name, Factory f) { factories_[name] = std::move(f); }

bool WindowRegistry::IsRegistered(const std::string& name) const { return factories_.count(name) > 0; }

QWidget* WindowRegistry::Open(const std::string& name, const WindowArgs& args, Show show) {
  auto it = factories_.find(name);
  if (it == factories_.end() || !app_) return nullptr;
  QWidget* w = it->second(*app_, args);
  if (!w) return nullptr;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setObjectName(QString::fromStdString(name));
  std::erase_if(made_, [](const QPointer<QWidget>& p) { return p.isNull(); });
  made_.push_back(w);

  QPointer<QWidget> old = Find(name);
  if (old && old != w) {
    if (old->isVisible()) w->move(old->pos());
    live_[name] = w;
    live_raw_[name] = w;  // the old instance going away is no user's close
    old->close();
    // A window that refused to close (or was not marked delete-on-close) is disposed of all the same, so
    // that there is never more than one instance.
    if (old) {
      old->hide();
      old->deleteLater();
    }
  }
  live_[name] = w;
  Watch(name, w);
  if (show == Show::kShow) {
    // The splash never outlives the first use of another window.
    if (name != "frmSplash") CheckSplash();
    w->show();
    w->raise();
    w->activateWindow();
  }
  return w;
}

QWidget* WindowRegistry::CreateHidden(const std::string& name, const WindowArgs& args) {
  return Open(name, args, Show::kHidden);
}

QWidget* WindowRegistry::Find(const std::string& name) const {
  auto it = live_.find(name);
  if (it == live_.end()) return nullptr;
  return it->second.data();
}

void WindowRegistry::Track(QWidget* w) {
  if (!w) return;
  const std::string name = w->objectName().toStdString();
  live_[name] = w;
  Watch(name, w);
}

bool WindowRegistry::Close(const std::string& name) {
  QPointer<QWidget> w = Find(name);
  if (!w) return false;
  live_raw_.erase(name);
  w->close();
  // A window that refused to close stays registered.
  if (w && w->isVisible()) {
    live_raw_[name] = w.data();
  } else {
    live_.erase(name);
  }
  return true;
}

void WindowRegistry::SetProc(const std::string& name, Proc p) { procs_[name] = std::move(p); }

bool WindowRegistry::HasProc(const std::string& name) const { return procs_.count(name) > 0; }

bool WindowRegistry::Call(const std::string& name, int64_t arg) {
  auto it = procs_.find(name);
  if (it == procs_.end() || !it->second) return false;
  Proc p = it->second;  // the procedure may replace itself while it runs
  p(arg);
  return true;
}

}  // namespace wrenlow
