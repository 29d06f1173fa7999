// The standard find dialog for one text box or text area: "Find what", "Match case", the direction, "Find
// Next" and "Cancel". Modeless; it searches the target it was opened for. A search that finds nothing says
// so through the Prompter and keeps the selection.
#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wrenlow {

class Prompter;

class FindDialog : public QDialog {
  Q_OBJECT
 public:
  // `target` is a QLineEdit, QTextEdit or QPlainTextEdit; `prompter` shows the not-found notice.
  FindDialog(QWidget* target, Prompter* prompter, QWidget* parent = nullptr);

  // Finds the next occurrence from the target's selection; returns whether one was found.
  bool FindNext();

 private:
  QPointer<QWidget> target_;
  Prompter* prompter_;
  QLineEdit* what_;
  QCheckBox* match_case_;
  QRadioButton* up_;
  QPushButton* find_next_;
};

}  // namespace wrenlow
