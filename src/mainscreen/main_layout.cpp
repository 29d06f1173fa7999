/*
 * Updates the caller's layout in place, judging width and height separately, so either may change
 * alone.
 */
#include "mainscreen/main_layout.h"

namespace wrenlow {

void ApplyResizeRule(int width, int height, MainLayout* l) {
  if (width > 634) {
    l->tab_w = width;
    l->text_w = width;
    l->strip_w = width + 4;
  }
  if (height > 125) {
    l->tab_h = height;
    l->text_h = height - 33;
  }
}

}  // namespace wrenlow
