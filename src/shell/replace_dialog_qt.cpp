/*
 * Finds and replaces text in a target widget, reading the search options from its own widgets at
 * each action. The work is done by TextOps on the target; this class decides when an action is
 * allowed and reports a failed search. The target is held through a QPointer, so the actions do
 * nothing once it is destroyed. UpdateButtons runs at the start and whenever the search text
 * changes.
 */
#include "shell/replace_dialog_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/prompter.h"
#include "shell/text_ops_qt.h"

namespace wrenlow {

ReplaceDialog::ReplaceDialog(QWidget* target, Prompter* prompter, QWidget* parent)
    : QDialog(parent), target_(target), prompter_(prompter) {
  setObjectName("dlgReplace");
  setWindowTitle("Replace");
  auto* grid = new QGridLayout(this);
  auto* l1 = new QLabel("Fi&nd what:", this);
  what_ = new QLineEdit(this);
  what_->setObjectName("txtFindWhat");
  l1->setBuddy(what_);
  auto* l2 = new QLabel("Re&place with:", this);
  with_ = new QLineEdit(this);
  with_->setObjectName("txtReplaceWith");
  l2->setBuddy(with_);
  match_case_ = new QCheckBox("Match &case", this);
  match_case_->setObjectName("chkMatchCase");
  find_next_ = new QPushButton("&Find Next", this);
  find_next_->setObjectName("cmdFindNext");
  find_next_->setDefault(true);
  replace_ = new QPushButton("&Replace", this);
  replace_->setObjectName("cmdReplace");
  replace_all_ = new QPushButton("Replace &All", this);
  replace_all_->setObjectName("cmdReplaceAll");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cmdCancel");
  grid->addWidget(l1, 0, 0);
  grid->addWidget(what_, 0, 1);
  grid->addWidget(find_next_, 0, 2);
  grid->addWidget(l2, 1, 0);
  grid->addWidget(with_, 1, 1);
  grid->addWidget(replace_, 1, 2);
  grid->addWidget(replace_all_, 2, 2);
  grid->addWidget(match_case_, 3, 0, 1, 2);
  grid->addWidget(cancel, 3, 2);

  // Only the first line of a selection over several lines fits the line edit.
  if (target) what_->setText(TextOps::SelectedText(target).section('\n', 0, 0));
  what_->selectAll();
  what_->setFocus();
  // Called by hand because textChanged is connected only after the text was set.
  UpdateButtons();
  connect(what_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(find_next_, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(replace_, &QPushButton::clicked, this, [this] { Replace(); });
  connect(replace_all_, &QPushButton::clicked, this, [this] { ReplaceAll(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ReplaceDialog::UpdateButtons() {
  bool has = !what_->text().isEmpty();
  // A destroyed target counts as not writable. This is worked out anew at each change of the
  // search text, not when the target itself changes.
  bool writable = target_ && !TextOps::IsReadOnly(target_);
  find_next_->setEnabled(has);
  replace_->setEnabled(has && writable);
  replace_all_->setEnabled(has && writable);
}

void ReplaceDialog::NotFound() {
  if (prompter_) prompter_->Notice("Replace", {"Cannot find \"" + what_->text().toStdString() + "\""});
}

bool ReplaceDialog::FindNext() {
  if (!target_ || what_->text().isEmpty()) return false;
  // There is no direction choice here, so the default direction of TextOps::FindNext applies.
  if (TextOps::FindNext(target_, what_->text(), match_case_->isChecked())) return true;
  NotFound();
  return false;
}

void ReplaceDialog::Replace() {
  // Asked again at the click, because the target may have become read-only since the buttons were
  // last updated.
  if (!target_ || TextOps::IsReadOnly(target_)) return;
  TextOps::ReplaceSelection(target_, what_->text(), with_->text(), match_case_->isChecked());
  // Runs whether or not something was replaced. So the first click, with no match selected yet,
  // only moves to one, and after the last match the user gets the not-found notice.
  FindNext();
}

int ReplaceDialog::ReplaceAll() {
  if (!target_) return 0;
  int n = TextOps::ReplaceAll(target_, what_->text(), with_->text(), match_case_->isChecked());
  // The notice appears only for a count of zero; a successful run reports its count just through
  // the return value.
  if (n == 0) NotFound();
  return n;
}

}  // namespace wrenlow
