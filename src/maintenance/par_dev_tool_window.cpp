/*
 * Builds the window that attaches a child record to two parent records, and keeps the write behind
 * a passed check. Search parses the three boxes, has SearchConnect examine the records and shows
 * those it found; only a passing result enables the Connect button. That enabled state is the flag
 * the steps share: typing in a box, Clear, a failing Search and Connect itself all switch it off.
 * Connect then parses the boxes again and hands the numbers to ConnectChild.
 */
#include "maintenance/par_dev_tool_window.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QScreen>
#include <QVBoxLayout>

#include "data/database.h"
#include "data/format/code_page.h"
#include "maintenance/connect_child.h"
#include "maintenance/record_number.h"
#include "shell/app_state.h"
#include "shell/close_on_escape_qt.h"
#include "shell/edit_context_menu_qt.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_hints_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {
namespace {

constexpr int kHelpTopic = 17;

// Object names of the five fields of each person, in column order.
constexpr const char* kFieldNames[3][5] = {
    {"FFName", "FLName", "lblFFullTitle", "FDOB", "FDOD"},
    {"MFName", "MLName", "lblMFullTitle", "MDOB", "MDOD"},
    {"lblCFName", "lblCLName", "lblCFullTitle", "lblCDOB", "lblCDOD"},
};

// Trailing blanks go first, then the code page 1252 bytes become UTF-8, the encoding fromStdString
// expects; stored bytes passed straight in would garble accented letters.
QString U(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(TrimRight(cp1252))); }

}  // namespace

ParDevToolWindow::ParDevToolWindow(AppState& app, QWidget* parent)
    : QWidget(parent, kCloseBoxOnly), app_(app) {
  setObjectName(QStringLiteral("frmPardevtool"));
  CloseOnEscape(this);
  setWindowTitle(QStringLiteral("Developer Tools - Connect Child Record to Existing Parents"));
  setWindowIcon(QIcon(QStringLiteral(":/imagesfiles/hammer-and-wrench.svg")));

  father_ = new QLineEdit(this);
  father_->setObjectName(QStringLiteral("txtFather"));
  mother_ = new QLineEdit(this);
  mother_->setObjectName(QStringLiteral("txtMother"));
  child_ = new QLineEdit(this);
  child_->setObjectName(QStringLiteral("txtChild"));
  const QString captions[3] = {QStringLiteral("Father's Record Number"),
                               QStringLiteral("Mother's Record Number"),
                               QStringLiteral("Child Record Number")};
  QLineEdit* boxes[3] = {father_, mother_, child_};

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  const QString headings[5] = {QStringLiteral("First Name"), QStringLiteral("Last Name"),
                               QStringLiteral("Title(s)"), QStringLiteral("Born"), QStringLiteral("Died")};
  for (int c = 0; c < 5; ++c) {
    auto* h = new QLabel(headings[c], this);
    grid->addWidget(h, 0, c + 2);
  }
  // The index picks the caption, the box, the object names and the row of fields_, so all of them
  // must stay in father, mother, child order. Field c lands in grid column c + 2 because columns 0
  // and 1 hold the caption and the box.
  for (int who = 0; who < 3; ++who) {
    auto* label = new QLabel(captions[who], this);
    label->setBuddy(boxes[who]);
    boxes[who]->setFixedWidth(80);
    grid->addWidget(label, who + 1, 0);
    grid->addWidget(boxes[who], who + 1, 1);
    for (int c = 0; c < 5; ++c) {
      auto* f = new QLabel(this);
      f->setObjectName(QString::fromLatin1(kFieldNames[who][c]));
      f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      f->setAutoFillBackground(true);
      // ApplyColour sets only the Window role, so fields painted with Base do not take on the form
      // colour.
      f->setBackgroundRole(QPalette::Base);
      // Stored text is shown literally; the default automatic format would render a value that
      // looks like markup.
      f->setTextFormat(Qt::PlainText);
      // Room for a long name, the full title and a date as commonly typed.
      const int chars[5] = {20, 18, 26, 12, 12};
      // With an average character width of 7 pixels, the first name gets at least 20 * 7 + 10 =
      // 150 pixels.
      f->setMinimumWidth(f->fontMetrics().averageCharWidth() * chars[c] + 10);
      fields_[who][c] = f;
      grid->addWidget(f, who + 1, c + 2);
    }
    EditContextMenu::Install(boxes[who], app_.prompter);
    // connect_ is still null at this point, but the lambda reads the member only when the user
    // types, after construction. An edit makes the last Search result stale, so its approval is
    // withdrawn.
    connect(boxes[who], &QLineEdit::textEdited, this, [this] { connect_->setEnabled(false); });
  }
  grid->setColumnStretch(4, 1);

  existing_ = new QCheckBox(QStringLiteral("Change Existing Parents"), this);
  existing_->setObjectName(QStringLiteral("chkExistingParents"));
  existing_->setToolTip(QStringLiteral(
      "This will allow you to change a child's existing parents and override the safety - BE CAREFUL"));
  search_ = new QPushButton(QStringLiteral("Search"), this);
  search_->setObjectName(QStringLiteral("cmdSearch"));
  connect_ = new QPushButton(QStringLiteral("Connect"), this);
  connect_->setObjectName(QStringLiteral("cmdConnect"));
  connect_->setEnabled(false);
  auto* connect_caption = new QLabel(QStringLiteral("Connect child to above parents"), this);
  connect_caption->setObjectName(QStringLiteral("lblConnect"));
  clear_ = new QPushButton(QStringLiteral("Clear"), this);
  clear_->setObjectName(QStringLiteral("cmdClear"));
  for (QPushButton* b : {search_, connect_, clear_}) b->setAutoDefault(false);

  help_ = new QLabel(this);
  help_->setObjectName(QStringLiteral("imgHelp"));
  help_->setToolTip(QStringLiteral("Help"));
  help_->setCursor(Qt::PointingHandCursor);
  const QPixmap pm = QIcon(QStringLiteral(":/imagesfiles/help.svg")).pixmap(QSize(32, 32));
  if (pm.isNull()) {
    help_->setText(QStringLiteral("?"));
  } else {
    help_->setPixmap(pm);
  }
  // QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
  help_->installEventFilter(this);

  auto* row = new QHBoxLayout;
  row->addWidget(existing_);
  row->addStretch();
  row->addWidget(search_);
  row->addSpacing(12);
  row->addWidget(connect_);
  row->addWidget(connect_caption);
  row->addSpacing(12);
  row->addWidget(clear_);
  row->addSpacing(12);
  row->addWidget(help_);
  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addSpacing(8);
  v->addLayout(row);

  connect(search_, &QPushButton::clicked, this, &ParDevToolWindow::Search);
  connect(connect_, &QPushButton::clicked, this, &ParDevToolWindow::Connect);
  connect(clear_, &QPushButton::clicked, this, &ParDevToolWindow::Clear);

  ApplyColour();
  adjustSize();
  // Its rows are laid out for the widest stored texts: nothing to gain from resizing, and a window of
  // fixed size is one the desktop offers no maximise for.
  setFixedSize(size());
  // Needs the final size, so it follows setFixedSize. On a 1920 x 1040 area at the origin, an 800
  // x 200 window goes to (959 - 399, 519 - 99) = (560, 420).
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void ParDevToolWindow::ApplyColour() {
  if (!app_.db) return;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
  setPalette(pal);
  setAutoFillBackground(true);
}

bool ParDevToolWindow::event(QEvent* e) {
  // The preference is read again on every activation, so a colour changed elsewhere shows once the
  // user returns to this window.
  if (e->type() == QEvent::WindowActivate) ApplyColour();
  return QWidget::event(e);
}

bool ParDevToolWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == help_ && e->type() == QEvent::MouseButtonRelease) {
    if (app_.windows && app_.windows->IsRegistered("frmHelp")) {
      WindowArgs args;
      args.id = kHelpTopic;
      app_.windows->Open("frmHelp", args);
    }
    // The release counts as handled even when no help window is registered.
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void ParDevToolWindow::ShowPerson(int who, const Person& p) {
  const std::string values[5] = {p.f_name, p.l_name, p.fulltitle, p.dob, p.dod};
  for (int c = 0; c < 5; ++c) fields_[who][c]->setText(U(values[c]));
}

void ParDevToolWindow::Search() {
  if (!app_.db) return;
  // An empty box gives 0, as does text that does not start with a number; such values still go to
  // SearchConnect.
  const int64_t f = maintenance::RecordNumberOf(father_->text().toStdString());
  const int64_t m = maintenance::RecordNumberOf(mother_->text().toStdString());
  const int64_t c = maintenance::RecordNumberOf(child_->text().toStdString());
  const maintenance::ConnectSearch s = maintenance::SearchConnect(*app_.db, f, m, c, existing_->isChecked());
  if (s.found_father) ShowPerson(0, s.father);
  if (s.found_mother) ShowPerson(1, s.mother);
  if (s.found_child) ShowPerson(2, s.child);
  if (s.passed()) {
    connect_->setEnabled(true);
  } else {
    // A Search that finds a fault after an earlier passing one (the tick or the data changed) disables
    // Connect again.
    connect_->setEnabled(false);
    if (app_.prompter) app_.prompter->Ask(s.Report());
  }
}

void ParDevToolWindow::Connect() {
  if (!app_.db || !connect_->isEnabled()) return;
  const int64_t f = maintenance::RecordNumberOf(father_->text().toStdString());
  const int64_t m = maintenance::RecordNumberOf(mother_->text().toStdString());
  const int64_t c = maintenance::RecordNumberOf(child_->text().toStdString());
  // Switched off before the write, so each attempt, successful or not, needs a new passing Search
  // before the next one.
  connect_->setEnabled(false);
  Status st = maintenance::ConnectChild(*app_.db, f, m, c);
  if (!st.ok()) {
    if (app_.prompter)
      app_.prompter->Stop("Connect Child to Parents", {"Nothing was changed.", st.message()});
    return;
  }
  if (app_.prompter) app_.prompter->Ask(maintenance::ConnectDonePrompt());
}

void ParDevToolWindow::Clear() {
  for (QLineEdit* b : {father_, mother_, child_}) b->setText(QStringLiteral("0"));
  for (auto& who : fields_)
    for (QLabel* f : who) f->clear();
  existing_->setChecked(false);
  // setText does not emit textEdited, so resetting the boxes does not run the handler that
  // disables Connect; it has to be done here.
  connect_->setEnabled(false);
}

}  // namespace wrenlow
