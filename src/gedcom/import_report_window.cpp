/*
 * Builds the whole dialog in its constructor: a read-only text area above a Close button, both
 * owned through Qt's parent links. The text is kept only in that area, and text() reads it back
 * from there.
 */
#include "gedcom/import_report_window.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/database.h"
#include "shell/app_state.h"
#include "shell/pref_colour_qt.h"
#include "shell/window_registry_qt.h"

namespace wrenlow {

ImportReportWindow::ImportReportWindow(AppState& app, const QString& text, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) {
  setObjectName(QStringLiteral("frmImportReport"));
  setWindowTitle(QStringLiteral("GEDCOM Import Report"));
  setSizeGripEnabled(true);
  if (app.windows) app.windows->CheckSplash();
  // Without an open database the dialog keeps the palette it already has.
  if (app.db) {
    QPalette p = palette();
    p.setColor(QPalette::Window, QtColour(app.db->GetPrefs().formcolor));
    setPalette(p);
    setAutoFillBackground(true);
  }

  auto* report = new QPlainTextEdit(this);
  report->setObjectName(QStringLiteral("edtReport"));
  report->setReadOnly(true);
  report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  report->setPlainText(text);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::AcceptRole);
  close->setObjectName(QStringLiteral("cmdClose"));
  close->setDefault(true);
  // Close has the accept role, so clicking it emits accepted and ends the dialog with the Accepted
  // result.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* v = new QVBoxLayout(this);
  // Stretch 1 gives the report the extra height when the dialog grows.
  v->addWidget(report, 1);
  v->addWidget(buttons);
  setMinimumSize(360, 220);
  resize(720, 460);
  report->setFocus();
}

QString ImportReportWindow::text() const {
  // Finds the area by its object name, which must match the one set in the constructor, as the
  // result is used without a null check.
  return findChild<QPlainTextEdit*>(QStringLiteral("edtReport"))->toPlainText();
}

}  // namespace wrenlow
