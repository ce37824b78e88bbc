#pragma once

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <functional>

// The drawing surface every painted icon set shares: a transparent square pixmap at a device
// pixel ratio, and an icon holding its 1x and 2x forms.
class IconCanvas {
 public:
  // `paint` draws into the logical box (0, 0, size, size).
  static QPixmap pixmap(int size, qreal dpr, const std::function<void(QPainter&, const QRectF& box)>& paint);
  // `draw` draws on a 24-unit grid, scaled to `size`, antialiased.
  static QPixmap gridPixmap(int size, qreal dpr, const std::function<void(QPainter&)>& draw);
  // An icon of the 1x and 2x pixmaps that `at` makes for a device pixel ratio.
  static QIcon icon(const std::function<QPixmap(qreal dpr)>& at);
};
