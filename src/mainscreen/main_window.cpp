/*
 * Shows the current person on four read-only text pages below a row of tool buttons, and moves
 * from person to person. A move sets app_.current.id, with a hint in navstate_ where one applies,
 * and calls Rebuild, which refills the current values, visit history and texts and then updates
 * buttons and pages. Activate wraps this for the cases where the window gains the focus or another
 * window calls back: it reads the preferences again first. Sizes pass through layout_, which
 * ApplyResize updates and FitText applies. Other windows are reached by name through app_.windows;
 * the code allows for a null database, registry, dialogs or cleanup.
 */
#include "mainscreen/main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

#include "data/database.h"
#include "data/format/code_page.h"
#include "data/records.h"
#include "family/nav_popup_widget.h"
#include "family/spouses_and_children.h"
#include "mainscreen/main_menu_qt.h"
#include "mainscreen/main_moves.h"
#include "shell/app_state.h"
#include "shell/common_dialog.h"
#include "shell/edit_context_menu_qt.h"
#include "shell/pref_colour_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {
namespace {

// Also the y at which the pages start; ApplyResize takes it off the client height before it
// applies the rule.
constexpr int kStripHeight = 40;
// The smallest window: wider than the resize rule's limit, so that the pages always follow the window, and
// tall enough for the menu bar, the tool row and some lines of a page.
constexpr int kMinWidth = 640;
constexpr int kMinPageHeight = 160;
const char* const kCaption = "Wrenlow 2.0  [alpha build 70]";

// The second file is used while a button is disabled; without one Qt derives the greyed picture
// from the normal one.
QIcon Picture(const QString& name, const QString& disabled = QString()) {
  QIcon icon(":/imagesfiles/" + name);
  if (!disabled.isEmpty()) icon.addFile(":/imagesfiles/" + disabled, QSize(), QIcon::Disabled);
  return icon;
}

// Page text for the screen: code page 1252 to UTF-8, "\r" line ends to lines.
QString Screen(const std::string& cp1252) {
  QString s = QString::fromStdString(Cp1252ToUtf8(cp1252));
  // Pairs go first: replacing single "\r" before them would turn "a\r\nb" into "a\n\nb", with an
  // extra blank line. Plain "\n" is also what toPlainText returns, which the comparison in
  // ShowTexts relies on.
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// Marks the arrow buttons for eventFilter and gives the direction from which it forms the picture
// names.
const char* const kArrowProperty = "wrenlowArrow";  // "u" or "d"

}  // namespace

// The order of steps matters: the tool row and menu bar must exist before the minimum size is
// taken from them, and pages_, texts_ and layout_ must be set before ApplyPreferences and
// ApplyResize use them.
MainWindow::MainWindow(AppState& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  setObjectName("frmMain");
  setWindowTitle(kCaption);
  setWindowIcon(QIcon(":/imagesfiles/tree(32).svg"));

  auto* central = new QWidget(this);
  central->setObjectName("frmMainClient");
  setCentralWidget(central);
  strip_ = new QFrame(central);
  strip_->setObjectName("o_shapeToolbar");
  strip_->setFrameShape(QFrame::StyledPanel);
  strip_->setGeometry(-2, 0, 640 + 4, kStripHeight);
  BuildToolRow(strip_);

  pages_ = new QTabWidget(central);
  pages_->setObjectName("pgfMain");
  const char* const names[4] = {"edtFamily", "edtCensus", "edtHistory", "edtMisc"};
  const char* const captions[4] = {"Family", "Census", "History", "Miscellaneous"};
  const char* const page_names[4] = {"pagFamily", "pagCensus", "pagHistory", "pagMisc"};
  for (int i = 0; i < 4; ++i) {
    // Made without a parent; addTab below hands it to pages_, which then owns it.
    auto* page = new QWidget();
    page->setObjectName(page_names[i]);
    // Without this the page would not paint the Window colour that ApplyPreferences puts in its
    // palette.
    page->setAutoFillBackground(true);
    auto* t = new QPlainTextEdit(page);
    t->setObjectName(names[i]);
    t->setReadOnly(true);
    // Has to follow setReadOnly, which replaces the interaction flags; this adds selecting by
    // keyboard.
    t->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Family and Census are fixed columns and keep their lines; History and Miscellaneous are prose,
    // typed as one line per paragraph, and wrap at the area's width.
    t->setLineWrapMode(i < 2 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // Lines wider than the area scroll into view.
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    page->installEventFilter(this);
    // A scroll area's mouse events arrive at its viewport, so double clicks are watched there,
    // while the filter on the page is for its resizing.
    t->viewport()->installEventFilter(this);
    EditContextMenu::Install(t, app_.prompter);
    texts_[i] = t;
    pages_->addTab(page, captions[i]);
  }
  // activetab_ counts from 1 and tab indexes from 0: a click on History, index 2, stores 3. It
  // must follow the user's choice because Rebuild brings that page to the front again. Index -1
  // means that no tab was hit.
  connect(pages_->tabBar(), &QTabBar::tabBarClicked, this, [this](int i) {
    if (i >= 0) activetab_ = i + 1;
  });
  // A page chosen from the keyboard (arrow keys on the tabs, Ctrl+Tab) stays in front as well.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) {
    if (i >= 0) activetab_ = i + 1;
  });
  connect(pages_->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int i) {
    if (i >= 0) OpenEditorForTab(i + 1);
  });

  // ApplyResizeRule changes this in place, so it needs starting values before the first
  // ApplyResize.
  layout_ = MainLayout{640, 400, 640, 367, 644};
  resize(720, 560);

  menu_ = new MainMenu(this, app_);
  menu_->Build(this);
  // The width is the largest of three needs, the height a sum: a menu bar 22 pixels high gives 22
  // + 40 + 160 = 222.
  setMinimumSize(
      std::max({kMinWidth, strip_->layout()->minimumSize().width(), menuBar()->sizeHint().width()}),
      menuBar()->sizeHint().height() + kStripHeight + kMinPageHeight);

  if (app_.db) {
    const Prefs prefs = app_.db->GetPrefs();
    // Adding the flag keeps the other window states as they are.
    if (prefs.startmax == 1) setWindowState(windowState() | Qt::WindowMaximized);
    if (app_.dialogs) {
      app_.dialogs->font.name = Cp1252ToUtf8(Trim(prefs.textfont));
      app_.dialogs->font.size = prefs.textsize;
    }
  }
  ApplyPreferences();
  ApplyResize();
  // Windows that hand a new current.id back (full search "Go", the pedigree views' reload) bring the
  // main window to the front and have it rebuild, whether or not the desktop reports an activation.
  if (app_.windows) {
    app_.windows->SetProc("ShowMain", [this](int64_t) {
      // Restores a minimized window only; calling showNormal regardless would also undo a
      // maximized one.
      if (isMinimized()) showNormal();
      raise();
      activateWindow();
      Activate();
    });
    // A window the user closed may have changed the tables.
    app_.windows->SetProc("RefreshMain", [this](int64_t) { Activate(); });
  }
}

// Both procedures hold this window's pointer, so they must be taken out of the registry before it
// goes.
MainWindow::~MainWindow() {
  if (app_.windows) {
    app_.windows->SetProc("ShowMain", nullptr);
    app_.windows->SetProc("RefreshMain", nullptr);
  }
}

// Appends to the layout of strip_, so the layout must exist already and the order of calls is the
// order on screen. The button belongs to strip_. Callers may narrow it afterwards, as the
// drop-down buttons do with a width of 16.
QToolButton* MainWindow::AddButton(const char* name, const QIcon& picture, const QString& tip, bool enabled) {
  auto* b = new QToolButton(strip_);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(34, 34);
  if (!tip.isEmpty()) b->setToolTip(tip);
  b->setEnabled(enabled);
  b->setIcon(picture);
  strip_->layout()->addWidget(b);
  return b;
}

void MainWindow::BuildToolRow(QWidget* strip) {
  // Passing strip installs the layout on it, which AddButton needs from its first call on.
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(1);

  father_ = AddButton("CmdFather", Picture("arrowu.svg"), "Individual's Parents", true);
  father_->setProperty(kArrowProperty, "u");
  child_ = AddButton("CmdChild", Picture("arrowd.svg"), "Jump to Child", true);
  child_->setProperty(kArrowProperty, "d");
  nav_child_ = AddButton("cmdNavChild", Picture("dropdown.svg"), QString(), true);
  nav_child_->setFixedWidth(16);
  mother_ = AddButton("cmdMother", Picture("arrowu.svg"), "Spouse's Parents", true);
  mother_->setProperty(kArrowProperty, "u");
  swap_ = AddButton("CmdSwap", Picture("refresh.svg"), "Swap", true);
  nav_spouse_ = AddButton("cmdNavSpouse", Picture("dropdown.svg"), QString(), true);
  nav_spouse_->setFixedWidth(16);
  row->addSpacing(8);
  // Back, Forward and History start disabled; each completed Rebuild sets them from the visit
  // history.
  back_ = AddButton("cmdBack", Picture("previous.svg", "previous-disabled.svg"), "Back", false);
  forward_ = AddButton("cmdForward", Picture("next.svg", "next-disabled.svg"), "Forward", false);
  history_button_ = AddButton("cmdHistory", Picture("dropdown.svg"), "History", false);
  history_button_->setFixedWidth(16);
  row->addSpacing(8);
  // Edit, Add Parents and the descendancy chart start disabled, since they need a person; the
  // first rebuild that reports one enables them.
  edit_ = AddButton("cmdEdit", Picture("edit.svg", "edit-disabled.svg"), "Edit", false);
  add_parents_ =
      AddButton("cmdAddParents", Picture("addparents.svg", "addparents-disabled.svg"), "Add Parents", false);
  row->addSpacing(8);
  pedigree_ = AddButton("cmdPedigree", Picture("pedigree.svg"), "Pedigree Chart View", true);
  pedigree_lg_ = AddButton("Command2", Picture("pedigreelg.svg"), "Expanded Pedigree Chart", true);
  descendant_ = AddButton("cmdDescendant", Picture("descendants.svg"), "Descendancy Chart View", false);
  row->addSpacing(8);
  search_ = AddButton("cmdSearch1", Picture("fullsearch.svg"), "Full Search", true);
  find_ = AddButton("cmdFind", Picture("binocular.svg"), "Quick Search", true);
  row->addStretch(1);

  for (QToolButton* b : {father_, child_, mother_}) b->installEventFilter(this);

  connect(father_, &QToolButton::clicked, this, &MainWindow::FatherClicked);
  connect(child_, &QToolButton::clicked, this, &MainWindow::ChildClicked);
  connect(mother_, &QToolButton::clicked, this, &MainWindow::SpouseParentsClicked);
  connect(swap_, &QToolButton::clicked, this, &MainWindow::SwapClicked);
  // The lists open at the mouse pointer, so a lambda supplies the position that the clicked signal
  // does not carry.
  connect(nav_child_, &QToolButton::clicked, this, [this] { ShowChildList(QCursor::pos()); });
  connect(nav_spouse_, &QToolButton::clicked, this, [this] { ShowSpouseList(QCursor::pos()); });
  connect(back_, &QToolButton::clicked, this, &MainWindow::BackClicked);
  connect(forward_, &QToolButton::clicked, this, &MainWindow::ForwardClicked);
  connect(history_button_, &QToolButton::clicked, this, [this] { ShowHistoryList(QCursor::pos()); });
  connect(edit_, &QToolButton::clicked, this, &MainWindow::EditClicked);
  connect(add_parents_, &QToolButton::clicked, this, &MainWindow::AddParentsClicked);
  connect(pedigree_, &QToolButton::clicked, this, &MainWindow::PedigreeClicked);
  connect(pedigree_lg_, &QToolButton::clicked, this, &MainWindow::ExpandedPedigreeClicked);
  connect(descendant_, &QToolButton::clicked, this, &MainWindow::DescendantClicked);
  connect(search_, &QToolButton::clicked, this, &MainWindow::FullSearchClicked);
  connect(find_, &QToolButton::clicked, this, &MainWindow::QuickFindClicked);
}

// Serves three kinds of watched object: arrow buttons, pages and text viewports. It watches
// without consuming: the button and double-click branches return false, so the widget still
// handles the event, and the rest goes to the base class.
bool MainWindow::eventFilter(QObject* o, QEvent* e) {
  if (auto* b = qobject_cast<QToolButton*>(o); b && b->property(kArrowProperty).isValid()) {
    const QString dir = b->property(kArrowProperty).toString();
    const QString normal = "arrow" + dir + ".svg";
    // Resource paths are case-sensitive, so the capitals of the hover pictures must stay as they
    // are in the resources.
    const QString hover = dir == "u" ? "ArrowU_O.svg" : "ArrowD_O.svg";
    const QString pressed = "arrow" + dir + "_d.svg";
    switch (e->type()) {
      case QEvent::Enter:
        b->setIcon(Picture(hover));
        break;
      case QEvent::Leave:
        b->setIcon(Picture(normal));
        break;
      case QEvent::MouseButtonPress:
        b->setIcon(Picture(pressed));
        break;
      case QEvent::MouseButtonRelease:
        // The pointer may have been dragged off the button while it was held down; then the normal
        // picture returns instead of the hover one.
        b->setIcon(Picture(b->underMouse() ? hover : normal));
        break;
      default:
        break;
    }
    // Returning true would keep the press and release from the button, and its clicked signal
    // would never come.
    return false;
  }
  // The tab widget sizes its pages itself, possibly after ApplyResize has run, so the text is
  // fitted again to the page's new size.
  if (e->type() == QEvent::Resize) {
    for (int i = 0; i < 4; ++i)
      if (o == pages_->widget(i)) FitText(i);
  }
  if (e->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < 4; ++i) {
      if (texts_[i] && o == texts_[i]->viewport()) {
        OpenEditorForTab(i + 1);
        return false;
      }
    }
  }
  return QMainWindow::eventFilter(o, e);
}

// Reads the preferences anew on every call, so changes made in another window show at the next
// Activate. Without a database the present look stays.
void MainWindow::ApplyPreferences() {
  if (!app_.db) return;
  const Prefs prefs = app_.db->GetPrefs();
  QPalette wp = palette();
  wp.setColor(QPalette::Window, QtColour(prefs.formcolor));
  setPalette(wp);
  setAutoFillBackground(true);
  for (int i = 0; i < pages_->count(); ++i) {
    QWidget* page = pages_->widget(i);
    QPalette pp = page->palette();
    pp.setColor(QPalette::Window, QtColour(prefs.pgfcolor));
    page->setPalette(pp);
  }
  const QString fixed = QString::fromStdString(Cp1252ToUtf8(Trim(prefs.textfont)));
  const QString prop = QString::fromStdString(Cp1252ToUtf8(Trim(prefs.textfont2)));
  for (int i = 0; i < 4; ++i) {
    QPlainTextEdit* t = texts_[i];
    QPalette tp = t->palette();
    tp.setColor(QPalette::Base, QtColour(prefs.edbcolor));
    tp.setColor(QPalette::Text, QtColour(prefs.textcolor));
    t->setPalette(tp);
    // The font's family only: sizes stay as designed.
    QFont f = t->font();
    f.setFamily(i < 2 ? fixed : prop);
    // The hint guides the choice of a substitute when the named family is not installed: Family
    // and Census need equal character widths for their columns, the two prose pages do not.
    f.setStyleHint(i < 2 ? QFont::TypeWriter : QFont::SansSerif);
    f.setFixedPitch(i < 2);
    f.setPointSize(10);
    t->setFont(f);
  }
}

// The rule gets the area below the tool row: a client area of 720 by 540 is passed as 720 by 500.
// The texts come last because FitText reads the page sizes that follow from the new geometry of
// pages_.
void MainWindow::ApplyResize() {
  QWidget* c = centralWidget();
  if (!c) return;
  ApplyResizeRule(c->width(), c->height() - kStripHeight, &layout_);
  strip_->setGeometry(-2, 0, layout_.strip_w, kStripHeight);
  pages_->setGeometry(0, kStripHeight, layout_.tab_w, layout_.tab_h);
  for (int i = 0; i < 4; ++i) FitText(i);
}

void MainWindow::FitText(int i) {
  // The rule's size, within the page: the area's scroll bars and frame never fall outside the tab frame.
  const QWidget* page = pages_->widget(i);
  // The smaller value wins: a rule width of 720 on a page 712 wide gives 712.
  texts_[i]->setGeometry(0, 0, std::min(layout_.text_w, page->width()),
                         std::min(layout_.text_h, page->height()));
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  ApplyResize();
}

void MainWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The event comes on losing activation too; the second test lets through just the gain, when the
  // user returns from another window that may have changed data.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) Activate();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  // Closing the main window ends the program.
  if (app_.cleanup) app_.cleanup();
}

// The entry for everything but a move. Preferences are applied even with no person chosen, while
// the pages are rebuilt only for an id above 0. Returning early during a rebuild keeps an
// activation event from starting it again.
void MainWindow::Activate() {
  if (in_rebuild_) return;
  ApplyPreferences();
  if (app_.current.id > 0) Rebuild();
  ApplyResize();
}

// Callers set app_.current.id, and navstate_ for a directed move, beforehand. RebuildMainPages
// uses the hint to pick the number to show: from number 6 with the father hint, a father holding
// 40 and 12 is shown as 12.
void MainWindow::Rebuild() {
  if (!app_.db || in_rebuild_) return;
  in_rebuild_ = true;
  const bool person = RebuildMainPages(*app_.db, app_.db->GetPrefs(), navstate_, &app_.current, &famnum_,
                                       &history_, &genptr_);
  // A hint counts for one move. Left in place, the next activation would apply the father or swap
  // step again to a person already reached.
  navstate_ = ahnen::NavHint::kNone;  // the rebuild's last step
  if (person) {
    edit_->setEnabled(true);
    add_parents_->setEnabled(true);
    descendant_->setEnabled(true);
  }
  back_->setEnabled(history_.BackEnabled());
  forward_->setEnabled(history_.ForwardEnabled());
  history_button_->setEnabled(history_.HistoryEnabled());
  ShowTexts();
  // Puts the user's page in front: activetab_ 3 is index 2, History.
  pages_->setCurrentIndex(activetab_ - 1);
  in_rebuild_ = false;
}

void MainWindow::ShowTexts() {
  // The order must match texts_ as the constructor fills it, since both are walked with the same
  // index.
  const std::string* src[4] = {&genptr_.family, &genptr_.census, &genptr_.history, &genptr_.misc};
  for (int i = 0; i < 4; ++i) {
    const QString s = Screen(*src[i]);
    // Unchanged text keeps its selection and scroll position.
    if (texts_[i]->toPlainText() != s) texts_[i]->setPlainText(s);
  }
}

// An empty move leaves person, hint and pages untouched. Otherwise id and hint are both set before
// Rebuild, which reads them together.
void MainWindow::MoveTo(const std::optional<Move>& m) {
  if (!m) return;
  app_.current.id = m->target;
  navstate_ = m->hint;
  Rebuild();
}

// father_id is the value that the last rebuild left in app_.current, so the button follows the
// person on show.
void MainWindow::FatherClicked() {
  if (app_.db) MoveTo(FatherMove(*app_.db, app_.current.id, app_.current.father_id));
}

// Needs no stored child id: ChildMove finds the child from the tables.
void MainWindow::ChildClicked() {
  if (app_.db) MoveTo(ChildMove(*app_.db, app_.current.id));
}

void MainWindow::SpouseParentsClicked() {
  if (app_.db) MoveTo(SpouseParentsMove(*app_.db, app_.current.id, app_.current.spouse_father_id));
}

// Needs no database test here, because SwapMove looks nothing up and Rebuild returns by itself
// without a database.
void MainWindow::SwapClicked() { MoveTo(SwapMove(app_.current.id, app_.current.spouse_id)); }

// Sets no hint: the last completed Rebuild left navstate_ at kNone. With nothing to go back to,
// the person stays.
void MainWindow::BackClicked() {
  if (auto id = history_.Back()) {
    app_.current.id = *id;
    Rebuild();
  }
}

void MainWindow::ForwardClicked() {
  if (auto id = history_.Forward()) {
    app_.current.id = *id;
    Rebuild();
  }
}

void MainWindow::OpenEditorForTab(int tab) {
  if (app_.current.id <= 0 || !app_.windows) return;
  // Indexed by the tab number counted from 1; entry 0 is a filler. A double click on History,
  // index 2, arrives as tab 3 and opens page 5. Numbers outside 1 to 4 open page 1.
  static const int kEditorPage[5] = {1, 1, 4, 5, 6};  // Family, Census, History, Miscellaneous
  const int page = (tab >= 1 && tab <= 4) ? kEditorPage[tab] : 1;
  app_.windows->Open("frmAddEdit", WindowArgs{app_.current.id, page, 0, {}});
}

void MainWindow::EditClicked() { OpenEditorForTab(1); }

void MainWindow::AddParentsClicked() {
  if (app_.windows) app_.windows->Call("AddParents", app_.current.id);
}

void MainWindow::QuickFindClicked() {
  // The search folder's procedure runs frmLookUp modally and leaves its result in app_.current.id.
  if (!app_.db || !app_.windows || !app_.windows->Call("QuickFind")) return;
  // A found person is not a step along a line. With no hint, a number that the search left is kept
  // if the person holds it: 6 stays 6 for someone holding 20 and 6.
  navstate_ = ahnen::NavHint::kNone;
  // The main window takes the keyboard back, also where no window manager hands it over.
  raise();
  activateWindow();
  // Called outright, since activateWindow brings no activation event when the window is active
  // already.
  Activate();
}

void MainWindow::FullSearchClicked() {
  if (app_.windows) app_.windows->Open("frmSearch");
}

void MainWindow::PedigreeClicked() {
  if (app_.windows) app_.windows->Open("frmPedPageView", WindowArgs{app_.current.id, 0, 0, {}});
}

void MainWindow::ExpandedPedigreeClicked() {
  if (app_.windows) app_.windows->Open("frmPedPageViewLg", WindowArgs{app_.current.id, 0, 0, {}});
}

void MainWindow::DescendantClicked() {
  if (app_.windows) app_.windows->Open("frmTreeView", WindowArgs{app_.current.id, 0, 0, {}});
}

// Gives nullptr and opens nothing without a database or a current person.
NavPopup* MainWindow::ShowChildList(const QPoint& global_pos) {
  if (!app_.db || app_.current.id <= 0) return nullptr;
  return NavLists::ShowRows(ChildListRows(*app_.db, app_.current.id), this, this, global_pos);
}

NavPopup* MainWindow::ShowSpouseList(const QPoint& global_pos) {
  if (!app_.db || app_.current.id <= 0) return nullptr;
  return NavLists::ShowRows(SpouseListRows(*app_.db, app_.current.id), this, this, global_pos);
}

// Works from the visits alone, so it needs neither the database nor a current person.
NavPopup* MainWindow::ShowHistoryList(const QPoint& global_pos) {
  return NavLists::ShowHistory(this, this, global_pos);
}

// A choice from a list may lead to someone who is no father, child or spouse in the sense of the
// hints, so the hint is cleared.
void MainWindow::NavGoto(int64_t id) {
  app_.current.id = id;
  navstate_ = ahnen::NavHint::kNone;
  Rebuild();
}

// Like Back and Forward, relies on the kNone that the last rebuild left.
void MainWindow::NavHistoryGoto(int64_t id) {
  app_.current.id = id;
  Rebuild();
}

}  // namespace wrenlow
