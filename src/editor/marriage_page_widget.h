// Page 2 of the record editor, "Marriages/Unions": the edited person's partners in marriage order, one
// shown at a time with the marriage's date, place and notes; adding a partner (a new person and a new
// marriage), stepping between partners, the order dialog and switching the editor to the shown partner.
#pragma once

#include <QToolButton>

#include "editor/editor_page_widget.h"

namespace wrenlow {

class ArrowButton;

class MarriagePageWidget : public EditorPageWidget {
  Q_OBJECT
 public:
  explicit MarriagePageWidget(AddEditWindow* frame, QWidget* parent = nullptr);

  void Fill() override;
  bool Save() override;
  void Cancel() override;
  void CheckAdd() override { RunBlankCheck(); }
  void ResetButtons() override;
  // The "Individual" box takes the edited person's name line again.
  void ShowPersonLine();

 protected:
  bool ListEmpty() const override;
  void PrepareBlank() override;
  void NotesLeft() override;

 private:
  void ShowPartner();      // the partner boxes from the shown partner (empty when none)
  void ShowPartnerList();  // lblSpouses, Previous, Next, Sort Marriages and Swap by the number of partners
  void Step(int delta);    // Previous (-1) and Next (+1)

  QLineEdit *person_, *title_, *f_name_, *l_name_, *sjn_, *married_, *m_where_;
  QPlainTextEdit* notes_;
  QLabel* list_;
  ArrowButton *prev_, *next_;
  QToolButton* swap_;
  QPushButton* sort_;
};

}  // namespace wrenlow
