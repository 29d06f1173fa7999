// frmImportReport, "GEDCOM Import Report": what an import did, in a read-only text area (its summary first,
// then where the report file is, then every change) that can be selected and copied, and a Close button.
// A dialog the import runs modally; it can be resized, and long lines wrap at its width.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace wrenlow {

struct AppState;

class ImportReportWindow : public QDialog {
  Q_OBJECT
 public:
  // `text`: the report as ImportReportWindowText makes it ("\n" between lines).
  ImportReportWindow(AppState& app, const QString& text, QWidget* parent = nullptr);

  QString text() const;
};

}  // namespace wrenlow
