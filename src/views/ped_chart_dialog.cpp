/*
 * Lets the user choose how a pedigree chart is made, writes it into the database's folder and
 * opens it in the browser. Generate and Show Chart take turns in the button row: a written chart
 * brings up the second, and using that brings back the first. With a base identifier below 1 the
 * constructor instead queues RunWithoutDialog, setVisible refuses to show the window, and the run
 * ends by closing it. The database, prompter, link opener and window registry may each be null and
 * are tested before use.
 */
#include "views/ped_chart_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "data/database.h"
#include "shell/app_state.h"
#include "shell/link_opener.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace {

const char* const kCaption = "Create Pedigree Chart";

// The box is invisible but has a purpose: Qt makes radio buttons with the same parent exclude each
// other, so the start pair and the data pair need separate parents.
QGroupBox* OptionGroup(const char* name, QWidget* parent) {
  auto* g = new QGroupBox(parent);
  g->setObjectName(name);
  g->setFlat(true);
  g->setStyleSheet("QGroupBox { border: 0; margin: 0; padding: 0; }");
  auto* row = new QHBoxLayout(g);
  row->setContentsMargins(0, 0, 0, 0);
  return g;
}

// The group must come from OptionGroup, because its layout is used without a test.
QRadioButton* Option(const char* name, const char* caption, QGroupBox* group) {
  auto* b = new QRadioButton(caption, group);
  b->setObjectName(name);
  group->layout()->addWidget(b);
  return b;
}

}  // namespace

PedChartDialog::PedChartDialog(AppState& app, int64_t base_id, int64_t number, QWidget* parent)
    : QDialog(parent), app_(app), base_id_(base_id), number_(number) {
  setObjectName("frmPedChart");
  setWindowTitle(kCaption);
  setWindowIcon(QIcon(":/imagesfiles/pedchart.svg"));
  setModal(true);
  if (app_.windows) app_.windows->CheckSplash();

  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  // The current grid row. A label is placed with r and the field beside it with r++, so a new row
  // must advance it exactly once.
  int r = 0;

  grid->addWidget(new QLabel("Ahnentafel Start Number :", this), r, 0);
  opt_start_ = OptionGroup("optStart", this);
  start_default_ = Option("optStartDefault", "1 (Default)", opt_start_);
  start_current_ = Option("optStartCurrent", "Current Number", opt_start_);
  static_cast<QHBoxLayout*>(opt_start_->layout())->addStretch(1);
  // The shared parent would already keep the two options exclusive, but only a button group lets
  // NumbersToggled suspend that rule.
  start_group_ = new QButtonGroup(this);
  start_group_->addButton(start_default_);
  start_group_->addButton(start_current_);
  start_default_->setChecked(true);
  grid->addWidget(opt_start_, r++, 1);

  grid->addWidget(new QLabel("Number of generations (3-13)", this), r, 0);
  gen_ = new QSpinBox(this);
  gen_->setObjectName("spnGen");
  gen_->setRange(views::kChartMinGenerations, views::kChartMaxGenerations);
  gen_->setValue(13);
  grid->addWidget(gen_, r++, 1, Qt::AlignLeft);

  grid->addWidget(new QLabel("Chart Data :", this), r, 0);
  opt_data_ = OptionGroup("optData", this);
  data_short_ = Option("optDataShort", "Short (Names only)", opt_data_);
  // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
  data_long_ = Option("optDataLong", "Long (Names && Dates)", opt_data_);
  static_cast<QHBoxLayout*>(opt_data_->layout())->addStretch(1);
  data_short_->setChecked(true);
  grid->addWidget(opt_data_, r++, 1);

  grid->addWidget(new QLabel("Font size :", this), r, 0);
  font_ = new QSpinBox(this);
  font_->setObjectName("spnFont");
  font_->setRange(6, 20);
  font_->setValue(8);
  grid->addWidget(font_, r++, 1, Qt::AlignLeft);

  cleanup_ = new QCheckBox("Run Cleanup on chart", this);
  cleanup_->setObjectName("chkCleanup");
  cleanup_->setChecked(true);
  grid->addWidget(cleanup_, r++, 0, 1, 2);
  show_numbers_ = new QCheckBox("Show numbers", this);
  show_numbers_->setObjectName("chkShownumbers");
  show_numbers_->setChecked(true);
  grid->addWidget(show_numbers_, r++, 0, 1, 2);
  privacy_ = new QCheckBox("Enforce Privacy rules", this);
  privacy_->setObjectName("chkPrivacy");
  privacy_->setChecked(false);
  privacy_->setEnabled(false);
  grid->addWidget(privacy_, r++, 0, 1, 2);

  auto* buttons = new QHBoxLayout();
  help_ = new QLabel(this);
  help_->setObjectName("Image1");
  help_->setPixmap(QIcon(":/imagesfiles/help.svg").pixmap(24, 24));
  help_->setToolTip("Help");
  help_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter catches the mouse release on it.
  help_->installEventFilter(this);
  buttons->addWidget(help_);
  buttons->addStretch(1);
  generate_ = new QPushButton("Generate", this);
  generate_->setObjectName("cmdGenerate");
  generate_->setDefault(true);
  show_ = new QPushButton("Show Chart", this);
  show_->setObjectName("cmdShow");
  show_->setVisible(false);
  buttons->addWidget(generate_);
  buttons->addWidget(show_);
  grid->addLayout(buttons, r++, 0, 1, 2);

  // Connected only after the initial setChecked calls, so building the dialog does not run
  // NumbersToggled.
  connect(show_numbers_, &QCheckBox::toggled, this, &PedChartDialog::NumbersToggled);
  connect(generate_, &QPushButton::clicked, this, [this] { Generate(); });
  connect(show_, &QPushButton::clicked, this, [this] { ShowChart(); });

  if (app_.db) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
    setPalette(pal);
    setAutoFillBackground(true);
  }
  // Measured last, with every widget in the layout. Show Chart is hidden at this point and adds
  // nothing to the size.
  setFixedSize(sizeHint());

  // Without a start person the dialog does its work once control is back in the event loop, unseen.
  if (base_id_ < 1) QTimer::singleShot(0, this, [this] { RunWithoutDialog(); });
}

views::ChartOptions PedChartDialog::Options() const {
  views::ChartOptions o;
  o.generations = gen_->value();
  o.font_size = font_->value();
  o.long_data = data_long_->isChecked();
  o.cleanup = cleanup_->isChecked();
  // Numbers switched off win over the start option. With them on, "Current Number" gives the
  // stored numbers and the default gives numbers by position.
  if (!show_numbers_->isChecked())
    o.numbers = views::ChartOptions::Numbers::kNone;
  else if (start_current_->isChecked())
    o.numbers = views::ChartOptions::Numbers::kStored;
  else
    o.numbers = views::ChartOptions::Numbers::kPosition;
  return o;
}

// Gives the absolute path as UTF-8 with the platform's own separators, or an empty string without
// a database.
std::string PedChartDialog::ChartPath() const {
  if (!app_.db) return std::string();
  // u8string is UTF-8 on every platform, whereas string() on Windows would use the system's code
  // page and could garble a folder name.
  const std::u8string u8 = (app_.db->folder() / views::kPedigreeChartFile).u8string();
  const QString path =
      QString::fromUtf8(reinterpret_cast<const char*>(u8.data()), static_cast<int>(u8.size()));
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdString();
}

// Switching numbers back on selects the default start again, even if "Current Number" was chosen
// before.
void PedChartDialog::NumbersToggled(bool on) {
  opt_start_->setEnabled(on);
  start_default_->setEnabled(on);
  start_current_->setEnabled(on);
  if (on) {
    start_default_->setChecked(true);
  } else {
    // Neither option stays selected while numbers are off.
    start_group_->setExclusive(false);
    // Qt ignores setChecked(false) on the checked button of an exclusive group, so the rule is
    // lifted for these two calls only.
    start_default_->setChecked(false);
    start_current_->setChecked(false);
    start_group_->setExclusive(true);
  }
}

// True only when a new chart was written, which RunWithoutDialog relies on before it opens the
// browser. After a failure the buttons stay as they are, so the user can try again.
bool PedChartDialog::Generate() {
  if (!app_.db) return false;
  const Status s = views::MakePedigreeChart(*app_.db, base_id_, Options(), app_.db->folder());
  if (!s.ok()) {
    if (app_.prompter)
      app_.prompter->Stop(kCaption, {"The pedigree chart could not be written.", s.message()});
    return false;
  }
  generate_->setVisible(false);
  show_->setVisible(true);
  show_->setDefault(true);
  show_->setFocus();
  return true;
}

bool PedChartDialog::OpenInBrowser() {
  const std::string path = ChartPath();
  // A missing link opener is handled like a failed start; the message then names the file, so that
  // the user can open it by hand.
  if (app_.links && app_.links->Open(path)) return true;
  if (app_.prompter)
    app_.prompter->Stop(kCaption, {"No web browser could be started to show the pedigree chart.",
                                   "The chart is in the file " + path});
  return false;
}

bool PedChartDialog::ShowChart() {
  show_->setVisible(false);
  const bool opened = OpenInBrowser();
  // Generate returns whether or not the browser started, so that another chart can be made with
  // other options.
  generate_->setVisible(true);
  generate_->setDefault(true);
  generate_->setFocus();
  return opened;
}

void PedChartDialog::RunWithoutDialog() {
  // Set before the work begins, so a second call, even one made while a prompt is open, does
  // nothing.
  if (ran_without_dialog_) return;
  ran_without_dialog_ = true;
  bool ready = true;
  if (app_.db) {
    // From the View menu an existing chart is shown as it is; otherwise a new one is written first. An
    // empty file is no chart: a crash of the machine soon after a chart was written can leave one.
    std::error_code ec;
    // With ec passed, a missing file does not throw but returns the largest uintmax_t value. The
    // size alone would then look like a large chart, so ec must be tested as well.
    const uintmax_t size = std::filesystem::file_size(app_.db->folder() / views::kPedigreeChartFile, ec);
    const bool exists = !ec && size > 0;
    // With -1 and a chart of 5000 bytes nothing is written and ready stays true; with -1 and no
    // chart, or with 0, Generate runs first.
    if (base_id_ != -1 || !exists) ready = Generate();
  } else {
    ready = false;
  }
  if (ready) OpenInBrowser();
  // Reached on success and failure alike, since no user can close a window that is not shown.
  close();
}

// show(), open() and exec() all arrive at this virtual method, so one test covers them. Hiding
// still passes through.
void PedChartDialog::setVisible(bool visible) {
  // A dialog without a start person is never shown.
  if (visible && base_id_ < 1) return;
  QDialog::setVisible(visible);
}

void PedChartDialog::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // Qt sends this event both when the window gains and when it loses activation; isActiveWindow
  // keeps only the gain.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
    privacy_->setChecked(false);
    privacy_->setEnabled(false);
    if (base_id_ < 1) close();
  }
}

bool PedChartDialog::eventFilter(QObject* o, QEvent* e) {
  if (o == help_ && e->type() == QEvent::MouseButtonRelease) {
    if (app_.windows && app_.windows->IsRegistered("frmHelp"))
      app_.windows->Open("frmHelp", WindowArgs{16, 0, 0, {}});
    // The release counts as handled even when no help window is registered; all other events go on
    // to QDialog.
    return true;
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace wrenlow
