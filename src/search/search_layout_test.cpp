#include "search/search_layout.h"

#include <gtest/gtest.h>

namespace wrenlow {
namespace {

TEST(SearchLayoutTest, GridAndColumnsFollowTheWindow) {
  struct Case {
    int w, h;
    int grid_w, grid_h;
    bool columns;
    int name, date;
  } cases[] = {
      {733, 460, 727, 254, false, 150, 75},  // the smallest window
      {734, 460, 728, 254, true, 150, 75},   // even: the columns are set, (1 / 5) = 0
      {743, 500, 737, 294, false, 150, 75},  // odd: the columns keep their widths
      {744, 459, 738, 254, true, 152, 77},
      {850, 900, 844, 694, true, 173, 98},   // the widest window: 117 / 5 = 23
      {700, 400, 727, 254, false, 150, 75},  // below the smallest size nothing changes
      {732, 460, 727, 254, false, 150, 75},
  };
  for (const Case& c : cases) {
    const SearchGridSize g = SearchGridFor(c.w, c.h);
    EXPECT_EQ(g.width, c.grid_w) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.grid_h) << c.w << "x" << c.h;
    EXPECT_EQ(g.columns, c.columns) << c.w << "x" << c.h;
    if (c.columns) {
      EXPECT_EQ(g.name_width, c.name) << c.w;
      EXPECT_EQ(g.date_width, c.date) << c.w;
    }
  }
}

}  // namespace
}  // namespace wrenlow
