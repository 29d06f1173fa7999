#include "mainscreen/main_layout.h"

#include <gtest/gtest.h>

namespace wrenlow {
namespace {

TEST(ResizeRule, SizesFollowTheWindowOnlyAboveTheLimits) {
  struct Case {
    int w, h;
    MainLayout want;
  };
  const MainLayout before{640, 400, 640, 367, 644};
  const Case cases[] = {
      {800, 600, {800, 600, 800, 567, 804}},  // both above the limits
      {634, 600, {640, 600, 640, 567, 644}},  // 634 is not wider than 634: widths stay
      {635, 125, {635, 400, 635, 367, 639}},  // 125 is not taller than 125: heights stay
      {300, 100, before},                     // too small both ways: nothing changes
      {1000, 126, {1000, 126, 1000, 93, 1004}},
  };
  for (const Case& c : cases) {
    MainLayout l = before;
    ApplyResizeRule(c.w, c.h, &l);
    EXPECT_EQ(l.tab_w, c.want.tab_w) << c.w << "x" << c.h;
    EXPECT_EQ(l.tab_h, c.want.tab_h) << c.w << "x" << c.h;
    EXPECT_EQ(l.text_w, c.want.text_w) << c.w << "x" << c.h;
    EXPECT_EQ(l.text_h, c.want.text_h) << c.w << "x" << c.h;
    EXPECT_EQ(l.strip_w, c.want.strip_w) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace wrenlow
