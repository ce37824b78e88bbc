/*
 * Tests WheelModel against a clock the Fixture owns. The model reads time from the fixture's now,
 * tick() advances its animations, and onChanged appends every reported value. Positions are
 * counted in items. dragBy takes pixels, where a negative value raises the position; dragEnd takes
 * a release velocity, and scrollBy takes a wheel delta. The cases cover rounding and wrap-around
 * of the centred value, settling after drags, flings and wheel steps, setValue animations and the
 * items laid out for painting.
 */
#include "ui/event_dialog/wheel_model.h"

#include <gtest/gtest.h>

namespace {

struct Fixture {
  explicit Fixture(int n, int value) : model(n, value, [this] { return now; }) {
    model.onChanged = [this](int v) { reported.push_back(v); };
  }
  // Frames of 16 ms for `ms`.
  void run(qint64 ms) {
    const qint64 end = now + ms;
    while (now < end) {
      // The last frame is shortened so that now lands exactly on end.
      now = std::min(end, now + 16);
      model.tick();
    }
  }
  qint64 now = 1000;
  WheelModel model;
  QList<int> reported;
};

TEST(WheelModelTest, TheValueUnderTheCentreRoundsAndWraps) {
  struct Case {
    int n;
    double dragItems;  // from 0, upwards (positive raises the position)
    int value;
  } cases[] = {{24, 23.6, 0}, {24, -0.4, 0}, {24, -0.6, 23}, {60, 12.5, 13}, {60, 12.49, 12}, {60, 59.5, 0}, {24, 48.2, 0}};
  for (const Case& c : cases) {
    Fixture f(c.n, 0);
    // Dragging by minus the item count in pixels raises the position from 0 by that many items.
    // 23.6 of 24 rounds to 24 and wraps to 0, -0.6 rounds to -1, which is 23, and half an item
    // rounds up.
    f.model.dragBy(-c.dragItems * WheelModel::kItemPx);
    EXPECT_EQ(f.model.valueUnderCentre(), c.value) << c.n << " at " << c.dragItems;
  }
}

// From 23, two drags of 36 px or one of 72 px both reach 25, so one item is 36 px here. Each
// crossed value, 0 and then 1, is reported once. The release settles on the wrapped 1 without
// reporting again.
TEST(WheelModelTest, DraggingUpPastTheEndReportsEveryValueAndSettlesWrapped) {
  for (const QList<double>& moves : {QList<double>{-36, -36}, QList<double>{-72}}) {
    Fixture f(24, 23);
    for (double dy : moves) f.model.dragBy(dy);
    EXPECT_DOUBLE_EQ(f.model.position(), 25);
    EXPECT_EQ(f.reported, (QList<int>{0, 1}));
    f.model.dragEnd(0);
    f.run(300);
    EXPECT_DOUBLE_EQ(f.model.position(), 1);
    EXPECT_FALSE(f.model.isAnimating());
    EXPECT_EQ(f.reported, (QList<int>{0, 1}));
  }
}

// A downward fling of 1000 from 10 eases onto 7 within 300 ms and reports 9, 8 and 7 as it passes
// them.
TEST(WheelModelTest, AFlingLooksAheadAndEasesOnto7In300ms) {
  Fixture f(60, 10);
  f.model.dragEnd(1000);  // downwards: smaller values come to the centre
  f.run(150);
  EXPECT_TRUE(f.model.isAnimating());
  f.run(150);
  EXPECT_FALSE(f.model.isAnimating());
  EXPECT_DOUBLE_EQ(f.model.position(), 7);
  EXPECT_EQ(f.reported, (QList<int>{9, 8, 7}));
}

// Released without velocity, half an item rounds up to 13 and 0.49 of an item rounds down to 12.
TEST(WheelModelTest, AReleaseWithoutVelocityGoesToTheNearestValue) {
  for (const auto& [offset, target] : {std::pair{0.5, 13}, std::pair{0.49, 12}}) {
    Fixture f(60, 12);
    f.model.dragBy(-offset * WheelModel::kItemPx);
    f.model.dragEnd(0);
    f.run(300);
    EXPECT_DOUBLE_EQ(f.model.position(), target) << offset;
  }
}

// scrollBy(100) from 10 moves about 2.78 items and reports 11, 12 and the rounded 13. Settling
// starts only at a tick 80 ms after the last step. Steps 50 ms apart keep postponing it, and 30 ms
// more after the third step reaches 80 ms.
TEST(WheelModelTest, MouseWheelStepsSettleOnce80msAfterTheLast) {
  Fixture f(60, 10);
  f.model.scrollBy(100);
  EXPECT_NEAR(f.model.position(), 12.78, 0.01);
  EXPECT_EQ(f.reported, (QList<int>{11, 12, 13}));
  f.now += 79;
  f.model.tick();
  EXPECT_FALSE(f.model.isAnimating());
  f.now += 1;
  f.model.tick();
  EXPECT_TRUE(f.model.isAnimating());
  f.run(300);
  EXPECT_DOUBLE_EQ(f.model.position(), 13);

  Fixture g(60, 0);
  int settles = 0;
  for (int step = 0; step < 3; ++step) {
    g.model.scrollBy(20);
    for (int ms = 0; ms < 50; ms += 10) {
      g.now += 10;
      const bool was = g.model.isAnimating();
      g.model.tick();
      settles += !was && g.model.isAnimating();
    }
  }
  EXPECT_EQ(settles, 0) << "a step 50 ms after the last one must not settle";
  g.now += 30;
  g.model.tick();
  EXPECT_TRUE(g.model.isAnimating());
}

TEST(WheelModelTest, AValueFromOutsideAnimatesTheLongWayWithoutReporting) {
  Fixture f(24, 23);
  // Setting 0 from 23 animates downward through every value instead of one step up. It reports
  // nothing, though lastReported already reads 0.
  f.model.setValue(0);
  EXPECT_EQ(f.model.lastReported(), 0);
  double previous = f.model.position();
  while (f.model.isAnimating()) {
    f.run(16);
    EXPECT_LE(f.model.position(), previous) << "it runs down through 22, 21, ... to 0";
    previous = f.model.position();
  }
  EXPECT_DOUBLE_EQ(f.model.position(), 0);
  EXPECT_TRUE(f.reported.isEmpty());

  // Setting the value the model already rests on starts no animation.
  f.model.setValue(0);
  EXPECT_FALSE(f.model.isAnimating());

  // A drag during such an animation reports again.
  f.model.setValue(10);
  f.run(100);
  f.model.dragBy(0);
  EXPECT_FALSE(f.reported.isEmpty());
}

TEST(WheelModelTest, ItemsAtRest) {
  Fixture f(60, 5);
  // At rest in a 118 px view, seven items around 5 show 2 to 8. Opacity falls 1, 0.6, 0.2, 0 from
  // the centre, and only the centre is selected. Tops step by 36 px from the centre's 59 - 18 =
  // 41.
  const QList<WheelModel::Item> items = f.model.items(118);
  ASSERT_EQ(items.size(), 7);
  const double expected[] = {0, 0.2, 0.6, 1, 0.6, 0.2, 0};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(items[i].value, 2 + i);
    EXPECT_NEAR(items[i].opacity, expected[i], 1e-9);
    EXPECT_EQ(items[i].selected, i == 3);
    EXPECT_DOUBLE_EQ(items[i].top, 59 - 18 + 36 * (i - 3));
  }
  Fixture top(60, 0);
  // At value 0 the first item wraps around to 57.
  EXPECT_EQ(top.model.items(118).first().value, 57);
}

// easeOutCubic maps 0 to 0 and 1 to 1. It rises at every step, stays at or above the straight line
// t, and is past 0.8 at the half.
TEST(WheelModelTest, EaseOutCubicRisesFastThenSettles) {
  EXPECT_DOUBLE_EQ(WheelModel::easeOutCubic(0), 0);
  EXPECT_DOUBLE_EQ(WheelModel::easeOutCubic(1), 1);
  double previous = 0;
  for (int i = 1; i <= 20; ++i) {
    const double t = i / 20.0;
    const double y = WheelModel::easeOutCubic(t);
    EXPECT_GT(y, previous);
    EXPECT_GE(y, t);
    previous = y;
  }
  EXPECT_GT(WheelModel::easeOutCubic(0.5), 0.8);
}

}  // namespace
