/*
 * Evaluates the spring easing and derives staggered item timing and opacities from one animation
 * value.
 */
#include "ui/kit/spring_curve.h"

#include <algorithm>
#include <cmath>

double SpringCurve::value(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return 1 - std::exp(-6 * t) * std::cos(12 * t);
}

double SpringCurve::interval(double a, double begin, double end) {
  if (a <= begin) return 0;
  if (a >= end) return 1;
  // Example: a = 0.5 over [0.2, 0.8] gives t = 0.5.
  return value((a - begin) / (end - begin));
}

double SpringCurve::itemValue(double a, int k) {
  const double begin = kStagger * k;
  const double end = std::min(begin + kItemSpan, 1.0);
  // Item 13 would begin at 1.04, past the 1.0 cap, so it jumps straight to 1 at the end.
  if (begin >= end) return a >= 1 ? 1 : 0;  // an item that would start after the end
  return interval(a, begin, end);
}

// Fully opaque from a ≈ 0.303 (1 / 3.3) on.
double SpringCurve::panelOpacity(double a) { return std::clamp(3.3 * a, 0.0, 1.0); }

double SpringCurve::itemOpacity(double v) { return std::clamp(2.5 * v, 0.0, 1.0); }
