// The registry of the program's windows: a factory table by window name, the single-instance rule, and
// named procedures (gates such as "AddParents") that one window offers to the others.
//
// Single-instance rule: opening a window whose name already has an instance makes the new window take the
// old one's top-left screen position when the old one is visible, and closes the old one. A window that is
// not registered opens nothing; callers simply get nullptr, so a menu entry for a window that is not built
// yet does nothing.
//
// Placement of a window that is shown: the old instance's place as above; else, for a name marked with
// KeepPlace, the place where the last instance the user saw stood (wherever the user moved it), for the
// rest of the run; else the window's own choice when it placed itself (moved itself in its set-up); else
// centred over the main window (frmMain) when that is visible, or on the screen, always kept on the screen.
//
// When the user closes a window the registry keeps (its live instance goes away other than by Close or by
// being replaced), the registry runs the procedure "RefreshMain" once control is back in the event loop:
// the main window rebuilds, so what the closed window saved shows at once even where the desktop does not
// report the main window's activation.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenlow {

struct AppState;

// What an opener hands to a new window. Each window says which fields it reads.
struct WindowArgs {
  int64_t id = 0;  // a person (the editor's, a pedigree view's base person, ...) or a help topic
  int page = 0;    // the page to bring to the front (editor: 1 Individual ... 6 Misc); 0 = the window's own
  int64_t number = 0;  // an Ahnentafel number (the HTML chart's number), when the window takes one
  std::string text;    // anything else a window needs (a caller's window name, ...)
};

class WindowRegistry {
 public:
  // Builds a new, not yet shown top-level window. The registry sets WA_DeleteOnClose and the object name.
  using Factory = std::function<QWidget*(AppState& app, const WindowArgs& args)>;
  using Proc = std::function<void(int64_t)>;
  enum class Show { kShow, kHidden };

  explicit WindowRegistry(AppState* app) : app_(app) {}
  // Disposes of every window its factories made that still exists (pending deletions first).
  ~WindowRegistry();
  WindowRegistry(const WindowRegistry&) = delete;
  WindowRegistry& operator=(const WindowRegistry&) = delete;

  // Adds or replaces the factory of the window `name` (its object name, e.g. "frmAddEdit").
  void Register(const std::string& name, Factory f);
  bool IsRegistered(const std::string& name) const;
  // From now on a new window `name` opens where the last one that was shown stood, also after that one was
  // closed (see Placement above).
  void KeepPlace(const std::string& name);

  // Makes a new instance of `name` from its factory, applying the single-instance rule, and shows it
  // (kShow) or leaves it hidden (kHidden; the caller may exec() a dialog). Returns the new window, or
  // nullptr when `name` has no factory (nothing else happens then). Showing a window closes the splash
  // (CheckSplash).
  QWidget* Open(const std::string& name, const WindowArgs& args = {}, Show show = Show::kShow);
  // Like Open with kHidden, used at start-up: runs the window's set-up and shows nothing.
  QWidget* CreateHidden(const std::string& name, const WindowArgs& args = {});

  // The live instance of `name` (shown or hidden), or nullptr.
  QWidget* Find(const std::string& name) const;
  // Keeps track of a window made elsewhere (the main window, dialogs built by their callers) under its
  // object name, so that Find and Close see it. A previous instance is forgotten, not closed.
  void Track(QWidget* w);
  // Closes the live instance of `name` if there is one; returns whether there was one.
  bool Close(const std::string& name);
  // Closes the splash window (frmSplash) if it still exists; does nothing otherwise.
  void CheckSplash() { Close("frmSplash"); }

  // Named procedures offered by one window to others ("AddParents" takes an ID_NUM).
  void SetProc(const std::string& name, Proc p);
  bool HasProc(const std::string& name) const;
  // Runs the procedure; returns false (and does nothing) when none is set under `name`.
  bool Call(const std::string& name, int64_t arg = 0);

  AppState* app() const { return app_; }

 private:
  void Watch(const std::string& name, QWidget* w);
  // Where `w` (not yet shown) opens when nothing else places it: centred over the main window.
  void PlaceOverMain(QWidget* w) const;

  AppState* app_;
  QObject guard_;  // context of the registry's connections; they end with the registry
  std::map<std::string, Factory> factories_;
  std::map<std::string, QPointer<QWidget>> live_;
  // The same instances, still known while they are being destroyed.
  std::map<std::string, const QObject*> live_raw_;
  std::vector<QPointer<QWidget>> made_;  // every window the factories made
  std::map<std::string, Proc> procs_;
  // The windows whose place is kept, and that place once one of them has been shown.
  std::map<std::string, std::optional<QPoint>> kept_places_;
  std::unique_ptr<QObject> place_watcher_;  // records the kept places from the windows' move events
};

}  // namespace wrenlow
