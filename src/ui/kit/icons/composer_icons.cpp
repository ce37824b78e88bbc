/*
 * Draws the composer's icons on a 24-unit grid and returns them as pixmaps, or as icons with 1x
 * and 2x forms, through IconCanvas. The free draw function starts each icon with a 2-unit round
 * pen and no fill. Every shape is stroked except the event icon's day square, which is filled with
 * fillRect; fillRect uses the colour directly and ignores the pen and brush.
 */
#include "ui/kit/icons/composer_icons.h"

#include "ui/kit/icons/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void draw(QPainter& p, ComposerIcons::Name name, const QColor& c) {
  p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  using N = ComposerIcons::Name;
  switch (name) {
    case N::plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case N::cross:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case N::lock:
      p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
      // The shackle is the upper half of an 8 × 12 ellipse centred at y 10, with angles in
      // sixteenths of a degree. The short lines join its ends to the body top at 10.5.
      p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
      p.drawLine(QPointF(8, 10), QPointF(8, 10.5));
      p.drawLine(QPointF(16, 10), QPointF(16, 10.5));
      break;
    case N::warning: {
      QPolygonF t;
      t << QPointF(12, 3.5) << QPointF(21, 20) << QPointF(3, 20);
      p.drawPolygon(t);
      p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
      // Under the round-capped 2-unit pen the point shows as a round dot.
      p.drawPoint(QPointF(12, 17));
      break;
    }
    case N::edit: {
      QPolygonF pen;
      pen << QPointF(4, 20) << QPointF(5, 15.5) << QPointF(15.5, 5) << QPointF(19, 8.5) << QPointF(8.5, 19);
      p.drawPolygon(pen);
      break;
    }
    case N::link:
      // Two 11 × 7 pills that overlap from x 10.5 to 13.5 form a level chain link.
      p.drawRoundedRect(QRectF(2.5, 8.5, 11, 7), 3.5, 3.5);
      p.drawRoundedRect(QRectF(10.5, 8.5, 11, 7), 3.5, 3.5);
      break;
    case N::attach: {
      // The paper clip is one open path. It goes down the outer leg to y 16, makes a radius-4
      // half-turn under to x 8, rises to y 6, makes a radius-3 half-turn over to x 14, and ends
      // with the inner leg down to y 15. Negative sweeps run clockwise, and each arc starts where
      // the line before it ends.
      QPainterPath path;
      path.moveTo(16, 7);
      path.lineTo(16, 16);
      path.arcTo(QRectF(8, 12, 8, 8), 0, -180);
      path.lineTo(8, 6);
      path.arcTo(QRectF(8, 3, 6, 6), 180, -180);
      path.lineTo(14, 15);
      p.drawPath(path);
      break;
    }
    case N::article:
      p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
      for (double y : {8.0, 12.0, 16.0}) p.drawLine(QPointF(8, y), QPointF(16, y));
      break;
    case N::event:
      p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
      p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
      p.drawLine(QPointF(8.5, 3), QPointF(8.5, 6.5));
      p.drawLine(QPointF(15.5, 3), QPointF(15.5, 6.5));
      p.fillRect(QRectF(13, 13, 4, 4), c);
      break;
    case N::download:
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      p.drawLine(QPointF(7.5, 10.5), QPointF(12, 15));
      p.drawLine(QPointF(16.5, 10.5), QPointF(12, 15));
      p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
      break;
    case N::videocam: {
      p.drawRoundedRect(QRectF(3, 7, 12, 10), 2, 2);
      QPolygonF lens;
      lens << QPointF(15, 10.5) << QPointF(21, 7.5) << QPointF(21, 16.5) << QPointF(15, 13.5);
      p.drawPolygon(lens);
      break;
    }
    case N::note:
      p.drawEllipse(QPointF(8.5, 17), 3, 2.5);
      p.drawLine(QPointF(11.5, 17), QPointF(11.5, 4.5));
      p.drawLine(QPointF(11.5, 4.5), QPointF(18, 7));
      break;
    case N::file: {
      QPolygonF f;
      f << QPointF(6, 3) << QPointF(14, 3) << QPointF(19, 8) << QPointF(19, 21) << QPointF(6, 21);
      p.drawPolygon(f);
      p.drawLine(QPointF(14, 3), QPointF(14, 8));
      p.drawLine(QPointF(14, 8), QPointF(19, 8));
      break;
    }
    case N::brokenImage:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      p.drawLine(QPointF(4, 15), QPointF(9, 10));
      p.drawLine(QPointF(9, 10), QPointF(12, 13));
      // The diagonal from (14, 4) to (10, 20) is the crack across the frame.
      p.drawLine(QPointF(14, 4), QPointF(10, 20));
      break;
  }
}

}  // namespace

QPixmap ComposerIcons::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  return IconCanvas::gridPixmap(size, dpr, [&](QPainter& p) { draw(p, name, color); });
}

QIcon ComposerIcons::icon(Name name, const QColor& color, int size) {
  return IconCanvas::icon([&](qreal dpr) { return pixmap(name, color, size, dpr); });
}
