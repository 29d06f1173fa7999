// Window tests of the help window, the release notes and the About box, offscreen with scripted services.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <memory>

#include "data/database.h"
#include "help/about_window.h"
#include "help/help_registration_qt.h"
#include "help/help_window.h"
#include "help/maker_links.h"
#include "help/rel_notes_window.h"
#include "shell/app_state.h"
#include "shell/link_opener.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"
#include "testing/test_app_qt.h"

using namespace wrenlow;

namespace {

// A new family tree with scripted services and a registry holding the help windows.
class HelpTree : public testing::TestApp {
 public:
  HelpTree() : TestApp(&RegisterHelpWindows) {}
  // The topic number travels in WindowArgs.id. The cast gives null both when nothing was opened
  // and when the window is of another class.
  HelpWindow* OpenHelp(int64_t topic) {
    WindowArgs a;
    a.id = topic;
    return qobject_cast<HelpWindow*>(registry().Open("frmHelp", a));
  }
};

// Uses the full geometry of the primary screen and integer division: a screen 1365 pixels wide
// gives 682 + 100 = 782.
int ExpectedLeft() { return QGuiApplication::primaryScreen()->geometry().width() / 2 + 100; }

// Counts hidden windows too, and closed ones whose deletion is still pending. Checks made after a
// close therefore wait for the number instead of reading it once.
int LiveHelpWindows() {
  int n = 0;
  for (QWidget* w : QApplication::allWidgets()) {
    if (qobject_cast<HelpWindow*>(w)) ++n;
  }
  return n;
}

}  // namespace

// Each test function builds its own HelpTree, so preferences, opened links and prompts do not
// carry over from one to the next. A slot ending in _data supplies the rows for the slot of the
// same name.
class HelpWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void topicTitleAndText_data();
  void topicTitleAndText();
  void helpWindowIsModalAndItsTextTakesNoTabStop();
  void everyHelpWindowOpensAtTheSameLeftEdgeAndReplacesTheHiddenOne();
  void releaseNotesShowTheirHeadingsAndTakeTheWindowColour();
  void aboutLinksOpenMailAndUpdatePage();
  void aboutReportsALinkThatCannotBeOpened();
  void escapeClosesAndTheTitleBarHasOnlyACloseBox_data();
  void escapeClosesAndTheTitleBarHasOnlyACloseBox();
};

// Topic 1 has a text but keeps the plain title, so the title alone does not tell a known topic
// from an unknown one. The "empty" column does: 0, 9 and 99 must open with no text and without
// failing.
void HelpWindowTest::topicTitleAndText_data() {
  QTest::addColumn<int>("topic");
  QTest::addColumn<QString>("title");
  QTest::addColumn<bool>("empty");
  QTest::newRow("1 keeps Help") << 1 << "Help" << false;
  QTest::newRow("2") << 2 << "Help - Where To Start" << false;
  QTest::newRow("12") << 12 << "Help - User Preferences" << false;
  QTest::newRow("14") << 14 << "Help - Special Characters" << false;
  QTest::newRow("0") << 0 << "Help" << true;
  QTest::newRow("9") << 9 << "Help" << true;
  QTest::newRow("99") << 99 << "Help" << true;
}

void HelpWindowTest::topicTitleAndText() {
  QFETCH(int, topic);
  QFETCH(QString, title);
  QFETCH(bool, empty);
  HelpTree t;
  HelpWindow* w = t.OpenHelp(topic);
  QVERIFY(w);
  QCOMPARE(w->nHelpNum(), qlonglong(topic));
  QCOMPARE(w->windowTitle(), title);
  QCOMPARE(w->text().isEmpty(), empty);
  QVERIFY(!w->text().contains(QLatin1Char('\r')));
  // Becoming active again builds the same topic.
  QVERIFY(QTest::qWaitForWindowActive(w));
  QCOMPARE(w->windowTitle(), title);
  // This topic is a table of character codes in columns, which line up only in a fixed-pitch font.
  if (topic == 14) {
    QVERIFY(w->text().contains(QStringLiteral("128  \u00C7     141  \u00EC     154  \u00DC")));
    auto* box = w->findChild<QPlainTextEdit*>("edtHelp");
    // QFontInfo describes the font really in use after substitution, while QFont would only repeat
    // what was asked for.
    QVERIFY(QFontInfo(box->font()).fixedPitch());
  }
}

void HelpWindowTest::helpWindowIsModalAndItsTextTakesNoTabStop() {
  HelpTree t;
  HelpWindow* w = t.OpenHelp(1);
  QVERIFY(w->isWindow());
  QCOMPARE(w->windowModality(), Qt::ApplicationModal);
  QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(!w->windowIcon().isNull());
  auto* box = w->findChild<QPlainTextEdit*>("edtHelp");
  QVERIFY(box->isReadOnly());
  // Tests the Tab bit alone: Qt::ClickFocus (2) passes, while Qt::StrongFocus (11, which includes
  // the Tab bit 1) would fail.
  QVERIFY(!(box->focusPolicy() & Qt::TabFocus));
}

// Follows three windows in turn: the hidden one, the one that replaces it, and one opened after
// that has been moved and closed. The left edge must come out the same each time.
void HelpWindowTest::everyHelpWindowOpensAtTheSameLeftEdgeAndReplacesTheHiddenOne() {
  HelpTree t;
  // Start-up keeps one hidden help window with the number 0.
  QWidget* hidden = t.registry().CreateHidden("frmHelp");
  QVERIFY(hidden);
  QCOMPARE(hidden->x(), ExpectedLeft());
  // The pointer turns null when the window is destroyed, so its end can be checked without
  // touching a deleted object.
  QPointer<QWidget> hidden_alive(hidden);
  HelpWindow* first = t.OpenHelp(2);
  QCOMPARE(first->x(), ExpectedLeft());
  // Deletion may wait for the event loop, which QTRY_VERIFY keeps running until the condition
  // holds or time runs out.
  QTRY_VERIFY(!hidden_alive);
  QCOMPARE(LiveHelpWindows(), 1);
  QCOMPARE(t.registry().Find("frmHelp"), static_cast<QWidget*>(first));
  // Moved by the user and closed: the next one does not take over the position.
  first->move(40, 30);
  first->close();
  // Waits until the closed window is really gone; otherwise the final count could be 2. The
  // pointer "first" must not be used from here on.
  QTRY_COMPARE(LiveHelpWindows(), 0);
  HelpWindow* second = t.OpenHelp(5);
  QCOMPARE(second->x(), ExpectedLeft());
  QCOMPARE(LiveHelpWindows(), 1);
}

void HelpWindowTest::releaseNotesShowTheirHeadingsAndTakeTheWindowColour() {
  HelpTree t;
  // The whole record is read, one field changed and the record written back, so the other
  // preferences keep their values. This comes before the window opens because its constructor
  // already reads the colour.
  Prefs p = t.db().GetPrefs();
  p.formcolor = 255;  // red
  QVERIFY(t.db().UpdatePrefs(p).ok());
  auto* w = qobject_cast<RelNotesWindow*>(t.registry().Open("frmRelNotes"));
  QVERIFY(w);
  QCOMPARE(w->windowTitle(), QStringLiteral("Release Notes"));
  QCOMPARE(w->windowModality(), Qt::ApplicationModal);
  QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
  QCOMPARE(w->findChild<QLabel*>("lblTitle")->text(),
           QStringLiteral("Release Notes for Wrenlow version 2.0 from Corvane Software"));
  QCOMPARE(w->findChild<QLabel*>("lblComments")->text(),
           QStringLiteral("Comments, complaints, and bugs shoud be directed to:"));
  const QString mail = w->findChild<QLabel*>("lblMail")->text();
  QVERIFY(mail.startsWith(QString::fromStdString(help::MakerMail())));
  QVERIFY(mail.endsWith(QStringLiteral("Wrenlow2")));
  QVERIFY(!w->findChild<QLabel*>("imgLogo")->pixmap().isNull());
  // Checks a recent and an early build, so a text cut short between them would not pass.
  QVERIFY(w->text().contains(QStringLiteral("Build 70")));
  QVERIFY(w->text().contains(QStringLiteral("Build 54")));
  QCOMPARE(w->palette().color(QPalette::Window), QtColour(255));
  // The colour is taken again each time the window becomes active.
  p.formcolor = 46080;
  QVERIFY(t.db().UpdatePrefs(p).ok());
  QVERIFY(QTest::qWaitForWindowActive(w));
  // A window that is already active gets no further activation by itself, so one is sent by hand.
  // sendEvent returns after the event was handled, which lets the next line compare the colour
  // without waiting.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(w, &activate);
  QCOMPARE(w->palette().color(QPalette::Window), QtColour(46080));
  auto* box = w->findChild<QPlainTextEdit*>("edtRelNotes");
  QVERIFY(box->isReadOnly());
  QVERIFY(!(box->focusPolicy() & Qt::TabFocus));
}

void HelpWindowTest::aboutLinksOpenMailAndUpdatePage() {
  HelpTree t;
  auto* w = qobject_cast<AboutWindow*>(t.registry().Open("frmAbout"));
  QVERIFY(w);
  QCOMPARE(w->windowTitle(), QStringLiteral("About"));
  QCOMPARE(w->windowModality(), Qt::ApplicationModal);
  // The clicks below go to the middle of each label, so the window has to be on screen first.
  QVERIFY(QTest::qWaitForWindowExposed(w));
  auto* mail = w->findChild<QLabel*>("lblMail");
  auto* update = w->findChild<QLabel*>("lblUpdate");
  QCOMPARE(mail->cursor().shape(), Qt::PointingHandCursor);
  QVERIFY(update->text().contains(QStringLiteral("Check for update")));
  QTest::mouseClick(mail, Qt::LeftButton);
  QTest::mouseClick(update, Qt::LeftButton);
  // Compares the whole list, so the order of the clicks counts and an extra or repeated opening
  // fails too.
  QCOMPARE(t.links().opened,
           (std::vector<std::string>{"mailto:" + help::MakerMail() + "?subject=Wrenlow2",
                                     help::MakerSite() + "wrenlow/update.asp?v=2&i=00&b=70"}));
  QVERIFY(t.prompter().asked().empty());
}

void HelpWindowTest::aboutReportsALinkThatCannotBeOpened() {
  HelpTree t;
  auto* w = qobject_cast<AboutWindow*>(t.registry().Open("frmAbout"));
  // Two refusals, one for each of the two attempts below. The window's methods are called
  // directly, so no mouse click or exposed window is needed.
  t.links().answers = {false, false};
  w->MailMaker();
  w->CheckForUpdate();
  QCOMPARE(t.prompter().asked().size(), size_t(2));
  // Each message must name the address that failed, the mail address first and the update page
  // second.
  QVERIFY(t.prompter().asked()[0] == help::MailFailedPrompt(help::MakerMail()));
  QVERIFY(t.prompter().asked()[1] == help::BrowserFailedPrompt(help::UpdatePageAddress()));
  QCOMPARE(t.prompter().asked()[1].icon, PromptIcon::kStop);
}

void HelpWindowTest::escapeClosesAndTheTitleBarHasOnlyACloseBox_data() {
  QTest::addColumn<QString>("name");
  // The window name serves both as the row's label and as its value.
  for (const char* name : {"frmHelp", "frmRelNotes", "frmAbout"}) QTest::newRow(name) << QString(name);
}

void HelpWindowTest::escapeClosesAndTheTitleBarHasOnlyACloseBox() {
  QFETCH(QString, name);
  HelpTree t;
  // All three windows get the same arguments; for the help window the 1 is the topic. The guarded
  // pointer is needed because Escape is expected to destroy the window.
  QPointer<QWidget> w = t.registry().Open(name.toStdString(), WindowArgs{1, 0, 0, {}});
  QVERIFY(w);
  // The focus widget read below is settled only once the window is active.
  QVERIFY(QTest::qWaitForWindowActive(w));
  const Qt::WindowFlags flags = w->windowFlags();
  // The whole window type is compared because Qt::Tool contains the bits of Qt::Dialog: testing
  // the flag alone would accept a tool window.
  QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
  QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  // Escape from the control that has the keyboard, as the user presses it.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.data();
  QTest::keyClick(focus, Qt::Key_Escape);
  QTRY_VERIFY(w.isNull());  // closed, and gone as every closed window
  // The registry must have dropped its entry as well, or a later lookup would return a dead
  // window.
  QVERIFY(!t.registry().Find(name.toStdString()));
}

// Supplies main() with the application object. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
