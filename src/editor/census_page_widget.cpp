/*
 * Shows one census return at a time from the list the frame holds, and saves edits or a new return
 * back through SaveCensus. The frame keeps the rows, the shown index and the change and blank
 * flags for page 4, while the page holds little more than its controls. Whatever changes the rows
 * or the index must do so before calling ShowReturn, which refills the boxes from them.
 */
#include "editor/census_page_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/records.h"
#include "editor/add_edit_window.h"
#include "editor/arrow_button_widget.h"
#include "editor/census_save.h"
#include "editor/editor_controls_qt.h"
#include "editor/editor_prompts.h"

namespace wrenlow {

CensusPageWidget::CensusPageWidget(AddEditWindow* frame, QWidget* parent)
    : EditorPageWidget(frame, 4, parent) {
  setObjectName(QStringLiteral("pgCensus"));
  year_ = MakeBox("txtYear", width::kCYear);
  date_ = MakeBox("txtDate", width::kCDate);
  county_ = MakeBox("txtCounty", width::kCounty);
  for (int i = 0; i < 14; ++i) {
    // Pads the number to two digits, giving txtEntry01 to txtEntry14. The QByteArray is a named
    // local so that constData stays valid during the MakeBox call.
    const QByteArray name = QStringLiteral("txtEntry%1").arg(i + 1, 2, 10, QLatin1Char('0')).toLatin1();
    entries_[i] = MakeBox(name.constData(), width::kInfo);
  }
  prev_ =
      NamedArrow(this, ArrowButton::Direction::kLeft, "cmdPrev", QStringLiteral("Previous Census Return"));
  next_ = NamedArrow(this, ArrowButton::Direction::kRight, "cmdNext", QStringLiteral("Next Census Return"));
  MakeAddButton();
  add_->setCursor(Qt::PointingHandCursor);
  MakeSaveButtons();
  MakeDeleteButton();

  auto* head = new QHBoxLayout;
  head->addWidget(Labelled(QStringLiteral("Year"), year_));
  head->addWidget(Labelled(QStringLiteral("Date"), date_));
  head->addWidget(Labelled(QStringLiteral("County"), county_), 1);
  head->addSpacing(20);
  head->addWidget(prev_, 0, Qt::AlignBottom);
  head->addWidget(next_, 0, Qt::AlignBottom);
  head->addStretch(1);
  year_->setFixedWidth(70);
  date_->setFixedWidth(80);
  county_->setMinimumWidth(240);
  county_->setMaximumWidth(320);

  // The head of household, then the other thirteen entries in two columns.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(4);
  grid->addWidget(Labelled(QStringLiteral("Head of Household:"), entries_[0]), 0, 0);
  grid->addWidget(MakeLabel(QStringLiteral("Census Entries:")), 1, 0);
  for (int i = 1; i < 14; ++i) {
    const int k = i - 1;  // 0..12
    // Seven entries go in each column below the two heading rows: i = 7 gives k = 6, row 8, column
    // 0, and i = 8 gives k = 7, row 2, column 1.
    grid->addWidget(entries_[i], 2 + k % 7, k / 7);
  }
  for (QLineEdit* e : entries_) e->setMinimumWidth(240);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  QHBoxLayout* buttons = ButtonRow(add_, 6);

  auto* v = new QVBoxLayout(this);
  v->addLayout(head);
  v->addSpacing(8);
  v->addLayout(grid);
  v->addStretch(1);
  v->addLayout(buttons);

  std::vector<QWidget*> order{year_, date_, county_};
  order.insert(order.end(), entries_.begin(), entries_.end());
  ChainTabs(order);

  connect(prev_, &QAbstractButton::clicked, this, [this] { Step(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { Step(+1); });
}

void CensusPageWidget::ShowReturn() {
  const auto& rows = frame_->data().census;
  const size_t i = frame_->shownCensusIndex();
  const CensusReturn none;
  // An index past the end, as with an empty list, falls back to the blank return, which empties
  // the boxes. none is a named local because c refers to it for the rest of the method.
  const CensusReturn& c = i < rows.size() ? rows[i] : none;
  // filling_ is true just while code, not the user, sets the boxes' text; PrepareBlank does the
  // same around its clears.
  filling_ = true;
  year_->setText(Shown(c.c_year));
  date_->setText(Shown(c.c_date));
  county_->setText(Shown(c.county));
  for (int k = 0; k < 14; ++k) entries_[k]->setText(Shown(c.info[k]));
  filling_ = false;
}

void CensusPageWidget::Fill() { ShowReturn(); }

void CensusPageWidget::Activated() { delete_->setEnabled(false); }

// Undoes what PrepareBlank disabled, except for delete_, which is left as it is.
void CensusPageWidget::ResetButtons() {
  add_->setEnabled(true);
  prev_->setEnabled(true);
  next_->setEnabled(true);
}

void CensusPageWidget::Step(int delta) {
  size_t i = 0;
  // When Stepped reports no move, the index and the boxes stay untouched.
  if (!Stepped(frame_->data().census.size(), frame_->shownCensusIndex(), delta, &i)) return;
  frame_->SetShownCensus(i);
  ShowReturn();
}

bool CensusPageWidget::ListEmpty() const { return frame_->data().census.empty(); }

// Leaves the frame's shown index alone, so Cancel can bring back the return that was on view.
void CensusPageWidget::PrepareBlank() {
  SetLight(true);
  filling_ = true;
  year_->clear();
  date_->clear();
  county_->clear();
  for (QLineEdit* e : entries_) e->clear();
  filling_ = false;
  // The casts give the list a single element type, without which the braces would not compile.
  // With the arrows off, the user cannot step away from a pending blank.
  for (QWidget* w : {static_cast<QWidget*>(add_), static_cast<QWidget*>(delete_),
                     static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_)}) {
    w->setEnabled(false);
  }
  year_->setFocus(Qt::OtherFocusReason);
}

// Returns true also when there was nothing to save; false means the save was refused, with the
// boxes and the change flag left as they were.
bool CensusPageWidget::Save() {
  if (!frame_->changes(4)) return true;
  editor::CensusBoxes b;
  b.c_year = Utf8(year_->text());
  b.c_date = Utf8(date_->text());
  b.county = Utf8(county_->text());
  for (int k = 0; k < 14; ++k) b.info[k] = Utf8(entries_[k]->text());
  const bool new_return = frame_->blank(4);
  const auto& rows = frame_->data().census;
  const size_t i = frame_->shownCensusIndex();
  // While a blank is pending, the index still points at the return shown before it, so a new
  // return must pass 0 rather than that row's record number.
  const RecNo shown = !new_return && i < rows.size() ? rows[i].recno : 0;
  editor::CensusSaveResult r = editor::SaveCensus(frame_->db(), frame_->edited_id(), new_return, shown, b);
  if (!r.ok()) {
    frame_->Ask(r.problem);
    return false;
  }
  if (r.written) {
    // The list and the group number are both taken from the result, so the frame matches what was
    // stored before the index is looked up in the new list.
    frame_->data().census = r.census;
    frame_->data().fam_num = r.fam_num;
    // The page goes on showing the return just saved, found by its record: with two returns of one
    // year, the year alone would show the first of them.
    size_t saved = r.shown;
    // r.shown stands when the result carries no record number or the list does not contain it.
    // With records 12 and 31 both for one year and 31 just saved, the loop picks index 1.
    for (size_t k = 0; k < r.census.size(); ++k) {
      if (r.saved_recno != 0 && r.census[k].recno == r.saved_recno) {
        saved = k;
        break;
      }
    }
    frame_->SetShownCensus(saved);
  }
  frame_->MarkClean(4);
  ResetButtons();
  // Comes after SetShownCensus, because ShowReturn reads the index from the frame.
  ShowReturn();
  if (r.written) frame_->ConfirmSaved(4);
  year_->setFocus();
  return true;
}

// Writes nothing: the boxes are refilled from the frame's rows, which typing does not alter until
// a save succeeds.
void CensusPageWidget::Cancel() {
  frame_->MarkClean(4);
  ResetButtons();
  ShowReturn();
}

}  // namespace wrenlow
