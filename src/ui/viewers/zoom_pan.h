#pragma once

#include <QPointF>
#include <QSizeF>
#include <QTransform>

// The pan-and-zoom of the image viewer's pages: a scale between 1 and 2.5 (the toolkit default
// range is 0.8 to 2.5, and a page may never uncover the viewport, which keeps it at 1 or more)
// and a translation that keeps the page covering the viewport. Shared by all pages; the viewer
// resets it when the page changes.
class ZoomPan {
 public:
  static constexpr double kMinScale = 0.8;
  static constexpr double kMaxScale = 2.5;

  void setViewport(const QSizeF& size);
  const QSizeF& viewport() const { return viewport_; }

  // Multiplies the scale by `factor` about `focal` (viewport coordinates), within the range.
  void zoomBy(double factor, const QPointF& focal);
  // Moves the content by `delta`, within the bounds.
  void panBy(const QPointF& delta);
  void reset();

  double scale() const { return scale_; }
  QPointF translation() const { return translation_; }
  // Page coordinates to viewport coordinates.
  QTransform transform() const;

  // Zoom factor of one wheel step (delta in eighths of a degree, 120 per notch).
  static double wheelFactor(int angleDelta);

 private:
  void clamp();

  QSizeF viewport_;
  double scale_ = 1;
  QPointF translation_;
};
