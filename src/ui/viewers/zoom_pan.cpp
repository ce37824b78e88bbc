/*
 * Keeps a scale and a translation for page-to-viewport mapping. Every change except `reset` ends
 * in `clamp`, which keeps the page covering the viewport.
 */
#include "ui/viewers/zoom_pan.h"

#include <algorithm>
#include <cmath>

void ZoomPan::setViewport(const QSizeF& size) {
  viewport_ = size;
  clamp();
}

void ZoomPan::zoomBy(double factor, const QPointF& focal) {
  // A zero, negative or NaN factor is ignored.
  if (!(factor > 0)) return;
  const double lower = std::max(kMinScale, 1.0);
  const double next = std::clamp(scale_ * factor, lower, kMaxScale);
  const double applied = next / scale_;
  // Keep the page point under `focal` where it is.
  translation_ = focal - (focal - translation_) * applied;
  scale_ = next;
  clamp();
}

void ZoomPan::panBy(const QPointF& delta) {
  translation_ += delta;
  clamp();
}

void ZoomPan::reset() {
  scale_ = 1;
  translation_ = {};
}

QTransform ZoomPan::transform() const {
  return QTransform(scale_, 0, 0, scale_, translation_.x(), translation_.y());
}

// One notch (120) gives exp(0.2), about 1.221; -120 gives about 0.819; two notches give the square
// of one.
double ZoomPan::wheelFactor(int angleDelta) { return std::exp(angleDelta / 120.0 * 0.2); }

void ZoomPan::clamp() {
  // At scale 2 with a 400 px wide viewport, minX is -400, so x stays within [-400, 0]. At scale 1
  // it is forced to 0.
  const double minX = viewport_.width() - viewport_.width() * scale_;
  const double minY = viewport_.height() - viewport_.height() * scale_;
  translation_.setX(std::clamp(translation_.x(), std::min(minX, 0.0), 0.0));
  translation_.setY(std::clamp(translation_.y(), std::min(minY, 0.0), 0.0));
}
