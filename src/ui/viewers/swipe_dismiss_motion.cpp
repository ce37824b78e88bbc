/*
 * Feeds pointer input to a SwipeDismissTracker and animates its offset after a release. One
 * QVariantAnimation runs from 0 to 1 over 200 ms. Each tick maps that progress through the chosen
 * curve onto the span from from_ to to_, writes the result into the tracker and calls onOffset.
 * When the animation ends during a dismissal, onDismissed runs.
 */
#include "ui/viewers/swipe_dismiss_motion.h"

#include <QVariantAnimation>
#include <QWidget>

namespace {
QEasingCurve bezier(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}
}  // namespace

QEasingCurve SwipeDismissMotion::easeOut() { return bezier(QPointF(0, 0), QPointF(0.58, 1)); }
QEasingCurve SwipeDismissMotion::easeIn() { return bezier(QPointF(0.42, 0), QPointF(1, 1)); }

SwipeDismissMotion::SwipeDismissMotion(QWidget* host, std::function<void()> onOffset, std::function<void()> onDismissed)
    : QObject(host), host_(host), onOffset_(std::move(onOffset)), onDismissed_(std::move(onDismissed)) {
  anim_ = new QVariantAnimation(this);
  anim_->setDuration(kAnimationMs);
  anim_->setStartValue(0.0);
  anim_->setEndValue(1.0);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // For example, from_ -150, to_ 0 and a curve value of 0.5 give an offset of -75.
    tracker_.setDragOffset(from_ + (to_ - from_) * curve_.valueForProgress(v.toDouble()));
    if (onOffset_) onOffset_();
  });
  connect(anim_, &QVariantAnimation::finished, this, [this] {
    if (tracker_.dismissing() && onDismissed_) onDismissed_();
  });
}

void SwipeDismissMotion::press(int pointer, double y) {
  // A press the tracker accepts halts a running animation where it stands, so the new gesture
  // starts from the current offset.
  if (tracker_.press(pointer, y) && anim_->state() == QAbstractAnimation::Running) anim_->stop();
}

void SwipeDismissMotion::move(int pointer, double y, double scale) {
  if (tracker_.move(pointer, y, scale) && onOffset_) onOffset_();
}

void SwipeDismissMotion::release(int pointer) { apply(tracker_.release(pointer)); }

void SwipeDismissMotion::cancel(int pointer) { apply(tracker_.cancel(pointer)); }

void SwipeDismissMotion::apply(SwipeDismissTracker::Outcome outcome) {
  switch (outcome) {
    case SwipeDismissTracker::Outcome::none:
      break;
    case SwipeDismissTracker::Outcome::snapBack:
      animate(0, easeOut());
      break;
    case SwipeDismissTracker::Outcome::dismiss:
      tracker_.beginDismiss();
      // The target is minus the window's height, or the host's own height without a window, so the
      // content slides completely off the top.
      animate(-(host_->window() ? host_->window()->height() : host_->height()), easeIn());
      break;
  }
}

void SwipeDismissMotion::animate(double to, QEasingCurve curve) {
  // Stopping and restarting from time 0 lets a new target replace a running animation, starting
  // from the offset it had reached.
  anim_->stop();
  from_ = tracker_.dragOffset();
  to_ = to;
  curve_ = std::move(curve);
  anim_->setCurrentTime(0);
  anim_->start();
}
