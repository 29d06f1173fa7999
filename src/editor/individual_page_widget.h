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

  QLineEdit *rec_num_, *ahnen_, *title_, *f_name_, *l_name_, *sjn_, *full_title_, *born_, *b_where_, *died_,
      *d_where_, *buried_;
  QGroupBox* sex_box_;
  QButtonGroup* sex_;
  QRadioButton *male_, *female_;
  QPlainTextEdit* notes_;
  QSpinBox* privacy_;
  QCheckBox *a_flag_, *dna_, *notable_, *vet_;
  QComboBox* status_;
  QPushButton *save_, *cancel_, *add_parents_, *delete_;
};

}  // namespace wrenlow
