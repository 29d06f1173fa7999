/*
 * Builds the first editor page and carries one person's values between the frame's shared
 * EditorData and the boxes. Fill and Cancel copy from the shared data into the boxes through
 * ShowPerson. Save goes the other way: it collects the boxes, hands them to SaveIndividual, and
 * puts the stored row back into the shared data before showing it again. The frame keeps the
 * page's changed state, which both Save and Cancel clear through MarkClean.
 */
#include "editor/individual_page_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/records.h"
#include "editor/add_edit_window.h"
#include "editor/editor_prompts.h"
#include "editor/individual_save.h"

namespace wrenlow {

IndividualPageWidget::IndividualPageWidget(AddEditWindow* frame, QWidget* parent)
    : EditorPageWidget(frame, 1, parent) {
  setObjectName(QStringLiteral("pgIndividual"));
  rec_num_ = MakeBox("txtRecNum", 11, false);
  // The record and Ahnentafel numbers are for display: both boxes stay disabled and Save does not
  // read them.
  rec_num_->setEnabled(false);
  ahnen_ = MakeBox("txtAhnen", 16, false, QStringLiteral("Ancestors Only"));
  ahnen_->setEnabled(false);
  PersonControls& c = boxes_;
  c.title = MakeBox("txtTitle", width::kTitle, false);
  c.f_name = MakeBox("txtFName", width::kFName, false);
  c.l_name = MakeBox("txtLName", width::kLName, false);
  c.sjn = MakeBox("txtSJN", width::kSjn, false);
  full_title_ = MakeBox("txtFullTitle", width::kFullTitle, false);
  c.dob = MakeBox("txtBorn", width::kDob, false);
  c.b_where = MakeBox("txtBWhere", width::kBWhere, false);
  c.dod = MakeBox("txtDied", width::kDod, false);
  c.d_where = MakeBox("txtDWhere", width::kDWhere, false);
  c.buried = MakeBox("txtBuried", width::kBuried, false);
  c.sex_box = MakeSexChoice(&c.male, &c.female, &c.sex);
  c.notes = MakeNotes("Edit1", false);
  WatchLeaving(c.notes);
  c.privacy = MakeSpinner("spnPrivacyLvl", 3);
  c.a_flag = MakeCheck("chkAFlag", QStringLiteral("Direct Ancestor"));
  c.a_flag->setEnabled(false);
  dna_ = MakeCheck("chkDNA", QStringLiteral("DNA match"),
                   QStringLiteral("DNA match from Ancestry, 23andMe, etc."));
  c.notable = MakeNotableCheck();
  c.vet = MakeCheck("chkVet", QStringLiteral("Veteran"));
  c.status = MakeStatusList();

  MakeSaveButtons();
  add_parents_ = MakeButton("cmdAddParents", QStringLiteral("Add &Parents"));
  MakeDeleteButton();

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->addWidget(Labelled(QStringLiteral("Record Number"), rec_num_), 0, 0);
  grid->addWidget(Labelled(QStringLiteral("Ahnentafel"), ahnen_), 0, 1);
  AddNameRow(grid, 1, c.title, c.f_name, QStringLiteral("Last Name / Maiden Name"), c.l_name, c.sjn);
  grid->addWidget(Labelled(QStringLiteral("Title(s)"), full_title_), 2, 0, 1, 4);
  AddLifeRows(grid, 3, c, QStringLiteral("Born"), QStringLiteral("Died"));

  QHBoxLayout* choices = ChoicesRow(c);
  QHBoxLayout* flags = FlagsRow(c, dna_);

  QHBoxLayout* buttons = ButtonRow(add_parents_, 4);

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addLayout(choices);
  v->addLayout(flags);
  v->addWidget(Labelled(QStringLiteral("Notes"), c.notes), 1);
  v->addLayout(buttons);

  connect(add_parents_, &QPushButton::clicked, this, [this] { frame_->AddParents(); });

  // Down the page as it reads: the boxes, the choices, the flags, the notes, the buttons.
  ChainTabs({c.title,   c.f_name, c.l_name, c.sjn,        full_title_, c.dob,    c.b_where, c.dod,
             c.d_where, c.buried, c.male,   c.female,     c.privacy,   c.status, c.a_flag,  dna_,
             c.notable, c.vet,    c.notes,  add_parents_, delete_,     save_,    cancel_});
}

// Fill passes true; Save and Cancel pass false, so the Ahnentafel box then keeps the number from
// the last Fill. filling_ is up while the boxes are set, to tell these values from the user's
// typing.
void IndividualPageWidget::ShowPerson(bool with_ahnen) {
  const editor::EditorData& d = frame_->data();
  const Person& p = d.person;
  filling_ = true;
  // With no person found the box is left empty rather than showing a number.
  rec_num_->setText(p.found() ? QString::number(p.id_num) : QString());
  if (with_ahnen) ahnen_->setText(QString::number(d.ahnen));
  ShowPersonControls(boxes_, p);
  full_title_->setText(Shown(p.fulltitle));
  dna_->setChecked(p.dnamatch);
  filling_ = false;
}

void IndividualPageWidget::Fill() {
  ShowPerson(true);
  UpdateSexChoice();
}

void IndividualPageWidget::UpdateSexChoice() {
  // A person with a partner keeps the stored sex: the partners' places in MARRIAGES depend on it.
  const bool free = frame_->data().partners.empty();
  boxes_.sex_box->setEnabled(free);
  boxes_.male->setEnabled(free);
  boxes_.female->setEnabled(free);
}

// Compares the notes with the stored memo only while the page still counts as unchanged; once it
// is marked, another comparison could add nothing.
void IndividualPageWidget::NotesLeft() {
  if (!frame_->changes(1) && MemoDiffers(boxes_.notes, frame_->data().person.ind_notes)) Changed();
}

// On a refusal the problem is shown and false returned before anything is refilled, so the boxes
// keep what was typed and the page is not marked clean.
bool IndividualPageWidget::Save() {
  editor::IndividualBoxes b;
  ReadPersonControls(boxes_, &b);
  b.fulltitle = Utf8(full_title_->text());
  b.dnamatch = dna_->isChecked();
  editor::IndividualSaveResult r = editor::SaveIndividual(frame_->db(), frame_->edited_id(), b);
  if (!r.ok()) {
    frame_->Ask(r.problem);
    return false;
  }
  frame_->ConfirmSaved(1);
  // This must come before ShowPerson, which reads the shared person: otherwise the boxes would go
  // back to the values from before the Save.
  if (r.written) frame_->data().person = r.person;
  ShowPerson(false);
  frame_->PersonRenamed();
  frame_->MarkClean(1);
  boxes_.f_name->setFocus();
  return true;
}

// Goes back to the person held in memory, without reading the database: that is the row as last
// loaded or saved.
void IndividualPageWidget::Cancel() {
  ShowPerson(false);
  frame_->MarkClean(1);
  boxes_.f_name->setFocus();
}

}  // namespace wrenlow
