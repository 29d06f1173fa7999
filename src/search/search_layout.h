// The search window's grid at a window size: the grid grows with the window beyond its smallest size, and
// the name, title and date columns widen with it when the width is an even number.
#pragma once

namespace wrenlow {

struct SearchGridSize {
  int width = 727, height = 254;
  bool columns = false;  // the column widths below apply (else the columns keep their widths)
  int name_width = 150;  // "First Name", "Last Name", "Full Title"
  int date_width = 75;   // "Born", "Died"
};

// The grid for a window of `width` x `height` pixels: 254 + (height - 460) high above 459 pixels, 727 +
// (width - 733) wide above 732; above 732 and only at an even width, the name and title columns are 150 +
// (width - 733) / 5 and the date columns 75 + (width - 733) / 5 pixels wide (whole pixels, rounded down).
SearchGridSize SearchGridFor(int width, int height);

}  // namespace wrenlow
