// For window tests (Qt Test): a FamilyTree (family_tree.h) with the program around it — an AppState whose
// services are the scripted ones (every prompt, common dialog, link, print job and program start is recorded
// and answered from a queue; scripted_*.h beside this file) and a window registry.
//
//   testing::TestApp t(&RegisterEditorWindows);      // registrars to run, if any
//   int64_t tom = t.AddPerson("Tom", "Lark", "M");
//   t.prompter().QueueAnswer(...);
//   MainWindow w(t.app());
//
// The registry and every window it made are disposed of before the tables are closed.
#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

#include "shell/app_state.h"
#include "shell/window_registry_qt.h"
#include "testing/family_tree.h"
#include "testing/scripted_common_dialog.h"
#include "testing/scripted_launcher.h"
#include "testing/scripted_link_opener.h"
#include "testing/scripted_printer.h"
#include "testing/scripted_prompter.h"

class QWidget;

namespace wrenlow::testing {

class TestApp : public FamilyTree {
 public:
  using Registrar = void (*)(WindowRegistry&);
  // A new family tree, the AppState pointing at it and at the scripted services, and a registry filled by
  // `registrars` (none: an empty registry).
  explicit TestApp(std::initializer_list<Registrar> registrars = {});
  explicit TestApp(Registrar registrar) : TestApp({registrar}) {}
  ~TestApp() override;

  // Closes and reopens the tables; app().db points at the new ones (windows keep using app().db).
  void Reopen() override;

  AppState& app() { return app_; }
  ScriptedPrompter& prompter() { return prompter_; }
  ScriptedCommonDialog& dialogs() { return dialogs_; }
  ScriptedLinkOpener& links() { return links_; }
  ScriptedPrinter& printer() { return printer_; }
  ScriptedLauncher& launcher() { return launcher_; }
  WindowRegistry& registry() { return *registry_; }
  QString qfolder() const { return QString::fromStdString(folder().string()); }

  // Opens window `name` through the registry, as a menu does, and waits until it is active; nullptr when
  // it is not registered or not a W.
  template <typename W>
  W* OpenWindow(const std::string& name, const WindowArgs& args = {}) {
    auto* w = qobject_cast<W*>(registry_->Open(name, args));
    if (w) WaitActive(w);
    return w;
  }
  // The editor on person `id`, page `page` (1 Individual ... 6 Misc).
  template <typename W>
  W* OpenEditor(int64_t id, int page = 1) {
    WindowArgs a;
    a.id = id;
    a.page = page;
    return OpenWindow<W>("frmAddEdit", a);
  }

 private:
  static void WaitActive(QWidget* w);

  AppState app_;
  ScriptedPrompter prompter_;
  ScriptedCommonDialog dialogs_;
  ScriptedLinkOpener links_;
  ScriptedPrinter printer_;
  ScriptedLauncher launcher_;
  std::unique_ptr<WindowRegistry> registry_;
};

// The titles of the prompts shown so far.
QStringList Titles(const ScriptedPrompter& p);

// Types `text` into `w` as a user would: the box receives the focus by a click, then the keys ("\n" is
// Return; characters beyond ASCII are sent as text).
void TypeInto(QWidget* w, const QString& text);

}  // namespace wrenlow::testing
