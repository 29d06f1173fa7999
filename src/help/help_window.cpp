/*
 * Shows one help topic, chosen by number at construction, in a read-only text box. The constructor
 * builds and places the window and then calls ShowTopic, which sets the background colour, the
 * title, the font and the text. ShowTopic runs again each time the window is activated, so it is
 * written to be repeated without disturbing the reader.
 */
#include "help/help_window.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "data/database.h"
#include "help/help_topics.h"
#include "shell/app_state.h"
#include "shell/close_on_escape_qt.h"
#include "shell/pref_colour_qt.h"
#include "shell/window_hints_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace {
constexpr int64_t kCharactersTopic = 14;  // its charts need a fixed-width font
}

HelpWindow::HelpWindow(AppState& app, int64_t topic, QWidget* parent)
    : QWidget(parent, kCloseBoxOnly), app_(app), topic_(topic) {
  setObjectName(QStringLiteral("frmHelp"));
  CloseOnEscape(this);
  setWindowTitle(QStringLiteral("Help"));
  setWindowIcon(QIcon(QStringLiteral(":/imagesfiles/w95mbx02.svg")));
  setWindowModality(Qt::ApplicationModal);
  if (app_.windows) app_.windows->CheckSplash();

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("edtHelp"));
  text_->setReadOnly(true);
  // No tab stop; a click still lets the user select and copy.
  text_->setFocusPolicy(Qt::ClickFocus);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text_);

  resize(480, 500);
  // There may be no screen, and then the position is left alone. The left edge goes 100 pixels
  // right of the screen's middle: 1060 on a screen 1920 wide. The lower limit of 0 keeps the title
  // bar in view when the window is taller than the free area.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect avail = s->availableGeometry();
    move(s->geometry().width() / 2 + 100, avail.top() + std::max(0, (avail.height() - height()) / 2));
  }
  // Comes last because it writes to the text box made above.
  ShowTopic();
}

QString HelpWindow::text() const { return text_->toPlainText(); }

void HelpWindow::ShowTopic() {
  if (app_.db) {
    QPalette p = palette();
    p.setColor(QPalette::Window, QtColour(app_.db->GetPrefs().formcolor));
    setPalette(p);
    setAutoFillBackground(true);
  }
  const help::HelpTopic t = help::HelpTopicFor(topic_);
  setWindowTitle(QString::fromStdString(t.title));
  QString body = QString::fromStdString(t.text);
  // The topics use carriage returns, while toPlainText gives line feeds; without this step the
  // comparison at the end of the method would never find the texts equal.
  body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (topic_ == kCharactersTopic) {
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    text_->setFont(fixed);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  } else {
    text_->setFont(QFont());
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  }
  // Setting the text again would lose the selection and the scroll position at each activation, so
  // it is set only when it differs.
  if (text_->toPlainText() != body) text_->setPlainText(body);
}

bool HelpWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) ShowTopic();
  return QWidget::event(e);
}

}  // namespace wrenlow
