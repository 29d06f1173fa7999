// Shared set-up of the editor's window tests: a new family tree in a temporary folder (the root person is
// record 1), an AppState with a scripted Prompter and the window registry holding the editor's windows,
// and small helpers to add rows and read back what is on disk.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "data/database.h"
#include "data/records.h"
#include "editor/editor_registration_qt.h"
#include "shell/app_state.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow::testing {

class EditorTree {
 public:
  EditorTree() : registry_(&app_) {
    std::unique_ptr<Database> db;
    Status s = Database::Open(dir_.path().toStdString(), Database::Mode::kReadWrite, &db);
    if (!s.ok()) qFatal("cannot open a new tree: %s", s.ToString().c_str());
    db_ = std::move(db);
    app_.db = db_.get();
    app_.prompter = &prompter_;
    app_.windows = &registry_;
    RegisterEditorWindows(registry_);
  }
  ~EditorTree() {
    for (const char* n : {"frmSort", "frmAddParents", "frmAddEdit"}) {
      if (QWidget* w = registry_.Find(n)) delete w;
    }
    if (db_) db_->Close();
  }

  // Closes the tables and opens them again from the files (the windows keep using app.db).
  void Reopen() {
    Status s = db_->Close();
    if (!s.ok()) qFatal("close: %s", s.ToString().c_str());
    std::unique_ptr<Database> db;
    s = Database::Open(dir_.path().toStdString(), Database::Mode::kReadWrite, &db);
    if (!s.ok()) qFatal("reopen: %s", s.ToString().c_str());
    db_ = std::move(db);
    app_.db = db_.get();
  }

  // Appends a person with the next identifier; returns it.
  int64_t AddPerson(const std::string& f_name, const std::string& l_name, const std::string& sex,
                    int64_t f_num = 0, int64_t m_num = 0, int64_t ord = 0) {
    Person p = Person::Blank();
    p.id_num = db_->HighestPersonId() + 1;
    p.f_name = f_name;
    p.l_name = l_name;
    p.sex = sex;
    p.f_num = f_num;
    p.m_num = m_num;
    p.ord = ord;
    Check(db_->AppendPerson(p));
    return p.id_num;
  }
  void Marry(int64_t groom, int64_t bride, int64_t m_order, const std::string& dom = "") {
    Marriage m = Marriage::Blank();
    m.g_num = groom;
    m.b_num = bride;
    m.m_order = m_order;
    m.dom = dom;
    Check(db_->AppendMarriage(m));
  }
  void SetSex(int64_t id, const std::string& sex) {
    Person p = db_->PersonById(id);
    p.sex = sex;
    Check(db_->UpdatePerson(p));
  }
  void SetConfirmations(bool on) {
    Prefs p = db_->GetPrefs();
    p.showconfrm = on ? 1 : 0;
    Check(db_->UpdatePrefs(p));
  }

  // Opens the editor through the registry, as the main window does, and waits until it is active.
  template <typename W>
  W* OpenEditor(int64_t id, int page = 1) {
    WindowArgs a;
    a.id = id;
    a.page = page;
    auto* w = qobject_cast<W*>(registry_.Open("frmAddEdit", a));
    if (w && !QTest::qWaitForWindowActive(w)) qWarning("the editor did not become active");
    return w;
  }

  static void Check(const Status& s) {
    if (!s.ok()) qFatal("store: %s", s.ToString().c_str());
  }

  Database& db() { return *db_; }
  AppState& app() { return app_; }
  ScriptedPrompter& prompter() { return prompter_; }
  WindowRegistry& registry() { return registry_; }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Database> db_;
  AppState app_;
  ScriptedPrompter prompter_;
  WindowRegistry registry_;
};

// Text as stored, without its blank padding.
inline std::string T(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// The titles of the prompts shown so far.
inline QStringList Titles(const ScriptedPrompter& p) {
  QStringList out;
  for (const Prompt& q : p.asked()) out << QString::fromStdString(q.title);
  return out;
}

// Types `text` into `w` as a user would: the box receives the focus by a click, then the keys.
inline void TypeInto(QWidget* w, const QString& text) {
  w->setFocus(Qt::MouseFocusReason);
  for (QChar c : text) {
    if (c == QLatin1Char('\n')) {
      QTest::keyClick(w, Qt::Key_Return);
    } else if (c.unicode() < 0x80) {
      QTest::keyClick(w, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

}  // namespace wrenlow::testing
