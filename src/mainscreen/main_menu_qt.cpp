/*
 * Builds the menu bar of the main window and ties its entries to windows, procedures and text
 * commands. Small factories inside Build make the actions: they note the window or procedure name
 * in names_ while the menu is being built, and return a function that runs when the entry is
 * chosen. Anything that depends on the current person is therefore read at the click. Submenu and
 * PopUp work on the finished menus, which they reach by object name or pointer, so they are of use
 * only after Build.
 */
#include "mainscreen/main_menu_qt.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <functional>
#include <string>

#include "mainscreen/main_window.h"
#include "shell/app_state.h"
#include "shell/common_dialog.h"
#include "shell/prompter.h"
#include "shell/text_ops_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {
namespace {

// The parent owns the menu, and the object name is what Submenu later searches for.
QMenu* Sub(QWidget* parent, const char* name, const QString& caption) {
  auto* m = new QMenu(caption, parent);
  m->setObjectName(name);
  return m;
}

// Empty arguments are skipped one by one, so an entry may lack a picture, shortcut, tip or action.
QAction* Entry(QMenu* m, const QString& caption, const QString& picture, std::function<void()> act,
               const QKeySequence& keys = QKeySequence(), const QString& tip = QString()) {
  QAction* a = m->addAction(caption);
  if (!picture.isEmpty()) a->setIcon(QIcon(":/imagesfiles/" + picture));
  if (!keys.isEmpty()) a->setShortcut(keys);
  if (!tip.isEmpty()) {
    // The window has no status bar: the description shows as the entry's tool tip.
    a->setStatusTip(tip);
    a->setToolTip(tip);
    // Qt hides the tool tips of menu entries by default. This switches them on for the whole menu,
    // not just for this entry.
    m->setToolTipsVisible(true);
  }
  // An empty function is not connected: the entry still shows, but choosing it does nothing.
  if (act) QObject::connect(a, &QAction::triggered, m, std::move(act));
  return a;
}

QAction* SubEntry(QMenu* m, QMenu* sub, const QString& picture = QString()) {
  QAction* a = m->addMenu(sub);
  if (!picture.isEmpty()) a->setIcon(QIcon(":/imagesfiles/" + picture));
  return a;
}

}  // namespace

MainMenu::MainMenu(MainWindow* main, AppState& app) : QObject(main), main_(main), app_(app) {
  setObjectName("mnuMain");
}

// The search goes through nested children as well, so "history" is found although it sits inside
// "print". Gives null for an unknown name or when there is no main window.
QMenu* MainMenu::Submenu(const QString& name) const {
  if (!main_) return nullptr;
  return main_->findChild<QMenu*>(name);
}

void MainMenu::PopUp(QMenu* pad) {
  if (!pad || !main_) return;
  // Making the pad the bar's active action drops its menu down as if the user had opened it.
  main_->menuBar()->setActiveAction(pad->menuAction());
}

// Returns false, after telling the user if a prompter is present, unless the form is a QMainWindow
// that is itself top-level. In that case names_ and the menu bar are left untouched.
bool MainMenu::Build(QWidget* form) {
  auto* win = qobject_cast<QMainWindow*>(form);
  if (!win || !win->isWindow()) {
    if (app_.prompter)
      app_.prompter->Ask(Prompt{"Menu",
                                {"The menu can only be attached to a top-level window."},
                                PromptIcon::kNone,
                                PromptButtons::kOk,
                                Answer::kOk});
    return false;
  }
  // The actions outlive this call, so they capture copies of these pointers and never a reference
  // to a local variable. The application state and the main window must stay alive as long as the
  // menu.
  AppState* app = &app_;
  MainWindow* main = main_;
  // Cleared first, so that building again does not list the earlier names a second time.
  names_ = {};
  RegistryNames* names = &names_;
  // The name is noted now, but args runs at the click: if the current person changes from 5 to 8
  // after the menu was built, the window opens on 8. The name is kept as a bare pointer, so it has
  // to be a string literal or live equally long.
  auto open = [app, names](const char* name, std::function<WindowArgs()> args = nullptr,
                           WindowRegistry::Show show = WindowRegistry::Show::kShow) {
    names->windows.push_back(name);
    return [app, name, args, show] {
      if (app->windows) app->windows->Open(name, args ? args() : WindowArgs{}, show);
    };
  };
  auto current = [app] { return WindowArgs{app->current.id, 0, 0, {}}; };
  // Works like open, for procedures: the name is noted at once, while the current person's id is
  // read when the entry is chosen.
  auto call = [app, names](const char* proc) {
    names->procs.push_back(proc);
    return [app, proc] {
      if (app->windows) app->windows->Call(proc, app->current.id);
    };
  };
  // Each use notes "frmHelp" again, so names_ can hold the same window more than once.
  auto topic = [open](int64_t t) { return open("frmHelp", [t] { return WindowArgs{t, 0, 0, {}}; }); };
  // The target is whichever widget has the keyboard when the entry is chosen. With no focus, or
  // with focus on something other than a text widget, the command does nothing.
  auto focused = [](void (*op)(QWidget*)) {
    return [op] {
      if (QWidget* w = QApplication::focusWidget(); w && TextOps::IsText(w)) op(w);
    };
  };
  // Passed for entries that have no action; Entry then makes no connection.
  const std::function<void()> nothing;

  QMenuBar* bar = win->menuBar();
  bar->setObjectName("mnuBar");

  // File
  QMenu* file = Sub(win, "file", "&File");
  // Nested menus are children of the menu they belong to, so they are deleted along with it.
  QMenu* print = Sub(file, "print", "&Print");
  QMenu* familycens = Sub(print, "familycens", "&Family+Census");
  QMenu* history = Sub(print, "history", "&History");
  QMenu* miscellane = Sub(print, "miscellane", "&Miscellaneous");
  QMenu* utilities = Sub(file, "utilities", "&Utilities");
  SubEntry(file, print, "printer(32).svg");
  Entry(file, "Printer", "moz-printer.svg", [app] {
    if (app->dialogs) app->dialogs->PrinterSetup();
  });
  SubEntry(file, utilities);
  Entry(file, "P&references", "gearicon.svg", open("frmUserPrefs"));
  file->addSeparator();
  // Leaves through the application's cleanup function instead of closing the window here; if none
  // is set, the entry has no effect.
  Entry(file, "E&xit", "exit.svg", [app] {
    if (app->cleanup) app->cleanup();
  });

  SubEntry(print, familycens);
  SubEntry(print, history);
  SubEntry(print, miscellane);
  Entry(print, "* &Outline (Tree View)", QString(), call("PrintOutline"));
  Entry(print, "&Pedigree (Page View)", QString(), call("PrintPedigree"));
  Entry(print, "* &Descendent Chart", QString(), nothing);
  Entry(print, "* Family &Group", QString(), nothing);
  Entry(print, "* Family History", QString(), nothing);
  // Hands over the person's number besides the id, converted to the signed type of the argument.
  // Both are read at the click.
  Entry(print, "Pedigree &Chart <HTML>", QString(), open("frmPedChart", [app] {
          return WindowArgs{app->current.id, 0, static_cast<int64_t>(app->current.number), {}};
        }));

  Entry(familycens, "To &Printer", QString(), call("PrintFamily"));
  Entry(familycens, "* &To File (as Text)", QString(), call("FamilyToText"));
  Entry(familycens, "* To File (as &HTML)", QString(), call("FamilyToHtml"));
  Entry(history, "To &Printer", QString(), call("PrintHistory"));
  Entry(history, "* To File (as &HTML)", QString(), call("HistoryToHtml"));
  Entry(miscellane, "To &Printer", QString(), call("PrintMisc"));
  Entry(miscellane, "* To File (as &HTML)", QString(), call("MiscToHtml"));

  Entry(utilities, "&Clean Up", QString(), call("CleanUp"));
  Entry(utilities, "&Back Up", "save.svg", call("BackUp"));
  Entry(utilities, "&Restore from Backup", QString(), call("Restore"));
  utilities->addSeparator();
  Entry(utilities, "&Export GEDCOM...", QString(), call("ExportGedcom"));
  Entry(utilities, "&Import GEDCOM...", QString(), call("ImportGedcom"));

  // Edit
  QMenu* edit = Sub(win, "edit", "&Edit");
  // Differs from the "current" arguments only in the second value, 1 where the view windows get 0.
  Entry(edit, "&Edit Current Person", "edit.svg", open("frmAddEdit", [app] {
          return WindowArgs{app->current.id, 1, 0, {}};
        }));
  Entry(edit, "&Add Parents", "addparents.svg", call("AddParents"));
  edit->addSeparator();
  Entry(edit, "Cu&t", "cut.svg", focused(&TextOps::Cut), QKeySequence(Qt::CTRL | Qt::Key_X),
        "Removes the selection and places it onto the Clipboard");
  Entry(edit, "&Copy", "copy.svg", focused(&TextOps::Copy), QKeySequence(Qt::CTRL | Qt::Key_C),
        "Copies the selection onto the Clipboard");
  Entry(edit, "&Paste", "paste.svg", focused(&TextOps::Paste), QKeySequence(Qt::CTRL | Qt::Key_V),
        "Pastes the contents of the Clipboard");
  Entry(edit, "Se&lect All", QString(), focused(&TextOps::SelectAll), QKeySequence(Qt::CTRL | Qt::Key_A),
        "Selects all text or items in the current window");

  // View
  QMenu* view = Sub(win, "view", "&View");
  Entry(view, "&Pedigree (Page View)", "pedigree.svg", open("frmPedPageView", current));
  Entry(view, "&Decendancy (Tree View)", "descendants.svg", open("frmTreeView", current));
  Entry(view, "&Expanded Pedigree (Page View)", "pedigreelg.svg", open("frmPedPageViewLg", current));
  // Opens the same window as the print entry, but hidden and with -1 in place of both id and
  // number, whoever the current person is.
  Entry(view, "Pedigree &Chart (Web browser)", "pedchart.svg",
        open(
            "frmPedChart",
            [] {
              return WindowArgs{-1, 0, -1, {}};
            },
            WindowRegistry::Show::kHidden));

  // Search
  QMenu* search = Sub(win, "search", "&Search");
  Entry(search, "Full Search", "fullsearch.svg", open("frmSearch"));
  // Calls the main window directly, so nothing is added to names_ for this entry.
  Entry(search, "Quick Search", "binocular.svg", [main] { main->QuickFindClicked(); });

  // Tools
  QMenu* tools = Sub(win, "tools", "&Tools");
  tools->addSeparator();
  // These three lines are plain captions within the menu; choosing one only closes it.
  Entry(tools, "* Developer Tools *", QString(), nothing);
  Entry(tools, "* (use at your own risk) *", QString(), nothing);
  Entry(tools, "* (usage voids warranty!)", QString(), nothing);
  Entry(tools, "(*)Merge Two Records", QString(), open("frmMergeDevTool"));
  Entry(tools, "Connect Child to Parents", "hammer-and-wrench.svg", open("frmPardevtool"));

  // Help
  QMenu* help = Sub(win, "help", "&Help");
  Entry(help, "&Help", "help.svg", topic(1));
  Entry(help, "&Release Notes", "note.svg", open("frmRelNotes"));
  Entry(help, "&Where To Start", QString(), topic(2));
  Entry(help, "&International Characters", QString(), topic(14));
  help->addSeparator();
  Entry(help, "&About", "corvanesoft(32).svg", open("frmAbout"));

  // The order of this list is the order of the pads on the bar.
  for (QMenu* pad : {file, edit, view, search, tools, help}) bar->addMenu(pad);

  // The pads' access keys (Alt+F, Alt+E, Alt+V, Alt+S, Alt+T, Alt+H) come with their captions; Search
  // also opens with Alt+D and Help with F1, from anywhere in the window.
  struct PadKey {
    QKeySequence keys;
    QMenu* pad;
  };
  const PadKey keys[] = {{QKeySequence(Qt::ALT | Qt::Key_D), search}, {QKeySequence(Qt::Key_F1), help}};
  for (const PadKey& k : keys) {
    auto* sc = new QShortcut(k.keys, win);
    // Gives the shortcuts the names "keysearch" and "keyhelp".
    sc->setObjectName("key" + k.pad->objectName());
    sc->setContext(Qt::WindowShortcut);
    // Copied out because k refers to an element of a local array that is gone when Build returns,
    // while the connection below lives on.
    QMenu* pad = k.pad;
    connect(sc, &QShortcut::activated, this, [this, pad] { PopUp(pad); });
  }
  return true;
}

}  // namespace wrenlow
