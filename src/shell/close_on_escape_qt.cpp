/*
 * Binds Escape to the window's own close slot through a shortcut that the window owns, so its
 * close handling still runs.
 */
#include "shell/close_on_escape_qt.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace wrenlow {

void CloseOnEscape(QWidget* window) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  escape->setObjectName(QStringLiteral("scEscape"));
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

}  // namespace wrenlow
