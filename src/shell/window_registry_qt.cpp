#include "shell/window_registry_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace wrenlow {
namespace {

// Records where the windows whose place is kept stand, from their move events while they are shown.
class PlaceWatcher : public QObject {
 public:
  explicit PlaceWatcher(std::map<std::string, std::optional<QPoint>>* places) : places_(places) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Move || e->type() == QEvent::Show) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && w->isWindow() && w->isVisible()) {
        auto it = places_->find(w->objectName().toStdString());
        if (it != places_->end()) it->second = w->pos();
      }
    }
    return false;
  }

 private:
  std::map<std::string, std::optional<QPoint>>* places_;
};

}  // namespace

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

void WindowRegistry::KeepPlace(const std::string& name) {
  if (!place_watcher_) place_watcher_ = std::make_unique<PlaceWatcher>(&kept_places_);
  kept_places_.try_emplace(name);
}

void WindowRegistry::PlaceOverMain(QWidget* w) const {
  QWidget* main = Find("frmMain");
  const bool over_main = main && main != w && main->isVisible();
  QScreen* screen = over_main ? main->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  const QRect anchor = over_main ? main->frameGeometry() : avail;
  if (!w->testAttribute(Qt::WA_Resized)) w->adjustSize();
  const QSize size = w->size();
  QPoint at = anchor.center() - QPoint(size.width() / 2, size.height() / 2);
  // On the screen: a window larger than the screen keeps its top-left corner in view.
  at.setX(std::max(avail.left(), std::min(at.x(), avail.left() + avail.width() - size.width())));
  at.setY(std::max(avail.top(), std::min(at.y(), avail.top() + avail.height() - size.height())));
  w->move(at);
}

QWidget* WindowRegistry::Open(const std::string& name, const WindowArgs& args, Show show) {
  auto it = factories_.find(name);
  if (it == factories_.end() || !app_) return nullptr;
  QWidget* w = it->second(*app_, args);
  if (!w) return nullptr;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setObjectName(QString::fromStdString(name));
  std::erase_if(made_, [](const QPointer<QWidget>& p) { return p.isNull(); });
  made_.push_back(w);

  bool placed = false;
  QPointer<QWidget> old = Find(name);
  if (old && old != w) {
    if (old->isVisible()) {
      w->move(old->pos());
      placed = true;
    }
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
  if (auto kept = kept_places_.find(name); kept != kept_places_.end()) {
    w->installEventFilter(place_watcher_.get());
    if (!placed && kept->second && show == Show::kShow) {
      w->move(*kept->second);
      placed = true;
    }
  }
  if (show == Show::kShow) {
    // A window that placed nothing itself opens over the main window, not at the screen's corner.
    if (!placed && !w->testAttribute(Qt::WA_Moved)) PlaceOverMain(w);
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
