#pragma once

#include <QEasingCurve>
#include <QObject>
#include <functional>

#include "ui/viewers/swipe_dismiss_tracker.h"

class QVariantAnimation;
class QWidget;

// The swipe-up-to-close of a full-area viewer: the tracker fed with the viewer's pointers, and the
// 200 ms animations that follow a release (snap back with ease-out, or slide off the top of the
// window with ease-in, after which `onDismissed` runs). `onOffset` runs whenever the offset moved.
class SwipeDismissMotion : public QObject {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 200;

  SwipeDismissMotion(QWidget* host, std::function<void()> onOffset, std::function<void()> onDismissed);

  void press(int pointer, double y);
  // `scale`: the content's zoom (moves are ignored while it is zoomed in).
  void move(int pointer, double y, double scale = 1.0);
  void release(int pointer);
  void cancel(int pointer);

  const SwipeDismissTracker& tracker() const { return tracker_; }
  double offset() const { return tracker_.dragOffset(); }
  double backgroundOpacity() const { return SwipeDismissTracker::backgroundOpacity(tracker_.dragOffset()); }
  QVariantAnimation* animation() const { return anim_; }

  // The toolkit's standard ease-out and ease-in (cubic Bézier 0,0,0.58,1 and 0.42,0,1,1).
  static QEasingCurve easeOut();
  static QEasingCurve easeIn();

 private:
  void apply(SwipeDismissTracker::Outcome outcome);
  void animate(double to, QEasingCurve curve);

  QWidget* host_;
  std::function<void()> onOffset_;
  std::function<void()> onDismissed_;
  SwipeDismissTracker tracker_;
  QVariantAnimation* anim_;
  double from_ = 0;
  double to_ = 0;
  QEasingCurve curve_{QEasingCurve::OutCubic};
};
