/*
 * Checks StickyPager's two static helpers. dragOffset moves the content by 0.6 of the pointer's
 * movement, in the opposite direction. settlePage turns a released offset into a whole page for a
 * page width of 500 and 2 pages: a fast enough velocity carries it on to the next page, and the
 * result is clamped to the pages.
 */
#include <gtest/gtest.h>

#include "ui/kit/sticky_pager.h"

TEST(StickyPagerTest, DragMovesAtSixTenthsOfThePointer) {
  // Offset 0 minus 0.6 × (−100) gives 60. The second case, 500 minus 0.6 × 50, gives 470.
  EXPECT_DOUBLE_EQ(StickyPager::dragOffset(0, -100), 60);   // pointer left: towards page 1
  EXPECT_DOUBLE_EQ(StickyPager::dragOffset(500, 50), 470);
}

TEST(StickyPagerTest, ReleaseSettlesOnAWholePage) {
  struct Case {
    double offset, velocity;
    int page;
  };
  const Case cases[] = {
      {0, 0, 0},      {240, 0, 0},     {260, 0, 1},   {100, 300, 1},  // a fling goes on
      {400, -300, 0}, {100, 40, 0},    {900, 0, 1},   {-50, -500, 0},  // clamped to the pages
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StickyPager::settlePage(c.offset, 500, c.velocity, 2), c.page) << c.offset << " " << c.velocity;
  }
}
