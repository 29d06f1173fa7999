// The standard replace dialog for one text box or text area: "Find what", "Replace with", "Match case",
// "Find Next", "Replace", "Replace All" and "Cancel". Modeless. On read-only text the two replace buttons
// are disabled, so the text cannot change. Not-found notices go through the Prompter.
#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace wrenlow {

class Prompter;

class ReplaceDialog : public QDialog {
  Q_OBJECT
 public:
  ReplaceDialog(QWidget* target, Prompter* prompter, QWidget* parent = nullptr);

  // Selects the next occurrence; returns whether one was found (else a notice).
  bool FindNext();
  // Replaces the selected occurrence (if the selection is one) and selects the next one.
  void Replace();
  // Replaces every occurrence; returns how many.
  int ReplaceAll();

 private:
  void NotFound();
  void UpdateButtons();

  QPointer<QWidget> target_;
  Prompter* prompter_;
  QLineEdit* what_;
  QLineEdit* with_;
  QCheckBox* match_case_;
  QPushButton* find_next_;
  QPushButton* replace_;
  QPushButton* replace_all_;
};

}  // namespace wrenlow
