// The two pedigree page views on a real family tree: the boxes shown, clicks and right-clicks, the
// missing-ancestor warning, the down button and the children list, Reload handing the base person to the
// main window, Print, help, the single instance, and the expanded view's history buttons.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include <vector>

#include "family/nav_popup_widget.h"
#include "mainscreen/main_window.h"
#include "testing/test_app_qt.h"
#include "views/ped_page_view_window.h"
#include "views/views_registration_qt.h"

namespace wrenlow {

// The program around a new family tree, with the calls these tests use to fill it.
class Tree : public testing::TestApp {
 public:
  // The a_flag argument sits before the parents here but goes to Someone last, so a call can leave
  // out parents and order and still set the flag.
  void Put(int64_t id, const std::string& f, const std::string& l, const std::string& sex, bool a_flag,
           int64_t f_num = 0, int64_t m_num = 0, int64_t ord = 0) {
    // The qualified name is needed: this Put hides the inherited one, and an unqualified call
    // would look only at the overload above.
    testing::TestApp::Put(testing::Someone(id, f, l, sex, f_num, m_num, ord, a_flag));
  }
};

namespace {

// Refuses each job with an IOError, so a test can reach the branch of Print that reports a failure
// to the user.
class FailingPrinter : public Printer {
 public:
  Status Print(const PrintJob&) override { return Status::IOError("Pedigree.pdf: disk full"); }
};

}  // namespace

// Each test builds its own Tree, so tables, prompts, print jobs and open windows don't carry over
// from one test to the next.
class PedPageViewWindowTest : public QObject {
  Q_OBJECT

 private:
  // 10 Carl Line (M, #6) son of 11 Fred Line (#12 then #40) and 12 Gina Wife; Fred's father is 20 Olof
  // Line; Gina's mother field points at 999, which does not exist. Carl's children: 30 Dora (ORD 2, direct
  // line) and 31 Emil (ORD 1, not direct line).
  static void Build(Tree& t) {
    t.Put(20, "Olof", "Line", "M", true);
    t.Put(11, "Fred", "Line", "M", true, 20);
    // Two numbers for one person let the tests tell which one is taken: the labels and Reload must
    // use 12, never 40.
    t.Number(11, 12);
    t.Number(11, 40);
    // Gina has father 0 and mother 999, which gives both kinds of empty box: in Carl's page slot 6
    // has no identifier at all, while slot 7 has one with no record behind it.
    t.Put(12, "Gina", "Wife", "F", true, 0, 999);
    t.Put(10, "Carl", "Line", "M", true, 11, 12);
    t.Number(10, 6);
    // Dora has the higher ORD but carries the flag, and Emil the reverse. The children list (Emil
    // first) and the down button (Dora) therefore give different answers, and a mix-up of the two
    // rules shows.
    t.Put(30, "Dora", "Line", "F", true, 10, 0, 2);
    t.Put(31, "Emil", "Line", "M", false, 10, 0, 1);
  }

  // Holds the arguments of each opening in order, so its size also tells how often the window was
  // asked for.
  struct Opened {
    std::vector<WindowArgs> args;
  };
  // Stands in for a window of another folder: records how it was opened.
  static void FakeWindow(Tree& t, const char* name, Opened* log) {
    // The factory keeps the bare pointer to the log, so the log must still exist whenever the name
    // is opened.
    t.registry().Register(name, [log](AppState&, const WindowArgs& a) -> QWidget* {
      log->args.push_back(a);
      return new QWidget();
    });
  }

  // The result is null when the registry gives no window or one of another class, because
  // qobject_cast returns null in both cases.
  static PedPageViewWindow* Open(Tree& t, const char* name, int64_t id) {
    auto* w = qobject_cast<PedPageViewWindow*>(t.registry().Open(name, WindowArgs{id, 0, 0, {}}));
    return w;
  }
  // The slot is part of the object name, and findChild compares whole names, so slot 1 finds
  // "Label1" and not "Label15". A slot that the page doesn't have gives null, which the tests use
  // to check where the boxes end.
  static QLabel* Name(QWidget* w, int slot) { return w->findChild<QLabel*>(QString("Label%1").arg(slot)); }
  static QLabel* Detail(QWidget* w, int slot) { return w->findChild<QLabel*>(QString("Label%1d").arg(slot)); }
  static QToolButton* Button(QWidget* w, const char* name) { return w->findChild<QToolButton*>(name); }
  static NavPopup* Popup(QWidget* w) { return w->findChild<NavPopup*>(); }

 private slots:
  // Without the animation a menu is shown at once, so no test depends on how long the effect
  // takes.
  void initTestCase() { QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false); }

  void BoxesShowTheAncestorsInColumns() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QString("frmPedPageView"));
    // The blank at the end is expected: NameLabel puts one after the last name, ahead of the sjn
    // and full title parts, even when both are empty.
    QCOMPARE(Name(w, 1)->text(), QString("6) Carl Line "));
    QCOMPARE(Name(w, 2)->text(), QString("12) Fred Line "));
    QCOMPARE(Name(w, 3)->text(), QString("Gina Wife "));
    QCOMPARE(Name(w, 4)->text(), QString("Olof Line "));
    // Slot 4 is the father of slot 2 (2 * 2), so Olof stands there. Slot 7 is the mother of slot 3
    // (2 * 3 + 1), the pointer to 999.
    QCOMPARE(Name(w, 7)->text(), QString("[unknown]"));
    QCOMPARE(Detail(w, 2)->text(), QString());
    QVERIFY(Name(w, 15));
    // Four generations make 1 + 2 + 4 + 8 = 15 boxes, so a sixteenth label must not exist.
    QVERIFY(!Name(w, 16));
    // Columns from left to right, each parent pair beside its child, father above mother.
    for (int slot = 1; slot <= 7; ++slot) {
      // Parents of slot n are 2n and 2n + 1. The loop ends at 7 because its parents, 14 and 15,
      // are the last pair on the page.
      const QRect child = Name(w, slot)->geometry(), father = Name(w, 2 * slot)->geometry(),
                  mother = Name(w, 2 * slot + 1)->geometry();
      QVERIFY(father.left() > child.right());
      QCOMPARE(father.left(), mother.left());
      // QRect::bottom() is top + height - 1, so the father's last pixel row may be level with the
      // child's last row but not below it.
      QVERIFY(father.bottom() < child.top() + child.height());
      QVERIFY(mother.top() > child.top());
    }
    // The default size leaves the names their room.
    QVERIFY(Name(w, 8)->width() >=
            Name(w, 8)->fontMetrics().horizontalAdvance("14) Bartholomew Featherstone"));
    QCOMPARE(Name(w, 2)->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(w->size().width() >= w->minimumWidth());
  }

  // Build stores no person 1, so this also shows that the base stays 1 when there is no record for
  // it.
  void ABaseBelowOneIsTheRootPerson() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageView", 0);
    QCOMPARE(w->base_id(), int64_t{1});
  }

  void ClicksMoveTheBaseAndRightClicksEditOrWarn() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    Opened editor;
    FakeWindow(t, "frmAddEdit", &editor);
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    QTest::mouseClick(Name(w, 1), Qt::LeftButton);  // the base box reacts to nothing
    QCOMPARE(w->base_id(), int64_t{10});
    // Slot 5 would be Fred's mother, whose field is 0, so there is nobody to move to.
    QTest::mouseClick(Name(w, 5), Qt::LeftButton);  // an empty box: nothing changes
    QCOMPARE(w->base_id(), int64_t{10});
    // Making Fred the base moves his line one column to the left: Olof goes from slot 4 to slot 2.
    QTest::mouseClick(Name(w, 2), Qt::LeftButton);
    QCOMPARE(w->base_id(), int64_t{11});
    QCOMPARE(Name(w, 1)->text(), QString("12) Fred Line "));
    QCOMPARE(Name(w, 2)->text(), QString("Olof Line "));

    // Right-click on a person: the menu "Edit" opens the editor on that person.
    QTest::mousePress(Name(w, 2), Qt::RightButton);
    // The press alone must set the edited person and create the menu; no release is sent.
    QCOMPARE(w->edited_id(), int64_t{20});
    auto* menu = w->findChild<QMenu*>("mnuEditBox");
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions()[0]->text(), QString("Edit"));
    // Triggering the action directly runs its handler without having to hit the menu with the
    // mouse.
    menu->actions()[0]->trigger();
    QCOMPARE(editor.args.size(), size_t{1});
    QCOMPARE(editor.args[0].id, int64_t{20});
    QVERIFY(t.prompter().asked().empty());

    // Right-click on an empty box: the warning names the person whose ancestor is missing.
    QTest::mousePress(Name(w, 3), Qt::RightButton);
    // With Fred as the base, slot 3 is his missing mother. Halving 3 gives slot 1, which is found,
    // so the text names 11.
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    QCOMPARE(t.prompter().asked()[0].title, std::string("Warning: Missing Ancestor"));
    QCOMPARE(
        t.prompter().asked()[0].Text(),
        std::string("No match was found for 11.\r(Immediate descendent)\rPlease add this person first."));
    QCOMPARE(t.prompter().asked()[0].icon, PromptIcon::kStop);
    // The count is still one from the menu above: the warning must not open the editor as well.
    QCOMPARE(editor.args.size(), size_t{1});
  }

  void APointerToAMissingRecordWarnsWithItsChild() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    // The box keeps the identifier it was given even though no record was found. The warning must
    // not name it: halving 7 gives slot 3, which is Gina, so 12 is named.
    QCOMPARE(w->page().box(7).edit_num, int64_t{999});
    QCOMPARE(Name(w, 7)->text(), QString("[unknown]"));
    QTest::mousePress(Name(w, 7), Qt::RightButton);
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    QCOMPARE(t.prompter().asked()[0].lines[0], std::string("No match was found for 12."));
  }

  void DownButtonAndChildrenList() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    // In this view the object called cmdBack is the down button. In the expanded view cmdBack
    // steps back through the history and the down button is cmdDown.
    QCOMPARE(Button(w, "cmdBack")->toolTip(), QString("Move down one generation"));
    Button(w, "cmdBack")->click();
    QCOMPARE(w->base_id(), int64_t{30});  // the direct-line child
    Button(w, "cmdBack")->click();
    QCOMPARE(w->base_id(), int64_t{30});  // no child: stays

    // The down button has left the base at Dora, who has no children, so the test returns to Carl
    // before asking for his list.
    w->Goto(10);
    w->ShowChildren(w->mapToGlobal(QPoint(10, 10)));
    NavPopup* pop = Popup(w);
    QVERIFY(pop);
    QCOMPARE(pop->count(), 2);
    QCOMPARE(pop->actions()[0]->text(), QString("Emil"));  // ORD order
    // Bold italic marks the direct-line child, here Dora in the second row.
    QVERIFY(pop->actions()[1]->font().bold() && pop->actions()[1]->font().italic());
    QVERIFY(!pop->actions()[0]->font().bold());
    // Choose counts rows from 1 while actions() counts from 0, so this picks Emil.
    pop->Choose(1);
    QCOMPARE(w->base_id(), int64_t{31});
    // The list may go away only once events have been handled, so the check is repeated for a
    // while instead of made once.
    QTRY_VERIFY(!Popup(w));
    w->ShowChildren(w->mapToGlobal(QPoint(10, 10)));  // Emil has no children: no list
    QVERIFY(!Popup(w));
  }

  void ReloadMakesTheBaseTheMainWindowsPerson() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    // The real main window is registered here, because the test reads the text it shows after
    // Reload.
    t.registry().Register("frmMain",
                          [](AppState& a, const WindowArgs&) -> QWidget* { return new MainWindow(a); });
    auto* main = qobject_cast<MainWindow*>(t.registry().Open("frmMain"));
    QVERIFY(main);
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    QTest::mouseClick(Name(w, 2), Qt::LeftButton);
    // Moving the base inside the view must leave the program's current person alone; only Reload
    // hands it over.
    QCOMPARE(t.app().current.id, int64_t{0});
    Button(w, "cmdReload")->click();
    QCOMPARE(t.app().current.id, int64_t{11});
    QCOMPARE(t.app().current.number, uint64_t{12});  // the first stored number
    QVERIFY(main->findChild<QPlainTextEdit*>("edtFamily")->toPlainText().contains("Fred"));
    QVERIFY(t.registry().Find("frmPedPageView"));  // the view stays open
    // A base person without a number: the main window shows him under none.
    w->Goto(20);
    Button(w, "cmdReload")->click();
    QCOMPARE(t.app().current.id, int64_t{20});
    // The 12 left by Fred must be replaced by 0, or Olof would appear under another person's
    // number.
    QCOMPARE(t.app().current.number, uint64_t{0});
    QVERIFY(main->findChild<QPlainTextEdit*>("edtFamily")->toPlainText().contains("Olof"));
  }

  void PrintHandsThePageToThePrinterAfterItsDialog() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    // An empty optional stands for a cancelled dialog; a PrintTarget stands for a confirmed one.
    t.dialogs().print_answers = {std::nullopt};
    Button(w, "cmdPrint")->click();
    QCOMPARE(t.dialogs().asked, std::vector<std::string>{"print:Pedigree of Carl Line "});
    QVERIFY(t.printer().jobs.empty());  // cancelled in the dialog
    t.dialogs().print_answers = {PrintTarget{}};
    Button(w, "cmdPrint")->click();
    QCOMPARE(t.printer().jobs.size(), size_t{1});
    const PrintJob& job = t.printer().jobs[0];
    QCOMPARE(job.layout, std::string("rptPedPageView"));
    QCOMPARE(job.generations, 4);
    QCOMPARE(job.title, std::string("Pedigree of Carl Line "));
    QCOMPARE(job.boxes.size(), size_t{15});
    QCOMPARE(job.boxes[0].slot, 1);
    // Carl has no dates, so his box carries the name line alone and no blank second line.
    QCOMPARE(job.boxes[0].lines, std::vector<std::string>{"6) Carl Line "});
    QCOMPARE(job.boxes[1].lines, std::vector<std::string>{"12) Fred Line "});
    QCOMPARE(job.boxes[14].slot, 15);
    // Empty boxes are sent as well, which keeps the box for slot n at index n - 1 in the job.
    QCOMPARE(job.boxes[14].lines, std::vector<std::string>{"[unknown]"});
    QVERIFY(t.prompter().asked().empty());

    // The expanded view prints its thirty-one boxes.
    PedPageViewWindow* lg = Open(t, "frmPedPageViewLg", 10);
    t.dialogs().print_answers = {PrintTarget{}};
    Button(lg, "cmdPrint")->click();
    QCOMPARE(t.printer().jobs.size(), size_t{2});
    // Both views use the same layout name, so the number of generations is what tells the two jobs
    // apart.
    QCOMPARE(t.printer().jobs[1].layout, std::string("rptPedPageView"));
    QCOMPARE(t.printer().jobs[1].generations, 5);
    QCOMPARE(t.printer().jobs[1].title, std::string("Expanded Pedigree of Carl Line "));
    QCOMPARE(t.printer().jobs[1].boxes.size(), size_t{31});
    QCOMPARE(t.printer().jobs[1].boxes[30].slot, 31);
    QCOMPARE(t.printer().jobs[1].boxes[1].lines, std::vector<std::string>{"12) Fred Line "});

    FailingPrinter failing;
    // The program holds only a pointer to the printer. The local one is destroyed before the tree,
    // so the tree's own printer is put back at the end of the test.
    t.app().printer = &failing;
    t.dialogs().print_answers = {PrintTarget{}};
    Button(w, "cmdPrint")->click();
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    QCOMPARE(t.prompter().asked()[0].lines[0], std::string("The pedigree page could not be printed."));
    QCOMPARE(t.prompter().asked()[0].icon, PromptIcon::kStop);
    t.app().printer = &t.printer();
  }

  // What the user chose in the print dialog (a printer, or a file with the user's own characters; pages,
  // copies, orientation) is what the job carries; the dialog starts on the layout's landscape and, for a
  // file, on the page's name in the tables' folder.
  void PrintGoesWhereTheDialogSaid() {
    Tree t;
    Build(t);
    // The table holds the accented letter as one byte, while the title expected below is ordinary
    // text, so the name has to be converted on its way to the dialog and the file name.
    t.Put(10, "Mart\xED", "Line", "M", true, 11, 12);  // code page 1252: "Mart\u00ed"
    RegisterViewsWindows(t.registry());
    PrintTarget to_file;
    to_file.output_file = (t.folder() / "prints" / "Pedigree Martí.pdf").string();
    to_file.orientation = PrintTarget::Orientation::kPortrait;
    PrintTarget to_printer;
    to_printer.printer = "Office Laser";
    to_printer.from_page = to_printer.to_page = 1;
    to_printer.copies = 3;
    to_printer.orientation = PrintTarget::Orientation::kLandscape;
    using Kind = PedPageViewWindow::Kind;
    for (const Kind kind : {Kind::kPage, Kind::kExpanded}) {
      PedPageViewWindow* w = Open(t, kind == Kind::kPage ? "frmPedPageView" : "frmPedPageViewLg", 10);
      const std::string title =
          std::string(kind == Kind::kPage ? "Pedigree of " : "Expanded Pedigree of ") + "Martí Line ";
      for (const PrintTarget& chosen : {to_file, to_printer}) {
        // Clearing both lists makes index 0 and size 1 below refer to this round alone.
        t.dialogs().print_requests.clear();
        t.printer().jobs.clear();
        t.dialogs().print_answers = {chosen};
        Button(w, "cmdPrint")->click();
        QCOMPARE(t.dialogs().print_requests.size(), size_t{1});
        const auto& asked = t.dialogs().print_requests[0];
        QCOMPARE(asked.document, title);
        // The title ends in the blank that NameLabel leaves, and the file name must drop it:
        // "Pedigree of Martí Line " proposes "Pedigree of Martí Line.pdf".
        QCOMPARE(asked.proposed_file, (t.folder() / (title.substr(0, title.size() - 1) + ".pdf")).string());
        // The first round chose portrait, and the second must still start on landscape, so a
        // choice isn't carried over to the next dialog.
        QCOMPARE(asked.start.orientation, PrintTarget::Orientation::kLandscape);
        QVERIFY(asked.start.output_file.empty() && asked.start.printer.empty());
        QCOMPARE(t.printer().jobs.size(), size_t{1});
        const PrintTarget& got = t.printer().jobs[0].target;
        QCOMPARE(got.output_file, chosen.output_file);
        QCOMPARE(got.printer, chosen.printer);
        QCOMPARE(got.from_page, chosen.from_page);
        QCOMPARE(got.to_page, chosen.to_page);
        QCOMPARE(got.copies, chosen.copies);
        QCOMPARE(got.orientation, chosen.orientation);
      }
    }
    QVERIFY(t.prompter().asked().empty());
  }

  void PrintFromTheMenuPrintsTheCurrentPersonAndCloses() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    // The view is open on Fred while the call asks for Carl, so the printed name shows which of
    // the two was used.
    PedPageViewWindow* open = Open(t, "frmPedPageView", 11);
    QPointer<QWidget> old(open);
    t.dialogs().print_answers = {PrintTarget{}};
    QVERIFY(t.registry().Call("PrintPedigree", 10));
    QCOMPARE(t.printer().jobs.size(), size_t{1});
    QCOMPARE(t.printer().jobs[0].boxes[0].lines[0], std::string("6) Carl Line "));
    // The QPointer becomes null when the widget is destroyed, which proves that the earlier view
    // is really gone and not just hidden.
    QTRY_VERIFY(!old);
    QTRY_VERIFY(!t.registry().Find("frmPedPageView"));
  }

  void HelpOpensTopicElevenOnceHelpExists() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    // Help is a clickable picture label in this view but a tool button, cmdHelp, in the expanded
    // one.
    QLabel* help = w->findChild<QLabel*>("Image1");
    QVERIFY(help);
    QCOMPARE(help->toolTip(), QString("Help"));
    QTest::mouseClick(help, Qt::LeftButton);  // no help window yet: nothing
    Opened log;
    // Registering the name after the view was opened is enough, so the view must look for the help
    // window at each click.
    FakeWindow(t, "frmHelp", &log);
    QTest::mouseClick(help, Qt::LeftButton);
    QCOMPARE(log.args.size(), size_t{1});
    // The help topic travels in the id field of the window arguments.
    QCOMPARE(log.args[0].id, int64_t{11});
    PedPageViewWindow* lg = Open(t, "frmPedPageViewLg", 10);
    Button(lg, "cmdHelp")->click();
    QCOMPARE(log.args.size(), size_t{2});
    QCOMPARE(log.args[1].id, int64_t{11});
  }

  void OneInstanceAtTheOldOnesPlace() {
    for (const char* name : {"frmPedPageView", "frmPedPageViewLg"}) {
      Tree t;
      Build(t);
      RegisterViewsWindows(t.registry());
      QPointer<QWidget> first(t.registry().CreateHidden(name, WindowArgs{0, 0, 0, {}}));  // start-up's
      QPointer<QWidget> second(Open(t, name, 10));
      QTRY_VERIFY(!first);
      second->move(130, 90);
      // The position is read back instead of assuming 130, 90, because the window system may place
      // the window elsewhere.
      const QPoint at = second->pos();
      QPointer<QWidget> third(Open(t, name, 11));
      QTRY_VERIFY(!second);
      QVERIFY(third);
      // The third window must take over the place of the second, including a move made after
      // opening.
      QCOMPARE(third->pos(), at);
      QCOMPARE(t.registry().Find(name), third.data());
      QCOMPARE(qobject_cast<PedPageViewWindow*>(third.data())->base_id(), int64_t{11});
    }
  }

  void ExpandedViewShowsFiveGenerationsAndFullTitles() {
    Tree t;
    Build(t);
    Person olof = t.db().PersonById(20);
    // The full title is stored before the window opens, so the first reading of the tables already
    // finds it. It follows the blank after the last name, hence "Olof Line , Mayor" with a blank
    // before the comma.
    olof.fulltitle = ", Mayor";
    QVERIFY(t.db().UpdatePerson(olof).ok());
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageViewLg", 10);
    QCOMPARE(w->objectName(), QString("frmPedPageViewLg"));
    QVERIFY(Name(w, 31));
    QCOMPARE(Name(w, 4)->text(), QString("Olof Line , Mayor"));
    QCOMPARE(Button(w, "cmdDown")->toolTip(), QString("Move down one generation"));
    Button(w, "cmdEdit")->click();  // the editor is not registered here: nothing happens
    Opened editor;
    FakeWindow(t, "frmAddEdit", &editor);
    Button(w, "cmdEdit")->click();
    QCOMPARE(editor.args.size(), size_t{1});
    QCOMPARE(editor.args[0].id, int64_t{10});
  }

  void HistoryButtonsFollowTheVisits() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageViewLg", 10);
    QToolButton* back = Button(w, "cmdBack");
    QToolButton* forward = Button(w, "cmdForward");
    QToolButton* history = Button(w, "cmdHistory");
    // Opening the window already counts as the first visit.
    QCOMPARE(w->NavHistory().max(), int64_t{1});
    QVERIFY(!back->isEnabled());
    QVERIFY(!forward->isEnabled());
    QVERIFY(history->isEnabled());

    QTest::mouseClick(Name(w, 2), Qt::LeftButton);  // B = 11
    QTest::mouseClick(Name(w, 2), Qt::LeftButton);  // C = 20
    QCOMPARE(w->base_id(), int64_t{20});
    QVERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());
    back->click();
    QCOMPARE(w->base_id(), int64_t{11});
    QVERIFY(forward->isEnabled());
    w->Refresh();  // returning to the window records nothing
    // The entries are 10, 11 and 20 with 11 as the current one. Refreshing must neither add a
    // second 11 nor cut off the 20 ahead.
    QCOMPARE(w->NavHistory().max(), int64_t{3});
    Button(w, "cmdDown")->click();  // D = 10, the direct-line child of 11: the entry ahead goes
    QCOMPARE(w->base_id(), int64_t{10});
    // The count stays 3 because 10 takes the place of 20: the entries are now 10, 11, 10. One
    // person may appear twice when the visits aren't next to each other.
    QCOMPARE(w->NavHistory().max(), int64_t{3});
    QCOMPARE(w->NavHistory().entries()[2].id_num, int64_t{10});
    QVERIFY(!forward->isEnabled());

    // The history list, newest first, the current entry bold italic and pre-selected.
    w->ShowHistory(w->mapToGlobal(QPoint(10, 10)));
    NavPopup* pop = Popup(w);
    QVERIFY(pop);
    QCOMPARE(pop->count(), 3);
    // The identifier is padded on the left to ten characters and followed by two blanks.
    QCOMPARE(pop->actions()[0]->text(), QString("        10  Carl Line"));
    QCOMPARE(pop->current(), 1);
    pop->Choose(3);  // the oldest
    QCOMPARE(w->base_id(), int64_t{10});
    // Rows run from newest to oldest, so row 3 of 3 is entry 1. The identifier alone couldn't show
    // this, since entry 3 is also person 10.
    QCOMPARE(w->NavHistory().ptr(), int64_t{1});
    QVERIFY(!back->isEnabled());
    QVERIFY(forward->isEnabled());
    forward->click();
    QCOMPARE(w->base_id(), int64_t{11});
    // Jumping back and stepping forward only move the pointer; the entries stay.
    QCOMPARE(w->NavHistory().max(), int64_t{3});

    // A fifth-generation box becomes the base and is recorded.
    Tree deep;
    // Person 100 + n fills slot n. For n = 15 the parents are 130 and 131; from n = 16 on both
    // fields are 0, as slot 32 would lie past the last box.
    for (int64_t id = 1; id <= 31; ++id)
      deep.Put(id + 100, "P" + std::to_string(id + 100), "Deep", id % 2 ? "F" : "M", true,
               2 * id <= 31 ? 2 * id + 100 : 0, 2 * id + 1 <= 31 ? 2 * id + 101 : 0);
    RegisterViewsWindows(deep.registry());
    auto* big =
        qobject_cast<PedPageViewWindow*>(deep.registry().Open("frmPedPageViewLg", WindowArgs{101, 0, 0, {}}));
    QCOMPARE(Name(big, 31)->text(), QString("P131 Deep "));
    QTest::mouseClick(Name(big, 31), Qt::LeftButton);
    QCOMPARE(big->base_id(), int64_t{131});
    QCOMPARE(big->NavHistory().max(), int64_t{2});
  }

  void BackgroundPictureFromTheWorkingFolder() {
    Tree t;
    Build(t);
    QImage pic(64, 48, QImage::Format_RGB32);
    pic.fill(QColor(10, 200, 10));
    QVERIFY(pic.save(t.qfolder() + "/PedigreeBg.jpg"));
    RegisterViewsWindows(t.registry());
    PedPageViewWindow* w = Open(t, "frmPedPageView", 10);
    QWidget* chart = w->findChild<QWidget*>("shpChart");
    QVERIFY(chart);
    const QImage shot = chart->grab().toImage();
    const QColor corner = shot.pixelColor(2, 2);
    // JPEG doesn't keep colours exactly, so the pixel is checked against limits and not against
    // 10, 200, 10.
    QVERIFY2(corner.green() > 150 && corner.red() < 80, qPrintable(corner.name()));
    // The expanded view looks for its own picture, which is not there.
    PedPageViewWindow* lg = Open(t, "frmPedPageViewLg", 10);
    const QColor plain = lg->findChild<QWidget*>("shpChart")->grab().toImage().pixelColor(2, 2);
    QVERIFY2(plain != corner, qPrintable(plain.name()));
  }
};

}  // namespace wrenlow

// Runs the private slots as tests under a QApplication. The .moc file has to be included below
// because the class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(wrenlow::PedPageViewWindowTest)
#include "ped_page_view_window_test.moc"
