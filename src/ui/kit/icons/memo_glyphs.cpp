/*
 * Draws the memo glyphs as round-capped 2-unit strokes on a 24 x 24 grid. Unlike the other icon
 * sets there is no public paint: pixmap hands the local draw to IconCanvas::gridPixmap, and icon
 * gives IconCanvas::icon a callback that builds pixmap at a given ratio.
 */
#include "ui/kit/icons/memo_glyphs.h"

#include "ui/kit/icons/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void draw(QPainter& p, MemoGlyphs::Name name, const QColor& c) {
  p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  using N = MemoGlyphs::Name;
  switch (name) {
    case N::back:
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
      break;
    case N::quoteArrow:  // down, then bending to the right
      p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 15), QPointF(19, 15)}));
      p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(19, 15), QPointF(15, 19)}));
      break;
    case N::article:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      // Lines at y 9 and 12.5 run to x 16; for the last, 16 < 15 fails, so it stops at 13 like a
      // paragraph's short final line.
      for (double y : {9.0, 12.5, 16.0}) p.drawLine(QPointF(8, y), QPointF(y < 15 ? 16 : 13, y));
      break;
    case N::event:
      p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
      p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
      p.drawLine(QPointF(8, 3), QPointF(8, 6));
      p.drawLine(QPointF(16, 3), QPointF(16, 6));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(13, 13, 4, 4));
      break;
    case N::place: {
      QPainterPath pin;
      pin.moveTo(12, 21);
      pin.cubicTo(7, 15, 5, 12, 5, 9);
      // A circle of radius 7 centred on (12, 9), swept over the top from x 5 to x 19, forms the
      // head of the pin.
      pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
      pin.cubicTo(19, 12, 17, 15, 12, 21);
      p.drawPath(pin);
      p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
      break;
    }
    case N::link:
      // A corner radius of 3.5, half the height of 7, makes each link a pill; the two overlap
      // between x 11.5 and 12.5.
      p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
      p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
      p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      break;
    case N::copy:
      p.drawRoundedRect(QRectF(8, 7, 11, 14), 2, 2);
      p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(5, 3), QPointF(15, 3)}));
      break;
  }
}

}  // namespace

QPixmap MemoGlyphs::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  return IconCanvas::gridPixmap(size, dpr, [&](QPainter& p) { draw(p, name, color); });
}

QIcon MemoGlyphs::icon(Name name, const QColor& color, int size) {
  return IconCanvas::icon([&](qreal dpr) { return pixmap(name, color, size, dpr); });
}
