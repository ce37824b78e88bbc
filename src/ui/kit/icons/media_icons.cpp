/*
 * Paints the media-menu icons as vector shapes on a 24 x 24 grid. paint maps the grid onto a
 * rectangle and calls the local draw, which picks its own pen and brush per case. pixmap hands
 * paint to IconCanvas::pixmap as a callback, and icon gives IconCanvas::icon a callback that
 * builds pixmap at the ratio it is asked for.
 */
#include "ui/kit/icons/media_icons.h"

#include "ui/kit/icons/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws on a 24 x 24 grid, filled shapes.
void draw(QPainter& p, MediaIcons::Name name, const QColor& c) {
  using N = MediaIcons::Name;
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  switch (name) {
    case N::lock:
    case N::lockOpen: {
      QPainterPath body;
      body.addRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
      QPainterPath hole;
      hole.addEllipse(QPointF(12, 15.5), 1.6, 1.6);
      // Cutting the keyhole out of the path, rather than painting over it, lets the background
      // show through.
      p.drawPath(body.subtracted(hole));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::FlatCap));
      QPainterPath shackle;
      if (name == N::lock) {
        shackle.moveTo(8.5, 10);
        shackle.lineTo(8.5, 7);
        // arcTo takes degrees: from 180 (the left point, x 8.5) a -180 sweep runs over the top at
        // y 3.5 to the right point, x 15.5.
        shackle.arcTo(QRectF(8.5, 3.5, 7, 7), 180, -180);
        shackle.lineTo(15.5, 10);
      } else {
        shackle.moveTo(8.5, 10);
        shackle.lineTo(8.5, 7);
        shackle.arcTo(QRectF(8.5, 3.5, 7, 7), 180, -180);
        // Ending at y 8 leaves a gap above the body top at y 10, which is what reads as open; the
        // closed lock runs on to 10.
        shackle.lineTo(15.5, 8);
      }
      p.drawPath(shackle);
      break;
    }
    case N::copy: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawRoundedRect(QRectF(9, 8, 10, 13), 1.5, 1.5);
      QPainterPath back;
      back.moveTo(5, 17);
      // The back sheet is only a left and a top edge, kept clear of the front sheet, which starts
      // at x 9 and y 8.
      back.lineTo(5, 4.5);
      back.quadTo(5, 3, 6.5, 3);
      back.lineTo(15, 3);
      p.drawPath(back);
      break;
    }
    case N::saveToDevice: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
      p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
      p.drawPolyline(QPolygonF({QPointF(4.5, 15.5), QPointF(4.5, 20), QPointF(19.5, 20), QPointF(19.5, 15.5)}));
      break;
    }
    case N::brokenImage: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // Two halves of a picture frame, torn along a zigzag.
      p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(4, 4), QPointF(4, 14), QPointF(7, 11), QPointF(10, 14),
                                QPointF(13, 11), QPointF(16, 14)}));
      p.drawPolyline(QPolygonF({QPointF(20, 4), QPointF(20, 11)}));
      p.drawPolyline(QPolygonF({QPointF(4, 17), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14), QPointF(17, 17),
                                QPointF(14, 14), QPointF(11, 17), QPointF(8, 14)}));
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(16.5, 7.5), 1.5, 1.5);
      break;
    }
  }
}

}  // namespace

void MediaIcons::paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  // For a 48 x 48 box at (10, 10), grid point (12, 12) lands at (34, 34); restore undoes this and
  // every pen and brush change made in draw.
  painter.scale(rect.width() / 24.0, rect.height() / 24.0);
  draw(painter, name, color);
  painter.restore();
}

QPixmap MediaIcons::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  return IconCanvas::pixmap(size, dpr, [&](QPainter& p, const QRectF& box) { paint(p, name, box, color); });
}

QIcon MediaIcons::icon(Name name, const QColor& color, int size) {
  return IconCanvas::icon([&](qreal dpr) { return pixmap(name, color, size, dpr); });
}
