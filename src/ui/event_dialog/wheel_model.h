#pragma once

#include <QList>
#include <QtGlobal>
#include <functional>
#include <optional>

// The logic of one endless drum wheel of values 0..n-1, without a window: its position (in items;
// the item whose index equals the position sits on the centre), drags with a fling look-ahead,
// mouse-wheel steps with a settle delay, the 300 ms ease-out settle animation onto a whole value,
// wrapping, and a report for every value that passes the centre. Time comes from `now` (ms), so
// tests drive it with a fake clock and `tick`.
class WheelModel {
 public:
  static constexpr double kItemPx = 36.0;
  static constexpr double kFlingLookAheadSeconds = 0.12;
  static constexpr int kSettleDelayMs = 80;
  static constexpr int kSettleMs = 300;
  static constexpr int kVisibleEachSide = 3;

  struct Item {
    int index;        // unwrapped
    int value;        // wrapped into 0..n-1
    double top;       // px from the wheel's top
    double opacity;   // 0..1
    bool selected;    // within half an item of the centre
  };

  WheelModel(int itemCount, int value, std::function<qint64()> now);

  // Called with the value under the centre whenever it changes by the user's hand or a settle.
  std::function<void(int)> onChanged;

  int itemCount() const { return n_; }
  double position() const { return position_; }
  int lastReported() const { return lastReported_; }
  // The value under the centre: round(wrap(position)) mod n.
  int valueUnderCentre() const;
  bool isAnimating() const { return animating_; }
  bool isSettlePending() const { return settleAt_.has_value(); }
  // Whether `tick` has work (an animation or a pending settle).
  bool needsTicks() const { return animating_ || settleAt_.has_value(); }

  // A vertical drag moved by `dyPx` (down is positive: smaller values come to the centre).
  void dragBy(double dyPx);
  // The drag ended with this vertical velocity (px per second).
  void dragEnd(double velocityPxPerSec);
  // A mouse-wheel step of `dyPx` (scrolling down is positive: larger values come to the centre).
  void scrollBy(double dyPx);
  // A value given from outside: animates there without reporting the values it passes.
  void setValue(int value);
  // Advances the animation and fires a due settle.
  void tick();

  // The seven items around the centre of a wheel `heightPx` high.
  QList<Item> items(double heightPx) const;

  // The standard ease-out cubic curve: the cubic Bézier with control points (0.215, 0.61) and (0.355, 1).
  static double easeOutCubic(double t);
  // ((x mod n) + n) mod n.
  double wrap(double x) const;
  // Nearest whole number, halves away from zero.
  static double roundHalfAway(double x);

 private:
  void settle(double velocityPxPerSec);
  void animateTo(double target, bool quiet);
  void report();
  void stopMotion();

  int n_;
  double position_;
  int lastReported_;
  qint64 lastIndex_;  // the unwrapped item last on the centre
  std::function<qint64()> now_;
  bool animating_ = false;
  bool quiet_ = false;  // the running animation was asked for from outside
  qint64 animStart_ = 0;
  double animFrom_ = 0;
  double animTo_ = 0;
  std::optional<qint64> settleAt_;
};
