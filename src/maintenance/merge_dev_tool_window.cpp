/*
 * Shows two person records side by side with a merged column between them, and drives the merge of
 * the two from the user's clicks. Search reads the two numbers, runs SearchMerge and fills the
 * outer columns; the arrow buttons copy a row's stored text into the middle one; Merge turns the
 * chosen rows into a plan and applies it. The three columns share one index, 0 for record 1, 1 for
 * the merged values and 2 for record 2, in both the labels and the stored texts. Merge is enabled
 * by a passing Search and disabled again by typing in either number box or by a merge attempt.
 */
#include "maintenance/merge_dev_tool_window.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "data/database.h"
#include "data/format/code_page.h"
#include "shell/app_state.h"
#include "shell/close_on_escape_qt.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_hints_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {
namespace {

struct RowNames {
  const char* caption;
  const char* base;  // object names base + "1", "M", "2"
};
// The order must match MergeValuesOf and PutMergedValues, since one row index selects the caption,
// the stored text and the field written. Two rows share the caption "Where", so it is the base
// that tells birth place from death place.
constexpr RowNames kRows[maintenance::kMergeRows] = {
    {"Title", "Title"}, {"First Name", "FName"}, {"Last Name", "LName"},
    {"sjn", "sjn"},     {"Born", "DOB"},         {"Where", "BWhere"},
    {"Died", "DOD"},    {"Where", "DWhere"},     {"Buried", "Buried"},
};

QLabel* ValueLabel(QWidget* parent, const QString& name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAutoFillBackground(true);
  // The Base role keeps these labels in the field colour when ApplyColour changes the Window
  // colour of the palette they inherit.
  l->setBackgroundRole(QPalette::Base);
  // Wide enough for the longest of the nine fields (40 characters).
  l->setMinimumWidth(l->fontMetrics().averageCharWidth() * 40 + 10);
  // Stored text is free text: with automatic detection, Qt could render something like "<b>" in a
  // name as markup instead of showing it.
  l->setTextFormat(Qt::PlainText);
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  return l;
}

}  // namespace

// Keeps a reference to `app`, which must therefore outlive the window. The child widgets are
// parented to the window, so Qt deletes them with it.
MergeDevToolWindow::MergeDevToolWindow(AppState& app, QWidget* parent)
    : QWidget(parent, kCloseBoxOnly), app_(app) {
  setObjectName(QStringLiteral("frmMergeDevTool"));
  CloseOnEscape(this);
  setWindowTitle(QStringLiteral("Developer Tools - usage voids warranty!"));

  auto* heading = new QLabel(QStringLiteral("Merge Two Records"), this);
  heading->setObjectName(QStringLiteral("lblHeading"));
  QFont hf = heading->font();
  hf.setBold(true);
  hf.setPointSizeF(hf.pointSizeF() * 1.4);
  heading->setFont(hf);
  heading->setAlignment(Qt::AlignCenter);

  rec1_ = new QLineEdit(this);
  rec1_->setObjectName(QStringLiteral("txtRec1"));
  rec2_ = new QLineEdit(this);
  rec2_->setObjectName(QStringLiteral("txtRec2"));
  for (QLineEdit* e : {rec1_, rec2_}) e->setMaximumWidth(120);
  search_ = new QPushButton(QStringLiteral("Search"), this);
  search_->setObjectName(QStringLiteral("cmdSearch"));
  merge_ = new QPushButton(QStringLiteral("Merge"), this);
  merge_->setObjectName(QStringLiteral("cmdMerge"));
  // Disabled until a Search passes, because searched1_ and searched2_ hold no usable numbers
  // before that.
  merge_->setEnabled(false);
  for (QPushButton* b : {search_, merge_}) b->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  auto* l1 = new QLabel(QStringLiteral("Record 1 Number"), this);
  l1->setBuddy(rec1_);
  auto* l2 = new QLabel(QStringLiteral("Record 2 Number"), this);
  l2->setBuddy(rec2_);
  auto* box1 = new QHBoxLayout;
  box1->addWidget(l1);
  box1->addWidget(rec1_);
  box1->addStretch();
  auto* box2 = new QHBoxLayout;
  box2->addWidget(l2);
  box2->addWidget(rec2_);
  box2->addStretch();
  grid->addLayout(box1, 0, 1);
  grid->addLayout(box2, 0, 5);
  for (int row = 0; row < maintenance::kMergeRows; ++row) {
    // For "FName" the names come out as FName1, FNameM and FName2 for the labels, cmdFNameFrom1
    // and cmdFNameFrom2 for the buttons.
    const QString base = QString::fromLatin1(kRows[row].base);
    auto* caption = new QLabel(QString::fromLatin1(kRows[row].caption), this);
    values_[0][row] = ValueLabel(this, base + QLatin1Char('1'));
    values_[1][row] = ValueLabel(this, base + QLatin1Char('M'));
    values_[2][row] = ValueLabel(this, base + QLatin1Char('2'));
    auto* to_right = new QPushButton(QStringLiteral("->"), this);
    to_right->setObjectName(QStringLiteral("cmd") + base + QStringLiteral("From1"));
    auto* to_left = new QPushButton(QStringLiteral("<-"), this);
    to_left->setObjectName(QStringLiteral("cmd") + base + QStringLiteral("From2"));
    for (QPushButton* b : {to_right, to_left}) {
      b->setAutoDefault(false);
      b->setFixedWidth(36);
    }
    // Grid row 0 holds the number boxes, so field row 0 goes into grid row 1. Record 1, merged and
    // record 2 take columns 1, 3 and 5, with the arrows in 2 and 4 pointing at the middle.
    grid->addWidget(caption, row + 1, 0);
    grid->addWidget(values_[0][row], row + 1, 1);
    grid->addWidget(to_right, row + 1, 2);
    grid->addWidget(values_[1][row], row + 1, 3);
    grid->addWidget(to_left, row + 1, 4);
    grid->addWidget(values_[2][row], row + 1, 5);
    // `row` is captured by value: a reference to the loop variable would dangle by the time of the
    // click.
    connect(to_right, &QPushButton::clicked, this, [this, row] { Choose(row, 1); });
    connect(to_left, &QPushButton::clicked, this, [this, row] { Choose(row, 2); });
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setColumnStretch(5, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(search_);
  buttons->addWidget(merge_);
  auto* v = new QVBoxLayout(this);
  v->addWidget(heading);
  v->addSpacing(6);
  v->addLayout(grid);
  v->addSpacing(6);
  v->addLayout(buttons);

  // An edited number no longer matches what was checked, so Search has to pass again. textEdited
  // reports the user's typing, not text set by code.
  connect(rec1_, &QLineEdit::textEdited, this, [this] { merge_->setEnabled(false); });
  connect(rec2_, &QLineEdit::textEdited, this, [this] { merge_->setEnabled(false); });
  connect(search_, &QPushButton::clicked, this, &MergeDevToolWindow::Search);
  connect(merge_, &QPushButton::clicked, this, &MergeDevToolWindow::Merge);

  ApplyColour();
  adjustSize();
  // Its rows are laid out for the widest stored texts: nothing to gain from resizing, and a window of
  // fixed size is one the desktop offers no maximise for.
  setFixedSize(size());
  // Done after the size is fixed, because rect() must already have its final extent for the centre
  // to be right.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

// Reads the preference afresh on each call and leaves the palette alone while no database is open.
void MergeDevToolWindow::ApplyColour() {
  if (!app_.db) return;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
  setPalette(pal);
  setAutoFillBackground(true);
}

bool MergeDevToolWindow::event(QEvent* e) {
  // A form colour changed elsewhere is picked up the next time this window becomes active.
  if (e->type() == QEvent::WindowActivate) ApplyColour();
  return QWidget::event(e);
}

// Copies the stored bytes rather than the label's text, so the code page 1252 value and its
// padding reach the merge unconverted. An empty source still counts as chosen, and that is how a
// field is emptied.
void MergeDevToolWindow::Choose(int row, int side) {
  shown_[1][row] = shown_[side == 1 ? 0 : 2][row];
  chosen_[row] = true;
  values_[1][row]->setText(QString::fromStdString(Cp1252ToUtf8(shown_[1][row])));
}

// Fills an outer column, side 1 in index 0 and side 2 in index 2. UTF-8 is for display; shown_
// keeps the stored form.
void MergeDevToolWindow::ShowRecord(int side, const Person& p) {
  const int col = side == 1 ? 0 : 2;
  shown_[col] = maintenance::MergeValuesOf(p);
  for (int row = 0; row < maintenance::kMergeRows; ++row)
    values_[col][row]->setText(QString::fromStdString(Cp1252ToUtf8(shown_[col][row])));
}

void MergeDevToolWindow::Search() {
  if (!app_.db) return;
  const int64_t n1 = maintenance::RecordNumberOf(rec1_->text().toStdString());
  const int64_t n2 = maintenance::RecordNumberOf(rec2_->text().toStdString());
  const maintenance::MergeSearch s = maintenance::SearchMerge(*app_.db, n1, n2);
  // A record that was found is shown even when the checks fail, so the user can see which records
  // the refusal is about.
  if (s.found1) ShowRecord(1, s.rec1);
  if (s.found2) ShowRecord(2, s.rec2);
  if (s.passed) {
    // Merge works from these numbers, not from the boxes, so it acts on the pair that was checked.
    searched1_ = n1;
    searched2_ = n2;
    merge_->setEnabled(true);
  } else {
    merge_->setEnabled(false);
    if (app_.prompter) app_.prompter->Ask(s.error);
  }
}

void MergeDevToolWindow::Merge() {
  // The button's enabled state is what says that the last Search still holds; the searched numbers
  // stay set after an edit.
  if (!app_.db || !merge_->isEnabled()) return;
  // Search passed with these numbers and nothing was typed since; the records may still have changed
  // (another window), so the checks run again before anything is written.
  const maintenance::MergeSearch s = maintenance::SearchMerge(*app_.db, searched1_, searched2_);
  // Disabled before the outcome is known, so another attempt needs a new Search, whether this one
  // is refused, fails or succeeds.
  merge_->setEnabled(false);
  if (!s.passed) {
    if (app_.prompter) app_.prompter->Ask(s.error);
    return;
  }
  if (searched1_ == searched2_) {
    // Both boxes name one record: there is nothing to merge it with, and nothing is written.
    if (app_.prompter)
      app_.prompter->Notice("Merge Two Records", {"Record " + std::to_string(searched1_) +
                                                  " is in both boxes: a record cannot be merged with "
                                                  "itself, and nothing was changed."});
    return;
  }
  // A row left unset tells PlanMerge to keep the kept record's value, or to take the other's where
  // that is blank. With "Died" blank in record 2 and "1920" in record 5, an unchosen row gives
  // "1920".
  maintenance::MergeChoices choices;
  for (int row = 0; row < maintenance::kMergeRows; ++row)
    if (chosen_[row]) choices[row] = shown_[1][row];
  const maintenance::MergePlan plan = maintenance::PlanMerge(*app_.db, searched1_, searched2_, choices);
  // The whole plan goes in as one change set, so a failure reported here leaves no part of the
  // merge to undo.
  Status st = maintenance::ApplyMerge(*app_.db, plan);
  if (!st.ok()) {
    if (app_.prompter)
      app_.prompter->Stop("Merge Two Records", {"The records could not be merged.", st.message()});
    return;
  }
  // The main window's person may be the record that went: it shows the record that stayed instead.
  if (app_.current.id == plan.drop_id) app_.current.id = plan.keep_id;
  if (app_.prompter) {
    std::vector<std::string> lines = {"Record " + std::to_string(plan.drop_id) + " was merged into record " +
                                      std::to_string(plan.keep_id) + "."};
    if (plan.changed_fields.empty()) {
      lines.push_back("No field of record " + std::to_string(plan.keep_id) + " changed.");
    } else {
      std::string fields;
      // Joins the captions with commas: "Died" and "Buried" become "Died, Buried".
      for (const std::string& f : plan.changed_fields) fields += (fields.empty() ? "" : ", ") + f;
      lines.push_back("Changed in record " + std::to_string(plan.keep_id) + ": " + fields + ".");
    }
    app_.prompter->Notice("Merge Two Records", std::move(lines));
  }
}

}  // namespace wrenlow
