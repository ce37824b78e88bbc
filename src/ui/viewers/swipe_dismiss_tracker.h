#pragma once

#include <optional>

class QTransform;

// The image viewer's swipe-up-to-close, fed with raw pointer events of its content. One pointer
// is followed; a move more than 10 px up from its press starts the swipe, after which the content
// follows the pointer both ways; released more than 100 px up the viewer is dismissed, otherwise
// it snaps back. Moves are ignored while the image is zoomed (scale above 1.05), and everything
// once dismissing has begun.
class SwipeDismissTracker {
 public:
  enum class Outcome { none, snapBack, dismiss };

  static constexpr double kStartDistance = 10;
  static constexpr double kDismissDistance = 100;
  static constexpr double kZoomLimit = 1.05;
  static constexpr double kFadeDistance = 300;

  // A press; answers whether a running animation is to stop where it is (the content keeps its
  // current offset and a new gesture starts from there).
  bool press(int pointer, double y);
  // A move of `pointer` to `y` while the shared transformation scales by `scale`; answers whether
  // the offset changed.
  bool move(int pointer, double y, double scale);
  Outcome release(int pointer);
  // The pointer went away without a release (the system took it, the window lost it).
  Outcome cancel(int pointer);

  // Set by the animation on every tick.
  void setDragOffset(double offset) { dragOffset_ = offset; }
  // The dismissal animation starts: nothing is followed from here on.
  void beginDismiss() { dismissing_ = true; }

  double dragOffset() const { return dragOffset_; }
  bool dragging() const { return dragging_; }
  bool dismissing() const { return dismissing_; }
  const std::optional<int>& trackedPointer() const { return tracked_; }

  // Background opacity for an offset: 1 at rest, 0 from 300 px either way.
  static double backgroundOpacity(double offset);
  // The largest scale factor of a transformation.
  static double maxScale(const QTransform& t);

 private:
  Outcome finish();

  double dragOffset_ = 0;
  double dragStartY_ = 0;
  double baseOffset_ = 0;
  std::optional<int> tracked_;
  bool dragging_ = false;
  bool dismissing_ = false;
};
