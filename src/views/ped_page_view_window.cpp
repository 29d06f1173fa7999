/*
 * Shows a person's ancestors as joined boxes, four generations deep or five in the expanded kind,
 * and lets the user move through the tree from there. Slots number the boxes: 1 is the base
 * person, and the parents of slot s are 2s (father) and 2s+1 (mother). Navigation changes base_id_
 * and then calls Refresh, which rebuilds page_ from the database and passes it to the canvas. The
 * canvas keeps only texts and found flags; clicks, editing and printing go back to page_. Clicks
 * on boxes arrive through the window's event filter, which reads the slot from a property on the
 * label.
 */
#include "views/ped_page_view_window.h"

#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "data/database.h"
#include "data/format/code_page.h"
#include "shell/app_state.h"
#include "shell/common_dialog.h"
#include "shell/pref_colour_qt.h"
#include "shell/printer.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace views {

namespace {

constexpr int kMargin = 10;  // around the chart
constexpr int kJoin = 22;    // between two columns, where the connecting lines run
constexpr int kPad = 4;      // inside a box
const char* const kSlotProperty = "pedigreeSlot";

// The names and details in a page are in code page 1252, while QString::fromStdString expects
// UTF-8; without the conversion accented letters would come out wrong.
QString Screen(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

}  // namespace

// A label that shows as much of its text as fits, ending in "…" when cut; text() stays the whole text.
class FittingLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // Replaces QLabel's own painting, so a frame, pixmap or rich text set on this label would not be
  // drawn. The text is cut anew at each paint and so follows the width after a resize.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    // The foreground role of a label is WindowText unless changed, the same role
    // PedigreeCanvas::Show sets to tell recorded people from empty places.
    p.setPen(palette().color(foregroundRole()));
    const QRect r = contentsRect();
    p.drawText(r, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
  }
};

// The chart: the background picture, one framed box per slot holding its name and detail labels, and the
// lines joining each child's box to the boxes of its father and mother.
class PedigreeCanvas : public QWidget {
 public:
  // Creates the labels once; later pages only change their texts. The number of generations is
  // fixed here, so a page passed to Show must not have more: four generations fill 15 slots, five
  // fill 31.
  PedigreeCanvas(int generations, QWidget* parent) : QWidget(parent), generations_(generations) {
    setObjectName("shpChart");
    const int count = BoxCount(generations);
    QFont name_font = font();
    name_font.setBold(true);
    QFont detail_font = font();
    // The fifth generation puts 16 boxes in the last column instead of 8, so the fonts shrink, but
    // not below 7 points: a 9 point font gives 8.5 for names and 8 for details. A font sized in
    // pixels reports -1 and ends at 7.
    if (generations == 5) {
      name_font.setPointSizeF(std::max(7.0, name_font.pointSizeF() - 0.5));
      detail_font.setPointSizeF(std::max(7.0, detail_font.pointSizeF() - 1.0));
    }
    for (int slot = 1; slot <= count; ++slot) {
      auto* name = new FittingLabel(this);
      name->setObjectName(QString("Label%1").arg(slot));
      name->setFont(name_font);
      name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      name->setProperty(kSlotProperty, slot);
      auto* detail = new FittingLabel(this);
      detail->setObjectName(QString("Label%1d").arg(slot));
      detail->setFont(detail_font);
      detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      // Slot 1 is the base person already shown, so it gets no hand cursor, just as the window
      // installs its click filter from slot 2 on.
      if (slot >= 2) name->setCursor(Qt::PointingHandCursor);
      names_.push_back(name);
      details_.push_back(detail);
    }
    // Until the first Show the boxes count as not found and are painted dashed.
    found_.assign(static_cast<size_t>(count), false);
  }

  // Slots start at 1 and the vectors at 0. The range is not checked, so callers must stay within 1
  // to the number of boxes.
  QLabel* name(int slot) const { return names_[static_cast<size_t>(slot - 1)]; }
  QLabel* detail(int slot) const { return details_[static_cast<size_t>(slot - 1)]; }

  void SetBackground(const QPixmap& pic) {
    background_ = pic;
    update();
  }

  // Updates just the slots the page contains; a slot left out would keep its earlier text and
  // flag.
  void Show(const PedigreePage& page) {
    for (const PedigreeBox& b : page.boxes) {
      QLabel* n = name(b.slot);
      n->setText(Screen(b.name));
      // The tooltip carries the whole name and detail because the labels may be cut. An empty
      // place shows its name text alone.
      n->setToolTip(b.found && !b.detail.empty() ? Screen(b.name) + "\n" + Screen(b.detail) : Screen(b.name));
      QPalette pal = n->palette();
      pal.setColor(QPalette::WindowText, b.found ? QColor(20, 20, 20) : QColor(120, 120, 120));
      n->setPalette(pal);
      detail(b.slot)->setText(Screen(b.detail));
      detail(b.slot)->setToolTip(n->toolTip());
      found_[static_cast<size_t>(b.slot - 1)] = b.found;
    }
    // The height of a name label depends on whether its detail is empty, so new texts need a new
    // placement even when the size has not changed. The update after it repaints borders and
    // lines, which belong to the canvas and not to the labels.
    Place();
    update();
  }

  // The box of `slot` in widget coordinates.
  QRect BoxRect(int slot) const {
    // For slot 6 the loop passes 2 and 4 and stops at 8, giving g = 2.
    int g = 0;
    while ((2 << g) <= slot) ++g;  // generation of the slot: 2^g <= slot < 2^(g+1)
    // The place within the column, from 0: slot 6 gives 6 - 4 = 2, the third of four boxes.
    const int t = slot - (1 << g);
    const int col_w = ColumnWidth();
    const int x = kMargin + g * (col_w + kJoin);
    // Each column divides the same height into 2^g bands and centres a box in its band, which puts
    // a child midway between its parents. At height 640, slot 6 has a band of 620 / 4 = 155 and
    // its centre at 10 + 387 = 397; slot 7 is at 552, and their child, slot 3, at 10 + 465 = 475.
    const double band = static_cast<double>(height() - 2 * kMargin) / (1 << g);
    const int h = BoxHeight();
    const int yc = kMargin + static_cast<int>(band * (t + 0.5));
    return QRect(x, yc - h / 2, col_w, h);
  }

  // Allows 120 pixels for a column and 3 between the boxes of the last column, the fullest one.
  // Four generations need a width of 20 + 480 + 66 = 566.
  QSize minimumSizeHint() const override {
    const int rows = 1 << (generations_ - 1);
    return QSize(2 * kMargin + generations_ * 120 + (generations_ - 1) * kJoin,
                 2 * kMargin + rows * (BoxHeight() + 3));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

  // The labels are in no layout, so they are positioned by hand here, after each resize and each
  // new page.
  void Place() {
    for (int slot = 1; slot <= static_cast<int>(names_.size()); ++slot) {
      const QRect box = BoxRect(slot).adjusted(kPad, 2, -kPad, -2);
      // A box without a detail line shows its name in the middle.
      const int name_h = detail(slot)->text().isEmpty() ? box.height() : name(slot)->fontMetrics().height();
      name(slot)->setGeometry(box.x(), box.y(), box.width(), name_h);
      // Without a detail line the name takes the whole box and this height becomes 0; the lower
      // limit keeps it from going negative when the box is lower than a line of text.
      detail(slot)->setGeometry(box.x(), box.y() + name_h, box.width(), std::max(0, box.height() - name_h));
    }
  }

  // The order makes the layers: background, lines, then boxes over the lines. Qt paints the labels
  // afterwards, being child widgets, so their text ends up on top.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The picture is stretched to the canvas without keeping its proportions.
    if (!background_.isNull()) p.drawPixmap(rect(), background_);
    const int count = static_cast<int>(names_.size());
    // Lines: from the right edge of each child's box to a bar joining its parents' boxes.
    QPen line(QColor(70, 70, 90));
    line.setWidthF(1.4);
    p.setPen(line);
    // Stops at the last slot whose parents are both on the chart. With 15 boxes that is slot 7,
    // whose mother is 15; slots 8 to 15 form the last column and have no lines to the right.
    for (int slot = 1; 2 * slot + 1 <= count; ++slot) {
      const QRect child = BoxRect(slot), father = BoxRect(2 * slot), mother = BoxRect(2 * slot + 1);
      // The upright bar runs in the middle of the 22 pixel gap, 11 pixels past the child's box.
      const int xj = child.right() + kJoin / 2;
      const int yc = child.center().y();
      // QRect::right() is the last pixel inside the box, so the line begins one further on.
      p.drawLine(child.right() + 1, yc, xj, yc);
      p.drawLine(xj, father.center().y(), xj, mother.center().y());
      p.drawLine(xj, father.center().y(), father.left(), father.center().y());
      p.drawLine(xj, mother.center().y(), mother.left(), mother.center().y());
    }
    // Boxes: a recorded person on white, an empty place dashed and faint.
    for (int slot = 1; slot <= count; ++slot) {
      // Half a pixel inwards puts a one pixel border on the centre of the pixels; on the edge
      // between two, antialiasing would blur it.
      const QRectF r = QRectF(BoxRect(slot)).adjusted(0.5, 0.5, -0.5, -0.5);
      const bool found = found_[static_cast<size_t>(slot - 1)];
      QPen border(found ? QColor(60, 60, 90) : QColor(150, 150, 160));
      border.setWidthF(slot == 1 ? 2.0 : 1.0);
      if (!found) border.setStyle(Qt::DashLine);
      p.setPen(border);
      // Both fills are partly transparent, the empty places more so, and let the background
      // picture show through.
      p.setBrush(found ? QColor(255, 255, 255, 235) : QColor(250, 250, 250, 170));
      p.drawRoundedRect(r, 4, 4);
    }
  }

 private:
  // Shares out what margins and gaps leave: a 1000 pixel canvas with four generations gives (1000
  // - 20 - 66) / 4 = 228. The minimum of 40 keeps the width positive while the widget is still
  // very small.
  int ColumnWidth() const {
    return std::max(40, (width() - 2 * kMargin - (generations_ - 1) * kJoin) / generations_);
  }
  // One height for the boxes of every column, set by the last column, where room is tightest. With
  // text 30 high and 16 rows in 700 pixels, room is 680 / 16 - 4 = 38, between the limits 34 and
  // 40, so 38 is used. In a lower window the limit of text + 4 wins, and boxes may then touch
  // rather than cut their text.
  int BoxHeight() const {
    const int text =
        names_.empty() ? 30 : names_[0]->fontMetrics().height() + details_[0]->fontMetrics().height();
    const int rows = 1 << (generations_ - 1);
    const int room = height() > 0 ? (height() - 2 * kMargin) / rows - 4 : text + 8;
    return std::max(text + 4, std::min(text + 10, room));
  }

  int generations_;
  std::vector<QLabel*> names_, details_;
  std::vector<bool> found_;
  QPixmap background_;
};

}  // namespace views

namespace {

// Leaves room for the 34 pixel buttons and the margins of 2 above and below.
constexpr int kStripHeight = 40;

// Without a second picture Qt derives the disabled look from the normal one.
QIcon Picture(const QString& name, const QString& disabled = QString()) {
  QIcon icon(":/imagesfiles/" + name);
  if (!disabled.isEmpty()) icon.addFile(":/imagesfiles/" + disabled, QSize(), QIcon::Disabled);
  return icon;
}

}  // namespace

// Builds strip, canvas and connections first and calls Refresh last, since Refresh writes to the
// canvas and, in the expanded kind, to the history buttons. The widget deletes itself when closed,
// so it has to be created with new.
PedPageViewWindow::PedPageViewWindow(AppState& app, int64_t id, Kind kind, QWidget* parent)
    : QWidget(parent), app_(app), kind_(kind), base_id_(views::StartIdentifier(id)) {
  const bool expanded = kind_ == Kind::kExpanded;
  setObjectName(expanded ? "frmPedPageViewLg" : "frmPedPageView");
  setWindowTitle(expanded ? "Expanded Pedigree (Page View)" : "Pedigree (Page View)");
  setWindowIcon(QIcon(expanded ? ":/imagesfiles/pedigreelg.svg" : ":/imagesfiles/pedigree.svg"));
  setAttribute(Qt::WA_DeleteOnClose);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  strip_ = new QFrame(this);
  strip_->setObjectName("o_shapeToolbar");
  static_cast<QFrame*>(strip_)->setFrameShape(QFrame::StyledPanel);
  strip_->setFixedHeight(kStripHeight);
  auto* row = new QHBoxLayout(strip_);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(1);
  column->addWidget(strip_);

  // The same object name means different buttons in the two kinds: "cmdBack" is the step down a
  // generation on the plain page, but the history's Back in the expanded one.
  const char* down_name = expanded ? "cmdDown" : "cmdBack";
  down_ = AddButton(down_name, "ArrowL.svg", QString(), "Move down one generation");
  down_->installEventFilter(this);  // the mouse-over and pressed pictures
  navlist_ = AddButton("cmdNavlist", "dropdown.svg", QString(), QString());
  navlist_->setFixedWidth(16);
  if (expanded) {
    row->addSpacing(8);
    back_ = AddButton("cmdBack", "previous.svg", "previous-disabled.svg", "Back");
    history_button_ = AddButton("cmdHistory", "dropdown.svg", QString(), "History");
    history_button_->setFixedWidth(16);
    forward_ = AddButton("cmdForward", "next.svg", "next-disabled.svg", "Forward");
    back_->setEnabled(false);
    forward_->setEnabled(false);
    history_button_->setEnabled(false);
    row->addSpacing(8);
    edit_ = AddButton("cmdEdit", "edit.svg", "edit-disabled.svg", "Edit");
  }
  row->addSpacing(8);
  print_ = AddButton("cmdPrint", "moz-printer.svg", QString(), "Print");
  reload_ = AddButton("cmdReload", "refresh.svg", QString(), "Reload Main Page");
  if (expanded) {
    help_ = AddButton("cmdHelp", "help.svg", QString(), "Help");
  } else {
    // The plain page uses a label for Help. A label has no clicked signal, so its click is caught
    // in eventFilter. help_ holds either widget, and the cast to QToolButton further down is valid
    // just for the expanded kind.
    auto* help = new QLabel(strip_);
    help->setObjectName("Image1");
    help->setPixmap(QIcon(":/imagesfiles/help.svg").pixmap(24, 24));
    help->setToolTip("Help");
    help->setCursor(Qt::PointingHandCursor);
    help->setFixedSize(34, 34);
    help->setAlignment(Qt::AlignCenter);
    help->installEventFilter(this);
    row->addWidget(help);
    help_ = help;
  }
  row->addStretch(1);

  // The 4 or 5 here must agree with the number Refresh passes to BuildPedigreePage, because the
  // canvas looks its labels up by the slots of that page.
  canvas_ = new views::PedigreeCanvas(expanded ? 5 : 4, this);
  column->addWidget(canvas_, 1);
  for (int slot = 2; slot <= views::BoxCount(expanded ? 5 : 4); ++slot)
    canvas_->name(slot)->installEventFilter(this);

  connect(down_, &QToolButton::clicked, this, &PedPageViewWindow::DownOneGeneration);
  connect(navlist_, &QToolButton::clicked, this, [this] { ShowChildren(QCursor::pos()); });
  connect(print_, &QToolButton::clicked, this, &PedPageViewWindow::Print);
  connect(reload_, &QToolButton::clicked, this, &PedPageViewWindow::ReloadMain);
  if (expanded) {
    connect(back_, &QToolButton::clicked, this, &PedPageViewWindow::Back);
    connect(forward_, &QToolButton::clicked, this, &PedPageViewWindow::Forward);
    connect(history_button_, &QToolButton::clicked, this, [this] { ShowHistory(QCursor::pos()); });
    connect(edit_, &QToolButton::clicked, this, &PedPageViewWindow::EditBase);
    connect(static_cast<QToolButton*>(help_), &QToolButton::clicked, this, &PedPageViewWindow::Help);
  }

  // The background picture: the user's own, when the working folder holds one.
  if (app_.db) {
    const std::filesystem::path pic = app_.db->folder() / (expanded ? "PedigreeBgLg.jpg" : "PedigreeBg.jpg");
    // With an error code, exists() reports trouble such as an unreadable folder as false instead
    // of throwing out of the constructor.
    std::error_code ec;
    if (std::filesystem::exists(pic, ec)) {
      // Going through UTF-8 keeps folder names with letters outside the system's code page intact.
      const std::u8string u8 = pic.u8string();
      QPixmap bg(QString::fromUtf8(reinterpret_cast<const char*>(u8.data()), static_cast<int>(u8.size())));
      // A file that is not a readable picture gives a null pixmap and is passed over, leaving the
      // chart without a background.
      if (!bg.isNull()) canvas_->SetBackground(bg);
    }
  }

  if (expanded) {
    setMinimumSize(880, 700);
    resize(1120, 780);
  } else {
    setMinimumSize(640, 480);
    resize(1000, 640);
  }
  Refresh();
}

PedPageViewWindow::~PedPageViewWindow() = default;

// Appends to the strip's layout, so the order of the calls is the order of the buttons from left
// to right.
QToolButton* PedPageViewWindow::AddButton(const char* name, const QString& picture, const QString& disabled,
                                          const QString& tip) {
  auto* b = new QToolButton(strip_);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(34, 34);
  b->setIcon(Picture(picture, disabled));
  if (!tip.isEmpty()) b->setToolTip(tip);
  strip_->layout()->addWidget(b);
  return b;
}

// Runs at each refresh, so a changed form colour shows without reopening the window.
// autoFillBackground is what makes a plain widget paint the colour from its palette.
void PedPageViewWindow::ApplyColours() {
  if (!app_.db) return;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
  setPalette(pal);
  setAutoFillBackground(true);
}

// Every change of person ends here. in_refresh_ turns away a call that arrives while a refresh is
// running, for instance from an activation event. The flag is cleared only at the end, so a return
// added in between would block later refreshes.
void PedPageViewWindow::Refresh() {
  if (!app_.db || in_refresh_) return;
  in_refresh_ = true;
  ApplyColours();
  const bool expanded = kind_ == Kind::kExpanded;
  page_ = views::BuildPedigreePage(*app_.db, base_id_, expanded ? 5 : 4,
                                   expanded ? views::NameForm::kExpanded : views::NameForm::kPage);
  canvas_->Show(page_);
  if (expanded) {
    views::RecordPedigreeVisit(*app_.db, &history_, base_id_);
    ApplyHistoryButtons();
  }
  in_refresh_ = false;
}

// The history buttons exist only in the expanded kind and are created together, so testing back_
// covers the three.
void PedPageViewWindow::ApplyHistoryButtons() {
  if (!back_) return;
  back_->setEnabled(history_.BackEnabled());
  forward_->setEnabled(history_.ForwardEnabled());
  history_button_->setEnabled(history_.HistoryEnabled());
}

// An id of 1 or less leaves the base person as it is, which covers a click on a box without a
// person; the page is still rebuilt.
void PedPageViewWindow::Goto(int64_t id) {
  if (id > 1) base_id_ = id;
  Refresh();
}

// Opens the Edit menu for a recorded person and returns it. For an empty place it asks the missing
// ancestor prompt and returns null, as it does for slot 1 or a slot beyond the page.
QMenu* PedPageViewWindow::EditBox(int slot, const QPoint& global_pos) {
  if (!app_.db || slot < 2 || slot > static_cast<int>(page_.boxes.size())) return nullptr;
  const int64_t id = page_.box(slot).edit_num;
  // page_ may be older than the tables, so the person is looked up again before an editor is
  // offered.
  if (id > 0 && app_.db->HasPerson(id)) {
    // Kept in a member because popup() returns at once and the action fires later, when the local
    // id is gone.
    edited_id_ = id;
    if (edit_menu_) edit_menu_->deleteLater();
    edit_menu_ = new QMenu(this);
    edit_menu_->setObjectName("mnuEditBox");
    edit_menu_->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = edit_menu_->addAction("Edit");
    connect(edit, &QAction::triggered, this, [this] { OpenEditor(edited_id_); });
    edit_menu_->popup(global_pos);
    return edit_menu_;
  }
  if (app_.prompter)
    app_.prompter->Ask(views::MissingAncestorPrompt(views::MissingAncestorNumber(page_, slot)));
  return nullptr;
}

void PedPageViewWindow::OpenEditor(int64_t id) {
  if (app_.windows) app_.windows->Open("frmAddEdit", WindowArgs{id, 1, 0, {}});
}

void PedPageViewWindow::EditBase() { OpenEditor(base_id_); }

void PedPageViewWindow::DownOneGeneration() {
  if (app_.db) base_id_ = views::DownOneGeneration(*app_.db, base_id_);
  Refresh();
}

void PedPageViewWindow::ShowChildren(const QPoint& global_pos) {
  if (!app_.db) return;
  NavLists::ShowRows(views::ChildrenRows(*app_.db, base_id_), this, this, global_pos);
}

// Makes the base person the current one and has the main window show it. The current number and id
// are set before the call so that "ShowMain" can find them.
void PedPageViewWindow::ReloadMain() {
  if (!app_.db || base_id_ <= 0) return;
  const std::vector<AhnenRow> numbers = app_.db->NumbersOf(base_id_);
  // A person with several numbers gets the first in the list; one with none leaves the current
  // number as it was.
  if (!numbers.empty()) app_.current.number = numbers.front().ahnen;
  app_.current.id = base_id_;
  if (app_.windows) app_.windows->Call("ShowMain");
}

// Turns the refreshed page into a print job, lets the user choose the target and sends it. Both
// kinds use the same layout; generations tells it whether there are four or five columns.
void PedPageViewWindow::Print() {
  if (!app_.db) return;
  if (!app_.printer) {
    if (app_.prompter) app_.prompter->Stop("Print", {"No printer is available.", "Nothing was printed."});
    return;
  }
  Refresh();  // the page as it stands in the tables now
  PrintJob job;
  job.layout = "rptPedPageView";
  // The document (and a PDF made of it) is named after the base person, without the number prefix.
  std::string base_name = page_.box(1).name;
  // For "12) Ann Other" digits is 2, ") " follows, and four characters are removed, leaving "Ann
  // Other". A name without leading digits gives 0 and one of digits alone gives npos; both stay
  // whole.
  const size_t digits = base_name.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string::npos && base_name.compare(digits, 2, ") ") == 0)
    base_name.erase(0, digits + 2);
  job.title = (kind_ == Kind::kExpanded ? "Expanded Pedigree of " : "Pedigree of ") + Cp1252ToUtf8(base_name);
  job.generations = page_.generations;
  // Empty places are sent too, so the printed chart has the same slots as the screen. Slot 1 keeps
  // its number prefix here, as only the copy for the title was trimmed.
  for (const views::PedigreeBox& b : page_.boxes) {
    PrintBox box;
    box.slot = b.slot;
    box.lines.push_back(b.name);
    if (!b.detail.empty()) box.lines.push_back(b.detail);
    job.boxes.push_back(std::move(box));
  }
  // The print dialog chooses where the page goes (a printer, or a file: proposed in the tables' folder
  // under the page's name, where the page went when there was no dialog); the job goes exactly there.
  job.target.orientation = PrintTarget::Orientation::kLandscape;
  // Without a dialog service the job goes out with the default target, turned to landscape.
  if (app_.dialogs) {
    const std::string proposed = PathUtf8(app_.db->folder() / Utf8Path(PrintFileName(job.title)));
    if (!app_.dialogs->ChoosePrintTarget(job.title, proposed, &job.target)) return;  // cancelled
  }
  const Status s = app_.printer->Print(job);
  if (!s.ok() && app_.prompter)
    app_.prompter->Stop("Print", {"The pedigree page could not be printed.", s.message()});
}

void PedPageViewWindow::Help() {
  // Asks whether the help window is registered first, so in a program without one the button does
  // nothing.
  if (!app_.windows || !app_.windows->IsRegistered("frmHelp")) return;
  app_.windows->Open("frmHelp", WindowArgs{11, 0, 0, {}});
}

void PedPageViewWindow::Back() {
  // An empty result means there is no step in that direction; the base person then stays and the
  // page is only rebuilt.
  if (std::optional<int64_t> id = history_.Back()) base_id_ = *id;
  Refresh();
}

void PedPageViewWindow::Forward() {
  if (std::optional<int64_t> id = history_.Forward()) base_id_ = *id;
  Refresh();
}

void PedPageViewWindow::ShowHistory(const QPoint& global_pos) {
  NavLists::ShowHistory(this, this, global_pos);
}

// Takes the id as given, unlike Goto, so person 1 can be reached this way.
void PedPageViewWindow::NavHistoryGoto(int64_t id) {
  base_id_ = id;
  Refresh();
}

// Rebuilds the page when the window becomes active, so changes made in an editor appear on coming
// back. The event is also sent on losing activation, hence the second test.
void PedPageViewWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) Refresh();
}

// Serves three sorts of watched widgets: the down button for its pictures, the Help label of the
// plain page, and the name labels from slot 2 on.
bool PedPageViewWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == down_) {
    if (e->type() == QEvent::Enter)
      down_->setIcon(Picture("ArrowL_O.svg"));
    else if (e->type() == QEvent::Leave)
      down_->setIcon(Picture("ArrowL.svg"));
    else if (e->type() == QEvent::MouseButtonPress)
      down_->setIcon(Picture("arrowl_d.svg"));
    else if (e->type() == QEvent::MouseButtonRelease)
      down_->setIcon(Picture(down_->underMouse() ? "ArrowL_O.svg" : "ArrowL.svg"));
    // False passes the event on to the button; true would swallow the press and release, and
    // clicked would never fire.
    return false;
  }
  if (o == help_ && kind_ == Kind::kPage && e->type() == QEvent::MouseButtonRelease) {
    Help();
    return true;
  }
  // A watched object without the property gives an invalid value and falls through to the base
  // class.
  const QVariant slot = o->property(views::kSlotProperty);
  if (slot.isValid() && slot.toInt() >= 2) {
    if (e->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::LeftButton) {
        // The left button acts on release and makes the ancestor the new base person, whose id is
        // taken from page_ and not from the label.
        Goto(page_.box(slot.toInt()).edit_num);
        return true;
      }
    } else if (e->type() == QEvent::MouseButtonPress) {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() == Qt::RightButton) {
        // The right button acts on press, and the menu opens at the pointer's position on the
        // screen.
        EditBox(slot.toInt(), me->globalPosition().toPoint());
        return true;
      }
    }
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace wrenlow
