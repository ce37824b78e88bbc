#include "ui/event_dialog/wheel_model.h"

#include <algorithm>
#include <cmath>

WheelModel::WheelModel(int itemCount, int value, std::function<qint64()> now)
    : n_(std::max(1, itemCount)), position_(value), lastReported_(value), lastIndex_(value), now_(std::move(now)) {}

double WheelModel::roundHalfAway(double x) { return std::round(x); }

double WheelModel::wrap(double x) const {
  const double n = n_;
  return std::fmod(std::fmod(x, n) + n, n);
}

int WheelModel::valueUnderCentre() const { return int(roundHalfAway(wrap(position_))) % n_; }

double WheelModel::easeOutCubic(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // x(s) = 3(1-s)^2 s x1 + 3(1-s) s^2 x2 + s^3, solved for s by bisection; then y(s).
  constexpr double x1 = 0.215, y1 = 0.61, x2 = 0.355, y2 = 1.0;
  auto bezier = [](double s, double p1, double p2) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    if (bezier(s, x1, x2) < t) {
      lo = s;
    } else {
      hi = s;
    }
  }
  return bezier(s, y1, y2);
}

void WheelModel::stopMotion() {
  animating_ = false;
  quiet_ = false;
  settleAt_.reset();
}

void WheelModel::dragBy(double dyPx) {
  stopMotion();
  position_ -= dyPx / kItemPx;
  report();
}

void WheelModel::dragEnd(double velocityPxPerSec) { settle(velocityPxPerSec); }

void WheelModel::scrollBy(double dyPx) {
  stopMotion();
  position_ += dyPx / kItemPx;
  report();
  settleAt_ = now_() + kSettleDelayMs;
}

void WheelModel::setValue(int value) {
  if (value == lastReported_) return;
  lastReported_ = value;
  // Straight to the value (not the short way across the wrap point), reporting nothing on the
  // way: the parent already holds the value, and a save meanwhile takes it.
  animateTo(value, true);
}

void WheelModel::settle(double velocityPxPerSec) {
  settleAt_.reset();
  animateTo(roundHalfAway(position_ - velocityPxPerSec * kFlingLookAheadSeconds / kItemPx), false);
}

void WheelModel::animateTo(double target, bool quiet) {
  animFrom_ = position_;
  animTo_ = target;
  animStart_ = now_();
  animating_ = true;
  quiet_ = quiet;
}

void WheelModel::tick() {
  const qint64 now = now_();
  if (settleAt_ && now >= *settleAt_) settle(0);
  if (!animating_) return;
  const double t = std::clamp(double(now - animStart_) / kSettleMs, 0.0, 1.0);
  position_ = animFrom_ + (animTo_ - animFrom_) * easeOutCubic(t);
  if (!quiet_) {
    report();
  } else {
    lastIndex_ = qint64(roundHalfAway(position_));
  }
  if (t >= 1) {
    // At rest the position comes back into 0..n-1 without a visible change.
    position_ = wrap(roundHalfAway(position_));
    lastIndex_ = qint64(position_);
    animating_ = false;
    quiet_ = false;
  }
}

void WheelModel::report() {
  // Every item that crossed the centre since the last report, in the order it crossed.
  const qint64 target = qint64(roundHalfAway(position_));
  while (lastIndex_ != target) {
    lastIndex_ += target > lastIndex_ ? 1 : -1;
    const int v = int(((lastIndex_ % n_) + n_) % n_);
    if (v == lastReported_) continue;
    lastReported_ = v;
    if (onChanged) onChanged(v);
  }
  // A wheel caught in an animation from outside tells where it was stopped.
  const int v = valueUnderCentre();
  if (v != lastReported_) {
    lastReported_ = v;
    if (onChanged) onChanged(v);
  }
}

QList<WheelModel::Item> WheelModel::items(double heightPx) const {
  QList<Item> out;
  const double c = heightPx / 2;
  const int r = int(roundHalfAway(position_));
  for (int i = r - kVisibleEachSide; i <= r + kVisibleEachSide; ++i) {
    const double distance = std::abs(i - position_);
    Item item;
    item.index = i;
    item.value = ((i % n_) + n_) % n_;
    item.top = c - kItemPx / 2 + kItemPx * (i - position_);
    item.opacity = std::clamp(1 - distance / 2.5, 0.0, 1.0);
    item.selected = distance < 0.5;
    out.push_back(item);
  }
  return out;
}
