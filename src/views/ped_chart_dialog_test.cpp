// The HTML chart dialog: its controls and their enabling, Generate and Show Chart, the browser that cannot
// be started, and the two ways in without the dialog.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include "testing/test_app_qt.h"
#include "views/ped_chart_dialog.h"
#include "views/views_registration_qt.h"

namespace wrenlow {

// The program around a new family tree, with the calls these tests use to fill it.
class Tree : public testing::TestApp {
 public:
  // Forwards to the base class's Put, moving a_flag to the end and letting parents and order
  // default to 0, so a person without them fits on one line.
  void Put(int64_t id, const std::string& f, const std::string& l, const std::string& sex, bool a_flag,
           int64_t f_num = 0, int64_t m_num = 0, int64_t ord = 0) {
    // The base has to be named: this Put hides the inherited one, and an unqualified call would
    // look only at the overload declared here.
    testing::TestApp::Put(testing::Someone(id, f, l, sex, f_num, m_num, ord, a_flag));
  }
};

// Qt Test runs the private slots in the order they stand. Each one builds its own Tree, so no
// chart file, recorded link or prompt carries over from one test to the next.
class PedChartDialogTest : public QObject {
  Q_OBJECT

 private:
  // Carl (10) and John (1) share the parents Fred (2) and Ann (3). The tests that show the dialog
  // start from Carl and the unseen ways in end up at John, so the name in the chart's heading
  // tells which start person was used.
  static void Build(Tree& t) {
    t.Put(1, "John", "Root", "M", true, 2, 3);
    t.Put(2, "Fred", "Root", "M", true);
    t.Put(3, "Ann", "Other", "F", true);
    t.Put(10, "Carl", "Line", "M", true, 2, 3);
    t.Number(2, 2);
    t.Number(3, 3);
  }
  // Built with a forward slash; the tests that compare it with what the browser got convert it to
  // native separators first.
  static QString ChartFile(Tree& t) { return t.qfolder() + "/PedigreeChart.html"; }
  // A file that cannot be opened reads as empty, so a missing chart makes the later contains()
  // checks fail instead of stopping here.
  static QByteArray Read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
  }
  // Looks a control up by type and object name and gives null when either does not match. The
  // tests use the result directly, so the object names set in the dialog are something they depend
  // on.
  template <typename T>
  static T* Child(QWidget* w, const char* name) {
    return w->findChild<T*>(name);
  }

 private slots:
  void ControlsAtOpening() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    // The first value of the arguments arrives as base_id() and the third as number(), which is
    // why 10 and 6 are expected below.
    auto* d = qobject_cast<PedChartDialog*>(t.registry().Open("frmPedChart", WindowArgs{10, 0, 6, {}}));
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("Create Pedigree Chart"));
    QVERIFY(d->isModal());
    QCOMPARE(d->base_id(), int64_t{10});
    QCOMPARE(d->number(), int64_t{6});
    QVERIFY(Child<QRadioButton>(d, "optStartDefault")->isChecked());
    QCOMPARE(Child<QRadioButton>(d, "optStartCurrent")->text(), QString("Current Number"));
    QCOMPARE(Child<QSpinBox>(d, "spnGen")->value(), 13);
    QCOMPARE(Child<QSpinBox>(d, "spnGen")->minimum(), 3);
    QCOMPARE(Child<QSpinBox>(d, "spnGen")->maximum(), 13);
    QVERIFY(Child<QRadioButton>(d, "optDataShort")->isChecked());
    QCOMPARE(Child<QSpinBox>(d, "spnFont")->value(), 8);
    QCOMPARE(Child<QSpinBox>(d, "spnFont")->minimum(), 6);
    QCOMPARE(Child<QSpinBox>(d, "spnFont")->maximum(), 20);
    QVERIFY(Child<QCheckBox>(d, "chkCleanup")->isChecked());
    QVERIFY(Child<QCheckBox>(d, "chkShownumbers")->isChecked());
    QVERIFY(!Child<QCheckBox>(d, "chkPrivacy")->isChecked());
    QVERIFY(!Child<QCheckBox>(d, "chkPrivacy")->isEnabled());
    QVERIFY(Child<QPushButton>(d, "cmdGenerate")->isVisible());
    QVERIFY(!Child<QPushButton>(d, "cmdShow")->isVisible());
    const views::ChartOptions o = d->Options();
    QCOMPARE(o.generations, 13);
    QCOMPARE(o.font_size, 8);
    QVERIFY(o.cleanup);
    QVERIFY(!o.long_data);
    QVERIFY(o.numbers == views::ChartOptions::Numbers::kPosition);
  }

  // Follows the three numbering choices: the default button gives kPosition, the current one
  // kStored, and switching the numbers off gives kNone.
  void ShowNumbersEnablesTheStartNumberOptions() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    auto* d = qobject_cast<PedChartDialog*>(t.registry().Open("frmPedChart", WindowArgs{10, 0, 6, {}}));
    auto* numbers = Child<QCheckBox>(d, "chkShownumbers");
    auto* group = Child<QGroupBox>(d, "optStart");
    auto* first = Child<QRadioButton>(d, "optStartDefault");
    auto* current = Child<QRadioButton>(d, "optStartCurrent");
    current->click();
    QVERIFY(d->Options().numbers == views::ChartOptions::Numbers::kStored);
    numbers->click();
    QVERIFY(!group->isEnabled());
    QVERIFY(!first->isEnabled() && !current->isEnabled());
    // An exclusive button group normally keeps one button checked once one has been chosen, so
    // both being clear is a state of its own and is checked separately from being disabled.
    QVERIFY(!first->isChecked() && !current->isChecked());
    QVERIFY(d->Options().numbers == views::ChartOptions::Numbers::kNone);
    // Switching the numbers on again starts from the default button; the earlier choice of
    // "Current Number" is not restored.
    numbers->click();
    QVERIFY(group->isEnabled() && first->isEnabled() && current->isEnabled());
    QVERIFY(first->isChecked());
    QVERIFY(!current->isChecked());
    QVERIFY(d->Options().numbers == views::ChartOptions::Numbers::kPosition);
    // 3 is the lowest value the box takes, so this also shows that the minimum reaches the options
    // unchanged.
    Child<QSpinBox>(d, "spnGen")->setValue(3);
    Child<QRadioButton>(d, "optDataLong")->click();
    Child<QCheckBox>(d, "chkCleanup")->click();
    const views::ChartOptions o = d->Options();
    QCOMPARE(o.generations, 3);
    QVERIFY(o.long_data);
    QVERIFY(!o.cleanup);
  }

  // The two buttons take turns: Generate hides itself and uncovers Show Chart, and Show Chart
  // swaps them back.
  void GenerateThenShowChart() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    auto* d = qobject_cast<PedChartDialog*>(t.registry().Open("frmPedChart", WindowArgs{10, 0, 6, {}}));
    Child<QSpinBox>(d, "spnGen")->setValue(3);
    auto* generate = Child<QPushButton>(d, "cmdGenerate");
    auto* show = Child<QPushButton>(d, "cmdShow");
    generate->click();
    QVERIFY(!generate->isVisible());
    QVERIFY(show->isVisible());
    const QByteArray page = Read(ChartFile(t));
    QVERIFY(page.contains("3 Generation Pedigree Chart for<br>Carl Line </font>"));
    // Fred is the father of the start person and so stands at position 2, the number printed
    // before his name.
    QVERIFY(page.contains("<TD>2) Fred Root </TD>"));
    // Writing the chart must not open it; the recorded links stay empty until Show Chart is
    // pressed.
    QVERIFY(t.links().opened.empty());
    show->click();
    QVERIFY(generate->isVisible());
    QVERIFY(!show->isVisible());
    QCOMPARE(t.links().opened.size(), size_t{1});
    const QString handed = QString::fromStdString(t.links().opened[0]);
    // The browser is handed an absolute path with native separators, not a URL, so the expected
    // value is converted the same way.
    QCOMPARE(handed, QDir::toNativeSeparators(QFileInfo(ChartFile(t)).absoluteFilePath()));
    QVERIFY(QFileInfo(handed).isAbsolute());
    QVERIFY(t.prompter().asked().empty());
  }

  void NoBrowserTellsWhereTheChartIs() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    auto* d = qobject_cast<PedChartDialog*>(t.registry().Open("frmPedChart", WindowArgs{10, 0, 6, {}}));
    QVERIFY(d->Generate());
    t.links().answers = {false};
    QVERIFY(!d->ShowChart());
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    const Prompt& p = t.prompter().asked()[0];
    QCOMPARE(p.icon, PromptIcon::kStop);
    QCOMPARE(p.lines[0], std::string("No web browser could be started to show the pedigree chart."));
    QCOMPARE(p.lines[1], "The chart is in the file " + d->ChartPath());
    // Generate comes back even though nothing was shown, so the user can make the chart again.
    QVERIFY(Child<QPushButton>(d, "cmdGenerate")->isVisible());
  }

  void WithoutACurrentPersonTheChartIsMadeAndShownUnseen() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    // The dialog closes and deletes itself, so it is held in a QPointer, which turns null at that
    // moment; a plain pointer would be left dangling.
    QPointer<QWidget> d(t.registry().Open("frmPedChart", WindowArgs{0, 0, 0, {}}));
    QVERIFY(d);
    QVERIFY(!d->isVisible());
    // QTRY_VERIFY keeps the event loop running while it waits. The deletion needs that loop, so a
    // plain QVERIFY would look too early.
    QTRY_VERIFY(!d);
    // With start person 0 the heading names John, person 1, and the generations are the 13 the
    // dialog opens with.
    QVERIFY(Read(ChartFile(t)).contains("13 Generation Pedigree Chart for<br>John Root </font>"));
    QCOMPARE(t.links().opened.size(), size_t{1});
  }

  // The two ways in without the dialog (File > Print with no current person, the View menu) tell a
  // browser that cannot be started as Show Chart does, naming the file that was written.
  void UnseenWaysInTellWhenNoBrowserStarts() {
    // A new Tree for each start value matters for -1: that way writes a chart only when the file
    // is missing, and a file left by the run with 0 would hide that step.
    for (const int64_t start : {int64_t{0}, int64_t{-1}}) {
      Tree t;
      Build(t);
      RegisterViewsWindows(t.registry());
      t.links().answers = {false};
      QPointer<QWidget> d(
          t.registry().Open("frmPedChart", WindowArgs{start, 0, start, {}}, WindowRegistry::Show::kHidden));
      QTRY_VERIFY(!d);
      QVERIFY(QFileInfo::exists(ChartFile(t)));
      QCOMPARE(t.links().opened.size(), size_t{1});
      QCOMPARE(t.prompter().asked().size(), size_t{1});
      const Prompt& p = t.prompter().asked()[0];
      QCOMPARE(p.title, std::string("Create Pedigree Chart"));
      QCOMPARE(p.icon, PromptIcon::kStop);
      QCOMPARE(p.lines[0], std::string("No web browser could be started to show the pedigree chart."));
      QCOMPARE(
          QString::fromStdString(p.lines[1]),
          "The chart is in the file " + QDir::toNativeSeparators(QFileInfo(ChartFile(t)).absoluteFilePath()));
    }
  }

  // Three rounds with start person -1 in one folder: a file with content is left alone, a missing
  // one is written, an empty one is written again. The count of opened links grows by one each
  // round, as the browser is asked every time.
  void FromTheViewMenuAnExistingChartIsShownAsItIs() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    QFile f(ChartFile(t));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("my own chart");
    f.close();
    QPointer<QWidget> d(
        t.registry().Open("frmPedChart", WindowArgs{-1, 0, -1, {}}, WindowRegistry::Show::kHidden));
    QTRY_VERIFY(!d);
    // The text is no valid chart, so finding it unchanged proves that the file was not written
    // again.
    QCOMPARE(Read(ChartFile(t)), QByteArray("my own chart"));
    QCOMPARE(t.links().opened.size(), size_t{1});
    // Without the file, a thirteen-generation chart of person 1 is written first.
    QVERIFY(QFile::remove(ChartFile(t)));
    QPointer<QWidget> again(
        t.registry().Open("frmPedChart", WindowArgs{-1, 0, -1, {}}, WindowRegistry::Show::kHidden));
    QTRY_VERIFY(!again);
    QVERIFY(Read(ChartFile(t)).contains("13 Generation Pedigree Chart for<br>John Root </font>"));
    QCOMPARE(t.links().opened.size(), size_t{2});
    // An empty file (what a crash of the machine soon after writing can leave) is no chart either.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Opening with Truncate and writing nothing leaves a file of length 0 that does exist, so a
    // test for existence alone would not be enough to pass this round.
    f.close();
    QPointer<QWidget> third(
        t.registry().Open("frmPedChart", WindowArgs{-1, 0, -1, {}}, WindowRegistry::Show::kHidden));
    QTRY_VERIFY(!third);
    QVERIFY(Read(ChartFile(t)).contains("13 Generation Pedigree Chart for<br>John Root </font>"));
    QCOMPARE(t.links().opened.size(), size_t{3});
  }

  // A failed write must leave the dialog as it was: one message, Generate still visible, Show
  // Chart still hidden and no link opened.
  void AChartThatCannotBeWrittenIsReportedAndNotShown() {
    Tree t;
    Build(t);
    RegisterViewsWindows(t.registry());
    // A folder of that name cannot be opened for writing as a file, which makes the write fail
    // without changing permissions.
    QVERIFY(QDir(t.qfolder()).mkdir("PedigreeChart.html"));  // a folder stands where the file goes
    auto* d = qobject_cast<PedChartDialog*>(t.registry().Open("frmPedChart", WindowArgs{10, 0, 6, {}}));
    QVERIFY(!d->Generate());
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    QCOMPARE(t.prompter().asked()[0].lines[0], std::string("The pedigree chart could not be written."));
    QVERIFY(Child<QPushButton>(d, "cmdGenerate")->isVisible());
    QVERIFY(!Child<QPushButton>(d, "cmdShow")->isVisible());
    QVERIFY(t.links().opened.empty());
  }
};

}  // namespace wrenlow

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(wrenlow::PedChartDialogTest)
#include "ped_chart_dialog_test.moc"
