#include "search/look_up_dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "data/database.h"
#include "search/quick_find.h"
#include "shell/app_state.h"
#include "shell/edit_context_menu_qt.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_hints_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

LookUpDialog::LookUpDialog(AppState& app, QWidget* parent) : QDialog(parent), app_(app) {
  setObjectName("frmLookUp");
  setWindowTitle("Quick Find");
  setWindowIcon(QIcon(":/imagesfiles/binocular.svg"));
  setWindowFlags(kCloseBoxOnly | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);

  lbl1_ = new QLabel("Enter the number (Ahnentafel) of the person you want to look up.", this);
  lbl1_->setObjectName("lbl1");
  lbl1_->setWordWrap(true);
  txtText1_ = new QLineEdit(this);
  txtText1_->setObjectName("txtText1");
  cmdLookup_ = new QPushButton("Find", this);
  cmdLookup_->setObjectName("cmdLookup");
  cmdLookup_->setDefault(true);
  auto* v = new QVBoxLayout(this);
  v->addWidget(lbl1_);
  auto* h = new QHBoxLayout();
  h->addWidget(txtText1_, 1);
  h->addWidget(cmdLookup_);
  v->addLayout(h);
  setFixedSize(300, 110);
  setAutoFillBackground(true);

  EditContextMenu::Install(txtText1_, app_.prompter);
  connect(cmdLookup_, &QPushButton::clicked, this, &LookUpDialog::Find);
  if (app_.windows) app_.windows->CheckSplash();
  ApplyColour();
}

int64_t LookUpDialog::result() const { return app_.current.id; }

void LookUpDialog::Find() {
  const QuickFindResult r = QuickFind(*app_.db, txtText1_->text().toStdString());
  switch (r.kind) {
    case QuickFindResult::Kind::kInvalid:
      app_.prompter->Ask(InvalidNumberPrompt());
      break;
    case QuickFindResult::Kind::kNotFound:
      app_.prompter->Ask(NotFoundPrompt());
      break;
    case QuickFindResult::Kind::kFound:
      app_.current.number = r.number;
      app_.current.id = r.id;
      accept();
      break;
    case QuickFindResult::Kind::kNoRoot:
      app_.current.number = 1;
      app_.current.id = 1;
      // The editor without a person says it needs a number and closes itself.
      if (app_.windows) app_.windows->Open("frmAddEdit", WindowArgs{});
      break;
  }
}

void LookUpDialog::ApplyColour() {
  if (!app_.db) return;
  QPalette p = palette();
  p.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
  setPalette(p);
}

// Activation changes arrive on losing focus too, hence the isActiveWindow() test. The palette
// event that setPalette causes has another type, so this does not recurse.
void LookUpDialog::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) ApplyColour();
  QDialog::changeEvent(e);
}

void LookUpDialog::showEvent(QShowEvent* e) {
  ApplyColour();
  // Centred on the screen.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(e);
}

}  // namespace wrenlow
