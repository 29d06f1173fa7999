#include "testing/test_app_qt.h"

#include <QTest>
#include <QWidget>

#include "data/durable/file_system.h"
#include "data/util/clock.h"

namespace wrenlow::testing {

TestApp::TestApp(std::initializer_list<Registrar> registrars)
    : registry_(std::make_unique<WindowRegistry>(&app_)) {
  app_.db = &db();
  app_.prompter = &prompter_;
  app_.dialogs = &dialogs_;
  app_.links = &links_;
  app_.printer = &printer_;
  app_.launcher = &launcher_;
  app_.windows = registry_.get();
  app_.files = FileSystem::Default();
  app_.clock = Clock::Real();
  for (Registrar r : registrars) r(*registry_);
}

TestApp::~TestApp() {
  // The windows go first: they may still read the tables while they close.
  registry_.reset();
  app_.windows = nullptr;
}

void TestApp::Reopen() {
  FamilyTree::Reopen();
  // The base call replaced the Database object, so the old pointer would dangle.
  app_.db = &db();
}

void TestApp::WaitActive(QWidget* w) {
  // A timeout only warns; the test goes on.
  if (!QTest::qWaitForWindowActive(w))
    qWarning("window %s did not become active", qPrintable(w->objectName()));
}

QStringList Titles(const ScriptedPrompter& p) {
  QStringList out;
  for (const Prompt& q : p.asked()) out << QString::fromStdString(q.title);
  return out;
}

void TypeInto(QWidget* w, const QString& text) {
  w->setFocus(Qt::MouseFocusReason);
  for (QChar c : text) {
    if (c == QLatin1Char('\n')) {
      QTest::keyClick(w, Qt::Key_Return);
    } else if (c.unicode() < 0x80) {
      QTest::keyClick(w, c.toLatin1());
    } else {
      // Characters beyond ASCII go as event text, with no key code of their own.
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

}  // namespace wrenlow::testing
