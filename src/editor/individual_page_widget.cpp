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
  rec_num_->setEnabled(false);
  ahnen_ = MakeBox("txtAhnen", 16, false, QStringLiteral("Ancestors Only"));
  ahnen_->setEnabled(false);
  title_ = MakeBox("txtTitle", width::kTitle, false);
  f_name_ = MakeBox("txtFName", width::kFName, false);
  l_name_ = MakeBox("txtLName", width::kLName, false);
  sjn_ = MakeBox("txtSJN", width::kSjn, false);
  full_title_ = MakeBox("txtFullTitle", width::kFullTitle, false);
  born_ = MakeBox("txtBorn", width::kDob, false);
  b_where_ = MakeBox("txtBWhere", width::kBWhere, false);
  died_ = MakeBox("txtDied", width::kDod, false);
  d_where_ = MakeBox("txtDWhere", width::kDWhere, false);
  buried_ = MakeBox("txtBuried", width::kBuried, false);
  sex_box_ = MakeSexChoice(&male_, &female_, &sex_);
  notes_ = MakeNotes("Edit1", false);
  WatchLeaving(notes_);
  privacy_ = MakeSpinner("spnPrivacyLvl", 3);
  a_flag_ = MakeCheck("chkAFlag", QStringLiteral("Direct Ancestor"));
  a_flag_->setEnabled(false);
  dna_ = MakeCheck("chkDNA", QStringLiteral("DNA match"),
                   QStringLiteral("DNA match from Ancestry, 23andMe, etc."));
  notable_ =
      MakeCheck("chkNotable", QStringLiteral("Notable"),
                QStringLiteral("Notable/Historical person: do they appear in Wikipedia, Burke's Peerage, or "
                               "another documented source?"));
  vet_ = MakeCheck("chkVet", QStringLiteral("Veteran"));
  status_ = MakeStatusList();

  save_ = MakeButton("cmdSave", QStringLiteral("Save"), QStringLiteral("Save Changes"));
  cancel_ = MakeButton("cmdCancel", QStringLiteral("Cancel"), QStringLiteral("Cancel Changes"));
  add_parents_ = MakeButton("cmdAddParents", QStringLiteral("Add Parents"));
  delete_ = MakeButton("cmdDelete", QStringLiteral("Delete"), QStringLiteral("Delete Record"));
  delete_->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->addWidget(Labelled(QStringLiteral("Record Number"), rec_num_), 0, 0);
  grid->addWidget(Labelled(QStringLiteral("Ahnentafel"), ahnen_), 0, 1);
  grid->addWidget(Labelled(QStringLiteral("Title (Sir / Dr. / Capt.)"), title_), 1, 0);
  grid->addWidget(Labelled(QStringLiteral("First Name"), f_name_), 1, 1);
  grid->addWidget(Labelled(QStringLiteral("Last Name / Maiden Name"), l_name_), 1, 2);
  grid->addWidget(Labelled(QStringLiteral("Sr. / Jr. / III / IV"), sjn_), 1, 3);
  grid->addWidget(Labelled(QStringLiteral("Title(s)"), full_title_), 2, 0, 1, 4);
  grid->addWidget(Labelled(QStringLiteral("Born"), born_), 3, 0);
  grid->addWidget(Labelled(QStringLiteral("Where"), b_where_), 3, 1, 1, 3);
  grid->addWidget(Labelled(QStringLiteral("Died"), died_), 4, 0);
  grid->addWidget(Labelled(QStringLiteral("Where"), d_where_), 4, 1, 1, 3);
  grid->addWidget(Labelled(QStringLiteral("Buried"), buried_), 5, 0, 1, 4);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 4);
  grid->setColumnStretch(2, 4);
  grid->setColumnStretch(3, 1);

  auto* choices = new QHBoxLayout;
  choices->addWidget(sex_box_);
  choices->addSpacing(12);
  choices->addWidget(Labelled(QStringLiteral("Privacy Level"), privacy_));
  choices->addSpacing(12);
  choices->addWidget(Labelled(QStringLiteral("Status"), status_));
  choices->addStretch();

  auto* flags = new QHBoxLayout;
  flags->addWidget(a_flag_);
  flags->addSpacing(16);
  flags->addWidget(dna_);
  flags->addWidget(MakePicture(QStringLiteral("dna"), QStringLiteral("\u2695")));
  flags->addSpacing(16);
  flags->addWidget(notable_);
  flags->addWidget(MakePicture(QStringLiteral("book"), QStringLiteral("\u2261")));
  flags->addSpacing(16);
  flags->addWidget(vet_);
  flags->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_parents_);
  buttons->addStretch();
  buttons->addWidget(delete_);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  buttons->addWidget(light_);
  buttons->addWidget(MakeHelp(4));

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addLayout(choices);
  v->addLayout(flags);
  v->addWidget(Labelled(QStringLiteral("Notes"), notes_), 1);
  v->addLayout(buttons);

  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(add_parents_, &QPushButton::clicked, this, [this] { frame_->AddParents(); });

  setTabOrder(title_, f_name_);
  setTabOrder(f_name_, l_name_);
  setTabOrder(l_name_, sjn_);
  setTabOrder(sjn_, full_title_);
  setTabOrder(full_title_, born_);
  setTabOrder(born_, b_where_);
  setTabOrder(b_where_, died_);
  setTabOrder(died_, d_where_);
  setTabOrder(d_where_, buried_);
}

void IndividualPageWidget::ShowPerson(bool with_ahnen) {
  const editor::EditorData& d = frame_->data();
  const Person& p = d.person;
  filling_ = true;
  rec_num_->setText(p.found() ? QString::number(p.id_num) : QString());
  if (with_ahnen) ahnen_->setText(QString::number(d.ahnen));
  title_->setText(Shown(p.title));
  f_name_->setText(Shown(p.f_name));
  l_name_->setText(Shown(p.l_name));
  sjn_->setText(Shown(p.sjn));
  full_title_->setText(Shown(p.fulltitle));
  born_->setText(Shown(p.dob));
  b_where_->setText(Shown(p.b_where));
  died_->setText(Shown(p.dod));
  d_where_->setText(Shown(p.d_where));
  buried_->setText(Shown(p.buried));
  ShowSex(sex_, male_, female_, p.sex);
  notes_->setPlainText(ShownMemo(p.ind_notes));
  privacy_->setValue(static_cast<int>(p.priv_lvl));
  a_flag_->setChecked(p.a_flag);
  dna_->setChecked(p.dnamatch);
  notable_->setChecked(p.notable);
  vet_->setChecked(p.veteran);
  ShowStatus(status_, p.verifstat);
  filling_ = false;
}

void IndividualPageWidget::Fill() {
  ShowPerson(true);
  UpdateSexChoice();
}

void IndividualPageWidget::UpdateSexChoice() {
  // A person with a partner keeps the stored sex: the partners' places in MARRIAGES depend on it.
  const bool free = frame_->data().partners.empty();
  sex_box_->setEnabled(free);
  male_->setEnabled(free);
  female_->setEnabled(free);
}

void IndividualPageWidget::NotesLeft() {
  if (!frame_->changes(1) && MemoDiffers(notes_, frame_->data().person.ind_notes)) Changed();
}

bool IndividualPageWidget::Save() {
  editor::IndividualBoxes b;
  b.title = Utf8(title_->text());
  b.f_name = Utf8(f_name_->text());
  b.l_name = Utf8(l_name_->text());
  b.sjn = Utf8(sjn_->text());
  b.fulltitle = Utf8(full_title_->text());
  b.dob = Utf8(born_->text());
  b.b_where = Utf8(b_where_->text());
  b.dod = Utf8(died_->text());
  b.d_where = Utf8(d_where_->text());
  b.buried = Utf8(buried_->text());
  b.notes = MemoText(notes_);
  b.sex = ChosenSex(male_, female_);
  b.priv_lvl = privacy_->value();
  b.dnamatch = dna_->isChecked();
  b.notable = notable_->isChecked();
  b.veteran = vet_->isChecked();
  b.verifstat = Utf8(status_->currentText());
  editor::IndividualSaveResult r = editor::SaveIndividual(frame_->db(), frame_->nEditnum(), b);
  if (!r.ok()) {
    frame_->Ask(r.problem);
    return false;
  }
  frame_->ConfirmSaved(1);
  if (r.written) frame_->data().person = r.person;
  ShowPerson(false);
  frame_->PersonRenamed();
  frame_->MarkClean(1);
  f_name_->setFocus();
  return true;
}

void IndividualPageWidget::Cancel() {
  ShowPerson(false);
  frame_->MarkClean(1);
  f_name_->setFocus();
}

}  // namespace wrenlow
