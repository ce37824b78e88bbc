#pragma once

#include <QElapsedTimer>

class QWheelEvent;

// Turns sideways scrolling (a trackpad swipe, a tilt wheel) into at most one page turn per
// gesture. Vertical scrolling is left to the parent.
class SidewaysWheelGesture {
 public:
  // Accepts or ignores the event; returns -1 (previous page), +1 (next page) or 0 (no turn).
  int feed(QWheelEvent* e);

 private:
  qreal accum_ = 0;
  bool spent_ = false;
  QElapsedTimer clock_;
};
