// Page 1 of the record editor, "Individual": the edited person's own INDIVIDUALS row (names, title, dates
// and places, sex, notes, privacy, the four flags and the status), with the person's record and Ahnentafel
// numbers and the Add Parents button.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>

#include "editor/editor_page_widget.h"

namespace wrenlow {

class IndividualPageWidget : public EditorPageWidget {
  Q_OBJECT
 public:
  explicit IndividualPageWidget(AddEditWindow* frame, QWidget* parent = nullptr);

  void Fill() override;
  bool Save() override;  // always writes, changed or not
  void Cancel() override;
  // Enables the sex choice only while the person has no partner.
  void UpdateSexChoice();

 private:
  void ShowPerson(bool with_ahnen);
  void NotesLeft() override;

  PersonControls boxes_;  // the edited person
  QLineEdit *rec_num_, *ahnen_, *full_title_;
  QCheckBox* dna_;
  QPushButton* add_parents_;
};

}  // namespace wrenlow
