/*
 * Shows a person's descendants as a tree, with the details of one chosen node beside it. The
 * constructor makes the controls and, given a root person, fills the model; a click or a change of
 * the current row then leads to ShowNode, which notes the node's index and loads its texts, and a
 * double-click on the details opens that node's person in the editor. The index fits the present
 * node list alone, so a rebuild sets it back to 0. Without a root person the window opens empty
 * and closes itself once activated.
 */
#include "views/tree_view_window.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>

#include "data/database.h"
#include "data/format/code_page.h"
#include "shell/app_state.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"
#include "views/descendancy_tree.h"
#include "views/descendancy_tree_model_qt.h"

namespace wrenlow {
namespace {

constexpr int kMinWidth = 750, kMinHeight = 600;
constexpr int kPanelWidth = 320;  // the details at the right
constexpr int kMargin = 8;
constexpr int kHelpTopic = 7;

// A detail label's text for the screen: "\r" line ends to lines.
QString ScreenText(const std::string& cp1252) {
  QString s = QString::fromStdString(Cp1252ToUtf8(cp1252));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

}  // namespace

TreeViewWindow::TreeViewWindow(AppState& app, int64_t base_id, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), base_id_(base_id) {
  setObjectName(QStringLiteral("frmTreeView"));
  setWindowTitle(QStringLiteral("Tree View"));
  setWindowIcon(QIcon(QStringLiteral(":/imagesfiles/descendants.svg")));
  if (app_.windows) app_.windows->CheckSplash();

  lblLabel2_ = new QLabel(QStringLiteral("Click on a name to see detailed information on the right."), this);
  lblLabel2_->setObjectName(QStringLiteral("lblLabel2"));

  model_ = new DescendancyTreeModel(this);
  tree_ = new QTreeView(this);
  tree_->setObjectName(QStringLiteral("oTree"));
  // setModel gives the view a new selection model, so the currentChanged connection further down
  // has to come after it, and giving the view another model later would lose that connection.
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("fraDetail"));
  static_cast<QFrame*>(panel_)->setFrameShape(QFrame::StyledPanel);
  static_cast<QFrame*>(panel_)->setFrameShadow(QFrame::Sunken);
  panel_->setAutoFillBackground(true);
  panel_->setBackgroundRole(QPalette::Base);
  panel_->setToolTip(QStringLiteral("Double-click to edit this person"));
  panel_->installEventFilter(this);
  auto detail = [this](const char* name, bool wrap) {
    auto* l = new QLabel(panel_);
    l->setObjectName(QString::fromLatin1(name));
    // Plain text, so that a "<" in a stored name or date is shown and not taken for markup.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(wrap);
    l->installEventFilter(this);
    return l;
  };
  lblKey_ = detail("lblKey", false);
  lblName_ = detail("lblName", true);
  lblQView_ = detail("lblQView", false);
  lblMiscInfo_ = detail("lblMiscInfo", true);

  imgHelp_ = new QLabel(this);
  imgHelp_->setObjectName(QStringLiteral("imgHelp"));
  imgHelp_->setToolTip(QStringLiteral("Help"));
  imgHelp_->setCursor(Qt::PointingHandCursor);
  imgHelp_->setPixmap(QIcon(QStringLiteral(":/imagesfiles/help.svg")).pixmap(QSize(24, 24)));
  imgHelp_->setAlignment(Qt::AlignCenter);
  imgHelp_->installEventFilter(this);

  cmdRefresh_ = new QPushButton(QStringLiteral("Refresh"), this);
  cmdRefresh_->setObjectName(QStringLiteral("cmdRefresh"));
  cmdRefresh_->setToolTip(QStringLiteral("Refresh View"));
  cmdPrint_ = new QPushButton(this);
  cmdPrint_->setObjectName(QStringLiteral("cmdPrint"));
  cmdPrint_->setToolTip(QStringLiteral("Print"));
  cmdPrint_->setIcon(QIcon(QStringLiteral(":/imagesfiles/printer(32).svg")));
  cmdPrint_->setIconSize(QSize(24, 24));
  cmdExpand_ = new QPushButton(QStringLiteral("(Expand All)"), this);
  cmdExpand_->setObjectName(QStringLiteral("cmdExpand"));
  for (QPushButton* b : {cmdRefresh_, cmdPrint_, cmdExpand_}) b->setAutoDefault(false);

  connect(cmdRefresh_, &QPushButton::clicked, this, &TreeViewWindow::Refresh);
  // Needed beside currentChanged: Build has already made the root current, so a first click on the
  // root changes nothing there and this signal alone shows its details. A click on another node
  // runs ShowNode twice, for the same node.
  connect(tree_, &QTreeView::clicked, this,
          [this](const QModelIndex& i) { ShowNode(DescendancyTreeModel::NodeOf(i)); });
  // A node reached from the keyboard shows its details as a click would.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (current.isValid()) ShowNode(DescendancyTreeModel::NodeOf(current));
          });

  setMinimumSize(kMinWidth, kMinHeight);
  resize(820, 640);
  setAutoFillBackground(true);
  // Near the left edge of the screen; an earlier tree view's place, when the window takes one, is set
  // after this.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    // Uses the height set just above: with 1040 available the window starts (1040 - 640) / 2 = 200
    // down; with 600 the half is -20 and the 10 applies, which keeps the top on the screen.
    move(r.left() + 10, r.top() + std::max(10, (r.height() - height()) / 2));
  }

  // Opening: the print and expand buttons never act; the tree is built for a root person.
  cmdPrint_->setEnabled(false);
  cmdExpand_->setEnabled(false);
  if (base_id_ >= 1) {
    Build();
    ClearDetails();
  }
  // A widget not yet shown gets its resize event when it is shown; this call gives the controls
  // their places before that.
  ApplyResize();
}

void TreeViewWindow::Build() {
  current_node_ = 0;
  model_->SetNodes(app_.db ? BuildDescendancyTree(*app_.db, base_id_) : std::vector<TreeNode>());
  if (model_->nodes().empty()) return;
  // The root's children show at once; deeper generations open on demand.
  const QModelIndex root = model_->IndexOfNode(0);
  tree_->expand(root);
  // The keyboard starts at the root, without showing its details before the user chooses a node.
  QSignalBlocker quiet(tree_->selectionModel());
  tree_->selectionModel()->setCurrentIndex(root, QItemSelectionModel::NoUpdate);
}

void TreeViewWindow::ClearDetails() {
  for (QLabel* l : {lblKey_, lblName_, lblQView_, lblMiscInfo_}) l->clear();
}

void TreeViewWindow::Refresh() {
  cmdPrint_->setEnabled(false);
  cmdExpand_->setEnabled(false);
  if (base_id_ >= 1) {
    Build();
    ClearDetails();
  }
  Activated();
}

void TreeViewWindow::ShowNode(int node) {
  const std::vector<TreeNode>& nodes = model_->nodes();
  if (node < 0 || static_cast<size_t>(node) >= nodes.size() || !app_.db) return;
  current_node_ = node;
  const TreeDetails d = TreeNodeDetails(*app_.db, nodes[static_cast<size_t>(node)].id);
  lblKey_->setText(ScreenText(d.key));
  lblName_->setText(ScreenText(d.name));
  lblQView_->setText(ScreenText(d.qview));
  lblMiscInfo_->setText(ScreenText(d.misc));
}

void TreeViewWindow::EditCurrent() {
  const std::vector<TreeNode>& nodes = model_->nodes();
  if (nodes.empty() || !app_.windows) return;
  // After a rebuild, when no node has been chosen yet, this is the root, so a double-click on the
  // still empty details opens the root person.
  const size_t node =
      static_cast<size_t>(current_node_) < nodes.size() ? static_cast<size_t>(current_node_) : 0;
  app_.windows->Open("frmAddEdit", WindowArgs{nodes[node].id, 1, 0, {}});
}

void TreeViewWindow::Activated() {
  if (closing_) return;
  if (app_.db) {
    QPalette p = palette();
    // Read again at each activation, so a colour changed meanwhile shows when the user comes back;
    // the details panel is painted in the Base role and keeps its own.
    p.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
    setPalette(p);
  }
  if (base_id_ < 1) {
    // Set before the question: a message box takes the activation and gives it back when it
    // closes, and that second activation must return at once instead of asking again.
    closing_ = true;
    if (app_.prompter) app_.prompter->Ask(TreeNeedNumberPrompt());
    close();
  }
}

// At 820 by 640, panel_x = 820 - 8 - 320 = 492 and button_y = 640 - 8 - 32 = 600, so the tree is
// 476 wide with 8 free on each side, and the panel runs from 34 down to 592, 8 above the buttons.
void TreeViewWindow::ApplyResize() {
  const int w = width(), h = height();
  const int panel_x = w - kMargin - kPanelWidth;
  const int button_y = h - kMargin - 32;
  lblLabel2_->setGeometry(kMargin, kMargin, panel_x - 2 * kMargin, 22);
  tree_->setGeometry(kMargin, kMargin + 26, panel_x - 2 * kMargin, h - 2 * kMargin - 26);
  imgHelp_->setGeometry(w - kMargin - 28, kMargin - 2, 28, 28);
  panel_->setGeometry(panel_x, kMargin + 26, kPanelWidth, button_y - kMargin - (kMargin + 26));
  const int inner = kPanelWidth - 16;
  const int line = fontMetrics().lineSpacing();
  lblKey_->setGeometry(8, 8, inner, 2 * line + 2);
  lblName_->setGeometry(8, 8 + 2 * line + 10, inner, 2 * line + 2);
  const int qview_y = 8 + 4 * line + 20;
  lblQView_->setGeometry(8, qview_y, inner, 11 * line + 2);
  const int misc_y = qview_y + 11 * line + 12;
  // Takes the height the panel has left, or one line when a large font fills it. It reads the
  // panel's height, so the panel must be placed first.
  lblMiscInfo_->setGeometry(8, misc_y, inner, std::max(line, panel_->height() - misc_y - 8));
  cmdPrint_->setGeometry(panel_x, button_y, 40, 32);
  cmdExpand_->setGeometry(panel_x + 48, button_y, 110, 32);
  cmdRefresh_->setGeometry(w - kMargin - 100, button_y, 100, 32);
}

void TreeViewWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Losing the activation sends the same event, hence the isActiveWindow test.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) Activated();
}

void TreeViewWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shown_once_) return;
  shown_once_ = true;
  // Where the desktop reports no activation (offscreen, some window managers), the check still runs once.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop, once the show event is done; tied to this window, the timer is
    // dropped if the window is destroyed first. If an activation came earlier, closing_ keeps the
    // question from being asked twice.
    if (base_id_ < 1) Activated();
  });
}

void TreeViewWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ApplyResize();
}

bool TreeViewWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick &&
      (watched == panel_ || watched == lblKey_ || watched == lblName_ || watched == lblQView_ ||
       watched == lblMiscInfo_)) {
    EditCurrent();
    // Passed on, a label's double-click would go up to the panel, whose filter would open the
    // editor a second time.
    return true;
  }
  if (watched == imgHelp_ && e->type() == QEvent::MouseButtonRelease) {
    if (app_.windows && app_.windows->IsRegistered("frmHelp"))
      app_.windows->Open("frmHelp", WindowArgs{kHelpTopic, 0, 0, {}});
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace wrenlow
