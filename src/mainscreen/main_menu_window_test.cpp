// The main window's menu bar: its pads and entries, the entries that never act, the ones that reach
// their windows and procedures, and the pad keys Alt+D and F1.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <map>
#include <string>
#include <vector>

#include "mainscreen/main_menu_qt.h"
#include "mainscreen/main_window.h"
#include "testing/test_app_qt.h"

namespace wrenlow {

using testing::Someone;
using Tree = testing::TestApp;

namespace {

// The names must match those the menu opens: a name left out here gets no factory from Recorder,
// and its entry would then leave no trace in the recorded calls.
const char* const kWindows[] = {"frmUserPrefs", "frmPedPageView", "frmPedPageViewLg", "frmTreeView",
                                "frmPedChart",  "frmSearch",      "frmMergeDevTool",  "frmPardevtool",
                                "frmHelp",      "frmRelNotes",    "frmAbout",         "frmAddEdit"};
const char* const kProcs[] = {"PrintFamily", "FamilyToText", "FamilyToHtml", "PrintHistory",  "HistoryToHtml",
                              "PrintMisc",   "MiscToHtml",   "PrintOutline", "PrintPedigree", "CleanUp",
                              "BackUp",      "Restore",      "ExportGedcom", "ImportGedcom",  "AddParents"};

// Compares the whole text, access-key ampersand included, so "Cut" does not match "Cu&t". It looks
// at the menu's direct entries and not inside submenus; the result is nullptr when nothing
// matches.
QAction* Find(QMenu* m, const QString& caption) {
  for (QAction* a : m->actions())
    if (a->text() == caption) return a;
  return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test of its own. The tests build a fresh Tree and
// MainWindow, whose constructor builds the menu, and then reach the pads by object name.
class MainMenuTest : public QObject {
  Q_OBJECT

 private:
  // Records every window opening and procedure call the menu makes.
  struct Recorder {
    // One "name:id" string per call, in call order, such as "frmHelp:14"; ids passed as 0 are
    // written too.
    std::vector<std::string> calls;
    // The lambdas keep this, so a recorder has to live as long as the menu can call the registry.
    // The tests declare it after the Tree and before the window, which is therefore destroyed
    // first.
    explicit Recorder(Tree& t) {
      for (const char* w : kWindows) {
        std::string name = w;
        t.registry().Register(name, [this, name](AppState&, const WindowArgs& a) -> QWidget* {
          calls.push_back(name + ":" + std::to_string(a.id));
          return new QWidget();
        });
      }
      for (const char* p : kProcs) {
        std::string name = p;
        // MainWindow registers ShowMain and RefreshMain itself; neither is in kProcs, so the
        // recorder and the window do not replace each other's procedures.
        t.registry().SetProc(name,
                             [this, name](int64_t id) { calls.push_back(name + ":" + std::to_string(id)); });
      }
    }
  };

 private slots:
  void padsAndSubmenusHaveTheirNamesAndCaptions() {
    Tree t;
    MainWindow w(t.app());
    QStringList pads;
    for (QAction* a : w.menuBar()->actions()) pads << a->text();
    // Checks order and number as well as captions. The extra parentheses keep the commas of the
    // braced list from splitting the macro's arguments.
    QCOMPARE(pads, (QStringList{"&File", "&Edit", "&View", "&Search", "&Tools", "&Help"}));
    // findChild searches all levels, so submenus are found from the window in the same way as the
    // pads.
    for (const char* name : {"file", "print", "familycens", "history", "miscellane", "utilities", "edit",
                             "view", "search", "tools", "help"})
      QVERIFY2(w.findChild<QMenu*>(name), name);
    QMenu* edit = w.findChild<QMenu*>("edit");
    QAction* cut = Find(edit, "Cu&t");
    // Ends the test here when the entry is missing, because the next lines dereference cut.
    QVERIFY(cut);
    QCOMPARE(cut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    QCOMPARE(cut->statusTip(), QString("Removes the selection and places it onto the Clipboard"));
    QCOMPARE(Find(edit, "Se&lect All")->statusTip(),
             QString("Selects all text or items in the current window"));
    // Without a status bar the descriptions show as tool tips.
    QVERIFY(edit->toolTipsVisible());
    // A QAction with no tool tip of its own reports one made from its text, so equality with the
    // status tip shows that the tip was really set.
    QCOMPARE(cut->toolTip(), cut->statusTip());
    QCOMPARE(Find(edit, "&Copy")->toolTip(), QString("Copies the selection onto the Clipboard"));
    QVERIFY(!Find(w.findChild<QMenu*>("search"), "Quick Search")->icon().isNull());
  }

  void starredEntriesThatAreOnlyAnnouncedDoNothing() {
    Tree t;
    Recorder rec(t);
    MainWindow w(t.app());
    // With person 1 current, the recorded ids tell entries that pass current.id (":1") from those
    // that pass 0, such as frmMergeDevTool below.
    t.app().current.id = 1;
    struct Entry {
      const char* menu;
      const char* caption;
    };
    const Entry idle[] = {{"print", "* &Descendent Chart"},        {"print", "* Family &Group"},
                          {"print", "* Family History"},           {"tools", "* Developer Tools *"},
                          {"tools", "* (use at your own risk) *"}, {"tools", "* (usage voids warranty!)"}};
    for (const Entry& e : idle) {
      QAction* a = Find(w.findChild<QMenu*>(e.menu), e.caption);
      QVERIFY2(a, e.caption);
      a->trigger();
    }
    QVERIFY(rec.calls.empty());
    // Doing nothing includes showing no message box.
    QVERIFY(t.prompter().asked().empty());

    // The starred entries that act do reach their commands.
    const Entry acting[] = {{"print", "* &Outline (Tree View)"},    {"familycens", "* &To File (as Text)"},
                            {"familycens", "* To File (as &HTML)"}, {"history", "* To File (as &HTML)"},
                            {"miscellane", "* To File (as &HTML)"}, {"tools", "(*)Merge Two Records"}};
    // The list was empty up to here, so the comparison below sees exactly these six calls in this
    // order.
    for (const Entry& e : acting) Find(w.findChild<QMenu*>(e.menu), e.caption)->trigger();
    QCOMPARE(rec.calls, (std::vector<std::string>{"PrintOutline:1", "FamilyToText:1", "FamilyToHtml:1",
                                                  "HistoryToHtml:1", "MiscToHtml:1", "frmMergeDevTool:0"}));
    // The loop's w is a window name and hides the MainWindow w inside this statement.
    for (const char* w : kWindows) t.registry().Close(w);
  }

  void utilitiesOfferTheGedcomExportAndImportByTheirAccessKeys() {
    Tree t;
    Recorder rec(t);
    MainWindow w(t.app());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QMenu* utilities = w.findChild<QMenu*>("utilities");
    QStringList captions;
    // Separators are actions too, and would add empty captions to the list.
    for (QAction* a : utilities->actions())
      if (!a->isSeparator()) captions << a->text();
    QCOMPARE(captions, (QStringList{"&Clean Up", "&Back Up", "&Restore from Backup", "&Export GEDCOM...",
                                    "&Import GEDCOM..."}));
    // The access keys choose them from the open submenu.
    for (auto [key, proc] :
         {std::pair{Qt::Key_E, "ExportGedcom:0"}, std::pair{Qt::Key_I, "ImportGedcom:0"}}) {
      // Starts the list afresh, so that the comparison proves one key made one call.
      rec.calls.clear();
      // Unlike exec, popup returns at once, which lets the test send the key; it takes screen
      // coordinates, hence mapToGlobal.
      utilities->popup(w.mapToGlobal(QPoint(20, 20)));
      QTRY_VERIFY(utilities->isVisible());
      QTest::keyClick(utilities, key);
      QTRY_VERIFY(!utilities->isVisible());
      QCOMPARE(rec.calls, (std::vector<std::string>{proc}));
    }
    for (const char* n : kWindows) t.registry().Close(n);
  }

  void helpEntriesOpenTheirTopics() {
    Tree t;
    Recorder rec(t);
    MainWindow w(t.app());
    QMenu* help = w.findChild<QMenu*>("help");
    for (const char* c :
         {"&Help", "&Where To Start", "&International Characters", "&Release Notes", "&About"})
      Find(help, c)->trigger();
    // Three entries share frmHelp and differ by the id they pass: 1, 2 and 14.
    QCOMPARE(rec.calls, (std::vector<std::string>{"frmHelp:1", "frmHelp:2", "frmHelp:14", "frmRelNotes:0",
                                                  "frmAbout:0"}));
    for (const char* n : kWindows) t.registry().Close(n);
  }

  void exitRunsCleanup() {
    Tree t;
    int cleanups = 0;
    t.app().cleanup = [&cleanups] { ++cleanups; };
    MainWindow w(t.app());
    Find(w.findChild<QMenu*>("file"), "E&xit")->trigger();
    // closeEvent runs cleanup as well, so an entry that both ran it and closed the window would
    // count 2.
    QCOMPARE(cleanups, 1);
    // The lambda refers to cleanups, which is destroyed before t; clearing it leaves no reference
    // to a dead variable in the app state.
    t.app().cleanup = nullptr;
  }

  void altDOpensSearchAndF1OpensTheHelpMenu() {
    Tree t;
    Recorder rec(t);
    MainWindow w(t.app());
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    struct Key {
      Qt::Key key;
      Qt::KeyboardModifiers mods;
      const char* pad;
    };
    // Alt+D is no access key of "&Search", whose letter is S, and F1 has no modifier, so these two
    // depend on shortcuts of their own; the other four are the captions' letters.
    const Key keys[] = {{Qt::Key_D, Qt::AltModifier, "search"}, {Qt::Key_F1, Qt::NoModifier, "help"},
                        {Qt::Key_F, Qt::AltModifier, "file"},   {Qt::Key_E, Qt::AltModifier, "edit"},
                        {Qt::Key_V, Qt::AltModifier, "view"},   {Qt::Key_T, Qt::AltModifier, "tools"}};
    for (const Key& k : keys) {
      QMenu* pad = w.findChild<QMenu*>(k.pad);
      QTest::keyClick(&w, k.key, k.mods);
      QTRY_VERIFY2(pad->isVisible(), k.pad);
      // An open popup takes the keyboard, so each pad must be gone before the next key is sent to
      // the window.
      pad->close();
      QTRY_VERIFY(!pad->isVisible());
    }
    QVERIFY(rec.calls.empty());  // F1 opened the menu, not a help window
  }

  void aMenuOnAnythingButATopLevelWindowIsRefused() {
    Tree t;
    MainWindow w(t.app());
    // Declared after w and so destroyed first, when it leaves its parent; w does not delete it a
    // second time.
    QWidget child(&w);
    MainMenu menu(&w, t.app());
    QVERIFY(!menu.Build(&child));
    // QCOMPARE wants both sides of one type, hence the cast of the size to int.
    QCOMPARE(int(t.prompter().asked().size()), 1);
    QCOMPARE(t.prompter().asked()[0].lines,
             (std::vector<std::string>{"The menu can only be attached to a top-level window."}));
  }
};

}  // namespace wrenlow

// Makes a main function with a QApplication, which the widgets need. The .moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(wrenlow::MainMenuTest)
#include "main_menu_window_test.moc"
