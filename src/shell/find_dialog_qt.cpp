/*
 * Searches a text widget for what the user typed, keeping no search position of its own. A click
 * on the find button runs FindNext, which reads the text, case and direction from the widgets at
 * that moment and hands them to TextOps with the target. The target is held through a QPointer, so
 * once that widget is destroyed a search just returns false.
 */
#include "shell/find_dialog_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "shell/prompter.h"
#include "shell/text_ops_qt.h"

namespace wrenlow {

FindDialog::FindDialog(QWidget* target, Prompter* prompter, QWidget* parent)
    : QDialog(parent), target_(target), prompter_(prompter) {
  setObjectName("dlgFind");
  setWindowTitle("Find");
  auto* grid = new QGridLayout(this);
  auto* label = new QLabel("Fi&nd what:", this);
  what_ = new QLineEdit(this);
  what_->setObjectName("txtFindWhat");
  label->setBuddy(what_);
  match_case_ = new QCheckBox("Match &case", this);
  match_case_->setObjectName("chkMatchCase");
  auto* direction = new QGroupBox("Direction", this);
  auto* dl = new QHBoxLayout(direction);
  // Radio buttons with the same parent exclude each other, so keeping only this one is enough: up_
  // unchecked means down.
  up_ = new QRadioButton("&Up", direction);
  up_->setObjectName("optUp");
  auto* down = new QRadioButton("&Down", direction);
  down->setObjectName("optDown");
  down->setChecked(true);
  dl->addWidget(up_);
  dl->addWidget(down);
  find_next_ = new QPushButton("&Find Next", this);
  find_next_->setObjectName("cmdFindNext");
  find_next_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cmdCancel");
  grid->addWidget(label, 0, 0);
  grid->addWidget(what_, 0, 1);
  grid->addWidget(find_next_, 0, 2);
  grid->addWidget(match_case_, 1, 0);
  grid->addWidget(direction, 1, 1);
  grid->addWidget(cancel, 1, 2);

  // A line edit holds one line, so only the first line of the selection is taken: "ab\ncd" gives
  // "ab".
  if (target) what_->setText(TextOps::SelectedText(target).section('\n', 0, 0));
  what_->selectAll();
  what_->setFocus();
  // The text was set before textChanged is connected below, so the button's first state has to be
  // set by hand.
  find_next_->setEnabled(!what_->text().isEmpty());
  connect(what_, &QLineEdit::textChanged, this,
          [this](const QString& t) { find_next_->setEnabled(!t.isEmpty()); });
  connect(find_next_, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool FindDialog::FindNext() {
  // Checked here as well as by disabling the button, because FindNext is public and can be called
  // directly.
  if (!target_ || what_->text().isEmpty()) return false;
  if (TextOps::FindNext(target_, what_->text(), match_case_->isChecked(), up_->isChecked())) return true;
  if (prompter_) prompter_->Notice("Find", {"Cannot find \"" + what_->text().toStdString() + "\""});
  return false;
}

}  // namespace wrenlow
