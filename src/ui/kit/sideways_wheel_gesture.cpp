#include "ui/kit/sideways_wheel_gesture.h"

#include <QWheelEvent>
#include <cmath>

namespace {
constexpr qreal kStep = 120;     // one notch, or the same distance on a trackpad
constexpr int kQuietMs = 250;    // a new gesture starts after this pause
}  // namespace

int SidewaysWheelGesture::feed(QWheelEvent* e) {
  const QPoint delta = e->pixelDelta().isNull() ? e->angleDelta() : e->pixelDelta();
  const bool sideways = std::abs(delta.x()) > std::abs(delta.y());
  if (!sideways && (!verticalPages_ || delta.y() == 0)) {
    e->ignore();
    return 0;
  }
  // Left (positive x) turns back; so does up (positive y).
  const int step = sideways ? delta.x() : delta.y();
  if (!clock_.isValid() || clock_.elapsed() > kQuietMs || e->phase() == Qt::ScrollBegin) {
    accum_ = 0;
    spent_ = false;
  }
  clock_.restart();
  e->accept();
  if (spent_) return 0;
  accum_ += step;
  if (std::abs(accum_) < kStep) return 0;
  spent_ = true;
  return accum_ > 0 ? -1 : +1;
}
