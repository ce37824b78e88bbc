/*
 * Draws the window's line icons on a 24-unit grid and turns them into pixmaps and icons through
 * IconCanvas. The free draw function starts with a 2-unit round pen and no brush, and each case
 * switches to a brush or another pen where it needs one. pixmap hands draw to gridPixmap, which
 * scales the grid to the size, and icon asks pixmap for the 1x and 2x forms.
 */
#include "ui/kit/icons/app_icons.h"

#include "ui/kit/icons/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {

// Draws on a 24 x 24 grid.
void draw(QPainter& p, AppIcons::Name name, const QColor& c) {
  QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  using N = AppIcons::Name;
  switch (name) {
    case N::search:
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
      break;
    case N::refresh: {
      QPainterPath path;
      // A 300° arc of radius 7 that starts at 60° leaves a 60° gap. tip is the arc's start, (12 +
      // 7·cos 60°, 12 − 7·sin 60°) ≈ (15.5, 5.94); the sine is subtracted because grid y grows
      // downward.
      path.arcMoveTo(QRectF(5, 5, 14, 14), 60);
      path.arcTo(QRectF(5, 5, 14, 14), 60, 300);
      p.drawPath(path);
      QPolygonF head;
      const QPointF tip(12 + 7 * qCos(qDegreesToRadians(60.0)), 12 - 7 * qSin(qDegreesToRadians(60.0)));
      head << tip + QPointF(-4.5, -1.5) << tip + QPointF(1.5, 0.5) << tip + QPointF(-1.0, 5.0);
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      p.drawPolygon(head);
      break;
    }
    case N::settings: {
      QPainterPath gear;
      const int teeth = 8;
      // Sixteen vertices 22.5° apart alternate between radius 9.5 (even i) and radius 7 (odd i),
      // which gives eight pointed teeth.
      for (int i = 0; i < teeth * 2; ++i) {
        const double a = qDegreesToRadians(i * 180.0 / teeth);
        const double r = (i % 2 == 0) ? 9.5 : 7.0;
        const QPointF pt(12 + r * qCos(a), 12 + r * qSin(a));
        if (i == 0) gear.moveTo(pt); else gear.lineTo(pt);
      }
      gear.closeSubpath();
      p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(gear);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      break;
    }
    case N::lightMode:
      p.drawEllipse(QPointF(12, 12), 4, 4);
      for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(i * 45.0);
        p.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 9.5 * qCos(a), 12 + 9.5 * qSin(a)));
      }
      break;
    case N::darkMode: {
      QPainterPath moon;
      // The crescent is the radius-8 disc minus a radius-7 disc centred up and to the right at
      // (16, 8), filled without an outline.
      moon.addEllipse(QPointF(12, 12), 8, 8);
      QPainterPath bite;
      bite.addEllipse(QPointF(16, 8), 7, 7);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPath(moon.subtracted(bite));
      break;
    }
    case N::expandMore:
      p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
      break;
    case N::expandLess:
      p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(12, 9), QPointF(17, 14)}));
      break;
    case N::moreVert:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      for (int y : {6, 12, 18}) p.drawEllipse(QPointF(12, y), 2, 2);
      break;
    case N::calendarToday:
      p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
      p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
      p.drawLine(QPointF(8, 3), QPointF(8, 6));
      p.drawLine(QPointF(16, 3), QPointF(16, 6));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(7, 12, 4, 4));
      break;
    case N::list:
      for (int y : {7, 12, 17}) {
        p.drawPoint(QPointF(5, y));
        p.drawLine(QPointF(9, y), QPointF(20, y));
      }
      break;
    case N::clock:
      p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
      p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
      break;
    case N::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case N::lock:
    case N::lockOutline: {
      // Arc angles are in sixteenths of a degree: 0 to 180·16 is the upper half of the 8 × 10
      // ellipse. Its ends sit at y 8.5, and the two short lines carry them down to the body at
      // 10.5.
      p.drawArc(QRectF(8, 3.5, 8, 10), 0, 180 * 16);
      p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
      p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
      if (name == N::lock) {
        // lock keeps the 2-unit pen and adds a brush, so its body is both filled and outlined.
        // lockOutline strokes the body and fills only a small keyhole dot.
        p.setBrush(c);
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
      } else {
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 15.5), 1.6, 1.6);
      }
      break;
    }
  }
}

}  // namespace

QPixmap AppIcons::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  return IconCanvas::gridPixmap(size, dpr, [&](QPainter& p) { draw(p, name, color); });
}

QIcon AppIcons::icon(Name name, const QColor& color, int size) {
  return IconCanvas::icon([&](qreal dpr) { return pixmap(name, color, size, dpr); });
}
