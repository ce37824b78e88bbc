/*
 * Makes transparent square pixmaps at a device pixel ratio. They are sized in physical pixels (24
 * at 1.5 gives 36 × 36) but painted in logical units. gridPixmap scales a 24-unit grid onto such a
 * pixmap, and icon collects the 1x and 2x forms.
 */
#include "ui/kit/icons/icon_canvas.h"

#include <QtMath>

QPixmap IconCanvas::pixmap(int size, qreal dpr, const std::function<void(QPainter&, const QRectF& box)>& paint) {
  QPixmap pm(qRound(size * dpr), qRound(size * dpr));
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paint(p, QRectF(0, 0, size, size));
  return pm;
}

QPixmap IconCanvas::gridPixmap(int size, qreal dpr, const std::function<void(QPainter&)>& draw) {
  return pixmap(size, dpr, [&](QPainter& p, const QRectF&) {
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    draw(p);
  });
}

QIcon IconCanvas::icon(const std::function<QPixmap(qreal dpr)>& at) {
  QIcon icon;
  icon.addPixmap(at(1.0));
  icon.addPixmap(at(2.0));
  return icon;
}
