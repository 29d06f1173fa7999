// Every name by which the program reaches a window or a procedure through the registry resolves: the
// menu's entries, the tool row, the other windows' openers and calls, and the start-up and clean-up lists.
// A name that nobody registers would make a menu entry or a button do nothing; here it fails a test.
//
// The names come from the code itself: the menu reports the names its entries use, and the sources of
// src/ are read for the openers and calls of the registry, so nothing is typed here a second time.
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_registration_qt.h"
#include "gedcom/gedcom_registration_qt.h"
#include "help/help_registration_qt.h"
#include "mainscreen/main_menu_qt.h"
#include "mainscreen/main_window.h"
#include "mainscreen/mainscreen_registration_qt.h"
#include "maintenance/maintenance_registration_qt.h"
#include "prefs/prefs_registration_qt.h"
#include "reports/reports_registration_qt.h"
#include "search/search_registration_qt.h"
#include "shell/startup_qt.h"
#include "shell/window_registry_qt.h"
#include "testing/test_app_qt.h"
#include "views/views_registration_qt.h"

namespace wrenlow {
namespace {

// The registrars src/main.cpp calls (checked below against the file).
const testing::TestApp::Registrar kRegistrars[] = {
    &RegisterMainscreenWindows, &RegisterEditorWindows,      &RegisterSearchWindows,
    &RegisterViewsWindows,      &RegisterMaintenanceWindows, &RegisterPrefsWindows,
    &RegisterHelpWindows,       &RegisterReportsWindows,     &RegisterGedcomWindows};
const char* const kRegistrarNames[] = {
    "RegisterMainscreenWindows", "RegisterEditorWindows",      "RegisterSearchWindows",
    "RegisterViewsWindows",      "RegisterMaintenanceWindows", "RegisterPrefsWindows",
    "RegisterHelpWindows",       "RegisterReportsWindows",     "RegisterGedcomWindows"};

// Windows and procedures that menus and buttons already name but that are not built yet; until then
// their entries do nothing. Each comes off this list when its window or procedure is registered (the
// test says so).
// Every name the menus and buttons use is registered by now, so the list is empty.
const std::set<std::string> kNotBuiltYet = {};

// Windows made by their callers rather than by a factory, known to the registry only while they exist.
const std::set<std::string> kMadeByCallers = {
    "frmSplash",  // made and tracked by start-up
    "frmLookUp",  // quick find: a modal dialog the procedure "QuickFind" makes
};

struct UsedNames {
  std::map<std::string, std::string> windows, procs;  // name -> where it is used
};

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every registry opener and call with a literal name in the program's sources (tests excluded).
void ScanSources(UsedNames* used) {
  static const std::regex kWindow(
      R"re(\b(?:Open|open|CreateHidden|IsRegistered|Find|Close)\(\s*"(frm\w+)")re");
  static const std::regex kProc(R"re(\b(?:Call|call|HasProc)\(\s*"(\w+)")re");
  const std::filesystem::path src = std::filesystem::path(WRENLOW_SOURCE_DIR) / "src";
  for (const auto& e : std::filesystem::recursive_directory_iterator(src)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.find("_test.") != std::string::npos) continue;
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    const std::string text = ReadFile(e.path());
    const std::string where = std::filesystem::relative(e.path(), src).string();
    for (auto [re, out] : {std::pair{&kWindow, &used->windows}, std::pair{&kProc, &used->procs}}) {
      for (auto it = std::sregex_iterator(text.begin(), text.end(), *re); it != std::sregex_iterator();
           ++it) {
        out->emplace((*it)[1].str(), where);
      }
    }
  }
}

// The names that resolve to nothing: neither registered, nor made by their callers, nor on the list of
// windows not built yet. Also the listed names that are registered by now or no longer used.
std::vector<std::string> Problems(const WindowRegistry& r, const UsedNames& used) {
  std::vector<std::string> out;
  for (const auto& [name, where] : used.windows) {
    if (!r.IsRegistered(name) && !kMadeByCallers.count(name) && !kNotBuiltYet.count(name)) {
      out.push_back("window " + name + " (" + where + ") is not registered");
    }
  }
  for (const auto& [name, where] : used.procs) {
    if (!r.HasProc(name) && !kNotBuiltYet.count(name)) {
      out.push_back("procedure " + name + " (" + where + ") is not set");
    }
  }
  for (const std::string& name : kNotBuiltYet) {
    if (r.IsRegistered(name) || r.HasProc(name)) {
      out.push_back(name + " is registered now: take it off the list of names not built yet");
    } else if (!used.windows.count(name) && !used.procs.count(name)) {
      out.push_back(name + " is used nowhere any more: take it off the list of names not built yet");
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "\n  " + l;
  return s;
}

}  // namespace

class RegistryNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyNameResolvesToSomethingRegistered() {
    testing::TestApp t;
    for (testing::TestApp::Registrar r : kRegistrars) r(t.registry());
    // The main window sets its own procedures and builds the menu.
    MainWindow w(t.app());
    auto* menu = w.findChild<MainMenu*>("mnuMain");
    QVERIFY(menu);
    UsedNames used;
    for (const std::string& n : menu->registry_names().windows) used.windows.emplace(n, "the menu");
    for (const std::string& n : menu->registry_names().procs) used.procs.emplace(n, "the menu");
    QVERIFY(used.windows.count("frmAddEdit") && used.procs.count("AddParents"));  // the menu reported them
    for (const char* n : Startup::kHiddenAtStart) used.windows.emplace(n, "the windows made at start");
    for (const char* n : Startup::kCleanupOrder) used.windows.emplace(n, "the clean-up order");
    ScanSources(&used);
    QVERIFY(used.windows.count("frmSort") && used.procs.count("RefreshMain"));  // the sources were read

    const std::vector<std::string> problems = Problems(t.registry(), used);
    QVERIFY2(problems.empty(), Join(problems).c_str());
  }

  void aMisspelledNameFails() {
    testing::TestApp t{&RegisterEditorWindows};
    UsedNames used;
    used.windows = {{"frmAddEdit", "a"}, {"frmAddEdt", "b"}};
    used.procs = {{"AddParents", "d"}, {"AddParent", "e"}};
    const std::vector<std::string> problems = Problems(t.registry(), used);
    QCOMPARE(int(problems.size()), 2);
    QCOMPARE(QString::fromStdString(problems[0]), QString("window frmAddEdt (b) is not registered"));
    QCOMPARE(QString::fromStdString(problems[1]), QString("procedure AddParent (e) is not set"));
  }

  void theRegistrarsAreTheOnesTheProgramCalls() {
    const std::string main_cpp = ReadFile(std::filesystem::path(WRENLOW_SOURCE_DIR) / "src" / "main.cpp");
    static const std::regex kCall(R"re(\b(Register\w+Windows)\()re");
    std::set<std::string> called, listed(std::begin(kRegistrarNames), std::end(kRegistrarNames));
    for (auto it = std::sregex_iterator(main_cpp.begin(), main_cpp.end(), kCall);
         it != std::sregex_iterator(); ++it) {
      called.insert((*it)[1].str());
    }
    QVERIFY(!called.empty());
    QCOMPARE(called, listed);
  }
};

}  // namespace wrenlow

QTEST_MAIN(wrenlow::RegistryNamesTest)
#include "registry_names_qt_test.moc"
