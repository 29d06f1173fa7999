// A pop-up choice list shown at the mouse position: one entry per row of a query result, direct-line
// entries in bold italic, optionally one entry pre-selected. Choosing entry i (1-based, row i of the
// result) emits chosen(i); the list then closes and deletes itself.
#pragma once

#include <QMenu>
#include <QString>

#include <vector>

namespace wrenlow {

struct NavPopupItem {
  QString text;
  bool bold_italic = false;
};

class NavPopup : public QMenu {
  Q_OBJECT
 public:
  // `current` is the 1-based entry highlighted when the list opens; 0 for none. `fixed_pitch` shows the
  // entries in the fixed-width font (for texts laid out in columns).
  NavPopup(const std::vector<NavPopupItem>& items, int current, QWidget* parent, bool fixed_pitch = false);

  // Shows the list at `global_pos` (without waiting).
  void ShowAt(const QPoint& global_pos);
  // Chooses entry `bar` (1-based) as a click on it would.
  void Choose(int bar);
  int count() const { return static_cast<int>(actions().size()); }
  int current() const { return current_; }

 signals:
  void chosen(int bar);

 private:
  int current_;
};

}  // namespace wrenlow
