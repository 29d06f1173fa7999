// The main window's menu bar: the pads File, Edit, View, Search, Tools and Help with their submenus
// (object names file, print, familycens, history, miscellane, utilities, edit, view, search, tools, help),
// access keys, shortcut keys (Alt+D opens Search, F1 opens Help) and pictures.
//
// Entries act through the registry: windows by name (frmUserPrefs, frmPedPageView, frmPedPageViewLg,
// frmTreeView, frmPedChart, frmSearch, frmMergeDevTool, frmPardevtool, frmHelp, frmRelNotes, frmAbout,
// frmAddEdit) and procedures by name, each taking current.id (or 0):
//   "PrintFamily", "FamilyToText", "FamilyToHtml", "PrintHistory", "HistoryToHtml", "PrintMisc",
//   "MiscToHtml", "PrintOutline", "PrintPedigree", "CleanUp", "BackUp", "Restore", "ExportGedcom",
//   "ImportGedcom", "AddParents".
// An entry whose window or procedure is not there yet does nothing. The entries "* Descendent Chart",
// "* Family Group", "* Family History" and the three tool headings never act.
#pragma once

#include <QObject>

#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace wrenlow {

struct AppState;
class MainWindow;

class MainMenu : public QObject {
  Q_OBJECT
 public:
  MainMenu(MainWindow* main, AppState& app);

  // Builds the menu bar on `form`, which must be a top-level main window; given anything else it shows a
  // plain message box saying so, builds nothing and returns false.
  bool Build(QWidget* form);

  // The pad or submenu with that internal name; nullptr before Build or for an unknown name.
  QMenu* Submenu(const QString& name) const;

  // The names the entries reach through the registry, in menu order, as Build made them: the windows
  // they open and the procedures they call. Empty before Build.
  struct RegistryNames {
    std::vector<std::string> windows, procs;
  };
  const RegistryNames& registry_names() const { return names_; }

 private:
  void PopUp(QMenu* pad);

  MainWindow* main_;
  AppState& app_;
  RegistryNames names_;
};

}  // namespace wrenlow
