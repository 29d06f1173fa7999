/*
 * Turns a list of texts into a menu whose entries report their 1-based position through `chosen`.
 * A real click and Choose both go through the entry's action, so receivers cannot tell them apart.
 * The menu deletes itself on closing, so create it with new and don't use it afterwards.
 */
#include "family/nav_popup_widget.h"

#include <QAction>
#include <QFont>

namespace wrenlow {

NavPopup::NavPopup(const std::vector<NavPopupItem>& items, int current, QWidget* parent, bool fixed_pitch)
    : QMenu(parent), current_(current) {
  setObjectName("popNavList");
  setAttribute(Qt::WA_DeleteOnClose);
  QFont base = font();
  if (fixed_pitch) {
    base.setFamily("Courier New");
    base.setStyleHint(QFont::TypeWriter);
    base.setFixedPitch(true);
    setFont(base);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    QAction* a = addAction(items[i].text);
    a->setObjectName(QString("bar%1").arg(i + 1));
    a->setFont(base);
    if (items[i].bold_italic) {
      QFont f = base;
      f.setBold(true);
      f.setItalic(true);
      a->setFont(f);
    }
    // Captured by value, so each entry keeps its own number after the loop ends.
    const int bar = static_cast<int>(i) + 1;
    connect(a, &QAction::triggered, this, [this, bar] { emit chosen(bar); });
  }
}

void NavPopup::ShowAt(const QPoint& global_pos) {
  // A `current` of 0 or beyond the last entry gives no action, and the menu opens plainly at the
  // position.
  QAction* at = (current_ >= 1 && current_ <= count()) ? actions().at(current_ - 1) : nullptr;
  popup(global_pos, at);
  if (at) setActiveAction(at);
}

void NavPopup::Choose(int bar) {
  // A number out of range leaves the menu open.
  if (bar < 1 || bar > count()) return;
  actions().at(bar - 1)->trigger();
  close();
}

}  // namespace wrenlow
