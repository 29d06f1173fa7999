// For the window tests of this folder: a family tree in a fresh temporary folder (a new tree, so it holds
// the root person, identifier 1 with number 1), short calls to add to it, and an AppState with scripted
// services and a registry.
#pragma once

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "data/database.h"
#include "data/records.h"
#include "shell/app_state.h"
#include "shell/common_dialog.h"
#include "shell/link_opener.h"
#include "shell/printer.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow::testtree {

class Tree {
 public:
  Tree() : registry_(&app) {
    Status s = Database::Open(dir_.path().toStdString(), Database::Mode::kReadWrite, &db_);
    ok = s.ok();
    error = s.ToString();
    app.db = db_.get();
    app.prompter = &prompter;
    app.dialogs = &dialogs;
    app.links = &links;
    app.printer = &printer;
    app.windows = &registry_;
  }
  ~Tree() {
    if (db_) db_->Close();
  }

  // Adds person `id` (or rewrites it when it exists, as the root person does).
  void Put(int64_t id, const std::string& f, const std::string& l, const std::string& sex, bool a_flag,
           int64_t f_num = 0, int64_t m_num = 0, int64_t ord = 0) {
    Person p = db_->PersonById(id);
    const bool exists = p.found();
    if (!exists) p = Person::Blank();
    p.id_num = id;
    p.f_name = f;
    p.l_name = l;
    p.sex = sex;
    p.a_flag = a_flag;
    p.f_num = f_num;
    p.m_num = m_num;
    p.ord = ord;
    Status s = exists ? db_->UpdatePerson(p) : db_->AppendPerson(p);
    if (!s.ok()) ok = false, error = s.ToString();
  }
  void Number(int64_t id, uint64_t n) {
    Status s = db_->AppendNumber(id, n);
    if (!s.ok()) ok = false, error = s.ToString();
  }
  void Marry(int64_t groom, int64_t bride, int64_t order) {
    Marriage m = Marriage::Blank();
    m.g_num = groom;
    m.b_num = bride;
    m.m_order = order;
    Status s = db_->AppendMarriage(m);
    if (!s.ok()) ok = false, error = s.ToString();
  }
  void SetPrefs(void (*change)(Prefs*)) {
    Prefs p = db_->GetPrefs();
    change(&p);
    Status s = db_->UpdatePrefs(p);
    if (!s.ok()) ok = false, error = s.ToString();
  }

  Database& db() { return *db_; }
  WindowRegistry& registry() { return registry_; }
  QString folder() const { return dir_.path(); }

  bool ok = false;
  std::string error;
  AppState app;
  ScriptedPrompter prompter;
  ScriptedCommonDialog dialogs;
  ScriptedLinkOpener links;
  ScriptedPrinter printer;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Database> db_;
  WindowRegistry registry_;
};

}  // namespace wrenlow::testtree
