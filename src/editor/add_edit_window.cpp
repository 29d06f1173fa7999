#include "editor/add_edit_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

#include "data/database.h"
#include "data/format/code_page.h"
#include "editor/add_parents_dialog.h"
#include "editor/census_page_widget.h"
#include "editor/children_page_widget.h"
#include "editor/editor_controls_qt.h"
#include "editor/editor_frame.h"
#include "editor/editor_prompts.h"
#include "editor/individual_page_widget.h"
#include "editor/marriage_page_widget.h"
#include "editor/notes_page_widget.h"
#include "editor/sort_dialog.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

AddEditWindow::AddEditWindow(AppState& app, int64_t edit_id, int first_page, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      app_(app),
      edit_id_(edit_id) {
  setObjectName(QStringLiteral("frmAddEdit"));
  if (app_.windows) app_.windows->CheckSplash();

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("pgfEdit"));
  // Clicking a tab takes the focus out of the old page, so that a page change alone never counts as the
  // user entering a box of the new page.
  tabs_->tabBar()->setFocusPolicy(Qt::StrongFocus);
  tabs_->installEventFilter(this);
  individual_ = new IndividualPageWidget(this);
  marriage_ = new MarriagePageWidget(this);
  children_ = new ChildrenPageWidget(this);
  census_ = new CensusPageWidget(this);
  history_ = new NotesPageWidget(this, editor::NotesKind::kHistory);
  misc_ = new NotesPageWidget(this, editor::NotesKind::kMisc);
  tabs_->addTab(individual_, QStringLiteral("Individual"));
  tabs_->addTab(marriage_, QStringLiteral("Marriages/Unions"));
  tabs_->addTab(children_, QStringLiteral("Children"));
  tabs_->addTab(census_, QStringLiteral("Census"));
  tabs_->addTab(history_, QStringLiteral("History"));
  tabs_->addTab(misc_, QStringLiteral("Misc"));

  close_button_ = new QPushButton(QStringLiteral("C&lose"), this);
  close_button_->setObjectName(QStringLiteral("cmdCloseForm"));
  close_button_->setToolTip(QStringLiteral("Close Window"));
  close_button_->setAutoDefault(false);
  connect(close_button_, &QPushButton::clicked, this, [this] { CloseForm(); });

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(close_button_);
  auto* v = new QVBoxLayout(this);
  v->addWidget(tabs_, 1);
  v->addLayout(bottom);

  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    current_page_ = index + 1;
    app_.current_light = "frmAddEdit." + tabs_->widget(index)->objectName().toStdString() + ".imgLight";
    if (current_page_ == 4) census_->Activated();
  });
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow*) { NoteFocusWindowChanged(); });

  resize(860, 680);
  setMinimumSize(720, 560);

  loadcursors();
  ShowPage(first_page >= 1 && first_page <= 6 ? first_page : 1);
  // The keyboard starts in the first box of the page shown; the focus arrives when the window first
  // becomes active, which does not count as the user entering the box.
  if (QWidget* first = page(current_page_)->firstBox()) first->setFocus(Qt::OtherFocusReason);
  app_.current_light = "frmAddEdit." + page(current_page_)->objectName().toStdString() + ".imgLight";
}

AddEditWindow::~AddEditWindow() {
  // QWidget's destructor closes the window, which moves the focus out of the box that has it. The pages
  // watch their boxes' focus-out and the application's focus window, and both call back into this
  // window; so they go here, while it is still whole.
  disconnect(qApp, nullptr, this, nullptr);
  delete tabs_;
}

Database& AddEditWindow::db() const { return *app_.db; }

EditorPageWidget* AddEditWindow::page(int n) const {
  switch (n) {
    case 1:
      return individual_;
    case 2:
      return marriage_;
    case 3:
      return children_;
    case 4:
      return census_;
    case 5:
      return history_;
    case 6:
      return misc_;
  }
  return nullptr;
}

// An index past the end falls back to the first partner: index 2 with two partners gives partner
// 0. The pointer leads into data_, so it must not be kept across loadcursors.
const editor::PartnerRow* AddEditWindow::shownPartner() const {
  if (data_.partners.empty()) return nullptr;
  return &data_.partners[shown_partner_ < data_.partners.size() ? shown_partner_ : 0];
}

QString AddEditWindow::lightOnPicture() const {
  return app_.unsaved_light.empty() ? QStringLiteral("save") : QString::fromStdString(app_.unsaved_light);
}

QString AddEditWindow::lightOffPicture() const {
  return app_.saved_light.empty() ? QStringLiteral("saved") : QString::fromStdString(app_.saved_light);
}

// Clears the flags without asking about unsaved edits. The boxes are not refilled here;
// SwitchPerson and ReloadAfterSort do that afterwards.
void AddEditWindow::loadcursors() {
  changes_.fill(false);
  blank_.fill(false);
  data_ = editor::LoadEditorData(db(), edit_id_);
  shown_partner_ = shown_child_ = shown_census_ = 0;
  setWindowTitle(QString::fromStdString(Cp1252ToUtf8(editor::EditorCaption(data_.person))));
  for (int n = 1; n <= 6; ++n) {
    page(n)->SetLight(false);
    page(n)->ResetButtons();
  }
}

void AddEditWindow::ApplyColours() {
  const Prefs prefs = db().GetPrefs();
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QtColour(prefs.formcolor));
  setPalette(pal);
  setAutoFillBackground(true);
  for (int n = 1; n <= 6; ++n) {
    QPalette pp = page(n)->palette();
    pp.setColor(QPalette::Window, QtColour(prefs.pgfcolor));
    page(n)->setPalette(pp);
  }
}

// Leaves changes_ alone: a refilled page that was marked changed stays marked. Without a number
// the window closes before any page is filled.
void AddEditWindow::Activate() {
  if (closing_) return;
  ApplyColours();
  if (edit_id_ < 1) {
    Ask(editor::NeedNumberPrompt());
    accept_close_ = true;
    close();
    return;
  }
  for (int n = 1; n <= 6; ++n) page(n)->Fill();
}

// The result comes from the flag, not from Save's return value, so a refused Save that leaves the
// page marked stops the caller. Any answer but Yes cancels the page.
bool AddEditWindow::checksave() {
  const int n = current_page_;
  if (!changes(n)) return true;
  if (Ask(editor::SaveFirstPrompt(false)) == Answer::kYes) {
    page(n)->Save();
  } else {
    page(n)->Cancel();
  }
  return !changes(n);
}

void AddEditWindow::intchange(int n) {
  if (n < 1 || n > 6 || changes_[n - 1]) return;
  changes_[n - 1] = true;
  page(n)->SetLight(true);
}

void AddEditWindow::MarkClean(int n) {
  if (n < 1 || n > 6) return;
  changes_[n - 1] = false;
  if (n >= 2 && n <= 4) blank_[n - 2] = false;
  page(n)->SetLight(false);
}

// Touches neither changes_ nor the light. A blank with nothing typed thus has blank(n) true and
// changes(n) false, and CloseForm, which looks only at changes_, does not ask about it.
void AddEditWindow::SetBlank(int n, bool on) {
  if (n >= 2 && n <= 4) blank_[n - 2] = on;
}

void AddEditWindow::ShowPage(int n) {
  if (n < 1 || n > 6) return;
  // Focus still inside the page being left is parked on the tab bar first; otherwise Qt would pass
  // it to a box of the new page when the old one is hidden. Focus already in the new page stays.
  QWidget* f = QApplication::focusWidget();
  if (f && tabs_->isAncestorOf(f) && !page(n)->isAncestorOf(f))
    tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
  tabs_->setCurrentIndex(n - 1);
  current_page_ = n;
  // setCurrentIndex emits nothing when the tab is already in front, so Activated is called here
  // too; when the page does turn, it runs twice.
  if (n == 4) census_->Activated();
}

void AddEditWindow::SwitchPerson(int64_t id) {
  if (editor::OtherPageChanged(changes_, current_page_)) {
    Ask(editor::PendingChangesPrompt());
    return;
  }
  if (!checksave()) return;
  if (app_.current.id > 0 && id > 0) {
    edit_id_ = id;
    loadcursors();
    Activate();
  }
}

void AddEditWindow::CloseForm() {
  if (editor::AnyPageChanged(changes_)) {
    switch (Ask(editor::SaveFirstPrompt(true))) {
      case Answer::kYes:
        for (int n : editor::PagesToSave(changes_)) {
          // A Save that is refused (a box the tables cannot hold) keeps the window open with that page's
          // typed values, rather than closing and losing them.
          if (!page(n)->Save()) {
            ShowPage(n);
            return;
          }
        }
        break;
      case Answer::kNo:
        for (int n = 1; n <= 6; ++n) page(n)->Cancel();
        break;
      default:
        return;
    }
  }
  accept_close_ = true;
  close();
}

Answer AddEditWindow::Ask(const Prompt& p) {
  if (!app_.prompter) return p.default_answer;
  // A counter rather than a flag, so that when one prompt opens inside another, the end of the
  // inner one (2 to 1) does not lift the guard.
  ++prompting_;
  Answer a = app_.prompter->Ask(p);
  --prompting_;
  return a;
}

void AddEditWindow::ConfirmSaved(int n) {
  if (db().GetPrefs().showconfrm == 1) Ask(editor::SavedPrompt(n));
}

void AddEditWindow::PersonRenamed() {
  setWindowTitle(QString::fromStdString(Cp1252ToUtf8(editor::EditorCaption(data_.person))));
  marriage_->ShowPersonLine();
}

void AddEditWindow::PartnersChanged() {
  individual_->UpdateSexChoice();
  // Fill could put stored values over a child being typed or a blank being prepared, so such a
  // page is left as it is.
  if (!changes(3) && !blank(3)) children_->Fill();
}

void AddEditWindow::OpenSort(char kind) {
  if (app_.windows) {
    app_.windows->Close("frmSort");
    WindowArgs args;
    args.id = edit_id_;
    args.text = std::string(1, kind);
    app_.windows->Open("frmSort", args);
  }
}

void AddEditWindow::ReloadAfterSort() {
  if (closing_) return;
  loadcursors();
  if (isVisible() && edit_id_ > 0) {
    for (int n = 1; n <= 6; ++n) page(n)->Fill();
  }
}

void AddEditWindow::AddParents() {
  if (app_.windows && app_.windows->Call("AddParents", edit_id_)) return;
  RunAddParentsGate(app_, edit_id_);
}

void AddEditWindow::OpenHelp(int topic) { OpenHelpTopic(app_, topic); }

void AddEditWindow::NoteFocusWindowChanged() {
  QWindow* w = QGuiApplication::focusWindow();
  // No focus window at all means the focus has left the program, which calls for no refill.
  if (!w || w == windowHandle()) return;
  if (prompting_ > 0) return;  // our own message box
  // Windows of our own (message boxes, the find and replace dialogs of a box) do not count as leaving.
  for (QWidget* a = QApplication::activeWindow(); a; a = a->parentWidget()) {
    if (a == this) return;
  }
  QWidget* active = QApplication::activeWindow();
  if (w->transientParent() && w->transientParent() == windowHandle()) return;
  if (active && active->inherits("QMenu")) return;
  refill_on_activate_ = true;
}

bool AddEditWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == tabs_ && e->type() == QEvent::KeyPress) {
    // The keys that turn the pages: like a click on a tab, they take the focus out of the old page first.
    auto* k = static_cast<QKeyEvent*>(e);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    if (ctrl && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_PageUp ||
                 k->key() == Qt::Key_PageDown)) {
      // The key press itself is passed on below, so QTabWidget still turns the page.
      tabs_->tabBar()->setFocus(Qt::TabFocusReason);
    }
  }
  return QWidget::eventFilter(watched, e);
}

bool AddEditWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && refill_on_activate_ && !closing_) {
    // Cleared before Activate, whose prompt can run a nested event loop that activates this window
    // again.
    refill_on_activate_ = false;
    Activate();
  }
  return QWidget::event(e);
}

void AddEditWindow::closeEvent(QCloseEvent* e) {
  if (e->spontaneous() && !accept_close_) {
    // The window has no close box; a close asked for by the window system goes the way of Close.
    e->ignore();
    // CloseForm calls close(), which comes back here with accept_close_ set and goes through. A
    // close() from code is not spontaneous and passes without a question.
    CloseForm();
    return;
  }
  // Set before frmSort is closed, so that a ReloadAfterSort coming from that close returns at
  // once.
  closing_ = true;
  if (app_.windows) app_.windows->Close("frmSort");
  QWidget::closeEvent(e);
}

}  // namespace wrenlow
