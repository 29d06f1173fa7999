/*
 * Builds the small labelled, named and picture controls that editor windows share, each created
 * under the parent passed in so that Qt deletes it with that parent. Help runs through three
 * functions: HelpPicture stores the topic on the label and makes the parent its event filter,
 * IsHelpClick lets that filter recognise the click, and OpenHelpTopic hands the topic to the
 * window registry.
 */
#include "editor/editor_controls_qt.h"

#include <QEvent>
#include <QVBoxLayout>

#include "editor/editor_pictures_qt.h"
#include "shell/app_state.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

namespace {
const QSize kHelpSize(22, 22);
const QSize kSwapSize(28, 28);
}  // namespace

QWidget* LabelledControl(QWidget* parent, const QString& label, QWidget* control) {
  auto* w = new QWidget(parent);
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(1);
  auto* l = new QLabel(label, w);
  // The buddy link lets an access key in the label text move the focus to the control.
  l->setBuddy(control);
  lay->addWidget(l);
  // Adding the control to the layout also makes `w` its parent, so it is shown, hidden and deleted
  // together with its label.
  lay->addWidget(control);
  return w;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  if (!tip.isEmpty()) b->setToolTip(tip);
  // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in a text box
  // could then press one.
  b->setAutoDefault(false);
  return b;
}

QLabel* HelpPicture(QWidget* parent, int topic) {
  auto* l = new QLabel(parent);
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
  // Picture and "?" get the same 26 by 26 area (22 + 4 each way), so a missing picture does not
  // shift the layout.
  l->setFixedSize(kHelpSize + QSize(4, 4));
  l->setAlignment(Qt::AlignCenter);
  // A plain QLabel has no clicked signal, so the parent has to catch the mouse event in its
  // eventFilter.
  l->installEventFilter(parent);
  return l;
}

bool IsHelpClick(const QObject* watched, const QEvent* e) {
  return e->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("imgHelp") &&
         watched->property("helpTopic").isValid();
}

void OpenHelpTopic(AppState& app, int topic) {
  if (!app.windows || !app.windows->IsRegistered("frmHelp")) return;
  WindowArgs args;
  // The topic number travels in the general `id` argument of the window.
  args.id = topic;
  app.windows->Open("frmHelp", args);
}

QToolButton* SwapButton(QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QStringLiteral("CmdSwap"));
  b->setToolTip(QStringLiteral("Swap"));
  QPixmap pm = EditorPicture(QStringLiteral("swap"), kSwapSize);
  if (pm.isNull()) {
    b->setText(QStringLiteral("Swap"));
  } else {
    b->setIcon(QIcon(pm));
    b->setIconSize(kSwapSize);
  }
  return b;
}

ArrowButton* NamedArrow(QWidget* parent, ArrowButton::Direction d, const char* name, const QString& tip) {
  auto* a = new ArrowButton(d, parent);
  a->setObjectName(QString::fromLatin1(name));
  a->setToolTip(tip);
  return a;
}

}  // namespace wrenlow
