/*
 * Lays out the window once, in the constructor, and leaves whatever can change later to Refresh.
 * Refresh runs at the end of construction and again on each activation, which event() watches for.
 * The child widgets carry fixed object names by which they can be looked up from outside.
 */
#include "help/rel_notes_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "data/database.h"
#include "help/maker_links.h"
#include "help/release_notes.h"
#include "shell/app_state.h"
#include "shell/close_on_escape_qt.h"
#include "shell/pref_colour_qt.h"
#include "shell/window_hints_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

RelNotesWindow::RelNotesWindow(AppState& app, QWidget* parent) : QWidget(parent, kCloseBoxOnly), app_(app) {
  setObjectName(QStringLiteral("frmRelNotes"));
  CloseOnEscape(this);
  setWindowTitle(QStringLiteral("Release Notes"));
  setWindowIcon(QIcon(QStringLiteral(":/imagesfiles/note.svg")));
  setWindowModality(Qt::ApplicationModal);
  if (app_.windows) app_.windows->CheckSplash();

  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("imgLogo"));
  logo->setPixmap(QIcon(QStringLiteral(":/imagesfiles/rovudiduduv.svg")).pixmap(QSize(64, 64)));
  auto* title =
      new QLabel(QStringLiteral("Release Notes for Wrenlow version 2.0 from Corvane Software"), this);
  title->setObjectName(QStringLiteral("lblTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* comments = new QLabel(QStringLiteral("Comments, complaints, and bugs shoud be directed to:"), this);
  comments->setObjectName(QStringLiteral("lblComments"));
  auto* mail = new QLabel(
      QString::fromStdString(help::MakerMail() + "   Subject: " + std::string(help::kMailSubject)), this);
  mail->setObjectName(QStringLiteral("lblMail"));
  // Stops QLabel from guessing whether the text is rich text, so the address shows exactly as
  // written.
  mail->setTextFormat(Qt::PlainText);
  mail->setTextInteractionFlags(Qt::TextSelectableByMouse);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("edtRelNotes"));
  text_->setReadOnly(true);
  // A click gives the box the keyboard, for scrolling or copying, but Tab passes it by.
  text_->setFocusPolicy(Qt::ClickFocus);
  QFont fixed(QStringLiteral("Courier New"));
  // Lets Qt pick another fixed-pitch font where the named one is not installed.
  fixed.setStyleHint(QFont::Monospace);
  text_->setFont(fixed);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* heads = new QVBoxLayout;
  heads->addWidget(title);
  heads->addWidget(comments);
  heads->addWidget(mail);
  auto* top = new QHBoxLayout;
  top->addWidget(logo, 0, Qt::AlignTop);
  top->addLayout(heads, 1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(text_, 1);
  // The size must be set before the move below, which uses half of it: 340 and 270 pixels up and
  // left of the parent's centre.
  resize(680, 540);
  // Over the main window, centred on it.
  if (parent) move(parent->geometry().center() - QPoint(width() / 2, height() / 2));
  // Comes last because it writes into text_, which must exist by now.
  Refresh();
}

QString RelNotesWindow::text() const { return text_->toPlainText(); }

// Without an open database the colour stays as it is, but the text is still filled in.
void RelNotesWindow::Refresh() {
  if (app_.db) {
    QPalette p = palette();
    p.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
    setPalette(p);
    setAutoFillBackground(true);
  }
  QString body = QString::fromStdString(help::ReleaseNotesText());
  // The text box hands its lines back separated by newlines. Without this change the comparison
  // below would never match and the text would be set again on each activation.
  body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Setting the text resets the cursor and scroll position, so a reader who comes back to the
  // window keeps their place.
  if (text_->toPlainText() != body) text_->setPlainText(body);
}

bool RelNotesWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Refresh();
  return QWidget::event(e);
}

}  // namespace wrenlow
