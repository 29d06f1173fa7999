// Page 4 of the record editor, "Census": the census returns of the edited person's family group in year
// order, one shown at a time (year, date, county and fourteen entry lines); adding a return and stepping
// between returns.
#pragma once

#include <array>

#include "editor/editor_page_widget.h"

namespace wrenlow {

class ArrowButton;

class CensusPageWidget : public EditorPageWidget {
  Q_OBJECT
 public:
  explicit CensusPageWidget(AddEditWindow* frame, QWidget* parent = nullptr);

  void Fill() override;
  bool Save() override;
  void Cancel() override;
  void CheckAdd() override { RunBlankCheck(); }
  void ResetButtons() override;
  // Page activation disables the Delete button.
  void Activated();

 protected:
  bool ListEmpty() const override;
  void PrepareBlank() override;

 private:
  void ShowReturn();
  void Step(int delta);

  QLineEdit *year_, *date_, *county_;
  std::array<QLineEdit*, 14> entries_{};
  ArrowButton *prev_, *next_;
};

}  // namespace wrenlow
