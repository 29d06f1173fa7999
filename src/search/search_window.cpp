/*
 * Builds the search window by hand, without a Qt layout, and links its boxes, grid and details
 * panel. A search turns the boxes into a SearchInputs, runs FullSearch and gives the identifiers
 * it finds to the grid's model; choosing a row then reads that person afresh from the database
 * into the panel. `detail_id_` joins the two halves: it is set only when details are shown, and
 * both "Go" and the editor use it. The database and the window registry in AppState may be null,
 * so each use checks them first. Positions come from ApplyResize, colours from ApplyColour, and
 * both run again as window events arrive.
 */
#include "search/search_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTableView>

#include <algorithm>

#include "data/database.h"
#include "data/format/code_page.h"
#include "search/full_search.h"
#include "search/search_layout.h"
#include "search/search_result_model_qt.h"
#include "shell/app_state.h"
#include "shell/edit_context_menu_qt.h"
#include "shell/pref_colour_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {
namespace {

// The boxes stand at fixed places and the buttons follow the right edge, so the smallest width
// keeps them apart: the title box ends at 630 and "Search" starts at 733 - 10 - 82 = 641.
constexpr int kMinWidth = 733, kMinHeight = 460, kMaxWidth = 850;
constexpr int kGridTop = 88;
constexpr int kHelpTopic = 15;
// Narrow enough for the six columns and the scroll bar to fit the grid at the window's smallest size.
constexpr int kRecordNumberWidth = 90;
// The margin at the window's left and right edges, as in the other windows. The resize rule's grid width
// leaves 3 pixels on each side; the grid is that width less the rest of the two margins.
constexpr int kMargin = 10;
constexpr int kRuleMargin = 3;

// A box's text in code page 1252. A character the code page cannot hold is in no stored name, so a box
// holding one finds nobody: *ok is false then.
std::string Cp1252Of(const QLineEdit* box, bool* ok) {
  std::string out;
  // `*ok` is only ever set to false here, never to true, so one flag can gather the outcome of
  // several boxes; the caller has to start it as true.
  if (!Utf8ToCp1252(box->text().toStdString(), &out).ok()) {
    *ok = false;
    return std::string();
  }
  return out;
}

// The details text for the screen: "\r" line ends to lines, the last one dropped.
QString ScreenText(const std::string& cp1252) {
  // For example "A\rB\r" becomes "A\nB": both line ends are changed, then the one at the end is
  // cut so that the panel shows no blank last line.
  QString s = QString::fromStdString(Cp1252ToUtf8(cp1252));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (s.endsWith(QLatin1Char('\n'))) s.chop(1);
  return s;
}

}  // namespace

SearchWindow::SearchWindow(AppState& app, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      app_(app) {
  setObjectName(QStringLiteral("frmSearch"));
  setWindowTitle(QStringLiteral("Search"));
  setWindowIcon(QIcon(QStringLiteral(":/imagesfiles/fullsearch.svg")));
  if (app_.windows) app_.windows->CheckSplash();

  // The object names given by these three helpers are the keys by which the tests find the
  // controls with findChild, so renaming one breaks them.
  auto label = [this](const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromLatin1(caption), this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto box = [this](const char* name, int max_length) {
    auto* b = new QLineEdit(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMaxLength(max_length);
    EditContextMenu::Install(b, app_.prompter);
    // Enter in a box runs the same Search as the button.
    connect(b, &QLineEdit::returnPressed, this, &SearchWindow::Search);
    return b;
  };
  auto button = [this](const char* name, const char* caption, const char* tip) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    return b;
  };
  lblRecNo_ = label("lblRecNo", "Record Number");
  lblFNAME_ = label("lblFNAME", "First Name");
  lblLNAME_ = label("lblLNAME", "Last Name");
  lblTitle_ = label("lblTitle", "Full Title");
  txtRecNo_ = box("txtRecNo", 10);
  txtFNAME_ = box("txtFNAME", width::kFName);
  txtLNAME_ = box("txtLNAME", width::kLName);
  txtTitle_ = box("txtTitle", width::kFullTitle);
  lblRecNo_->setBuddy(txtRecNo_);
  lblFNAME_->setBuddy(txtFNAME_);
  lblLNAME_->setBuddy(txtLNAME_);
  lblTitle_->setBuddy(txtTitle_);
  chkFuzzy_ = new QCheckBox(QStringLiteral("Fuzzy Search"), this);
  chkFuzzy_->setObjectName(QStringLiteral("chkFuzzy"));
  cmdSearch_ = button("cmdSearch", "Search", "Search");
  cmdClear_ = button("cmdClear", "Clear", "Clear input boxes");
  cmdGo_ = button("cmdGo", "Go", "Reload Main page");
  cmdClose_ = button("cmdClose", "Close", "Save changes and close");

  model_ = new SearchResultModel(this);
  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("Grid1"));
  grid_->setModel(model_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid_->setWordWrap(false);
  grid_->setAlternatingRowColors(true);
  // Tab leaves the grid for the next control instead of walking through its cells; without this
  // the tab order set below would stall in the grid.
  grid_->setTabKeyNavigation(false);
  // Arial (Liberation Sans where it stands in) a point smaller than the window's text, so that a date of
  // eleven characters fits the 75-pixel date columns; the column headers use the same font.
  QFont grid_font = grid_->font();
  grid_font.setFamily(QStringLiteral("Arial"));
  // A font sized in pixels reports a point size of -1, and the lower bound turns that into 7 as
  // well; a 9-point font gives 8.
  grid_font.setPointSizeF(std::max(7.0, grid_font.pointSizeF() - 1));
  grid_->setFont(grid_font);
  grid_->horizontalHeader()->setFont(grid_font);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The row height is taken from the grid's font, so this has to follow setFont.
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setStretchLastSection(false);
  grid_->horizontalHeader()->setHighlightSections(false);
  // The widths add up to 90 + 3 * 150 + 2 * 75 = 690. The grid is 713 wide in the smallest window,
  // which leaves 23 pixels for the frame and the scroll bar that always shows.
  const int widths[SearchResultModel::kColumns] = {kRecordNumberWidth, 150, 150, 75, 75, 150};
  for (int c = 0; c < SearchResultModel::kColumns; ++c) grid_->setColumnWidth(c, widths[c]);

  lblDetail_ = new QLabel(this);
  lblDetail_->setObjectName(QStringLiteral("lblDetail"));
  lblDetail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Plain text, so that a "<" in a stored name or title is shown as it is and not read as markup.
  lblDetail_->setTextFormat(Qt::PlainText);
  lblDetail_->setFrameShape(QFrame::StyledPanel);
  lblDetail_->setFrameShadow(QFrame::Sunken);
  lblDetail_->setAutoFillBackground(true);
  lblDetail_->setBackgroundRole(QPalette::Base);
  lblDetail_->setToolTip(QStringLiteral("Double-click to edit this person"));
  // QLabel has no click signals, so the panel and the help picture report their mouse events
  // through eventFilter.
  lblDetail_->installEventFilter(this);

  image1_ = new QLabel(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setToolTip(QStringLiteral("Help"));
  image1_->setCursor(Qt::PointingHandCursor);
  image1_->setPixmap(QIcon(QStringLiteral(":/imagesfiles/help.svg")).pixmap(QSize(24, 24)));
  image1_->setAlignment(Qt::AlignCenter);
  image1_->installEventFilter(this);

  connect(cmdSearch_, &QPushButton::clicked, this, &SearchWindow::Search);
  connect(cmdClear_, &QPushButton::clicked, this, &SearchWindow::Clear);
  connect(cmdGo_, &QPushButton::clicked, this, &SearchWindow::Go);
  connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
  // Both signals are needed: currentChanged follows the keyboard, while a click on the row that is
  // already current sends only `clicked`. That click brings the details back after they were
  // emptied. A click on another row loads them twice, with the same outcome.
  connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { LoadDetail(i.row()); });
  // The selection model belongs to the model set on the view, so this connection has to come after
  // setModel.
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (current.isValid()) LoadDetail(current.row());
          });
  // Loading first makes EditDetail act on the row that was double-clicked; if that person is gone,
  // the details are empty and no editor opens.
  connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    LoadDetail(i.row());
    EditDetail();
  });

  setTabOrder(txtRecNo_, txtFNAME_);
  setTabOrder(txtFNAME_, txtLNAME_);
  setTabOrder(txtLNAME_, txtTitle_);
  setTabOrder(txtTitle_, chkFuzzy_);
  setTabOrder(chkFuzzy_, cmdSearch_);
  setTabOrder(cmdSearch_, cmdClear_);
  setTabOrder(cmdClear_, grid_);
  setTabOrder(grid_, cmdGo_);
  setTabOrder(cmdGo_, cmdClose_);

  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumSize(kMaxWidth, QWIDGETSIZE_MAX);
  resize(kMinWidth, kMinHeight);
  setAutoFillBackground(true);
  ApplyColour();
  // A hidden widget gets its resize event only when it is shown, so the first placing is done
  // here; an instance made but not yet shown is laid out too.
  ApplyResize();
}

void SearchWindow::Search() {
  // The details are emptied before anything can return, so they go even when the grid keeps its
  // rows. `detail_id_` stays, and "Go" still leads to the person shown last.
  lblDetail_->clear();
  SearchInputs in;
  bool ok = true;
  in.rec_no = txtRecNo_->text().trimmed().toStdString();
  in.f_name = Cp1252Of(txtFNAME_, &ok);
  in.l_name = Cp1252Of(txtLNAME_, &ok);
  in.full_title = Cp1252Of(txtTitle_, &ok);
  in.fuzzy = chkFuzzy_->isChecked();
  std::vector<int64_t> ids;
  // A name that cannot be converted empties the grid only when no record number is typed. With a
  // number the search goes on, and the box that failed is passed as empty text.
  if (!ok && in.rec_no.empty()) {
    model_->SetResult(app_.db, {});  // a name no stored text can hold
    return;
  }
  // When FullSearch returns false the former result stays in the grid. `cache_` lives as long as
  // the window, so a later search can use what an earlier one left in it.
  if (!app_.db || !FullSearch(*app_.db, in, &ids, &cache_)) return;
  model_->SetResult(app_.db, std::move(ids));
  grid_->scrollToTop();
}

void SearchWindow::Clear() {
  for (QLineEdit* b : {txtRecNo_, txtFNAME_, txtLNAME_, txtTitle_}) b->clear();
}

void SearchWindow::LoadDetail(int row) {
  const int64_t id = model_->IdAt(row);
  // IdAt gives 0 for a row outside the result, so such a row leaves the panel and `detail_id_` as
  // they were.
  if (id < 1 || !app_.db) return;
  const Person p = app_.db->PersonById(id);
  if (!p.found()) {  // gone since the search
    lblDetail_->clear();
    return;
  }
  lblDetail_->setText(ScreenText(SearchDetails(p)));
  detail_id_ = id;
}

void SearchWindow::Go() {
  if (detail_id_ < 1) return;
  // The identifier is set before the call, so whatever answers "ShowMain" already finds the new
  // person in the shared state.
  app_.current.id = detail_id_;
  if (app_.windows) app_.windows->Call("ShowMain");
}

void SearchWindow::EditDetail() {
  // The panel's text serves as the sign that a person is on show: after a new search `detail_id_`
  // still holds the old person, but the empty text keeps the editor from opening.
  if (lblDetail_->text().isEmpty() || detail_id_ < 1 || !app_.windows) return;
  app_.windows->Open("frmAddEdit", WindowArgs{detail_id_, 1, 0, {}});
}

void SearchWindow::ApplyColour() {
  if (!app_.db) return;
  QPalette p = palette();
  // The colour is read from the preferences on each call, so a change made in another window shows
  // when this one is activated again.
  p.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
  setPalette(p);
  // The details panel keeps the colour of a text area.
  QPalette d = lblDetail_->palette();
  d.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
  lblDetail_->setPalette(d);
}

void SearchWindow::ApplyResize() {
  const int w = width(), h = height();
  const SearchGridSize g = SearchGridFor(w, h);
  const int row1 = 8, row2 = 26, row3 = 56, box_h = 24;
  lblRecNo_->setGeometry(10, row1, 110, 18);
  lblFNAME_->setGeometry(130, row1, 160, 18);
  lblLNAME_->setGeometry(300, row1, 160, 18);
  lblTitle_->setGeometry(470, row1, 160, 18);
  txtRecNo_->setGeometry(10, row2, 110, box_h);
  txtFNAME_->setGeometry(130, row2, 160, box_h);
  txtLNAME_->setGeometry(300, row2, 160, box_h);
  txtTitle_->setGeometry(470, row2, 160, box_h);
  cmdSearch_->setGeometry(w - kMargin - 82, row2 - 1, 82, box_h + 2);
  cmdClear_->setGeometry(w - kMargin - 82, row3 - 1, 82, box_h + 2);
  chkFuzzy_->setGeometry(10, row3, 200, box_h);

  // At the smallest size the rule gives 727, so the grid is 727 - 2 * (10 - 3) = 713 wide: it runs
  // from 10 to 723 and leaves 10 pixels on the right.
  const int grid_w = g.width - 2 * (kMargin - kRuleMargin);
  grid_->setGeometry(kMargin, kGridTop, grid_w, g.height);
  // When the rule gives no column widths the present ones stay. Column 0 is not touched at all, so
  // it keeps its first width or the one the user dragged it to.
  if (g.columns) {
    grid_->setColumnWidth(1, g.name_width);
    grid_->setColumnWidth(2, g.name_width);
    grid_->setColumnWidth(5, g.name_width);
    grid_->setColumnWidth(3, g.date_width);
    grid_->setColumnWidth(4, g.date_width);
  }
  // Below the grid: the details at the left, the help picture and the buttons at the right.
  const int below = kGridTop + g.height + 6;
  const int right = kMargin + grid_w;
  lblDetail_->setGeometry(kMargin, below, right - kMargin - 200, h - below - kMargin);
  image1_->setGeometry(right - 28, below, 28, 28);
  cmdClose_->setGeometry(right - 82, h - kMargin - 28, 82, 28);
  cmdGo_->setGeometry(right - 82 - 90, h - kMargin - 28, 82, 28);
}

void SearchWindow::changeEvent(QEvent* e) {
  // ActivationChange comes when the window loses the focus too; only gaining it reads the colour
  // again.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) ApplyColour();
  QWidget::changeEvent(e);
}

void SearchWindow::showEvent(QShowEvent* e) {
  ApplyColour();
  // A window can be shown more than once, for instance after being minimised; closing the order
  // dialog and centring belong to the first time only, so a place the user chose is kept.
  if (!shown_once_) {
    shown_once_ = true;
    // Opening the search closes the order dialog.
    if (app_.windows) app_.windows->Close("frmSort");
    // Centred, unless it took an earlier search window's place.
    if (!testAttribute(Qt::WA_Moved)) {
      if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
  }
  QWidget::showEvent(e);
}

void SearchWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ApplyResize();
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* e) {
  // Returning true ends the event here. Only these two cases are taken; the rest goes on to the
  // base class, and the labels handle it as usual.
  if (watched == lblDetail_ && e->type() == QEvent::MouseButtonDblClick) {
    EditDetail();
    return true;
  }
  if (watched == image1_ && e->type() == QEvent::MouseButtonRelease) {
    // Help is opened only if a window of that name is registered; otherwise the click has no
    // effect. The topic travels in the first field of WindowArgs, where the editor's call puts a
    // person's identifier.
    if (app_.windows && app_.windows->IsRegistered("frmHelp"))
      app_.windows->Open("frmHelp", WindowArgs{kHelpTopic, 0, 0, {}});
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace wrenlow
