/*
 * Builds the controls of an editor page, moves a person's values between stored records and those
 * controls, and turns user input into change marks, saves and blank-record checks. Input controls
 * made by the helpers report to Changed, which passes the page number to the frame unless filling_
 * is set, so a page has to hold filling_ while it loads values. Watched controls carry dynamic
 * properties, and one eventFilter reads these to decide whether to clear a status, run CheckAdd or
 * call NotesLeft. The change and blank flags live in the frame under the page number; AddPressed
 * and RunBlankCheck consult them there.
 */
#include "editor/editor_page_widget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "data/format/code_page.h"
#include "editor/add_edit_window.h"
#include "editor/blank_record.h"
#include "editor/editor_controls_qt.h"
#include "editor/editor_pictures_qt.h"
#include "editor/editor_prompts.h"
#include "shell/app_state.h"
#include "shell/edit_context_menu_qt.h"

namespace wrenlow {

namespace {
// Used both for the label's fixed size and for drawing the picture, so the two stay equal.
const QSize kLightSize(28, 28);

// Focus that comes back because a window or a pop-up closed is not the user entering a box.
bool IsUserEntry(const QFocusEvent* f) {
  // Any other reason counts as entry: Tab, a mouse click, and also a plain setFocus() call, which
  // carries OtherFocusReason.
  return f->reason() != Qt::ActiveWindowFocusReason && f->reason() != Qt::PopupFocusReason;
}
}  // namespace

// The frame is kept as a plain pointer and is used at once by SetLight, so it must be non-null and
// able to give its light pictures already. SetLight comes last because it writes to light_.
EditorPageWidget::EditorPageWidget(AddEditWindow* frame, int number, QWidget* parent)
    : QWidget(parent), frame_(frame), number_(number) {
  setAutoFillBackground(true);
  light_ = new QLabel(this);
  light_->setObjectName(QStringLiteral("imgLight"));
  light_->setFixedSize(kLightSize);
  light_->setAlignment(Qt::AlignCenter);
  light_->setCursor(Qt::PointingHandCursor);
  light_->installEventFilter(this);
  SetLight(false);
}

void EditorPageWidget::SetLight(bool on) {
  light_on_ = on;
  light_->setProperty("lit", on);
  // A missing picture falls back to a filled or hollow circle. QLabel holds either text or a
  // pixmap, so setting one drops the other and no clearing is needed when the state flips.
  QPixmap pm = EditorPicture(on ? frame_->lightOnPicture() : frame_->lightOffPicture(), kLightSize);
  if (pm.isNull()) {
    light_->setText(on ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB"));
    light_->setStyleSheet(on ? QStringLiteral("color: #d00000; font-size: 20px;")
                             : QStringLiteral("color: #404040; font-size: 20px;"));
  } else {
    light_->setPixmap(pm);
  }
  // The empty string removes the tip again when the light goes off.
  light_->setToolTip(on ? tr("Unsaved changes: click to save") : QString());
}

// A max_length of 0 or less keeps QLineEdit's own limit. textEdited fires for typing but not for
// setText, so filling such a box does not by itself mark the page changed.
QLineEdit* EditorPageWidget::MakeBox(const char* name, int max_length, bool check, const QString& tip) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QString::fromLatin1(name));
  if (max_length > 0) e->setMaxLength(max_length);
  if (!tip.isEmpty()) e->setToolTip(tip);
  connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
  WatchContextMenu(e);
  if (check) WatchFocus(e);
  return e;
}

QPlainTextEdit* EditorPageWidget::MakeNotes(const char* name, bool check) {
  auto* e = new QPlainTextEdit(this);
  e->setObjectName(QString::fromLatin1(name));
  e->setTabChangesFocus(true);
  // QPlainTextEdit has no signal for user edits alone: textChanged also fires on setPlainText.
  // Only filling_ keeps a fill from marking the page changed.
  connect(e, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
  WatchContextMenu(e);
  if (check) WatchFocus(e);
  return e;
}

QPushButton* EditorPageWidget::MakeButton(const char* name, const QString& caption, const QString& tip) {
  return NamedButton(this, name, caption, tip);
}

QLabel* EditorPageWidget::MakeLabel(const QString& text) {
  auto* l = new QLabel(text, this);
  return l;
}

QLabel* EditorPageWidget::MakeHelp(int topic) { return HelpPicture(this, topic); }

QLabel* EditorPageWidget::MakePicture(const QString& base, const QString& fallback, QSize size) {
  auto* l = new QLabel(this);
  QPixmap pm = EditorPicture(base, size);
  if (pm.isNull()) {
    l->setText(fallback);
  } else {
    l->setPixmap(pm);
  }
  return l;
}

// The options and the button group are children of the returned box and live as long as it does;
// the three out pointers do not own them. clicked is not emitted by setChecked, so ShowSex marks
// no change.
QGroupBox* EditorPageWidget::MakeSexChoice(QRadioButton** male, QRadioButton** female, QButtonGroup** group) {
  auto* box = new QGroupBox(tr("Sex"), this);
  box->setObjectName(QStringLiteral("optGroup1"));
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* m = new QRadioButton(QStringLiteral("Male"), box);
  m->setObjectName(QStringLiteral("optMale"));
  auto* f = new QRadioButton(QStringLiteral("Female"), box);
  f->setObjectName(QStringLiteral("optFemale"));
  auto* g = new QButtonGroup(box);
  g->addButton(m);
  g->addButton(f);
  auto* lay = new QHBoxLayout(box);
  lay->setContentsMargins(6, 2, 6, 2);
  lay->addWidget(m);
  lay->addWidget(f);
  lay->addStretch();
  connect(m, &QRadioButton::clicked, this, [this] { Changed(); });
  connect(f, &QRadioButton::clicked, this, [this] { Changed(); });
  *male = m;
  *female = f;
  *group = g;
  return box;
}

QComboBox* EditorPageWidget::MakeStatusList() {
  auto* c = new QComboBox(this);
  c->setObjectName(QStringLiteral("cboStatus"));
  c->setEditable(false);
  c->addItems({QStringLiteral("Verified"), QStringLiteral("Probable"), QStringLiteral("Possible")});
  // Starts with no choice, since a combo box would otherwise select its first item when items are
  // added.
  c->setCurrentIndex(-1);
  c->setMinimumWidth(120);
  // activated fires only when the user picks an item, so ShowStatus can set the index without
  // marking a change.
  connect(c, &QComboBox::activated, this, [this] { Changed(); });
  // Delete or Backspace takes the choice back: no status (stored blank). The items stay as they are.
  c->setProperty("clearsOnDelete", true);
  c->installEventFilter(this);
  return c;
}

QSpinBox* EditorPageWidget::MakeSpinner(const char* name, int max) {
  auto* s = new QSpinBox(this);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(0, max);
  s->setToolTip(QStringLiteral("Enter 0 for no restrictions"));
  // valueChanged also fires on setValue, so loading a value depends on filling_ being set, as with
  // the notes.
  connect(s, &QSpinBox::valueChanged, this, [this] { Changed(); });
  return s;
}

QCheckBox* EditorPageWidget::MakeCheck(const char* name, const QString& caption, const QString& tip) {
  auto* c = new QCheckBox(caption, this);
  c->setObjectName(QString::fromLatin1(name));
  if (!tip.isEmpty()) c->setToolTip(tip);
  connect(c, &QCheckBox::clicked, this, [this] { Changed(); });
  return c;
}

QCheckBox* EditorPageWidget::MakeNotableCheck() {
  return MakeCheck(
      "chkNotable", QStringLiteral("Notable"),
      QStringLiteral("Notable/Historical person: do they appear in Wikipedia, Burke's Peerage, or "
                     "another documented source?"));
}

void EditorPageWidget::ShowSex(QButtonGroup* group, QRadioButton* male, QRadioButton* female,
                               const std::string& sex) {
  const char c = sex.empty() ? ' ' : sex[0];
  // An exclusive group refuses to uncheck its checked button, so going from "M" to an empty value
  // would leave Male on. With exclusivity off, both can be cleared; it is then restored for the
  // user's clicks.
  group->setExclusive(false);
  male->setChecked(c == 'M');
  female->setChecked(c == 'F');
  group->setExclusive(true);
}

char EditorPageWidget::ChosenSex(const QRadioButton* male, const QRadioButton* female) {
  if (male->isChecked()) return 'M';
  if (female->isChecked()) return 'F';
  return 0;
}

void EditorPageWidget::ShowStatus(QComboBox* c, const std::string& verifstat) {
  // The match is exact and case-sensitive after trailing blanks are cut. An empty or unlisted
  // value gives -1 from findText, which shows no choice.
  c->setCurrentIndex(c->findText(Shown(verifstat)));
}

QWidget* EditorPageWidget::Labelled(const QString& label, QWidget* control) {
  return LabelledControl(this, label, control);
}

void EditorPageWidget::AddNameRow(QGridLayout* grid, int row, QWidget* title, QWidget* f_name,
                                  const QString& last_name_label, QWidget* l_name, QWidget* sjn) {
  grid->addWidget(Labelled(QStringLiteral("Title (Sir / Dr. / Capt.)"), title), row, 0);
  grid->addWidget(Labelled(QStringLiteral("First Name"), f_name), row, 1);
  grid->addWidget(Labelled(last_name_label, l_name), row, 2);
  grid->addWidget(Labelled(QStringLiteral("Sr. / Jr. / III / IV"), sjn), row, 3);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 4);
  grid->setColumnStretch(2, 4);
  grid->setColumnStretch(3, 1);
}

void EditorPageWidget::AddLifeRows(QGridLayout* grid, int row, const PersonControls& c,
                                   const QString& born_label, const QString& died_label) {
  grid->addWidget(Labelled(born_label, c.dob), row, 0);
  // Spans columns 1 to 3, so that with the date in column 0 the row fills the four columns laid
  // out by AddNameRow.
  grid->addWidget(Labelled(QStringLiteral("Where"), c.b_where), row, 1, 1, 3);
  grid->addWidget(Labelled(died_label, c.dod), row + 1, 0);
  grid->addWidget(Labelled(QStringLiteral("Where"), c.d_where), row + 1, 1, 1, 3);
  grid->addWidget(Labelled(QStringLiteral("Buried"), c.buried), row + 2, 0, 1, 4);
}

// The layout is returned without a parent; it belongs to the caller until added to another layout.
// The same holds for FlagsRow and ButtonRow.
QHBoxLayout* EditorPageWidget::ChoicesRow(const PersonControls& c) {
  auto* choices = new QHBoxLayout;
  choices->addWidget(c.sex_box);
  choices->addSpacing(12);
  choices->addWidget(Labelled(QStringLiteral("Privacy Level"), c.privacy));
  choices->addSpacing(12);
  choices->addWidget(Labelled(QStringLiteral("Status"), c.status));
  choices->addStretch();
  return choices;
}

QHBoxLayout* EditorPageWidget::FlagsRow(const PersonControls& c, QWidget* dna) {
  auto* flags = new QHBoxLayout;
  flags->addWidget(c.a_flag);
  flags->addSpacing(16);
  // Without a dna control its symbol and spacing are left out too, so no gap remains.
  if (dna) {
    flags->addWidget(dna);
    flags->addWidget(MakePicture(QStringLiteral("dna"), QStringLiteral("\u2695")));
    flags->addSpacing(16);
  }
  flags->addWidget(c.notable);
  flags->addWidget(MakePicture(QStringLiteral("book"), QStringLiteral("\u2261")));
  flags->addSpacing(16);
  flags->addWidget(c.vet);
  flags->addStretch();
  return flags;
}

void EditorPageWidget::MakeAddButton() {
  add_ = MakeButton("cmdAdd", QStringLiteral("&Add"), QStringLiteral("Add a New Record"));
  connect(add_, &QPushButton::clicked, this, [this] { AddPressed(); });
}

void EditorPageWidget::MakeSaveButtons() {
  save_ = MakeButton("cmdSave", QStringLiteral("&Save"), QStringLiteral("Save Changes"));
  cancel_ = MakeButton("cmdCancel", QStringLiteral("&Cancel"), QStringLiteral("Cancel Changes"));
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
}

void EditorPageWidget::MakeDeleteButton() {
  delete_ = MakeButton("cmdDelete", QStringLiteral("&Delete"), QStringLiteral("Delete Record"));
  delete_->setEnabled(false);
}

// Run MakeSaveButtons first, and MakeDeleteButton where wanted: the row takes the pointers as they
// are now, so a button made later is not placed.
QHBoxLayout* EditorPageWidget::ButtonRow(QWidget* left, int help_topic) {
  auto* buttons = new QHBoxLayout;
  if (left) buttons->addWidget(left);
  buttons->addStretch();
  if (delete_) buttons->addWidget(delete_);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  buttons->addWidget(light_);
  if (help_topic > 0) buttons->addWidget(MakeHelp(help_topic));
  return buttons;
}

bool EditorPageWidget::Stepped(size_t count, size_t current, int delta, size_t* next) {
  // Asked before anything else, so a page with unresolved changes never moves, even when the list
  // is empty. On false, *next is left untouched.
  if (!frame_->checksave()) return false;
  if (count == 0) return false;
  size_t i = current;
  // The row is clamped at both ends, which also keeps the unsigned index from wrapping below 0.
  // With count 3 and current 2, Next finds 2 + 1 < 3 false and returns true with *next still 2.
  if (delta < 0 && i > 0) --i;
  if (delta > 0 && i + 1 < count) ++i;
  *next = i;
  return true;
}

// Every pointer in c except sex_box is dereferenced and must be set. Being static, this cannot set
// filling_ itself; the calling page must, because the notes and the privacy spinner signal
// programmatic changes.
void EditorPageWidget::ShowPersonControls(const PersonControls& c, const Person& p) {
  c.title->setText(Shown(p.title));
  c.f_name->setText(Shown(p.f_name));
  c.l_name->setText(Shown(p.l_name));
  c.sjn->setText(Shown(p.sjn));
  c.dob->setText(Shown(p.dob));
  c.b_where->setText(Shown(p.b_where));
  c.dod->setText(Shown(p.dod));
  c.d_where->setText(Shown(p.d_where));
  c.buried->setText(Shown(p.buried));
  c.notes->setPlainText(ShownMemo(p.ind_notes));
  ShowSex(c.sex, c.male, c.female, p.sex);
  c.privacy->setValue(static_cast<int>(p.priv_lvl));
  c.a_flag->setChecked(p.a_flag);
  c.notable->setChecked(p.notable);
  c.vet->setChecked(p.veteran);
  ShowStatus(c.status, p.verifstat);
}

// Values come back as UTF-8, unlike the code page 1252 text that ShowPersonControls takes, and
// blanks are not trimmed. a_flag is not read here. With no status chosen currentText is empty, and
// with no sex chosen the result is 0.
void EditorPageWidget::ReadPersonControls(const PersonControls& c, editor::PersonBoxes* b) {
  b->title = Utf8(c.title->text());
  b->f_name = Utf8(c.f_name->text());
  b->l_name = Utf8(c.l_name->text());
  b->sjn = Utf8(c.sjn->text());
  b->dob = Utf8(c.dob->text());
  b->b_where = Utf8(c.b_where->text());
  b->dod = Utf8(c.dod->text());
  b->d_where = Utf8(c.d_where->text());
  b->buried = Utf8(c.buried->text());
  b->notes = MemoText(c.notes);
  b->sex = ChosenSex(c.male, c.female);
  b->priv_lvl = c.privacy->value();
  b->notable = c.notable->isChecked();
  b->veteran = c.vet->isChecked();
  b->verifstat = Utf8(c.status->currentText());
}

void EditorPageWidget::ChainTabs(const std::vector<QWidget*>& order) {
  // The first non-empty chain wins, and a first_box_ set beforehand is kept.
  if (!order.empty() && !first_box_) first_box_ = order.front();
  QWidget* previous = nullptr;
  for (QWidget* w : order) {
    // An order of a, b, c links a to b and b to c; what follows c is not set here.
    if (previous) setTabOrder(previous, w);
    previous = w;
  }
}

void EditorPageWidget::WatchFocus(QWidget* w) {
  // The property is what eventFilter tests; installing the filter alone would not start a check.
  w->setProperty("runsCheck", true);
  w->installEventFilter(this);
}

void EditorPageWidget::WatchContextMenu(QWidget* w) { EditContextMenu::Install(w, frame_->app().prompter); }

void EditorPageWidget::Changed() {
  if (filling_) return;
  frame_->intchange(number_);
}

bool EditorPageWidget::eventFilter(QObject* watched, QEvent* e) {
  if (watched == light_ && e->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(e);
    // A click on the light with no changes does nothing, but every button release on it is
    // consumed.
    if (m->button() == Qt::LeftButton && frame_->changes(number_)) Save();
    return true;
  }
  if (e->type() == QEvent::KeyPress && watched->property("clearsOnDelete").toBool()) {
    auto* k = static_cast<QKeyEvent*>(e);
    auto* list = qobject_cast<QComboBox*>(watched);
    if (list && (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) &&
        k->modifiers() == Qt::NoModifier) {
      // setCurrentIndex does not emit activated, so the change is marked by hand, and only if
      // there was a choice to remove. The key is consumed either way.
      if (list->currentIndex() != -1) {
        list->setCurrentIndex(-1);
        Changed();
      }
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress && watched->property("runsCheck").toBool() && !in_check_ &&
      !checked_since_focus_ && !frame_->changes(number_) && !frame_->blank(number_) && ListEmpty()) {
    // A box that took the focus without the user entering it (the editor opening on this page, the
    // window coming back to the front) asks the empty-list question at the first typed character, so
    // that what is typed into an empty page always has a record to go to.
    auto* k = static_cast<QKeyEvent*>(e);
    // Keys without printable text, such as arrows or Backspace, and Ctrl or Alt shortcuts do not
    // count as typing. The event is not consumed here, so the character can go on to the box after
    // the check.
    if (!k->text().isEmpty() && k->text().at(0).isPrint() &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      checked_since_focus_ = true;
      CheckAdd();
    }
  }
  if (IsHelpClick(watched, e)) {
    frame_->OpenHelp(watched->property("helpTopic").toInt());
    return true;
  }
  if (e->type() == QEvent::FocusOut && watched->property("watchLeave").toBool()) {
    if (!filling_) NotesLeft();
  }
  if (e->type() == QEvent::FocusIn && watched->property("runsCheck").toBool()) {
    auto* w = qobject_cast<QWidget*>(watched);
    const bool entered = IsUserEntry(static_cast<QFocusEvent*>(e));
    // Tabbing in stores true and checks now. Focus regained with the window stores false, which
    // leaves the question to the first typed character above.
    checked_since_focus_ = entered;
    if (w && w->isVisible() && entered) CheckAdd();
  }
  return QWidget::eventFilter(watched, e);
}

void EditorPageWidget::RunBlankCheck() {
  // A prompt or PrepareBlank can move the focus and so trigger CheckAdd again; the flag makes a
  // nested call return at once instead of asking twice.
  if (in_check_) return;
  in_check_ = true;
  const editor::BlankDecision d =
      editor::CheckBlankRecord(number_, frame_->changes(number_), frame_->blank(number_), ListEmpty(),
                               frame_->data().person, frame_->shownPartner() != nullptr);
  switch (d.action) {
    case editor::BlankAction::kRefuse:
      frame_->Ask(d.prompt);
      break;
    case editor::BlankAction::kPrepare:
      PrepareBlank();
      break;
    case editor::BlankAction::kAsk:
      if (frame_->Ask(d.prompt) == Answer::kOk) {
        // The flag is set before PrepareBlank, so the page already counts as blank while it is
        // prepared. Any answer but kOk leaves the flag and the page alone.
        frame_->SetBlank(number_, true);
        PrepareBlank();
      }
      break;
    case editor::BlankAction::kNothing:
      break;
  }
  in_check_ = false;
}

void EditorPageWidget::AddPressed() {
  if (frame_->changes(number_)) {
    switch (frame_->Ask(editor::AddUnsavedPrompt())) {
      case Answer::kYes:
        // Yes only saves, whether or not the save succeeds; starting a new record takes another
        // press of Add.
        Save();
        return;
      case Answer::kNo:
        Cancel();
        // Relies on Cancel having cleared the change flag: the second call then skips the question
        // and goes on to SetBlank. A Cancel that kept the flag would bring the question up again.
        AddPressed();
        return;
      default:
        return;
    }
  }
  // Set before CheckAdd, so that the blank-record rule sees the request for a new record.
  frame_->SetBlank(number_, true);
  CheckAdd();
}

QString EditorPageWidget::Shown(const std::string& cp1252) {
  // "Ann  " has its last non-blank at index 2, so 3 characters are kept. A text of blanks only
  // gives npos and becomes empty; leading blanks stay.
  size_t end = cp1252.find_last_not_of(' ');
  std::string cut = end == std::string::npos ? std::string() : cp1252.substr(0, end + 1);
  return QString::fromStdString(Cp1252ToUtf8(cut));
}

QString EditorPageWidget::ShownMemo(const std::string& cp1252) {
  QString s = QString::fromStdString(Cp1252ToUtf8(cp1252));
  // Pairs must go first: "a\r\nb" becomes "a\nb", while replacing single "\r" first would give
  // "a\n\nb".
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void EditorPageWidget::WatchLeaving(QPlainTextEdit* notes) {
  notes->setProperty("watchLeave", true);
  // Installing the same filter again on a box that WatchFocus already watches only moves it to the
  // front; Qt does not call it twice per event.
  notes->installEventFilter(this);
}

bool EditorPageWidget::MemoDiffers(const QPlainTextEdit* e, const std::string& stored_cp1252) {
  QString typed = e->toPlainText().trimmed();
  // Both sides are compared in shown form, so line-break style does not count: stored "Note\r\n"
  // equals typed "Note".
  return typed != ShownMemo(stored_cp1252).trimmed();
}

// Reverses ShownMemo's line breaks but not its encoding: the result is UTF-8, so it cannot be
// compared directly with a stored memo. MemoDiffers does that comparison.
std::string EditorPageWidget::MemoText(const QPlainTextEdit* e) {
  QString s = e->toPlainText();
  s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return s.toStdString();
}

}  // namespace wrenlow
