/*
 * Shows one child of the edited person at a time and lets the user step through, add, edit and
 * save children. The list and the shown index live in the frame, so showing, stepping and saving
 * all go through them; the widget itself holds just the controls. Adding fills the boxes for a
 * child that has no row yet, and the frame's blank flag tells the other methods so. Save hands the
 * boxes to SaveChild, reads the list again, finds the saved child in it and refills the page;
 * Cancel refills it from the list already held.
 */
#include "editor/children_page_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/records.h"
#include "editor/add_edit_window.h"
#include "editor/arrow_button_widget.h"
#include "editor/children_save.h"
#include "editor/editor_controls_qt.h"
#include "editor/editor_prompts.h"

namespace wrenlow {

// The 3 given to the base is this page's number, the same one passed to the frame's blank,
// changes, MarkClean and ConfirmSaved; they must agree.
ChildrenPageWidget::ChildrenPageWidget(AddEditWindow* frame, QWidget* parent)
    : EditorPageWidget(frame, 3, parent) {
  setObjectName(QStringLiteral("pgChildren"));
  PersonControls& c = boxes_;
  c.title = MakeBox("txtTitle", width::kTitle);
  c.f_name = MakeBox("txtFName", width::kFName);
  c.l_name = MakeBox("txtLName", width::kLName);
  c.sjn = MakeBox("txtSJN", width::kSjn);
  c.dob = MakeBox("txtDOB", width::kDob);
  c.b_where = MakeBox("txtBWhere", width::kBWhere);
  c.dod = MakeBox("txtDOD", width::kDod);
  c.d_where = MakeBox("txtDWhere", width::kDWhere);
  c.buried = MakeBox("txtBuried", width::kBuried);
  father_ = MakeBox("txtFather", 67, false);
  mother_ = MakeBox("txtMother", 67, false);
  // The parents' names are derived from the child's row or the couple and stay outside boxes_, so
  // Save never reads them back.
  for (QLineEdit* e : {father_, mother_}) {
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
  }
  c.notes = MakeNotes("Edit1");
  WatchLeaving(c.notes);
  c.sex_box = MakeSexChoice(&c.male, &c.female, &c.sex);
  WatchFocus(c.male);
  WatchFocus(c.female);
  c.privacy = MakeSpinner("spnPrivacyLvl", 4);
  WatchFocus(c.privacy);
  c.a_flag = MakeCheck("chkAFlag", QStringLiteral("Direct Ancestor"));
  // Display only: SaveChild leaves the stored flag of an existing child as it is.
  c.a_flag->setEnabled(false);
  c.notable = MakeNotableCheck();
  c.vet = MakeCheck("chkVet", QStringLiteral("Veteran"));
  c.status = MakeStatusList();

  prev_ = NamedArrow(this, ArrowButton::Direction::kUp, "cmdPrev", QStringLiteral("Previous Child"));
  next_ = NamedArrow(this, ArrowButton::Direction::kDown, "cmdNext", QStringLiteral("Next Child"));
  sort_ = MakeButton("cmdSortKids", QStringLiteral("S&ort Children"));
  swap_ = SwapButton(this);
  MakeAddButton();
  MakeSaveButtons();
  MakeDeleteButton();

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  AddNameRow(grid, 0, c.title, c.f_name, QStringLiteral("Last Name"), c.l_name, c.sjn);
  AddLifeRows(grid, 1, c, QStringLiteral("Date of Birth"), QStringLiteral("Date of Death"));
  grid->addWidget(Labelled(QStringLiteral("Father's Name"), father_), 4, 0, 1, 2);
  grid->addWidget(Labelled(QStringLiteral("Mother's Name"), mother_), 4, 2, 1, 2);

  QHBoxLayout* choices = ChoicesRow(c);
  // The flags on a row of their own, so that the page fits the editor at its smallest.
  QHBoxLayout* flags = FlagsRow(c, nullptr);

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

  QHBoxLayout* buttons = ButtonRow(add_, 5);

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addLayout(choices);
  v->addLayout(flags);
  // The notes are the one item with a stretch factor, so they take the spare height when the
  // window grows.
  v->addWidget(Labelled(QStringLiteral("Notes"), c.notes), 1);
  v->addLayout(nav);
  v->addLayout(buttons);

  // Down the page as it reads: the boxes, the choices, the flags, the notes, the buttons.
  ChainTabs({c.title, c.f_name, c.l_name,  c.sjn,    c.dob,    c.b_where, c.dod,  c.d_where, c.buried,
             c.male,  c.female, c.privacy, c.status, c.a_flag, c.notable, c.vet,  c.notes,   prev_,
             next_,   sort_,    swap_,     add_,     delete_,  save_,     cancel_});

  connect(prev_, &QAbstractButton::clicked, this, [this] { Step(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { Step(+1); });
  connect(sort_, &QPushButton::clicked, this, [this] { frame_->OpenSort('C'); });
  connect(swap_, &QToolButton::clicked, this, [this] {
    // With no children there is nobody to switch to and the click does nothing.
    const Person* child = ShownChild();
    if (child) frame_->SwitchPerson(child->id_num);
  });
}

// Points into the frame's list, so the result must not be kept across a reload of it. Null when
// the list is empty; an index past the end falls back to the first child, e.g. index 3 with 3
// children gives child 0.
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
  // Marks the writes up to the reset below as the page's own filling, not the user's typing.
  filling_ = true;
  ShowPersonControls(boxes_, p);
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
  // A pending blank has no row to check, so its sex options are left as PrepareBlank set them.
  // Otherwise a son recorded as the man of a marriage has both options disabled, and with no child
  // shown they are enabled.
  if (!frame_->blank(3)) {
    const bool locked = c && editor::ChildSexLocked(frame_->db(), *c);
    boxes_.male->setEnabled(!locked);
    boxes_.female->setEnabled(!locked);
  }
}

void ChildrenPageWidget::Fill() { ShowChild(); }

// Turns back on these four buttons, which PrepareBlank disables while a new child is pending.
void ChildrenPageWidget::ResetButtons() {
  for (QWidget* w : {static_cast<QWidget*>(add_), static_cast<QWidget*>(swap_), static_cast<QWidget*>(prev_),
                     static_cast<QWidget*>(next_)}) {
    w->setEnabled(true);
  }
}

// Does nothing when Stepped reports no move. The frame's index has to be set before ShowChild,
// which looks the child up through it.
void ChildrenPageWidget::Step(int delta) {
  size_t i = 0;
  if (!Stepped(frame_->data().children.size(), frame_->shownChildIndex(), delta, &i)) return;
  frame_->SetShownChild(i);
  ShowChild();
}

bool ChildrenPageWidget::ListEmpty() const { return frame_->data().children.empty(); }

// Sets the page up for a new child without touching the list or the database; a row appears first
// when Save succeeds. Without a shown partner a blank person stands in for the other parent here,
// and SaveChild then refuses the child.
void ChildrenPageWidget::PrepareBlank() {
  SetLight(true);
  const editor::PartnerRow* partner = frame_->shownPartner();
  editor::NewChildCouple couple =
      editor::NewChildCoupleOf(frame_->data().person, partner ? partner->partner : Person());
  const PersonControls& c = boxes_;
  filling_ = true;
  for (QLineEdit* e : {c.title, c.f_name, c.sjn, c.dob, c.b_where, c.dod, c.d_where, c.buried}) e->clear();
  c.notes->clear();
  c.l_name->setText(Shown(couple.last_name));
  c.privacy->setValue(0);
  ShowSex(c.sex, c.male, c.female, std::string());
  // The child shown before may have had its sex locked, so both options are enabled explicitly.
  c.male->setEnabled(true);
  c.female->setEnabled(true);
  c.a_flag->setChecked(false);
  c.notable->setChecked(false);
  c.vet->setChecked(false);
  // Index -1 means no status is chosen.
  c.status->setCurrentIndex(-1);
  father_->setText(Shown(couple.father_line));
  mother_->setText(Shown(couple.mother_line));
  filling_ = false;
  for (QWidget* w :
       {static_cast<QWidget*>(add_), static_cast<QWidget*>(delete_), static_cast<QWidget*>(swap_),
        static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_)}) {
    w->setEnabled(false);
  }
  c.f_name->setFocus(Qt::OtherFocusReason);
}

// Compares the notes with the stored text when the box is left, and marks the page changed if they
// differ. A page already marked needs no comparison.
void ChildrenPageWidget::NotesLeft() {
  if (frame_->changes(3)) return;
  const Person* c = ShownChild();
  // While a blank is pending the record shown is the blank one, with empty notes.
  const bool blank = frame_->blank(3);
  if (MemoDiffers(boxes_.notes, c && !blank ? c->ind_notes : std::string())) Changed();
}

// Returns true when nothing was pending or the save went through, false when it was refused.
bool ChildrenPageWidget::Save() {
  if (!frame_->changes(3)) return true;
  editor::ChildBoxes b;
  ReadPersonControls(boxes_, &b);
  const bool new_child = frame_->blank(3);
  const Person* shown = ShownChild();
  const editor::PartnerRow* partner = frame_->shownPartner();
  // Identifier 0 stands for "none": for a new child, for an empty list and for a missing partner.
  editor::ChildSaveResult r =
      editor::SaveChild(frame_->db(), frame_->edited_id(), new_child, new_child || !shown ? 0 : shown->id_num,
                        partner ? partner->partner.id_num : 0, b);
  // Leaving here keeps the typed text and the unsaved mark, so the user can correct the box and
  // save again.
  if (!r.ok()) {
    frame_->Ask(r.problem);
    return false;
  }
  editor::EditorData& d = frame_->data();
  // Replaces the list that `shown` points into; do not use that pointer from here on.
  d.children = frame_->db().ChildrenOf(d.person);
  if (r.written)
    frame_->SetShownChild(editor::ChildIndexById(d.children, r.child_id, frame_->shownChildIndex()));
  // The list read again may be shorter than the old index allows.
  if (frame_->shownChildIndex() >= d.children.size()) frame_->SetShownChild(0);
  frame_->MarkClean(3);
  ResetButtons();
  ShowChild();
  // Nothing is confirmed when SaveChild had no child to write.
  if (r.written) frame_->ConfirmSaved(3);
  boxes_.f_name->setFocus();
  return true;
}

// Drops the typed text by refilling the boxes from the frame's list.
void ChildrenPageWidget::Cancel() {
  frame_->MarkClean(3);
  ResetButtons();
  ShowChild();
}

}  // namespace wrenlow
