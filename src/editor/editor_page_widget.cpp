#include "editor/editor_page_widget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "data/code_page.h"
#include "editor/add_edit_window.h"
#include "editor/blank_record.h"
#include "editor/editor_pictures_qt.h"
#include "editor/editor_prompts.h"
#include "shell/app_state.h"
#include "shell/edit_context_menu_qt.h"

namespace wrenlow {

namespace {
const QSize kLightSize(28, 28);
const QSize kHelpSize(22, 22);

// Focus that comes back because a window or a pop-up closed is not the user entering a box.
bool IsUserEntry(const QFocusEvent* f) {
  return f->reason() != Qt::ActiveWindowFocusReason && f->reason() != Qt::PopupFocusReason;
}
}  // namespace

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
  QPixmap pm = EditorPicture(on ? frame_->lightOnPicture() : frame_->lightOffPicture(), kLightSize);
  if (pm.isNull()) {
    light_->setText(on ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB"));
    light_->setStyleSheet(on ? QStringLiteral("color: #d00000; font-size: 20px;")
                             : QStringLiteral("color: #404040; font-size: 20px;"));
  } else {
    light_->setPixmap(pm);
  }
  light_->setToolTip(on ? tr("Unsaved changes: click to save") : QString());
}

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
  connect(e, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
  WatchContextMenu(e);
  if (check) WatchFocus(e);
  return e;
}

QPushButton* EditorPageWidget::MakeButton(const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(QString::fromLatin1(name));
  if (!tip.isEmpty()) b->setToolTip(tip);
  b->setAutoDefault(false);
  return b;
}

QLabel* EditorPageWidget::MakeLabel(const QString& text) {
  auto* l = new QLabel(text, this);
  return l;
}

QLabel* EditorPageWidget::MakeHelp(int topic) {
  auto* l = new QLabel(this);
  l->setObjectName(QStringLiteral("imgHelp"));
  l->setToolTip(QStringLiteral("Help"));
  l->setCursor(Qt::PointingHandCursor);
  l->setProperty("helpTopic", topic);
  QPixmap pm = EditorPicture(QStringLiteral("help"), kHelpSize);
  if (pm.isNull()) {
    l->setText(QStringLiteral("?"));
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: #0040a0;"));
  } else {
    l->setPixmap(pm);
  }
  l->setFixedSize(kHelpSize + QSize(4, 4));
  l->setAlignment(Qt::AlignCenter);
  l->installEventFilter(this);
  return l;
}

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
  c->setCurrentIndex(-1);
  c->setMinimumWidth(120);
  connect(c, &QComboBox::activated, this, [this] { Changed(); });
  return c;
}

QSpinBox* EditorPageWidget::MakeSpinner(const char* name, int max) {
  auto* s = new QSpinBox(this);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(0, max);
  s->setToolTip(QStringLiteral("Enter 0 for no restrictions"));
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

void EditorPageWidget::ShowSex(QButtonGroup* group, QRadioButton* male, QRadioButton* female,
                               const std::string& sex) {
  const char c = sex.empty() ? ' ' : sex[0];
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
  c->setCurrentIndex(c->findText(Shown(verifstat)));
}

QWidget* EditorPageWidget::Labelled(const QString& label, QWidget* control) {
  auto* w = new QWidget(this);
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(1);
  auto* l = new QLabel(label, w);
  l->setBuddy(control);
  lay->addWidget(l);
  lay->addWidget(control);
  return w;
}

void EditorPageWidget::WatchFocus(QWidget* w) {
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
    if (m->button() == Qt::LeftButton && frame_->changes(number_)) Save();
    return true;
  }
  if (watched->objectName() == QLatin1String("imgHelp") && e->type() == QEvent::MouseButtonRelease) {
    frame_->OpenHelp(watched->property("helpTopic").toInt());
    return true;
  }
  if (e->type() == QEvent::FocusOut && watched->property("watchLeave").toBool()) {
    if (!filling_) NotesLeft();
  }
  if (e->type() == QEvent::FocusIn && watched->property("runsCheck").toBool()) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isVisible() && IsUserEntry(static_cast<QFocusEvent*>(e))) CheckAdd();
  }
  return QWidget::eventFilter(watched, e);
}

void EditorPageWidget::RunBlankCheck() {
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
        Save();
        return;
      case Answer::kNo:
        Cancel();
        AddPressed();
        return;
      default:
        return;
    }
  }
  frame_->SetBlank(number_, true);
  CheckAdd();
}

QString EditorPageWidget::Shown(const std::string& cp1252) {
  size_t end = cp1252.find_last_not_of(' ');
  std::string cut = end == std::string::npos ? std::string() : cp1252.substr(0, end + 1);
  return QString::fromStdString(Cp1252ToUtf8(cut));
}

QString EditorPageWidget::ShownMemo(const std::string& cp1252) {
  QString s = QString::fromStdString(Cp1252ToUtf8(cp1252));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void EditorPageWidget::WatchLeaving(QPlainTextEdit* notes) {
  notes->setProperty("watchLeave", true);
  notes->installEventFilter(this);
}

bool EditorPageWidget::MemoDiffers(const QPlainTextEdit* e, const std::string& stored_cp1252) {
  QString typed = e->toPlainText().trimmed();
  return typed != ShownMemo(stored_cp1252).trimmed();
}

std::string EditorPageWidget::MemoText(const QPlainTextEdit* e) {
  QString s = e->toPlainText();
  s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return s.toStdString();
}

}  // namespace wrenlow
