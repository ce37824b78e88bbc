/*
 * Unit tests of the swipe-to-dismiss tracker and the zoom and pan model, with no widgets: pointers
 * are fed in as ids and y positions, and the tests check drag state, offset and outcome after each
 * step. The tables fix the thresholds. A drag starts only after more than 10 px upward from the
 * press, and only while the scale is at most 1.05. After that the offset follows the pointer both
 * ways, and a release more than 100 px up dismisses. Only one pointer is followed at a time, every
 * event is refused after beginDismiss, and ZoomPan keeps its scale between 1 and 2.5 and its pan
 * inside the zoomed page.
 */
#include <QTransform>
#include <gtest/gtest.h>

#include "ui/viewers/swipe_dismiss_tracker.h"
#include "ui/viewers/zoom_pan.h"

namespace {

using Outcome = SwipeDismissTracker::Outcome;

// One pointer from y = 500 through `moves`, then released.
struct Drag {
  const char* name;
  std::vector<double> moves;
  // Passed with each move; above 1.05 the picture counts as zoomed and no drag starts.
  double scale;
  bool dragging;    // after the moves
  double offset;    // after the moves
  Outcome outcome;  // at release
};

// Offsets are measured from the press at 500: 399 gives -101 and dismisses, while 540 then 489
// gives -11, not the distance from the lowest point.
TEST(SwipeDismissTrackerTest, DragTable) {
  const Drag drags[] = {
      {"down first never starts", {510, 560, 600}, 1.0, false, 0, Outcome::none},
      {"up exactly 10 does not start", {490}, 1.0, false, 0, Outcome::none},
      {"up 11 starts", {489}, 1.0, true, -11, Outcome::snapBack},
      {"then follows below the start", {489, 530}, 1.0, true, 30, Outcome::snapBack},
      {"down, then up past 10 starts", {540, 489}, 1.0, true, -11, Outcome::snapBack},
      {"released at exactly 100 up snaps back", {450, 400}, 1.0, true, -100, Outcome::snapBack},
      {"released at 101 up dismisses", {450, 399}, 1.0, true, -101, Outcome::dismiss},
      {"far up dismisses", {100}, 1.0, true, -400, Outcome::dismiss},
      {"zoomed above 1.05 never starts", {400, 100}, 1.06, false, 0, Outcome::none},
      {"at 1.05 it still works", {400, 100}, 1.05, true, -400, Outcome::dismiss},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    SwipeDismissTracker t;
    EXPECT_TRUE(t.press(1, 500));
    for (double y : d.moves) t.move(1, y, d.scale);
    EXPECT_EQ(t.dragging(), d.dragging);
    EXPECT_DOUBLE_EQ(t.dragOffset(), d.offset);
    EXPECT_EQ(t.release(1), d.outcome);
    // Release always clears the tracked pointer and dragging, whatever the outcome.
    EXPECT_FALSE(t.trackedPointer().has_value());
    EXPECT_FALSE(t.dragging());
  }
}

TEST(SwipeDismissTrackerTest, SecondPointerIsIgnored) {
  SwipeDismissTracker t;
  t.press(1, 500);
  // press returns false for a pointer other than the one already tracked.
  EXPECT_FALSE(t.press(2, 300));
  t.move(1, 450, 1.0);
  EXPECT_FALSE(t.move(2, 100, 1.0));
  EXPECT_DOUBLE_EQ(t.dragOffset(), -50);
  EXPECT_EQ(t.release(2), Outcome::none);
  EXPECT_EQ(t.trackedPointer(), 1);
  // -50 is past the 10 px start but short of 100 up, so it springs back.
  EXPECT_EQ(t.release(1), Outcome::snapBack);
}

TEST(SwipeDismissTrackerTest, DismissingIgnoresEverything) {
  SwipeDismissTracker t;
  t.press(1, 500);
  t.move(1, 300, 1.0);
  ASSERT_EQ(t.release(1), Outcome::dismiss);
  // After beginDismiss no pointer is accepted until the tracker is rebuilt.
  t.beginDismiss();
  EXPECT_FALSE(t.press(3, 500));
  EXPECT_FALSE(t.move(3, 100, 1.0));
  EXPECT_EQ(t.release(3), Outcome::none);
}

TEST(SwipeDismissTrackerTest, CancelledPointerDoesNotStick) {
  SwipeDismissTracker t;
  t.press(1, 500);
  t.move(1, 300, 1.0);
  EXPECT_EQ(t.cancel(1), Outcome::snapBack);  // even 200 up: a cancel never closes
  EXPECT_FALSE(t.trackedPointer().has_value());
  EXPECT_TRUE(t.press(2, 400));  // the next gesture is followed again
}

TEST(SwipeDismissTrackerTest, PressDuringSnapBackHoldsAndGoesHome) {
  SwipeDismissTracker t;
  // Stands for the animation having moved the picture; a press then holds it where it is.
  t.setDragOffset(-60);  // mid snap-back
  EXPECT_TRUE(t.press(1, 500));
  EXPECT_DOUBLE_EQ(t.dragOffset(), -60);
  EXPECT_EQ(t.release(1), Outcome::snapBack);  // never moved: it still returns to rest

  t.setDragOffset(-60);
  t.press(2, 500);
  t.move(2, 480, 1.0);
  // 480 - 500 = -20 added to the held -60 gives -80; the move to 455 gives -105, past 100, so
  // release dismisses.
  EXPECT_DOUBLE_EQ(t.dragOffset(), -80);  // continues from where it was held
  t.move(2, 455, 1.0);
  EXPECT_EQ(t.release(2), Outcome::dismiss);
}

TEST(SwipeDismissTrackerTest, BackgroundOpacityTable) {
  // Opacity is 1 minus the distance over 300 in either direction, floored at 0: 30 gives 0.9, 150
  // gives 0.5, 300 and beyond give 0.
  const std::pair<double, double> cases[] = {{0, 1}, {-150, 0.5}, {150, 0.5}, {-300, 0}, {-450, 0}, {30, 0.9}};
  for (auto [offset, opacity] : cases) {
    EXPECT_NEAR(SwipeDismissTracker::backgroundOpacity(offset), opacity, 1e-12) << offset;
  }
}

TEST(ZoomPanTest, ScaleRangeAndFocalPoint) {
  ZoomPan z;
  z.setViewport({800, 600});
  struct Step {
    double factor;
    double scale;
  };
  // Factors multiply and the result is clamped to 1..2.5: 0.5 gives 1.0, 1.5 twice gives 2.25, 2.0
  // would give 4.5 and stops at 2.5, and 0.1 would give 0.25 and stops at 1.0.
  const Step steps[] = {{0.5, 1.0}, {1.5, 1.5}, {1.5, 2.25}, {2.0, 2.5}, {0.1, 1.0}};
  for (const Step& s : steps) {
    z.zoomBy(s.factor, {400, 300});
    EXPECT_DOUBLE_EQ(z.scale(), s.scale) << s.factor;
    // The tracker reads zoom from the transform, so maxScale must agree with scale.
    EXPECT_DOUBLE_EQ(SwipeDismissTracker::maxScale(z.transform()), s.scale);
  }
  // The point under the focus stays put.
  z.reset();
  z.zoomBy(2.0, {200, 150});
  EXPECT_EQ(z.transform().map(QPointF(200, 150)), QPointF(200, 150));
}

// At scale 2 the 800 by 600 page becomes 1600 by 1200, so translation ranges from -800 to 0 across
// and -600 to 0 down; at scale 1 it is pinned at 0.
TEST(ZoomPanTest, PanStaysInsideThePage) {
  ZoomPan z;
  z.setViewport({800, 600});
  z.panBy({50, 50});  // unzoomed: nowhere to go
  EXPECT_EQ(z.translation(), QPointF(0, 0));
  z.zoomBy(2.0, {0, 0});
  z.panBy({-300, -200});
  EXPECT_EQ(z.translation(), QPointF(-300, -200));
  z.panBy({-1000, -1000});
  EXPECT_EQ(z.translation(), QPointF(-800, -600));
  z.panBy({5000, 5000});
  EXPECT_EQ(z.translation(), QPointF(0, 0));
}

TEST(ZoomPanTest, LargestScaleFactorOfATransform) {
  EXPECT_DOUBLE_EQ(SwipeDismissTracker::maxScale(QTransform()), 1.0);
  EXPECT_DOUBLE_EQ(SwipeDismissTracker::maxScale(QTransform::fromScale(1.2, 3.0)), 3.0);
  // Rotation does not change the largest scale factor, so it stays 2 within rounding.
  EXPECT_NEAR(SwipeDismissTracker::maxScale(QTransform().rotate(30).scale(2, 2)), 2.0, 1e-12);
}

}  // namespace
