/*
 * Shows the edited person's partners one at a time and saves the shown one or a new one. The
 * partner list lives in the frame's EditorData and the frame also holds the index of the shown
 * partner, so the page keeps no copy: ShowPartner and ShowPartnerList redraw from there after each
 * move, Save or Cancel. Adding goes through PrepareBlank, which empties the boxes while the
 * frame's blank(2) state tells Save to create a partner instead of updating one. Changes to the
 * list or the shown partner are passed on through PartnersChanged.
 */
#include "editor/marriage_page_widget.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/records.h"
#include "editor/add_edit_window.h"
#include "editor/arrow_button_widget.h"
#include "editor/editor_controls_qt.h"
#include "editor/editor_prompts.h"
#include "editor/marriage_save.h"

namespace wrenlow {

MarriagePageWidget::MarriagePageWidget(AddEditWindow* frame, QWidget* parent)
    : EditorPageWidget(frame, 2, parent) {
  setObjectName(QStringLiteral("pgMarriage"));
  person_ = MakeBox("txtSpouseName", 65, false);
  person_->setEnabled(false);
  title_ = MakeBox("txtTitle", width::kTitle);
  f_name_ = MakeBox("txtFName", width::kFName);
  l_name_ = MakeBox("txtLName", width::kLName);
  sjn_ = MakeBox("txtSJN", width::kSjn);
  married_ = MakeBox("txtMarried", width::kDom);
  m_where_ = MakeBox("txtMWhere", width::kMWhere);
  notes_ = MakeNotes("Edit1");
  WatchLeaving(notes_);
  first_box_ = title_;

  list_ = new QLabel(this);
  list_->setObjectName(QStringLiteral("lblSpouses"));
  list_->setTextFormat(Qt::PlainText);
  list_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  mono.setFixedPitch(true);
  list_->setFont(mono);

  prev_ = NamedArrow(this, ArrowButton::Direction::kUp, "cmdPrev",
                     QStringLiteral("Previous Marriage/Relationship"));
  next_ = NamedArrow(this, ArrowButton::Direction::kDown, "cmdNext",
                     QStringLiteral("Next Marriage/Relationship"));
  sort_ = MakeButton("cmdSortMarr", QStringLiteral("S&ort Marriages"));
  // These three start hidden and disabled; ShowPartnerList brings them out once there are two
  // partners to step between or sort.
  for (QWidget* w :
       {static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_), static_cast<QWidget*>(sort_)}) {
    w->setVisible(false);
    w->setEnabled(false);
  }
  swap_ = SwapButton(this);
  swap_->setVisible(false);
  MakeAddButton();
  MakeSaveButtons();
  MakeDeleteButton();

  auto* spouse = new QGroupBox(QStringLiteral("Spouse"), this);
  auto* sg = new QGridLayout(spouse);
  AddNameRow(sg, 0, title_, f_name_, QStringLiteral("Last Name"), l_name_, sjn_);
  sg->addWidget(Labelled(QStringLiteral("Date of Marriage"), married_), 1, 0, 1, 1);
  sg->addWidget(Labelled(QStringLiteral("Place of Marriage"), m_where_), 1, 1, 1, 3);

  auto* top = new QHBoxLayout;
  top->addWidget(Labelled(QStringLiteral("Individual"), person_), 1);
  top->addWidget(swap_, 0, Qt::AlignBottom);

  auto* nav = new QVBoxLayout;
  nav->addWidget(prev_);
  nav->addWidget(next_);
  nav->addStretch();
  auto* listrow = new QHBoxLayout;
  listrow->addLayout(nav);
  listrow->addWidget(list_, 1);
  listrow->addWidget(sort_, 0, Qt::AlignTop);

  QHBoxLayout* buttons = ButtonRow(add_, 5);

  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(spouse);
  v->addWidget(Labelled(QStringLiteral("Marriage Notes"), notes_), 1);
  v->addLayout(listrow);
  v->addLayout(buttons);

  connect(prev_, &QAbstractButton::clicked, this, [this] { Step(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { Step(+1); });
  connect(sort_, &QPushButton::clicked, this, [this] { frame_->OpenSort('S'); });
  // The partner is looked up at the click, not when the page is built, so the switch follows the
  // latest Step. With no partner shown, 0 is passed.
  connect(swap_, &QToolButton::clicked, this, [this] {
    const editor::PartnerRow* p = frame_->shownPartner();
    frame_->SwitchPerson(p ? p->partner.id_num : 0);
  });
}

void MarriagePageWidget::ShowPersonLine() {
  filling_ = true;
  person_->setText(Shown(editor::NameLine(frame_->data().person)));
  filling_ = false;
}

void MarriagePageWidget::ShowPartner() {
  const editor::PartnerRow* p = frame_->shownPartner();
  filling_ = true;
  title_->setText(p ? Shown(p->partner.title) : QString());
  f_name_->setText(p ? Shown(p->partner.f_name) : QString());
  l_name_->setText(p ? Shown(p->partner.l_name) : QString());
  sjn_->setText(p ? Shown(p->partner.sjn) : QString());
  married_->setText(p ? Shown(p->marriage.dom) : QString());
  m_where_->setText(p ? Shown(p->marriage.m_where) : QString());
  notes_->setPlainText(p ? ShownMemo(p->marriage.m_notes) : QString());
  filling_ = false;
}

// The controls depend on the number of partners: with none, all are hidden; with one, only Swap is
// visible; with two or more, the list, the arrows and Sort appear as well.
void MarriagePageWidget::ShowPartnerList() {
  const auto& partners = frame_->data().partners;
  const bool several = partners.size() >= 2;
  QStringList lines;
  for (const std::string& l : editor::PartnerListLines(partners, frame_->shownPartnerIndex()))
    lines << Shown(l);
  list_->setText(several ? lines.join(QLatin1Char('\n')) : QString());
  list_->setVisible(several);
  const bool usable = several && !frame_->blank(2);
  for (QWidget* w :
       {static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_), static_cast<QWidget*>(sort_)}) {
    w->setVisible(several);
    // While a blank partner is pending the enabled states are left alone, so a redraw does not
    // switch on the arrows that PrepareBlank turned off.
    if (!frame_->blank(2)) w->setEnabled(usable);
  }
  swap_->setVisible(!partners.empty());
}

void MarriagePageWidget::Fill() {
  ShowPersonLine();
  ShowPartner();
  ShowPartnerList();
}

// Undoes the disabling done by PrepareBlank. The arrows and Sort come back only with two or more
// partners, the same limit as in ShowPartnerList.
void MarriagePageWidget::ResetButtons() {
  add_->setEnabled(true);
  swap_->setEnabled(true);
  const bool several = frame_->data().partners.size() >= 2;
  prev_->setEnabled(several);
  next_->setEnabled(several);
  sort_->setEnabled(several);
}

// When Stepped refuses the move, nothing is redrawn. Otherwise the new index must be set first,
// because both Show methods read it from the frame.
void MarriagePageWidget::Step(int delta) {
  size_t i = 0;
  if (!Stepped(frame_->data().partners.size(), frame_->shownPartnerIndex(), delta, &i)) return;
  frame_->SetShownPartner(i);
  ShowPartner();
  ShowPartnerList();
  // The Children page's couple for a new child is the edited person and the partner shown here.
  frame_->PartnersChanged();
}

bool MarriagePageWidget::ListEmpty() const { return frame_->data().partners.empty(); }

// Only the boxes are emptied: the frame's shown partner is not changed here, which is what lets
// Cancel bring that partner back with ShowPartner.
void MarriagePageWidget::PrepareBlank() {
  SetLight(true);
  ShowPersonLine();
  // Raised so that clearing the boxes is not taken for the user's typing.
  filling_ = true;
  for (QLineEdit* e : {title_, f_name_, l_name_, sjn_, married_, m_where_}) e->clear();
  notes_->clear();
  filling_ = false;
  for (QWidget* w :
       {static_cast<QWidget*>(add_), static_cast<QWidget*>(delete_), static_cast<QWidget*>(swap_),
        static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_)}) {
    w->setEnabled(false);
  }
  f_name_->setFocus(Qt::OtherFocusReason);
}

void MarriagePageWidget::NotesLeft() {
  if (frame_->changes(2)) return;
  const editor::PartnerRow* p = frame_->shownPartner();
  // While a blank is pending the record shown is the blank one, with empty notes.
  const bool blank = frame_->blank(2);
  if (MemoDiffers(notes_, p && !blank ? p->marriage.m_notes : std::string())) Changed();
}

// An unchanged page counts as saved: it returns true without writing, confirming or moving the
// focus.
bool MarriagePageWidget::Save() {
  if (!frame_->changes(2)) return true;
  editor::MarriageBoxes b;
  b.title = Utf8(title_->text());
  b.f_name = Utf8(f_name_->text());
  b.l_name = Utf8(l_name_->text());
  b.sjn = Utf8(sjn_->text());
  b.dom = Utf8(married_->text());
  b.m_where = Utf8(m_where_->text());
  b.notes = MemoText(notes_);
  const bool new_partner = frame_->blank(2);
  // A new partner has no row yet, so the partner that was on show before the blank must not be
  // passed as the target.
  const editor::PartnerRow* shown = new_partner ? nullptr : frame_->shownPartner();
  editor::MarriageSaveResult r =
      editor::SaveMarriage(frame_->db(), frame_->edited_id(), new_partner, shown, b);
  if (!r.ok()) {
    frame_->Ask(r.problem);
    return false;
  }
  editor::EditorData& d = frame_->data();
  // The reload replaces the rows that `shown` may point into, so that pointer must not be used
  // from here on.
  d.partners = editor::LoadPartners(frame_->db(), d.person);
  if (r.written) {
    // The saved partner is found by identifier, because a new one had no place in the list before
    // the reload.
    frame_->SetShownPartner(editor::PartnerIndexById(d.partners, r.partner_id, frame_->shownPartnerIndex()));
  }
  // Keeps the index inside the reloaded list: index 2 with two partners left becomes 0. An empty
  // list also gives 0, and the partner boxes are then blank.
  if (frame_->shownPartnerIndex() >= d.partners.size()) frame_->SetShownPartner(0);
  // Comes before ShowPartnerList, which asks the frame for blank(2) to decide whether the buttons
  // may change.
  frame_->MarkClean(2);
  ResetButtons();
  ShowPersonLine();
  ShowPartner();
  ShowPartnerList();
  frame_->PartnersChanged();
  // Nothing written (no partner to write to) is not reported as a successful update.
  if (r.written) frame_->ConfirmSaved(2);
  f_name_->setFocus();
  return true;
}

// Restores the boxes from the partner in memory; the database is not read. The list is redrawn
// last, after the page is marked clean.
void MarriagePageWidget::Cancel() {
  ShowPartner();
  frame_->MarkClean(2);
  ResetButtons();
  ShowPartnerList();
}

}  // namespace wrenlow
