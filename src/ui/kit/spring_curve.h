#pragma once

#include <QPointF>
#include <QSizeF>

// The springy easing of the media menu: f(t) = 1 - e^(-6t) cos(12t), pinned to 0 at t <= 0 and to 1
// at t >= 1 (the formula alone ends at 0.9979). It overshoots to about 1.234 at t = 0.223 and
// settles back towards 1.
class SpringCurve {
 public:
  static double value(double t);

  // The curve over the part of `a` between `begin` and `end`: 0 up to begin, 1 from end on.
  static double interval(double a, double begin, double end);

  // Menu item k (from 0) starts 0.08 * k into the opening and moves for 0.6 of it, ending at 1
  // at the latest.
  static constexpr double kStagger = 0.08;
  static constexpr double kItemSpan = 0.6;
  static double itemValue(double a, int k);

  // What the menu draws from the route's animation value a (or an item's value v).
  static double panelScale(double a) { return value(a); }
  static double panelOpacity(double a);
  static double itemOpacity(double v);
  static double itemOffset(double v) { return (1.0 - v) * 8.0; }
};
