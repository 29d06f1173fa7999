// Window tests of the preferences dialog, offscreen with a scripted colour and font picker: what each
// control shows and writes, the samples, Default Values' partial reset, and the help picture.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/database.h"
#include "prefs/prefs_registration_qt.h"
#include "prefs/user_prefs_dialog.h"
#include "shell/app_state.h"
#include "shell/common_dialog.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

using namespace wrenlow;

namespace {

// Gives each test its own tree in a temporary folder, with an AppState wired to a scripted
// prompter, scripted pickers and a window registry. Tests change the row through db(), open the
// dialog with Open(), and call Reopen() before checking what was stored.
class PrefsTree {
 public:
  PrefsTree() : registry(&app) {
    Status s = Database::Open(dir_.path().toStdString(), Database::Mode::kReadWrite, &db_);
    if (!s.ok()) qFatal("cannot open a new tree: %s", s.ToString().c_str());
    app.db = db_.get();
    app.prompter = &prompter;
    app.dialogs = &dialogs;
    app.windows = &registry;
    // The scripted picker starts with the row's text size. The size lives in the picker rather
    // than in a single font field, so it carries over from one font button to the next.
    dialogs.font.size = db_->GetPrefs().textsize;  // as the main window hands it over
    RegisterPrefsWindows(registry);
  }
  ~PrefsTree() {
    // The dialog keeps a reference to app and reaches the tables through app.db, so it has to go
    // before the tables close and the members are destroyed.
    if (QWidget* w = registry.Find("frmUserPrefs")) delete w;
    if (db_) (void)db_->Close();  // a test tree, removed with its folder
  }
  // Returns null when the registry gives no window of this type. The wait matters because
  // activation loads the row into the controls: an activation arriving after a test's clicks would
  // overwrite them. A timeout only warns, and the test goes on.
  UserPrefsDialog* Open() {
    auto* w = qobject_cast<UserPrefsDialog*>(registry.Open("frmUserPrefs"));
    if (w && !QTest::qWaitForWindowActive(w)) qWarning("the dialog did not become active");
    return w;
  }
  // Closes the tables and opens them again (the dialog goes on using app.db).
  void Reopen() {
    // The old tables close before the same folder is opened again, so later reads come from what
    // was stored and not from the earlier object's memory.
    if (!db_->Close().ok()) qFatal("close");
    std::unique_ptr<Database> db;
    if (!Database::Open(dir_.path().toStdString(), Database::Mode::kReadWrite, &db).ok()) qFatal("reopen");
    db_ = std::move(db);
    // The move above destroys the Database that app.db pointed to, so the pointer must be set
    // again before the dialog or a test uses it.
    app.db = db_.get();
  }
  Database& db() { return *db_; }

  AppState app;
  ScriptedPrompter prompter;
  ScriptedCommonDialog dialogs;
  // Built from the address of app, so it is declared after it.
  WindowRegistry registry;

 private:
  // Declared before db_ because members are destroyed in reverse order: the database object goes
  // first, then the folder holding its files is removed.
  QTemporaryDir dir_;
  std::unique_ptr<Database> db_;
};

// Finds a control by object name at any depth below w, so controls on the tab pages are reached
// from the dialog itself. A missing name aborts the run, which lets callers use the result without
// a null check.
template <typename T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  if (!c) qFatal("no control %s", name);
  return c;
}

// Looking up QAbstractButton covers push buttons, tick boxes and radio buttons alike. click() does
// nothing on a disabled button, so only enabled controls can be changed this way.
void Click(QWidget* w, const char* name) { Child<QAbstractButton>(w, name)->click(); }
bool Ticked(QWidget* w, const char* name) { return Child<QAbstractButton>(w, name)->isChecked(); }

// Delivers the activation directly and synchronously, so the reload is finished on return without
// depending on the window system's focus.
void Activate(QWidget* w) {
  QEvent e(QEvent::WindowActivate);
  QApplication::sendEvent(w, &e);
}

}  // namespace

class UserPrefsDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void pagesCaptionsAndDisabledControls();
  void controlsShowTheRowAndOkWritesTheChoices();
  void colourButtonsWriteAtOnceAndRepaintTheirSamples();
  void fontButtonsWriteNameAndSizeAndCancelKeepsTheName();
  void defaultValuesResetsOnlySomeControlsUntilTheNextActivation();
  void cancelAndTheCloseBoxWriteNothing();
  void helpPictureOpensTopicTwelve();
};

void UserPrefsDialogTest::pagesCaptionsAndDisabledControls() {
  PrefsTree t;
  UserPrefsDialog* w = t.Open();
  QVERIFY(w);
  QCOMPARE(w->windowTitle(), QStringLiteral("User Preferences"));
  QVERIFY(!w->isModal());
  QVERIFY(!w->windowIcon().isNull());
  auto* pages = Child<QTabWidget>(w, "pgfPrefs");
  QStringList tabs;
  for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
  QCOMPARE(tabs, (QStringList{"General", "Display", "Main Report", "Other Reports"}));
  for (const char* b : {"cmdOK", "cmdCancel", "cmdDefaults"}) QVERIFY(Child<QPushButton>(w, b)->isEnabled());
  QCOMPARE(Child<QPushButton>(w, "cmdDefaults")->text(), QStringLiteral("Default Values"));
  QCOMPARE(Child<QLabel>(w, "imgHelp")->toolTip(), QStringLiteral("Help"));
  QCOMPARE(Child<QCheckBox>(w, "chkShowFind")->text(),
           QStringLiteral("Show \"Click here to start\" on Main page. Y/N"));
  QCOMPARE(Child<QRadioButton>(w, "optSpacer1")->text(), QStringLiteral("\"   \""));
  QCOMPARE(Child<QPushButton>(w, "cmdPrinter")->text(), QStringLiteral("*(Change Printer)"));
  for (const char* off :
       {"chkShowFind", "optDispCens1", "optDispCens2", "cmdRptFont", "cmdRptFont2", "optSpacer1",
        "optSpacer2", "optSpacer3", "spnPrnLevel", "chkPrnCousin", "chkPrnSpouse", "chkDefaultPrn",
        "chkPrivRules", "cmdPrinter", "txtSample", "pgfSample"}) {
    // The control's name is the failure message, since the loop would otherwise not tell which one
    // failed.
    QVERIFY2(!Child<QWidget>(w, off)->isEnabled(), off);
  }
  for (const char* on :
       {"chkShowConfrm", "chkShowSplash", "chkStartMax", "chkAFlagPref", "cmdFormColor", "cmdEdbColor",
        "cmdPgfColor", "cmdTextColor", "cmdTextFont", "cmdTextFont2", "optDispMarr1", "optDispChild3",
        "chkPrnHist", "chkPrnMisc", "optPrnMarr1", "optPrnChild3", "optPrnCens3", "cmdRptFont3"}) {
    QVERIFY2(Child<QWidget>(w, on)->isEnabled(), on);
  }
  auto* sample_tabs = Child<QTabWidget>(w, "pgfSample");
  QCOMPARE(sample_tabs->tabText(0), QStringLiteral("Page1"));
  QCOMPARE(sample_tabs->tabText(2), QStringLiteral("Page3"));
}

void UserPrefsDialogTest::controlsShowTheRowAndOkWritesTheChoices() {
  PrefsTree t;
  // The row is changed before the dialog opens, with values that differ from the first option or
  // the usual state, so a control that ignored the row would show.
  Prefs p = t.db().GetPrefs();
  p.showconfrm = 0;
  p.disp_marr = 2;
  p.disp_cens = 2;
  p.prn_cens = 3;
  p.usespacer = 2;
  p.prnlevel = 11;
  p.priv_rules = false;
  QVERIFY(t.db().UpdatePrefs(p).ok());
  UserPrefsDialog* w = t.Open();
  QVERIFY(!Ticked(w, "chkShowConfrm"));
  QVERIFY(Ticked(w, "chkShowSplash"));
  QVERIFY(Ticked(w, "optDispMarr2"));
  QVERIFY(Ticked(w, "optDispCens1"));  // not loaded: shows its first option
  QVERIFY(Ticked(w, "optPrnCens3"));
  QVERIFY(Ticked(w, "optSpacer2"));
  QCOMPARE(Child<QSpinBox>(w, "spnPrnLevel")->value(), 11);
  QVERIFY(!Ticked(w, "chkPrivRules"));
  Click(w, "chkShowConfrm");
  Click(w, "optDispChild1");
  Click(w, "chkPrnHist");
  Click(w, "optPrnMarr3");
  // Closing may delete the dialog, and w would then dangle. The QPointer turns null in that case,
  // so the wait below accepts either a deleted or a hidden window.
  QPointer<QWidget> alive(w);
  Click(w, "cmdOK");
  QTRY_VERIFY(!alive || !alive->isVisible());
  t.Reopen();
  const Prefs q = t.db().GetPrefs();
  QCOMPARE(q.showconfrm, int64_t(1));
  QCOMPARE(q.disp_child, int64_t(1));
  QCOMPARE(q.prnhist, int64_t(1));
  QCOMPARE(q.prn_marr, int64_t(3));
  // The disabled controls wrote back what they showed, and the census display choice stayed.
  QCOMPARE(q.usespacer, int64_t(2));
  QCOMPARE(q.prnlevel, int64_t(11));
  QVERIFY(!q.priv_rules);
  QCOMPARE(q.disp_cens, int64_t(2));
  QCOMPARE(q.disp_marr, int64_t(2));
}

void UserPrefsDialogTest::colourButtonsWriteAtOnceAndRepaintTheirSamples() {
  PrefsTree t;
  UserPrefsDialog* w = t.Open();
  QCOMPARE(w->palette().color(QPalette::Window), QtColour(46080));
  // Four answers for five clicks: the fifth click finds none left and counts as a cancel. The
  // values all differ, so a colour written to the wrong field would be caught.
  t.dialogs.colors = {255, 65280, 16711680, 8421504};
  Click(w, "cmdFormColor");
  Click(w, "cmdEdbColor");
  Click(w, "cmdPgfColor");
  Click(w, "cmdTextColor");
  Click(w, "cmdFormColor");  // cancelled: nothing changes
  QCOMPARE(t.dialogs.asked, (std::vector<std::string>{"color", "color", "color", "color", "color"}));
  QCOMPARE(w->palette().color(QPalette::Window), QtColour(255));
  QCOMPARE(Child<QLabel>(w, "lblEdbColor")->palette().color(QPalette::Window), QtColour(65280));
  // The sample box is disabled, so it is drawn from the Disabled palette group; that is the group
  // to check.
  QCOMPARE(Child<QLineEdit>(w, "txtSample")->palette().color(QPalette::Disabled, QPalette::Base),
           QtColour(65280));
  QCOMPARE(
      Child<QTabWidget>(w, "pgfSample")->widget(1)->palette().color(QPalette::Disabled, QPalette::Window),
      QtColour(16711680));
  QCOMPARE(Child<QLabel>(w, "lblTextColor")->palette().color(QPalette::WindowText), QtColour(8421504));
  // Cancel afterwards keeps every colour picked.
  Click(w, "cmdCancel");
  t.Reopen();
  const Prefs p = t.db().GetPrefs();
  QCOMPARE(p.formcolor, int64_t(255));
  QCOMPARE(p.edbcolor, int64_t(65280));
  QCOMPARE(p.pgfcolor, int64_t(16711680));
  QCOMPARE(p.textcolor, int64_t(8421504));
}

void UserPrefsDialogTest::fontButtonsWriteNameAndSizeAndCancelKeepsTheName() {
  PrefsTree t;
  UserPrefsDialog* w = t.Open();
  FontChoice mono;
  mono.name = "Liberation Mono";
  mono.size = 14;
  mono.bold = true;
  // One font for three font clicks, so only the first picks anything. Its size 14 stays in the
  // picker, and the two cancelled clicks write 14 beside the unchanged names Arial and MS Sans
  // Serif.
  t.dialogs.fonts = {mono};
  Click(w, "cmdTextFont");
  QCOMPARE(Child<QLabel>(w, "lblTextFont")->font().family(), QStringLiteral("Liberation Mono"));
  QCOMPARE(Child<QLabel>(w, "lblTextColor")->font().family(), QStringLiteral("Liberation Mono"));
  QCOMPARE(t.dialogs.font.size, int64_t(14));  // the picker's size for the rest of the run
  // Cancelled: the name stays, the size the picker opened with is written.
  Click(w, "cmdTextFont2");
  Click(w, "cmdRptFont3");
  t.Reopen();
  const Prefs p = t.db().GetPrefs();
  // Trimmed so that blanks around the stored name do not affect the comparison.
  QCOMPARE(QString::fromStdString(p.textfont).trimmed(), QStringLiteral("Liberation Mono"));
  QCOMPARE(p.textsize, int64_t(14));
  QCOMPARE(QString::fromStdString(p.textfont2).trimmed(), QStringLiteral("Arial"));
  QCOMPARE(p.textsize2, int64_t(14));
  QCOMPARE(QString::fromStdString(p.rptfont3).trimmed(), QStringLiteral("MS Sans Serif"));
  QCOMPARE(p.rptsize3, int64_t(14));
}

void UserPrefsDialogTest::defaultValuesResetsOnlySomeControlsUntilTheNextActivation() {
  PrefsTree t;
  // Starts from values unlike the defaults, so each check below can tell a reset control from one
  // left alone. For prnlevel the row goes from 4 to 7 while the spinner stays at 4 until the next
  // activation.
  Prefs p = t.db().GetPrefs();
  p.formcolor = 255;
  p.showfind = 0;
  p.showconfrm = 0;
  p.a_flagpref = false;
  p.disp_marr = 3;
  p.disp_child = 1;
  p.prn_cens = 2;
  p.prnlevel = 4;
  p.prncousin = 0;
  p.startmax = 1;
  QVERIFY(t.db().UpdatePrefs(p).ok());
  UserPrefsDialog* w = t.Open();
  Click(w, "cmdDefaults");
  // Set to their defaults on the pages:
  QVERIFY(Ticked(w, "chkShowFind"));
  QVERIFY(Ticked(w, "chkAFlagPref"));
  QVERIFY(Ticked(w, "optDispMarr1"));
  QVERIFY(Ticked(w, "optDispChild3"));
  QVERIFY(Ticked(w, "optPrnCens1"));
  // Still showing the earlier values, samples included:
  QVERIFY(!Ticked(w, "chkShowConfrm"));
  QVERIFY(Ticked(w, "chkStartMax"));
  QCOMPARE(Child<QSpinBox>(w, "spnPrnLevel")->value(), 4);
  QVERIFY(!Ticked(w, "chkPrnCousin"));
  QCOMPARE(w->palette().color(QPalette::Window), QtColour(255));
  // The row has the defaults at once.
  QCOMPARE(t.db().GetPrefs().formcolor, int64_t(46080));
  QCOMPARE(t.db().GetPrefs().prnlevel, int64_t(7));
  // Coming back to the dialog shows the row.
  Activate(w);
  QCOMPARE(Child<QSpinBox>(w, "spnPrnLevel")->value(), 7);
  QVERIFY(Ticked(w, "chkPrnCousin"));
  QVERIFY(Ticked(w, "chkShowConfrm"));
  QCOMPARE(w->palette().color(QPalette::Window), QtColour(46080));
}

void UserPrefsDialogTest::cancelAndTheCloseBoxWriteNothing() {
  PrefsTree t;
  UserPrefsDialog* w = t.Open();
  Click(w, "chkShowSplash");
  Click(w, "optPrnChild1");
  Click(w, "cmdCancel");
  // The pointer is fetched again because the cancelled dialog may be gone.
  w = t.Open();
  Click(w, "chkStartMax");
  w->close();
  t.Reopen();
  const Prefs p = t.db().GetPrefs();
  // Each expected value is the one a new tree has; the clicks would have stored 0, 1 and 1 had
  // either way of closing written them.
  QCOMPARE(p.showsplash, int64_t(1));
  QCOMPARE(p.prn_child, int64_t(3));
  QCOMPARE(p.startmax, int64_t(0));
}

void UserPrefsDialogTest::helpPictureOpensTopicTwelve() {
  PrefsTree t;
  // Starts at -1, so a help window that never opens fails the comparison with 12.
  int64_t topic = -1;
  t.registry.Register("frmHelp", [&topic](AppState&, const WindowArgs& a) -> QWidget* {
    topic = a.id;
    return new QWidget;
  });
  UserPrefsDialog* w = t.Open();
  // A QLabel has no click() of its own, so the test sends it real mouse press and release events.
  QTest::mouseClick(Child<QLabel>(w, "imgHelp"), Qt::LeftButton);
  QCOMPARE(topic, int64_t(12));
  // PrefsTree deletes only the preferences dialog, so the help window is removed here.
  if (QWidget* h = t.registry.Find("frmHelp")) delete h;
}

QTEST_MAIN(UserPrefsDialogTest)
#include "user_prefs_dialog_test.moc"
