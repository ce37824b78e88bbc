#pragma once

#include <QElapsedTimer>

class QWheelEvent;

// Turns sideways scrolling (a trackpad swipe, a tilt wheel) into at most one page turn per
// gesture. Vertical scrolling is left to the parent, unless `verticalPages`: views that never
// scroll vertically (the date strip, the month grid) page on an ordinary wheel too, down = next.
class SidewaysWheelGesture {
 public:
  explicit SidewaysWheelGesture(bool verticalPages = false) : verticalPages_(verticalPages) {}

  // Accepts or ignores the event; returns -1 (previous page), +1 (next page) or 0 (no turn).
  int feed(QWheelEvent* e);

 private:
  bool verticalPages_;
  qreal accum_ = 0;
  bool spent_ = false;
  QElapsedTimer clock_;
};
