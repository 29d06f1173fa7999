#include "editor/children_page_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/records.h"
#include "editor/add_edit_window.h"
#include "editor/arrow_button_widget.h"
#include "editor/children_save.h"
#include "editor/editor_pictures_qt.h"
#include "editor/editor_prompts.h"

namespace wrenlow {

ChildrenPageWidget::ChildrenPageWidget(AddEditWindow* frame, QWidget* parent)
    : EditorPageWidget(frame, 3, parent) {
  setObjectName(QStringLiteral("pgChildren"));
  title_ = MakeBox("txtTitle", width::kTitle);
  f_name_ = MakeBox("txtFName", width::kFName);
  l_name_ = MakeBox("txtLName", width::kLName);
  sjn_ = MakeBox("txtSJN", width::kSjn);
  dob_ = MakeBox("txtDOB", width::kDob);
  b_where_ = MakeBox("txtBWhere", width::kBWhere);
  dod_ = MakeBox("txtDOD", width::kDod);
  d_where_ = MakeBox("txtDWhere", width::kDWhere);
  buried_ = MakeBox("txtBuried", width::kBuried);
  father_ = MakeBox("txtFather", 67, false);
  mother_ = MakeBox("txtMother", 67, false);
  for (QLineEdit* e : {father_, mother_}) {
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
  }
  notes_ = MakeNotes("Edit1");
  WatchLeaving(notes_);
  sex_box_ = MakeSexChoice(&male_, &female_, &sex_);
  WatchFocus(male_);
  WatchFocus(female_);
  privacy_ = MakeSpinner("spnPrivacyLvl", 4);
  WatchFocus(privacy_);
  a_flag_ = MakeCheck("chkAFlag", QStringLiteral("Direct Ancestor"));
  a_flag_->setEnabled(false);
  notable_ =
      MakeCheck("chkNotable", QStringLiteral("Notable"),
                QStringLiteral("Notable/Historical person: do they appear in Wikipedia, Burke's Peerage, or "
                               "another documented source?"));
  vet_ = MakeCheck("chkVet", QStringLiteral("Veteran"));
  status_ = MakeStatusList();

  prev_ = new ArrowButton(ArrowButton::Direction::kUp, this);
  prev_->setObjectName(QStringLiteral("cmdPrev"));
  prev_->setToolTip(QStringLiteral("Previous Child"));
  next_ = new ArrowButton(ArrowButton::Direction::kDown, this);
  next_->setObjectName(QStringLiteral("cmdNext"));
  next_->setToolTip(QStringLiteral("Next Child"));
  sort_ = MakeButton("cmdSortKids", QStringLiteral("Sort Children"));
  swap_ = new QToolButton(this);
  swap_->setObjectName(QStringLiteral("CmdSwap"));
  swap_->setToolTip(QStringLiteral("Swap"));
  {
    QPixmap pm = EditorPicture(QStringLiteral("swap"), QSize(28, 28));
    if (pm.isNull()) {
      swap_->setText(QStringLiteral("Swap"));
    } else {
      swap_->setIcon(QIcon(pm));
      swap_->setIconSize(QSize(28, 28));
    }
  }
  add_ = MakeButton("cmdAdd", QStringLiteral("Add"), QStringLiteral("Add a New Record"));
  save_ = MakeButton("cmdSave", QStringLiteral("Save"), QStringLiteral("Save Changes"));
  cancel_ = MakeButton("cmdCancel", QStringLiteral("Cancel"), QStringLiteral("Cancel Changes"));
  delete_ = MakeButton("cmdDelete", QStringLiteral("Delete"), QStringLiteral("Delete Record"));
  delete_->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->addWidget(Labelled(QStringLiteral("Title (Sir / Dr. / Capt.)"), title_), 0, 0);
  grid->addWidget(Labelled(QStringLiteral("First Name"), f_name_), 0, 1);
  grid->addWidget(Labelled(QStringLiteral("Last Name"), l_name_), 0, 2);
  grid->addWidget(Labelled(QStringLiteral("Sr. / Jr. / III / IV"), sjn_), 0, 3);
  grid->addWidget(Labelled(QStringLiteral("Date of Birth"), dob_), 1, 0);
  grid->addWidget(Labelled(QStringLiteral("Where"), b_where_), 1, 1, 1, 3);
  grid->addWidget(Labelled(QStringLiteral("Date of Death"), dod_), 2, 0);
  grid->addWidget(Labelled(QStringLiteral("Where"), d_where_), 2, 1, 1, 3);
  grid->addWidget(Labelled(QStringLiteral("Buried"), buried_), 3, 0, 1, 4);
  grid->addWidget(Labelled(QStringLiteral("Father's Name"), father_), 4, 0, 1, 2);
  grid->addWidget(Labelled(QStringLiteral("Mother's Name"), mother_), 4, 2, 1, 2);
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
  choices->addSpacing(16);
  choices->addWidget(a_flag_);
  choices->addSpacing(12);
  choices->addWidget(notable_);
  choices->addWidget(MakePicture(QStringLiteral("book"), QStringLiteral("\u2261")));
  choices->addSpacing(12);
  choices->addWidget(vet_);
  choices->addStretch();

  auto* nav = new QHBoxLayout;
  nav->addWidget(prev_);
  nav->addWidget(MakeLabel(QStringLiteral("Previous")));
  nav->addSpacing(12);
  nav->addWidget(next_);
  nav->addWidget(MakeLabel(QStringLiteral("Next")));
  nav->addSpacing(20);
  nav->addWidget(sort_);
  nav->addStretch();
  nav->addWidget(swap_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addStretch();
  buttons->addWidget(delete_);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  buttons->addWidget(light_);
  buttons->addWidget(MakeHelp(5));

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addLayout(choices);
  v->addWidget(Labelled(QStringLiteral("Notes"), notes_), 1);
  v->addLayout(nav);
  v->addLayout(buttons);

  connect(prev_, &QAbstractButton::clicked, this, [this] { Step(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { Step(+1); });
  connect(sort_, &QPushButton::clicked, this, [this] { frame_->OpenSort('C'); });
  connect(swap_, &QToolButton::clicked, this, [this] {
    const Person* c = ShownChild();
    if (c) frame_->SwitchPerson(c->id_num);
  });
  connect(add_, &QPushButton::clicked, this, [this] { AddPressed(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
}

const Person* ChildrenPageWidget::ShownChild() const {
  const auto& kids = frame_->data().children;
  if (kids.empty()) return nullptr;
  size_t i = frame_->shownChildIndex();
  return &kids[i < kids.size() ? i : 0];
}

void ChildrenPageWidget::ShowChild() {
  const Person* c = ShownChild();
  const Person blank;
  const Person& p = c ? *c : blank;
  filling_ = true;
  title_->setText(Shown(p.title));
  f_name_->setText(Shown(p.f_name));
  l_name_->setText(Shown(p.l_name));
  sjn_->setText(Shown(p.sjn));
  dob_->setText(Shown(p.dob));
  b_where_->setText(Shown(p.b_where));
  dod_->setText(Shown(p.dod));
  d_where_->setText(Shown(p.d_where));
  buried_->setText(Shown(p.buried));
  notes_->setPlainText(ShownMemo(p.ind_notes));
  ShowSex(sex_, male_, female_, p.sex);
  privacy_->setValue(static_cast<int>(p.priv_lvl));
  a_flag_->setChecked(p.a_flag);
  notable_->setChecked(p.notable);
  vet_->setChecked(p.veteran);
  ShowStatus(status_, p.verifstat);
  if (c) {
    editor::ChildParents parents = editor::ParentsOf(frame_->db(), *c);
    father_->setText(Shown(editor::NameLine(parents.father)));
    mother_->setText(Shown(editor::NameLine(parents.mother)));
  } else if (const editor::PartnerRow* partner = frame_->shownPartner()) {
    // No child yet: the couple a new child would get.
    editor::NewChildCouple couple = editor::NewChildCoupleOf(frame_->data().person, partner->partner);
    father_->setText(Shown(couple.father_line));
    mother_->setText(Shown(couple.mother_line));
  } else {
    father_->clear();
    mother_->clear();
  }
  filling_ = false;
  if (!frame_->blank(3)) {
    const bool locked = c && editor::ChildSexLocked(frame_->db(), *c);
    male_->setEnabled(!locked);
    female_->setEnabled(!locked);
  }
}

void ChildrenPageWidget::Fill() { ShowChild(); }

void ChildrenPageWidget::ResetButtons() {
  for (QWidget* w : {static_cast<QWidget*>(add_), static_cast<QWidget*>(swap_), static_cast<QWidget*>(prev_),
                     static_cast<QWidget*>(next_)}) {
    w->setEnabled(true);
  }
}

void ChildrenPageWidget::Step(int delta) {
  if (!frame_->checksave()) return;
  const size_t n = frame_->data().children.size();
  if (n == 0) return;
  size_t i = frame_->shownChildIndex();
  if (delta < 0 && i > 0) --i;
  if (delta > 0 && i + 1 < n) ++i;
  frame_->SetShownChild(i);
  ShowChild();
}

bool ChildrenPageWidget::ListEmpty() const { return frame_->data().children.empty(); }

void ChildrenPageWidget::PrepareBlank() {
  SetLight(true);
  const editor::PartnerRow* partner = frame_->shownPartner();
  editor::NewChildCouple couple =
      editor::NewChildCoupleOf(frame_->data().person, partner ? partner->partner : Person());
  filling_ = true;
  for (QLineEdit* e : {title_, f_name_, sjn_, dob_, b_where_, dod_, d_where_, buried_}) e->clear();
  notes_->clear();
  l_name_->setText(Shown(couple.last_name));
  privacy_->setValue(0);
  ShowSex(sex_, male_, female_, std::string());
  male_->setEnabled(true);
  female_->setEnabled(true);
  a_flag_->setChecked(false);
  notable_->setChecked(false);
  vet_->setChecked(false);
  status_->setCurrentIndex(-1);
  father_->setText(Shown(couple.father_line));
  mother_->setText(Shown(couple.mother_line));
  filling_ = false;
  for (QWidget* w :
       {static_cast<QWidget*>(add_), static_cast<QWidget*>(delete_), static_cast<QWidget*>(swap_),
        static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_)}) {
    w->setEnabled(false);
  }
  f_name_->setFocus(Qt::OtherFocusReason);
}

void ChildrenPageWidget::NotesLeft() {
  if (frame_->changes(3)) return;
  const Person* c = ShownChild();
  // While a blank is pending the record shown is the blank one, with empty notes.
  const bool blank = frame_->blank(3);
  if (MemoDiffers(notes_, c && !blank ? c->ind_notes : std::string())) Changed();
}

bool ChildrenPageWidget::Save() {
  if (!frame_->changes(3)) return true;
  editor::ChildBoxes b;
  b.title = Utf8(title_->text());
  b.f_name = Utf8(f_name_->text());
  b.l_name = Utf8(l_name_->text());
  b.sjn = Utf8(sjn_->text());
  b.dob = Utf8(dob_->text());
  b.b_where = Utf8(b_where_->text());
  b.dod = Utf8(dod_->text());
  b.d_where = Utf8(d_where_->text());
  b.buried = Utf8(buried_->text());
  b.notes = MemoText(notes_);
  b.sex = ChosenSex(male_, female_);
  b.priv_lvl = privacy_->value();
  b.notable = notable_->isChecked();
  b.veteran = vet_->isChecked();
  b.verifstat = Utf8(status_->currentText());
  const bool new_child = frame_->blank(3);
  const Person* shown = ShownChild();
  const editor::PartnerRow* partner = frame_->shownPartner();
  editor::ChildSaveResult r =
      editor::SaveChild(frame_->db(), frame_->nEditnum(), new_child, new_child || !shown ? 0 : shown->id_num,
                        partner ? partner->partner.id_num : 0, b);
  if (!r.ok()) {
    frame_->Ask(r.problem);
    return false;
  }
  editor::EditorData& d = frame_->data();
  d.children = frame_->db().ChildrenOf(d.person);
  if (r.written)
    frame_->SetShownChild(editor::ChildIndexById(d.children, r.child_id, frame_->shownChildIndex()));
  if (frame_->shownChildIndex() >= d.children.size()) frame_->SetShownChild(0);
  frame_->MarkClean(3);
  ResetButtons();
  ShowChild();
  if (r.written) frame_->ConfirmSaved(3);
  f_name_->setFocus();
  return true;
}

void ChildrenPageWidget::Cancel() {
  frame_->MarkClean(3);
  ResetButtons();
  ShowChild();
}

}  // namespace wrenlow
