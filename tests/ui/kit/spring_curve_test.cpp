/*
 * Checks the spring easing curve and the menu placement of SpringPopupMenu. The curve checks cover
 * its base value with overshoot and clamping, the staggered per-item values, and the opacity and
 * offset derived from them.
 */
#include "ui/kit/spring_curve.h"

#include <gtest/gtest.h>

#include "ui/kit/spring_popup_menu.h"

namespace {

// Outside 0..1 the value clamps to 0 and 1. The t = 0.5 case pins the formula 1 −
// e^(−6t)·cos(12t): at t = 0.5 the exponent is −3 and the angle 6.
TEST(SpringCurve, ValuesAlongTheCurve) {
  struct Case {
    double t, expected, tolerance;
  };
  const Case cases[] = {
      {-0.5, 0.0, 0},     {0.0, 0.0, 0},       {1.0, 1.0, 0},       {1.5, 1.0, 0},
      {0.223, 1.234, 0.002},                     // the overshoot peak
      {0.485, 0.951, 0.002},                     // the dip after it
      {0.5, 1 - std::exp(-3.0) * std::cos(6.0), 1e-12},
  };
  for (const Case& c : cases) EXPECT_NEAR(SpringCurve::value(c.t), c.expected, c.tolerance) << "t=" << c.t;
  // Pinned at 1 although the formula alone ends at 0.9979.
  EXPECT_NEAR(1 - std::exp(-6.0) * std::cos(12.0), 0.9979, 1e-4);
  // It first passes 1 at about t = 0.13.
  EXPECT_LT(SpringCurve::value(0.12), 1.0);
  EXPECT_GT(SpringCurve::value(0.14), 1.0);
}

TEST(SpringCurve, ItemsStartOneAfterAnother) {
  // Item k moves between 0.08 k and min(0.08 k + 0.6, 1).
  struct Case {
    int item;
    double a, expected;
  };
  // For item 6 the window runs from 0.48 to min(1.08, 1) = 1, which is only 0.52 long. So a = 0.74
  // is its midpoint, and a = 0.999 maps to 0.519 / 0.52.
  const Case cases[] = {
      {0, 0.0, 0.0},  {0, 0.3, SpringCurve::value(0.5)}, {0, 0.61, 1.0}, {0, 0.9, 1.0},
      {1, 0.08, 0.0}, {1, 0.38, SpringCurve::value(0.5)}, {1, 0.69, 1.0},
      {2, 0.16, 0.0}, {2, 0.46, SpringCurve::value(0.5)}, {2, 0.77, 1.0},
      {6, 0.48, 0.0}, {6, 0.74, SpringCurve::value(0.5)}, {6, 0.999, SpringCurve::value(0.519 / 0.52)}, {6, 1.0, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SpringCurve::itemValue(c.a, c.item), c.expected, 1e-9) << "item " << c.item << " a=" << c.a;
  // Something moves at once for the first item, not for the second.
  EXPECT_GT(SpringCurve::itemValue(0.01, 0), 0.0);
  EXPECT_EQ(SpringCurve::itemValue(0.07, 1), 0.0);
}

// Panel opacity reaches 1 by t = 0.5, and item opacity clamps at 1 even during the overshoot. The
// item offset falls from 8 at 0 to 0 at 1 and goes below 0 past 1.
TEST(SpringCurve, OpacityAndOffset) {
  EXPECT_DOUBLE_EQ(SpringCurve::panelOpacity(0.0), 0.0);
  EXPECT_NEAR(SpringCurve::panelOpacity(0.15), 0.495, 1e-12);
  EXPECT_DOUBLE_EQ(SpringCurve::panelOpacity(0.5), 1.0);
  EXPECT_DOUBLE_EQ(SpringCurve::itemOpacity(0.2), 0.5);
  EXPECT_DOUBLE_EQ(SpringCurve::itemOpacity(1.234), 1.0);
  EXPECT_DOUBLE_EQ(SpringCurve::itemOffset(0.0), 8.0);
  EXPECT_DOUBLE_EQ(SpringCurve::itemOffset(1.0), 0.0);
  EXPECT_LT(SpringCurve::itemOffset(1.234), 0.0);  // the overshoot carries items past their place
}

// The table follows a 180 px wide menu kept 8 px from the sides. It is centred on the press (400 −
// 90 = 310), or else moved to 800 − 8 − 180 = 612 or to 8. It opens 8 px below the press if it
// ends at least 32 px above the window bottom, otherwise 8 px above. With 3 items the height is 44
// × 3 + 16 = 148, so a press at 412 fits below at 420. When neither side fits, or the window is
// narrower than 196 px or lower than the menu, that edge is pinned at 8.
TEST(SpringPopupPlacement, Table) {
  // Window 800 x 600; height estimate 44 n + 16.
  struct Case {
    const char* what;
    QPointF press;
    QSizeF window;
    int count;
    QPointF topLeft;
  };
  const Case cases[] = {
      {"middle", {400, 300}, {800, 600}, 3, {310, 308}},
      {"near the right edge", {790, 300}, {800, 600}, 3, {612, 308}},
      {"near the left edge", {20, 300}, {800, 600}, 3, {8, 308}},
      {"near the bottom: above the press", {400, 500}, {800, 600}, 3, {310, 500 - 148 - 8}},
      {"bottom, two items", {400, 560}, {800, 600}, 2, {310, 560 - 104 - 8}},
      {"exactly fits below", {400, 600 - 32 - 148 - 8}, {800, 600}, 3, {310, 600 - 32 - 148}},
      {"near the top", {400, 2}, {800, 600}, 3, {310, 10}},
      {"near the top, opened above, kept 8 from top", {400, 100}, {800, 200}, 3, {310, 8}},
      {"narrower than 196", {50, 50}, {150, 600}, 2, {8, 58}},
      {"lower than the menu", {50, 50}, {800, 100}, 3, {8, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(SpringPopupMenu::placeMenu(c.press, c.window, c.count), c.topLeft) << c.what;
}

}  // namespace
