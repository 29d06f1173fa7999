/*
 * Builds the preferences dialog and keeps it in step with the stored row. The constructor creates
 * the four tab pages and then calls LoadFromRow, which paints the samples, remembers the control
 * values in `loaded_` and shows them; every window activation repeats that load. Colour, font and
 * Default Values buttons write to the store at once, whereas ticks, options and the spinner wait
 * for Ok, which collects them through shown(). That method uses `loaded_` to preserve stored
 * values the widgets cannot represent. Failed writes are reported through Written, and the caller
 * then stops before updating the samples or closing.
 */
#include "prefs/user_prefs_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/database.h"
#include "data/format/code_page.h"
#include "shell/app_state.h"
#include "shell/common_dialog.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

using prefs::ColourField;
using prefs::FontField;

namespace {

constexpr int kHelpTopic = 12;

// Automatic filling is switched on because a child widget such as a label otherwise leaves its
// background to its parent, and the new Window colour would not be seen.
void SetBackground(QWidget* w, int64_t colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, QtColour(colour));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// A tick box's value: a stored switch other than 0 and 1 that still shows ticked keeps its value.
int64_t SwitchValue(const QCheckBox* c, int64_t loaded) {
  // A stored 5 shows as ticked and comes back as 5, so OK sees no change; a stored 0 that the user
  // ticks becomes 1. Clearing the box gives 0 whatever was loaded.
  if (c->isChecked()) return loaded != 0 ? loaded : 1;
  return 0;
}

// An option group's value: the chosen option, or what was loaded when none is chosen.
int64_t OptionValue(const QButtonGroup* g, int64_t loaded) {
  // Options() numbers its buttons from 1, and checkedId() gives -1 when nothing is chosen, so a
  // positive id is a real choice.
  const int id = g->checkedId();
  return id > 0 ? id : loaded;
}

void ShowOption(QButtonGroup* g, int64_t value) {
  // The value is looked up as a button id, not as a position: 1 is the first option, and 0 or a
  // number above the option count finds no button.
  if (QAbstractButton* b = g->button(static_cast<int>(value))) {
    b->setChecked(true);
    return;
  }
  // A stored value outside the options: none is chosen.
  g->setExclusive(false);
  // An exclusive group does not let its checked button be unchecked, so exclusivity is off during
  // this loop and has to be restored afterwards. With nothing checked, OptionValue later returns
  // the loaded value and the odd stored number survives an OK.
  for (QAbstractButton* b : g->buttons()) b->setChecked(false);
  g->setExclusive(true);
}

}  // namespace

// The pages have to be built before LoadFromRow runs, because loading uses the labels, groups and
// boxes they create without checking the pointers.
UserPrefsDialog::UserPrefsDialog(AppState& app, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), app_(app) {
  setObjectName(QStringLiteral("frmUserPrefs"));
  setWindowTitle(QStringLiteral("User Preferences"));
  setWindowIcon(QIcon(QStringLiteral(":/imagesfiles/gearicon.svg")));
  // Other windows stay usable while the dialog is open and may change the row meanwhile, which is
  // why event() reloads on activation.
  setModal(false);
  if (app_.windows) app_.windows->CheckSplash();

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pgfPrefs"));
  pages_->addTab(GeneralPage(), QStringLiteral("General"));
  pages_->addTab(DisplayPage(), QStringLiteral("Display"));
  pages_->addTab(MainReportPage(), QStringLiteral("Main Report"));
  pages_->addTab(OtherReportsPage(), QStringLiteral("Other Reports"));

  QPushButton* ok = Button(this, "cmdOK", QStringLiteral("OK"));
  QPushButton* cancel = Button(this, "cmdCancel", QStringLiteral("Cancel"));
  QPushButton* defaults = Button(this, "cmdDefaults", QStringLiteral("Default Values"));
  auto* help = new QLabel(this);
  help->setObjectName(QStringLiteral("imgHelp"));
  help->setToolTip(QStringLiteral("Help"));
  help->setCursor(Qt::PointingHandCursor);
  const QIcon help_icon(QStringLiteral(":/imagesfiles/help.svg"));
  help->setPixmap(help_icon.pixmap(QSize(24, 24)));
  // A QLabel has no clicked signal, so clicks on the help picture are caught in eventFilter(),
  // which recognises the label by its object name.
  help->installEventFilter(this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(defaults);
  auto* v = new QVBoxLayout(this);
  v->addWidget(pages_, 1);
  v->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &UserPrefsDialog::Ok);
  connect(cancel, &QPushButton::clicked, this, &UserPrefsDialog::CancelPressed);
  connect(defaults, &QPushButton::clicked, this, &UserPrefsDialog::DefaultValues);

  resize(560, 430);
  LoadFromRow();
}

QPushButton* UserPrefsDialog::Button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in another control
  // would then press one of them. With this off, Enter does not trigger OK or a write by accident.
  b->setAutoDefault(false);
  return b;
}

// Fills columns 0 and 1 of the given grid row and returns both widgets, since the caller still has
// to connect or disable the button and keep the label for samples.
std::pair<QLabel*, QPushButton*> UserPrefsDialog::CaptionedButton(QWidget* page, QGridLayout* grid, int row,
                                                                  const char* label_name,
                                                                  const QString& caption, const char* button,
                                                                  const QString& button_caption) {
  auto* l = new QLabel(caption, page);
  l->setObjectName(QString::fromLatin1(label_name));
  grid->addWidget(l, row, 0);
  QPushButton* b = Button(page, button, button_caption);
  grid->addWidget(b, row, 1);
  return {l, b};
}

// Shared by the Display and Main Report pages, which differ in `kind` and in the census captions.
// The three groups come back through the out parameters, and the census box too, so that a caller
// can disable it. The returned layout is not yet attached; the caller must add it to its page.
QLayout* UserPrefsDialog::MarriageChildCensusOptions(QWidget* page, const char* kind,
                                                     const QStringList& census, QButtonGroup** marr,
                                                     QButtonGroup** child, QButtonGroup** cens,
                                                     QWidget** census_box) {
  const QString k = QString::fromLatin1(kind);
  auto name = [&k](const char* what, const char* of) {
    // With kind "Disp", what "opt" and of "Marr" this gives "optDispMarr". The result is a
    // temporary byte array, and the constData() pointers taken from it below last only until the
    // end of the full statement, which is long enough for Options() to copy the names.
    return QStringLiteral("%1%2%3").arg(QLatin1String(what), k, QLatin1String(of)).toLatin1();
  };
  const QStringList marriages{QStringLiteral("Show default marriage"),
                              QStringLiteral("Show all marriages for the individual"),
                              QStringLiteral("Show all marriages for both")};
  const QStringList children{QStringLiteral("Show only children of the individual"),
                             QStringLiteral("Show only children of the default couple"),
                             QStringLiteral("Show all children of both")};
  auto* options = new QHBoxLayout;
  options->addWidget(Options(page, name("grp", "Marr").constData(), QStringLiteral("Marriages"),
                             name("opt", "Marr").constData(), marriages, marr));
  options->addWidget(Options(page, name("grp", "Child").constData(), QStringLiteral("Children"),
                             name("opt", "Child").constData(), children, child));
  *census_box = Options(page, name("grp", "Cens").constData(), QStringLiteral("Census"),
                        name("opt", "Cens").constData(), census, cens);
  auto* rows = new QVBoxLayout;
  rows->setContentsMargins(0, 0, 0, 0);
  rows->addLayout(options);
  auto* cens_row = new QHBoxLayout;
  cens_row->addWidget(*census_box);
  cens_row->addStretch();
  rows->addLayout(cens_row);
  return rows;
}

QCheckBox* UserPrefsDialog::Check(QWidget* parent, const char* name, const QString& caption) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

// Puts one radio button per caption in a titled box. The button group is owned by the box, so
// `*group` lives exactly as long as the box does.
QWidget* UserPrefsDialog::Options(QWidget* parent, const char* name, const QString& title, const char* prefix,
                                  const QStringList& captions, QButtonGroup** group) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(QString::fromLatin1(name));
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(8, 4, 8, 4);
  lay->setSpacing(2);
  auto* g = new QButtonGroup(box);
  for (int i = 0; i < captions.size(); ++i) {
    auto* o = new QRadioButton(captions[i], box);
    o->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i + 1));
    // Ids start at 1 to match the stored option numbers, so ShowOption and OptionValue need no
    // conversion. Reordering the captions would change the meaning of values already stored. The
    // object names follow the same count: "optDispMarr1" is the first marriage option.
    g->addButton(o, i + 1);
    lay->addWidget(o);
  }
  *group = g;
  return box;
}

// The page is created without a parent; addTab() in the constructor takes ownership of it. This
// holds for the other page builders too.
QWidget* UserPrefsDialog::GeneralPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgGeneral"));
  auto* grid = new QGridLayout;
  auto colour_row = [&](int row, const char* label_name, const QString& caption, const char* button,
                        ColourField f) {
    auto* l = new QLabel(caption, page);
    l->setObjectName(QString::fromLatin1(label_name));
    grid->addWidget(l, row, 0);
    QPushButton* b = Button(page, button, QStringLiteral("Change Color"));
    // `f` is captured by value because the handler runs long after colour_row has returned.
    connect(b, &QPushButton::clicked, this, [this, f] { ChangeColour(f); });
    grid->addWidget(b, row, 1);
    return l;
  };
  colour_row(0, "lblFormColor", QStringLiteral("Window Backgrounds:"), "cmdFormColor",
             ColourField::kFormColor);
  lbl_edb_ =
      colour_row(1, "lblEdbColor", QStringLiteral("Edit Boxes:"), "cmdEdbColor", ColourField::kEdbColor);
  // Without filling, the label would not show the edit-box colour that PaintEditBoxSamples gives
  // its palette.
  lbl_edb_->setAutoFillBackground(true);
  colour_row(2, "lblPgfColor", QStringLiteral("Tabs:"), "cmdPgfColor", ColourField::kPgfColor);
  grid->setColumnStretch(2, 1);

  // The samples: an edit box in the edit-box colour and three tabs in the tab colour.
  sample_box_ = new QLineEdit(page);
  sample_box_->setObjectName(QStringLiteral("txtSample"));
  sample_box_->setEnabled(false);
  sample_tabs_ = new QTabWidget(page);
  sample_tabs_->setObjectName(QStringLiteral("pgfSample"));
  for (const char* t : {"Page1", "Page2", "Page3"}) {
    auto* p = new QWidget;
    // PaintTabSample sets only the palettes of these pages; the filling enabled here makes that
    // colour visible.
    p->setAutoFillBackground(true);
    sample_tabs_->addTab(p, QString::fromLatin1(t));
  }
  sample_tabs_->setEnabled(false);
  sample_tabs_->setFixedHeight(70);
  auto* samples = new QVBoxLayout;
  samples->addWidget(sample_box_);
  samples->addWidget(sample_tabs_);

  auto* top = new QHBoxLayout;
  top->addLayout(grid, 1);
  top->addSpacing(12);
  top->addLayout(samples, 1);

  showfind_ = Check(page, "chkShowFind", QStringLiteral("Show \"Click here to start\" on Main page. Y/N"));
  // The user cannot change this tick, but it is not fixed: LoadFromRow and DefaultValues set it
  // from code, and shown() reads it back for OK like the others.
  showfind_->setEnabled(false);
  showconfrm_ =
      Check(page, "chkShowConfrm", QStringLiteral("Show confirmation message when making changes. Y/N"));
  showsplash_ = Check(page, "chkShowSplash", QStringLiteral("Show Splash screen. Y/N"));
  startmax_ = Check(page, "chkStartMax", QStringLiteral("Start at full screen"));
  auto* note =
      new QLabel(QStringLiteral("(* note:  this will turn off Aero effects in the main window)"), page);
  note->setObjectName(QStringLiteral("lblStartMaxNote"));
  a_flagpref_ = Check(page, "chkAFlagPref", QStringLiteral("Default to Ancestors for display and reports"));

  auto* v = new QVBoxLayout(page);
  v->addLayout(top);
  v->addSpacing(8);
  v->addWidget(showfind_);
  v->addWidget(showconfrm_);
  v->addWidget(showsplash_);
  auto* max_row = new QHBoxLayout;
  max_row->addWidget(startmax_);
  max_row->addWidget(note);
  max_row->addStretch();
  v->addLayout(max_row);
  v->addWidget(a_flagpref_);
  v->addStretch();
  return page;
}

QWidget* UserPrefsDialog::DisplayPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgDisplay"));
  auto* grid = new QGridLayout;
  auto [tc, tcb] = CaptionedButton(page, grid, 0, "lblTextColor", QStringLiteral("Main Window Font Color"),
                                   "cmdTextColor", QStringLiteral("Change Color"));
  auto [tf, tfb] = CaptionedButton(page, grid, 1, "lblTextFont", QStringLiteral("Family/Census Font"),
                                   "cmdTextFont", QStringLiteral("Change Font"));
  auto [tf2, tf2b] =
      CaptionedButton(page, grid, 2, "lblTextFont2", QStringLiteral("History/Miscellaneous Font"),
                      "cmdTextFont2", QStringLiteral("Change Font"));
  lbl_textcolor_ = tc;
  // This label samples two settings at once, the main window text colour on the edit-box colour,
  // and the latter appears only with filling on.
  lbl_textcolor_->setAutoFillBackground(true);
  lbl_textfont_ = tf;
  lbl_textfont2_ = tf2;
  grid->setColumnStretch(2, 1);
  connect(tcb, &QPushButton::clicked, this, [this] { ChangeColour(ColourField::kTextColor); });
  connect(tfb, &QPushButton::clicked, this, [this] { ChangeFont(FontField::kTextFont); });
  connect(tf2b, &QPushButton::clicked, this, [this] { ChangeFont(FontField::kTextFont2); });

  QWidget* cens = nullptr;
  QLayout* options = MarriageChildCensusOptions(
      page, "Disp",
      {QStringLiteral("Limit to first six census returns"), QStringLiteral("Show all census returns")},
      &disp_marr_, &disp_child_, &disp_cens_, &cens);
  // Disabling the box disables the radio buttons in it, so the choice stays at what ShowControls
  // sets.
  cens->setEnabled(false);

  auto* v = new QVBoxLayout(page);
  v->addLayout(grid);
  v->addSpacing(8);
  v->addLayout(options);
  v->addStretch();
  return page;
}

QWidget* UserPrefsDialog::MainReportPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgMainReport"));
  auto* grid = new QGridLayout;
  auto font_row = [&](int r, const char* label_name, const QString& caption, const char* button) {
    // The buttons of these rows stay disabled and get no handler. Their labels still follow the
    // row, because LoadFromRow applies the stored font families to them.
    auto [l, b] = CaptionedButton(page, grid, r, label_name, caption, button, QStringLiteral("Change Font"));
    b->setEnabled(false);
    return l;
  };
  lbl_rptfont_ = font_row(0, "lblRptFont", QStringLiteral("Family/Census font"), "cmdRptFont");
  lbl_rptfont2_ = font_row(1, "lblRptFont2", QStringLiteral("History/Misc font"), "cmdRptFont2");
  grid->setColumnStretch(2, 1);

  prnhist_ = Check(page, "chkPrnHist", QStringLiteral("Print History Notes with Main report"));
  prnmisc_ = Check(page, "chkPrnMisc", QStringLiteral("Print Miscellaneous Notes with Main report"));

  QWidget* cens = nullptr;
  // This census group has three options where the Display page has two, so 3 is a valid choice
  // here but finds no button there.
  QLayout* options = MarriageChildCensusOptions(
      page, "Prn",
      {QStringLiteral("Limit to first six census returns"), QStringLiteral("Print all census returns"),
       QStringLiteral("Don't print any census returns")},
      &prn_marr_, &prn_child_, &prn_cens_, &cens);

  auto* v = new QVBoxLayout(page);
  v->addLayout(grid);
  v->addWidget(prnhist_);
  v->addWidget(prnmisc_);
  v->addLayout(options);
  v->addStretch();
  return page;
}

QWidget* UserPrefsDialog::OtherReportsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("pgOtherReports"));
  lbl_rptfont3_ = new QLabel(QStringLiteral("Descendency (Treeview) font"), page);
  lbl_rptfont3_->setObjectName(QStringLiteral("lblRptFont3"));
  QPushButton* font3 = Button(page, "cmdRptFont3", QStringLiteral("Change Font"));
  connect(font3, &QPushButton::clicked, this, [this] { ChangeFont(FontField::kRptFont3); });

  QWidget* spacer =
      Options(page, "grpSpacer", QStringLiteral(" Treeview spacer: "), "optSpacer",
              {QStringLiteral("\"   \""), QStringLiteral("\"...\""), QStringLiteral("\"---\"")}, &spacer_);
  // Disabled controls on this page still display the loaded values and still take part in shown(),
  // which hands them back unchanged.
  spacer->setEnabled(false);
  prnlevel_ = new QSpinBox(page);
  prnlevel_->setObjectName(QStringLiteral("spnPrnLevel"));
  // setValue() silently clamps to this range, so a stored level of 20 is displayed as 12. shown()
  // reads the limits from the widget, so changing the range here is enough.
  prnlevel_->setRange(2, 12);
  prnlevel_->setSingleStep(1);
  prnlevel_->setEnabled(false);
  auto* level_label = new QLabel(QStringLiteral("Number of levels to print"), page);
  level_label->setBuddy(prnlevel_);
  prncousin_ = Check(page, "chkPrnCousin", QStringLiteral("Print Cousins"));
  prnspouse_ = Check(page, "chkPrnSpouse", QStringLiteral("Print Spouses of Aunts/Uncles/Cousins"));
  defaultprn_ = Check(page, "chkDefaultPrn", QStringLiteral("Print to Default Printer"));
  priv_rules_ = Check(page, "chkPrivRules", QStringLiteral("Enforce Privacy Rules"));
  for (QCheckBox* c : {prncousin_, prnspouse_, defaultprn_, priv_rules_}) c->setEnabled(false);
  QPushButton* printer = Button(page, "cmdPrinter", QStringLiteral("*(Change Printer)"));
  printer->setEnabled(false);

  auto* font_row = new QHBoxLayout;
  font_row->addWidget(lbl_rptfont3_);
  font_row->addWidget(font3);
  font_row->addStretch();
  auto* level_row = new QHBoxLayout;
  level_row->addWidget(level_label);
  level_row->addWidget(prnlevel_);
  level_row->addStretch();
  auto* left = new QVBoxLayout;
  left->addLayout(level_row);
  left->addWidget(prncousin_);
  left->addWidget(prnspouse_);
  left->addWidget(defaultprn_);
  left->addWidget(priv_rules_);
  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 1);
  middle->addWidget(spacer, 0, Qt::AlignTop);
  auto* printer_row = new QHBoxLayout;
  printer_row->addWidget(printer);
  printer_row->addStretch();

  auto* v = new QVBoxLayout(page);
  v->addLayout(font_row);
  v->addSpacing(8);
  v->addLayout(middle);
  v->addLayout(printer_row);
  v->addStretch();
  return page;
}

// The dialog's palette is inherited by child widgets, except for colours they have set themselves,
// so the samples keep their own backgrounds.
void UserPrefsDialog::PaintDialog(int64_t formcolor) { SetBackground(this, formcolor); }

void UserPrefsDialog::PaintEditBoxSamples(int64_t edbcolor) {
  SetBackground(lbl_edb_, edbcolor);
  // The sample edit box is disabled: its disabled colours are the ones shown.
  QPalette p = sample_box_->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(g, QPalette::Base, QtColour(edbcolor));
  sample_box_->setPalette(p);
}

void UserPrefsDialog::PaintTabSample(int64_t pgfcolor) {
  // The tab widget is disabled and its pages with it, so the Disabled group is the one drawn;
  // setting all three groups keeps the colour the same in any state.
  for (int i = 0; i < sample_tabs_->count(); ++i) {
    QWidget* p = sample_tabs_->widget(i);
    QPalette pal = p->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      pal.setColor(g, QPalette::Window, QtColour(pgfcolor));
    p->setPalette(pal);
  }
}

void UserPrefsDialog::PaintTextColourSample(int64_t textcolor, int64_t edbcolor) {
  // Remembered because ChangeColour opens the picker for the text colour on the sample's colour,
  // not on a freshly read row.
  text_sample_colour_ = textcolor;
  QPalette p = lbl_textcolor_->palette();
  p.setColor(QPalette::WindowText, QtColour(textcolor));
  p.setColor(QPalette::Window, QtColour(edbcolor));
  lbl_textcolor_->setPalette(p);
}

// Only the family changes; the label keeps its own size, so a large stored size cannot upset the
// layout. The name must be UTF-8, so names taken from the row are converted first.
void UserPrefsDialog::ShowFontSample(FontField f, const std::string& name_utf8) {
  auto family = [&name_utf8](QLabel* l) {
    QFont font = l->font();
    font.setFamily(QString::fromStdString(name_utf8));
    l->setFont(font);
  };
  switch (f) {
    case FontField::kTextFont:
      family(lbl_textfont_);
      // The text colour sample is drawn in the main text font too, so it has to follow that font
      // as well.
      family(lbl_textcolor_);
      break;
    case FontField::kTextFont2:
      family(lbl_textfont2_);
      break;
    case FontField::kRptFont:
      family(lbl_rptfont_);
      break;
    case FontField::kRptFont2:
      family(lbl_rptfont2_);
      break;
    case FontField::kRptFont3:
      family(lbl_rptfont3_);
      break;
  }
}

// The counterpart of shown(): any nonzero switch shows as ticked, and the exact number remains
// only in `loaded_`. The two methods must cover the same fields, or a control's value would not
// reach OK.
void UserPrefsDialog::ShowControls(const prefs::PrefsControls& c) {
  showfind_->setChecked(c.showfind != 0);
  showconfrm_->setChecked(c.showconfrm != 0);
  showsplash_->setChecked(c.showsplash != 0);
  startmax_->setChecked(c.startmax != 0);
  a_flagpref_->setChecked(c.a_flagpref);
  ShowOption(disp_marr_, c.disp_marr);
  ShowOption(disp_child_, c.disp_child);
  ShowOption(disp_cens_, c.disp_cens);
  prnhist_->setChecked(c.prnhist != 0);
  prnmisc_->setChecked(c.prnmisc != 0);
  ShowOption(prn_marr_, c.prn_marr);
  ShowOption(prn_child_, c.prn_child);
  ShowOption(prn_cens_, c.prn_cens);
  ShowOption(spacer_, c.usespacer);
  prnlevel_->setValue(static_cast<int>(c.prnlevel));
  prncousin_->setChecked(c.prncousin != 0);
  prnspouse_->setChecked(c.prnspouse != 0);
  defaultprn_->setChecked(c.defaultprn != 0);
  priv_rules_->setChecked(c.priv_rules);
}

void UserPrefsDialog::LoadFromRow() {
  // Without a database the controls stay as they were built and `loaded_` keeps its previous
  // values.
  if (!app_.db) return;
  const Prefs row = app_.db->GetPrefs();
  PaintDialog(row.formcolor);
  PaintEditBoxSamples(row.edbcolor);
  PaintTabSample(row.pgfcolor);
  PaintTextColourSample(row.textcolor, row.edbcolor);
  for (FontField f : {FontField::kTextFont, FontField::kTextFont2, FontField::kRptFont, FontField::kRptFont2,
                      FontField::kRptFont3})
    ShowFontSample(f, Cp1252ToUtf8(prefs::FontNameOf(row, f)));
  // `loaded_` must be the same set of values that is put on the controls, since shown() measures
  // the widgets against it. Anything selected but not yet confirmed with OK is replaced by the
  // row's values here.
  loaded_ = prefs::LoadControls(row);
  ShowControls(loaded_);
}

// Starts from the loaded values and overwrites them with what the widgets say. A control the user
// left alone yields its loaded value, even one the widget cannot display, so opening the dialog
// and pressing OK does not normalise unusual data.
prefs::PrefsControls UserPrefsDialog::shown() const {
  prefs::PrefsControls c = loaded_;
  c.showfind = SwitchValue(showfind_, loaded_.showfind);
  c.showconfrm = SwitchValue(showconfrm_, loaded_.showconfrm);
  c.showsplash = SwitchValue(showsplash_, loaded_.showsplash);
  c.startmax = SwitchValue(startmax_, loaded_.startmax);
  c.a_flagpref = a_flagpref_->isChecked();
  c.disp_marr = OptionValue(disp_marr_, loaded_.disp_marr);
  c.disp_child = OptionValue(disp_child_, loaded_.disp_child);
  // The census option of the Display page has no loaded value behind it, so the fallback is the
  // first option.
  c.disp_cens = OptionValue(disp_cens_, 1);
  c.prnhist = SwitchValue(prnhist_, loaded_.prnhist);
  c.prnmisc = SwitchValue(prnmisc_, loaded_.prnmisc);
  c.prn_marr = OptionValue(prn_marr_, loaded_.prn_marr);
  c.prn_child = OptionValue(prn_child_, loaded_.prn_child);
  c.prn_cens = OptionValue(prn_cens_, loaded_.prn_cens);
  c.usespacer = OptionValue(spacer_, loaded_.usespacer);
  // The spinner cannot show a stored level outside its range; it then still stands for that level.
  const int64_t clamped = std::clamp<int64_t>(loaded_.prnlevel, prnlevel_->minimum(), prnlevel_->maximum());
  // With 20 loaded, the spinner shows 12 and `clamped` is 12, so the result is 20; if the spinner
  // is at 11, the result is 11. For a level already in range, both branches give the same number.
  c.prnlevel = prnlevel_->value() == clamped ? loaded_.prnlevel : prnlevel_->value();
  c.prncousin = SwitchValue(prncousin_, loaded_.prncousin);
  c.prnspouse = SwitchValue(prnspouse_, loaded_.prnspouse);
  c.defaultprn = SwitchValue(defaultprn_, loaded_.defaultprn);
  c.priv_rules = priv_rules_->isChecked();
  return c;
}

// Passes success through as true and otherwise shows the reason, if there is a prompter. Callers
// use the result to leave early, so that the dialog does not display something that was not
// stored.
bool UserPrefsDialog::Written(const Status& s) {
  if (s.ok()) return true;
  if (app_.prompter)
    app_.prompter->Stop("User Preferences", {"The preferences could not be saved.", s.message()});
  return false;
}

void UserPrefsDialog::ChangeColour(ColourField f) {
  if (!app_.db || !app_.dialogs) return;
  const Prefs row = app_.db->GetPrefs();
  // `colour` goes in as the picker's starting colour and comes back as the choice. A cancelled
  // picker returns before any write.
  int64_t colour = f == ColourField::kTextColor ? text_sample_colour_ : prefs::ColourOf(row, f);
  if (!app_.dialogs->PickColor(&colour)) return;
  if (!Written(prefs::WriteColour(*app_.db, f, colour))) return;
  switch (f) {
    case ColourField::kFormColor:
      PaintDialog(colour);
      break;
    case ColourField::kEdbColor:
      PaintEditBoxSamples(colour);
      break;
    case ColourField::kPgfColor:
      PaintTabSample(colour);
      break;
    case ColourField::kTextColor: {
      text_sample_colour_ = colour;
      QPalette p = lbl_textcolor_->palette();
      // Only the text role changes, on a copy of the current palette, so the label keeps its
      // edit-box background.
      p.setColor(QPalette::WindowText, QtColour(colour));
      lbl_textcolor_->setPalette(p);
      break;
    }
  }
}

// The size is shared by all font buttons through `dialogs->font.size`, while the name comes from
// the field being changed. Choosing 14 for one font therefore opens the picker at 14 for the next,
// whatever size that field has stored.
void UserPrefsDialog::ChangeFont(FontField f) {
  if (!app_.db || !app_.dialogs) return;
  const Prefs row = app_.db->GetPrefs();
  // The picker starts on the stored name with the size it was last used with in this run.
  const int64_t opened_size = app_.dialogs->font.size;
  FontChoice choice;
  choice.name = Cp1252ToUtf8(prefs::FontNameOf(row, f));
  choice.size = opened_size;
  if (!app_.dialogs->PickFont(&choice)) {
    // Cancelling still changes the row: with 10 stored and 12 last used, the field's size becomes
    // 12 while its name stays. The result of Written is not needed, as the method ends either way
    // and a failure has already been reported.
    Written(prefs::WriteFontSize(*app_.db, f, opened_size));
    return;
  }
  // Only the name and the size are kept; bold, italic and the like are dropped.
  if (!Written(prefs::WriteFont(*app_.db, f, choice.name, choice.size))) return;
  // Done only after a successful write, so a refused font name leaves the remembered size and the
  // sample as they were.
  app_.dialogs->font.size = choice.size;
  ShowFontSample(f, choice.name);
}

void UserPrefsDialog::DefaultValues() {
  if (!app_.db) return;
  // The store is written first; if that fails, the controls are left alone and do not show
  // defaults that were never saved.
  if (!Written(prefs::WriteDefaults(*app_.db))) return;
  // Only these controls show the defaults; every other control and every sample keeps what it showed.
  prefs::PrefsControls c = shown();
  prefs::ResetControlsToDefaults(&c);
  showfind_->setChecked(c.showfind != 0);
  a_flagpref_->setChecked(c.a_flagpref);
  ShowOption(disp_marr_, c.disp_marr);
  ShowOption(prn_marr_, c.prn_marr);
  ShowOption(disp_child_, c.disp_child);
  ShowOption(prn_child_, c.prn_child);
  ShowOption(prn_cens_, c.prn_cens);
}

void UserPrefsDialog::Ok() {
  // A failed write keeps the dialog open with the user's choices intact. Without a database there
  // is nothing to write and the dialog just closes.
  if (app_.db && !Written(prefs::WriteOk(*app_.db, shown()))) return;
  close();
}

// Drops unconfirmed ticks and options only. Colours, fonts and Default Values were stored when
// their buttons were used, and closing does not take them back.
void UserPrefsDialog::CancelPressed() { close(); }

bool UserPrefsDialog::event(QEvent* e) {
  // Reloads on every activation, including a return from another window, and then lets QDialog
  // handle the event as usual.
  if (e->type() == QEvent::WindowActivate) LoadFromRow();
  return QDialog::event(e);
}

bool UserPrefsDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("imgHelp")) {
    // The check keeps the click harmless when no help window is registered; the release is
    // consumed in either case. Events other than a release on the help label go on to QDialog.
    if (app_.windows && app_.windows->IsRegistered("frmHelp")) {
      WindowArgs args;
      args.id = kHelpTopic;
      app_.windows->Open("frmHelp", args);
    }
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace wrenlow
