/*
 * Adds the window's growth to the default grid: at 744 wide, 744 - 733 = 11 and 11 / 5 = 2 more
 * per column.
 */
#include "search/search_layout.h"

namespace wrenlow {

SearchGridSize SearchGridFor(int width, int height) {
  SearchGridSize g;
  if (height > 459) g.height = 254 + (height - 460);
  if (width > 732) {
    g.width = 727 + (width - 733);
    if (width % 2 == 0) {
      g.columns = true;
      g.name_width = 150 + (width - 733) / 5;
      g.date_width = 75 + (width - 733) / 5;
    }
  }
  return g;
}

}  // namespace wrenlow
