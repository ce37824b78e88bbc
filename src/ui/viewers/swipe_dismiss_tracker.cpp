#include "ui/viewers/swipe_dismiss_tracker.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

bool SwipeDismissTracker::press(int pointer, double y) {
  if (dismissing_ || tracked_) return false;
  tracked_ = pointer;
  dragStartY_ = y;
  dragging_ = false;
  // A press during a snap-back holds the content where it is; the new gesture moves it from there.
  baseOffset_ = dragOffset_;
  return true;
}

bool SwipeDismissTracker::move(int pointer, double y, double scale) {
  if (dismissing_ || !tracked_ || *tracked_ != pointer || scale > kZoomLimit) return false;
  const double diff = y - dragStartY_;
  if (!dragging_ && diff < -kStartDistance) dragging_ = true;
  if (!dragging_) return false;
  dragOffset_ = baseOffset_ + diff;
  return true;
}

SwipeDismissTracker::Outcome SwipeDismissTracker::release(int pointer) {
  if (!tracked_ || *tracked_ != pointer) return Outcome::none;
  tracked_.reset();
  return finish();
}

SwipeDismissTracker::Outcome SwipeDismissTracker::cancel(int pointer) {
  if (!tracked_ || *tracked_ != pointer) return Outcome::none;
  tracked_.reset();
  dragging_ = false;
  // Nobody let go on purpose: never close, only go home.
  if (dismissing_ || dragOffset_ == 0) return Outcome::none;
  return Outcome::snapBack;
}

SwipeDismissTracker::Outcome SwipeDismissTracker::finish() {
  if (dismissing_) return Outcome::none;
  const bool wasDragging = dragging_;
  dragging_ = false;
  if (wasDragging && dragOffset_ < -kDismissDistance) return Outcome::dismiss;
  // Also a press that stopped a snap-back and never became a swipe: the content goes home
  // instead of staying where it was stopped.
  if (wasDragging || dragOffset_ != 0) return Outcome::snapBack;
  return Outcome::none;
}

double SwipeDismissTracker::backgroundOpacity(double offset) {
  return std::clamp(1.0 - std::abs(offset) / kFadeDistance, 0.0, 1.0);
}

double SwipeDismissTracker::maxScale(const QTransform& t) {
  const double sx = std::hypot(t.m11(), t.m12());
  const double sy = std::hypot(t.m21(), t.m22());
  return std::max(sx, sy);
}
