/*
 * Builds the small fixed-size window with the program's name and version and two clickable labels,
 * and keeps its background in step with the stored preferences. The labels do no link handling
 * themselves: their mouse events pass through the window's eventFilter, which picks the action by
 * comparing the label with the two stored pointers. Each action first tries the link opener and
 * falls back to a prompt. The colour is read once at construction and again at each activation.
 */
#include "help/about_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/database.h"
#include "help/maker_links.h"
#include "help/release_notes.h"
#include "shell/app_state.h"
#include "shell/close_on_escape_qt.h"
#include "shell/link_opener.h"
#include "shell/pref_colour_qt.h"
#include "shell/prompter.h"
#include "shell/window_hints_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace {
// Makes a label that only looks like a link: the anchor tag gives it the link style, and its "#"
// target is never followed. The text is escaped before it goes into the rich text, so a character
// such as & or < shows as itself; the tooltip gets the unescaped text.
QLabel* Link(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::RichText);
  l->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
  l->setCursor(Qt::PointingHandCursor);
  l->setToolTip(text);
  // The click is the window's (see eventFilter), not the label's own link handling.
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  // `parent` has to be the window whose eventFilter knows this label; without the filter a click
  // would do nothing.
  l->installEventFilter(parent);
  return l;
}
}  // namespace

AboutWindow::AboutWindow(AppState& app, QWidget* parent) : QWidget(parent, kCloseBoxOnly), app_(app) {
  setObjectName(QStringLiteral("frmAbout"));
  CloseOnEscape(this);
  setWindowTitle(QStringLiteral("About"));
  setWindowIcon(QIcon(QStringLiteral(":/imagesfiles/rovudiduduv(32).svg")));
  setWindowModality(Qt::ApplicationModal);
  if (app_.windows) app_.windows->CheckSplash();

  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("imgLogo"));
  logo->setPixmap(QIcon(QStringLiteral(":/imagesfiles/rovudiduduv.svg")).pixmap(QSize(64, 64)));
  auto* name = new QLabel(QStringLiteral("Wrenlow"), this);
  name->setObjectName(QStringLiteral("lblName"));
  QFont big = name->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  name->setFont(big);
  auto* version = new QLabel(QString::fromStdString(help::VersionLine()), this);
  version->setObjectName(QStringLiteral("lblVersion"));
  auto* maker = new QLabel(QStringLiteral("Corvane Software"), this);
  maker->setObjectName(QStringLiteral("lblMaker"));
  mail_ = Link(this, "lblMail", QString::fromStdString(help::MakerMail()));
  update_ = Link(this, "lblUpdate", QStringLiteral("Check for update"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("cmdOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QWidget::close);

  auto* texts = new QVBoxLayout;
  texts->addWidget(name);
  texts->addWidget(version);
  texts->addWidget(maker);
  texts->addSpacing(10);
  texts->addWidget(mail_);
  texts->addWidget(update_);
  auto* top = new QHBoxLayout;
  top->addWidget(logo, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addStretch();
  v->addLayout(buttons);
  // The size is fixed after the layout is filled, so that sizeHint covers all the texts, and
  // before the move below, which needs the final width and height. A hint of 300 x 220 becomes 360
  // x 220, as each dimension is raised to its minimum separately.
  setFixedSize(sizeHint().expandedTo(QSize(360, 200)));
  // Over the main window, centred on it.
  if (parent) move(parent->geometry().center() - QPoint(width() / 2, height() / 2));
  ApplyColour();
}

// Without a database the window keeps the palette it has. The preferences are read anew on each
// call, so a changed colour shows the next time the window is activated.
void AboutWindow::ApplyColour() {
  if (!app_.db) return;
  QPalette p = palette();
  p.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
  setPalette(p);
  setAutoFillBackground(true);
}

// A missing link opener counts as a failed one: either way the prompt gets the address, so that
// the user can still see it. Without a prompter the failure stays silent.
void AboutWindow::MailMaker() {
  const std::string address = help::MakerMail();
  if (app_.links && app_.links->Mail(address, help::kMailSubject)) return;
  if (app_.prompter) app_.prompter->Ask(help::MailFailedPrompt(address));
}

void AboutWindow::CheckForUpdate() {
  const std::string address = help::UpdatePageAddress();
  if (app_.links && app_.links->Open(address)) return;
  if (app_.prompter) app_.prompter->Ask(help::BrowserFailedPrompt(address));
}

bool AboutWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) ApplyColour();
  return QWidget::event(e);
}

// Acts on the release of the left button only, and returns true so that the label does not get
// that event as well. Other events, and other watched objects, go on to QWidget.
bool AboutWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (watched == mail_) {
      MailMaker();
      return true;
    }
    if (watched == update_) {
      CheckForUpdate();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace wrenlow
