/*
 * Shows one person's partners or children in a table and passes each arrow click to the move
 * functions of sort_moves. Construction and each window activation go through Reload, which
 * refreshes the colour and lets Show read the list from the database. Move stores its change at
 * once and calls Show again, so the table is filled from stored rows and not reordered by hand.
 * Closing therefore has nothing left to write: it empties the table and tells an open record
 * editor to reload.
 */
#include "editor/sort_dialog.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/database.h"
#include "data/format/code_page.h"
#include "data/records.h"
#include "editor/add_edit_window.h"
#include "editor/arrow_button_widget.h"
#include "editor/editor_controls_qt.h"
#include "shell/app_state.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace {
// Cuts the trailing blanks of a stored code page 1252 text, then converts it to UTF-8 for Qt.
QString U(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(TrimRight(cp1252))); }
}  // namespace

SortDialog::SortDialog(AppState& app, char kind, int64_t person_id, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      app_(app),
      kind_(kind),
      person_id_(person_id) {
  setObjectName(QStringLiteral("frmSort"));
  setWindowTitle(QStringLiteral("Sort"));
  if (app_.windows) app_.windows->CheckSplash();

  grid_ = new QTableWidget(0, 2, this);
  grid_->setObjectName(QStringLiteral("grdSort"));
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  grid_->horizontalHeader()->resizeSection(1, 150);
  grid_->horizontalHeader()->setSectionsMovable(false);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setVisible(false);

  up_ = NamedArrow(this, ArrowButton::Direction::kUp, "cmdUp", QStringLiteral("Move selected person up"));
  down_ =
      NamedArrow(this, ArrowButton::Direction::kDown, "cmdDown", QStringLiteral("Move selected person down"));
  close_ = NamedButton(this, "cmdClose", QStringLiteral("C&lose"), QStringLiteral("Save changes and close"));

  QLabel* help = HelpPicture(this, 13);

  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  arrows->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(grid_, 1);
  row->addLayout(arrows);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* v = new QVBoxLayout(this);
  v->addLayout(row, 1);
  v->addLayout(buttons);
  resize(520, 340);

  connect(up_, &QAbstractButton::clicked, this, &SortDialog::MoveUp);
  connect(down_, &QAbstractButton::clicked, this, &SortDialog::MoveDown);
  // The button takes the same route as the title bar's close box, so closeEvent runs for both.
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  Reload();
}

// False for a kind code other than 'S' or 'C', such as the 0 of the start-up dialog; Show then
// leaves the table empty and Move does nothing.
bool SortDialog::Kind(editor::SortKind* k) const { return editor::SortKindFromCode(kind_, k); }

int SortDialog::selectedRow() const {
  const QModelIndexList rows = grid_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// Fills the table from a fresh read and selects row `select`, brought into range first. Captions
// come with the list, since they differ between partners and children.
void SortDialog::Show(int select) {
  editor::SortKind kind;
  if (!Kind(&kind) || !app_.db) {
    grid_->setRowCount(0);
    return;
  }
  const editor::SortList list = editor::LoadSortList(*app_.db, kind, person_id_);
  setWindowTitle(QString::fromStdString(Cp1252ToUtf8(list.caption)));
  grid_->setHorizontalHeaderLabels({QString::fromStdString(Cp1252ToUtf8(list.header1)),
                                    QString::fromStdString(Cp1252ToUtf8(list.header2))});
  grid_->setRowCount(static_cast<int>(list.rows.size()));
  for (int r = 0; r < static_cast<int>(list.rows.size()); ++r) {
    // The table owns its items and deletes the one it replaces, so refilling over existing rows
    // leaks nothing.
    grid_->setItem(r, 0, new QTableWidgetItem(U(list.rows[r].name)));
    grid_->setItem(r, 1, new QTableWidgetItem(U(list.rows[r].date)));
  }
  // An empty list must skip this block: std::clamp needs an upper bound not below the lower one,
  // and here it would be -1.
  if (!list.rows.empty()) {
    // With 3 rows, a `select` of 5 becomes 2, the last row.
    const int s = std::clamp(select, 0, static_cast<int>(list.rows.size()) - 1);
    grid_->selectRow(s);
    grid_->setCurrentCell(s, 0);
  }
}

// Runs on each activation, so a changed form colour or changed records show when the user returns
// to the window. The selection goes back to the first row.
void SortDialog::Reload() {
  if (app_.db) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
    setPalette(pal);
    setAutoFillBackground(true);
  }
  Show(0);
}

void SortDialog::MoveUp() { Move(editor::MoveUp); }

void SortDialog::MoveDown() { Move(editor::MoveDown); }

// Both arrows end here, differing only in the function passed. The row number refers to the list
// as last shown, while the move function reads the list again itself.
void SortDialog::Move(MoveFn move) {
  // The click may have put the focus on an arrow button; it goes back to the table even when
  // nothing can be moved.
  grid_->setFocus();
  editor::SortKind kind;
  const int r = selectedRow();
  if (!Kind(&kind) || r < 0) return;
  // Starts as the current row, so a move that leaves it untouched keeps the selection where it
  // was.
  size_t selected = static_cast<size_t>(r);
  Status s = move(*app_.db, kind, person_id_, static_cast<size_t>(r), &selected);
  if (!s.ok() && app_.prompter) app_.prompter->Stop("Cannot Save", {s.message()});
  // Runs after a failure too: the first of a move's two writes may already be stored, and the
  // fresh read shows what the tables really hold.
  Show(static_cast<int>(selected));
}

bool SortDialog::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Reload();
  return QWidget::event(e);
}

// Handles clicks on the help picture: the topic number travels in the widget's `helpTopic`
// property. Returning true ends the event here; others go on to the base class.
bool SortDialog::eventFilter(QObject* watched, QEvent* e) {
  if (IsHelpClick(watched, e)) {
    OpenHelpTopic(app_, watched->property("helpTopic").toInt());
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void SortDialog::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  // The base class decides first. If the close was refused, the window stays up and must keep its
  // rows, and the editor is not reloaded.
  if (!e->isAccepted()) return;
  grid_->setRowCount(0);
  if (app_.windows) {
    // qobject_cast gives null when no such window is found or it has another type, and the reload
    // is then skipped.
    if (auto* editor = qobject_cast<AddEditWindow*>(app_.windows->Find("frmAddEdit")))
      editor->ReloadAfterSort();
  }
}

}  // namespace wrenlow
