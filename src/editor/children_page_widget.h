// Page 3 of the record editor, "Children": the edited person's children (with all partners, by ORD), one
// shown at a time with its own INDIVIDUALS row and its father's and mother's names; adding a child of the
// edited person and the partner shown on the Marriage page, stepping between children, the order dialog
// and switching the editor to the shown child.
#pragma once

#include <QToolButton>

#include "data/records.h"
#include "editor/editor_page_widget.h"

namespace wrenlow {

class ArrowButton;

class ChildrenPageWidget : public EditorPageWidget {
  Q_OBJECT
 public:
  explicit ChildrenPageWidget(AddEditWindow* frame, QWidget* parent = nullptr);

  void Fill() override;
  bool Save() override;
  void Cancel() override;
  void CheckAdd() override { RunBlankCheck(); }
  void ResetButtons() override;

 protected:
  bool ListEmpty() const override;
  void PrepareBlank() override;
  void NotesLeft() override;

 private:
  const Person* ShownChild() const;
  void ShowChild();  // every control from the shown child, its parents and the sex lock
  void Step(int delta);

  PersonControls boxes_;  // the shown child
  QLineEdit *father_, *mother_;
  ArrowButton *prev_, *next_;
  QToolButton* swap_;
  QPushButton* sort_;
};

}  // namespace wrenlow
