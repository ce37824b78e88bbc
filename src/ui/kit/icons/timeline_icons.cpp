/*
 * Draws the timeline marker and memo-kind icons on a 24 x 24 grid, filled by default. paint maps
 * the grid onto a box around the local draw, and pixmap hands paint to IconCanvas::pixmap as a
 * callback.
 */
#include "ui/kit/icons/timeline_icons.h"

#include "ui/kit/icons/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Draws on a 24 x 24 grid.
void draw(QPainter& p, TimelineIcons::Name name, const QColor& c) {
  using N = TimelineIcons::Name;
  // Built once for the stroked cases, which switch to it and clear the brush.
  const QPen line(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  switch (name) {
    case N::circle:
      // Radius 10 fills the grid from 2 to 22 on both axes.
      p.drawEllipse(QPointF(12, 12), 10, 10);
      break;
    case N::diamond:
      p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(22, 12), QPointF(12, 22), QPointF(2, 12)}));
      break;
    case N::attachFile: {
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      QPainterPath clip;
      clip.moveTo(16, 7);
      clip.lineTo(16, 17);
      // QPainterPath::arcTo takes degrees: start 0 at (16, 17) and a -180 sweep turn around the
      // bottom of the clip at y 21 to (8, 17).
      clip.arcTo(QRectF(8, 13, 8, 8), 0, -180);
      clip.lineTo(8, 6);
      // arcTo first joins (8, 6) to the arc start at (8, 5); the smaller radius-3 turn then ends
      // at (14, 5), and the inner leg runs down to y 16.
      clip.arcTo(QRectF(8, 2, 6, 6), 180, -180);
      clip.lineTo(14, 16);
      p.drawPath(clip);
      break;
    }
    case N::layers:
      p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21, 9), QPointF(12, 15), QPointF(3, 9)}));
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      p.drawPolyline(QPolygonF({QPointF(3.5, 14), QPointF(12, 20), QPointF(20.5, 14)}));
      break;
    case N::locationOn: {
      QPainterPath pin;
      pin.moveTo(12, 22);
      pin.cubicTo(7, 15, 5, 12, 5, 9);
      pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
      pin.cubicTo(19, 12, 17, 15, 12, 22);
      QPainterPath hole;
      hole.addEllipse(QPointF(12, 9), 2.6, 2.6);
      // The hole is subtracted rather than painted, so the background shows through the head of
      // the pin.
      p.drawPath(pin.subtracted(hole));
      break;
    }
    case N::image:
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPolygon(QPolygonF({QPointF(6, 18), QPointF(10, 12), QPointF(13, 16), QPointF(15, 13), QPointF(18, 18)}));
      break;
    case N::videocam:
      p.drawRoundedRect(QRectF(2, 6, 14, 12), 2, 2);
      p.drawPolygon(QPolygonF({QPointF(16, 10.5), QPointF(22, 6.5), QPointF(22, 17.5), QPointF(16, 13.5)}));
      break;
    case N::mic:
      // Corner radius 3 is half the width of 6, so the capsule has fully round ends.
      p.drawRoundedRect(QRectF(9, 2, 6, 12), 3, 3);
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      // From 180 * 16 (the left point) a 180 * 16 sweep passes the bottom at y 17, where the stand
      // line starts.
      p.drawArc(QRectF(5.5, 5, 13, 12), 180 * 16, 180 * 16);
      p.drawLine(QPointF(12, 17), QPointF(12, 21));
      break;
    case N::insertDriveFile: {
      QPainterPath page;
      page.moveTo(6, 2);
      page.lineTo(14, 2);
      page.lineTo(20, 8);
      page.lineTo(20, 22);
      page.lineTo(6, 22);
      page.closeSubpath();
      QPainterPath fold;
      fold.moveTo(13, 3);
      fold.lineTo(13, 9);
      fold.lineTo(19, 9);
      fold.closeSubpath();
      // The fold triangle sits just inside the cut corner, so removing it leaves a thin band of
      // fill along the diagonal.
      p.drawPath(page.subtracted(fold));
      break;
    }
    case N::event:
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
      p.drawLine(QPointF(8, 2.5), QPointF(8, 6));
      p.drawLine(QPointF(16, 2.5), QPointF(16, 6));
      p.drawLine(QPointF(3, 10), QPointF(21, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(13, 13, 5, 5));
      break;
    case N::description:
    case N::stickyNote:
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      // Both kinds share the two text lines below; only the outline differs, a dog-eared page or a
      // rounded square.
      if (name == N::description) {
        QPainterPath page;
        page.moveTo(6, 2.5);
        page.lineTo(14, 2.5);
        page.lineTo(19, 7.5);
        page.lineTo(19, 21.5);
        page.lineTo(6, 21.5);
        page.closeSubpath();
        p.drawPath(page);
      } else {
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      }
      p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      p.drawLine(QPointF(8.5, 16), QPointF(15.5, 16));
      break;
  }
}

}  // namespace

void TimelineIcons::paint(QPainter& p, Name name, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  draw(p, name, color);
  p.restore();
}

QPixmap TimelineIcons::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  return IconCanvas::pixmap(size, dpr, [&](QPainter& p, const QRectF& box) { paint(p, name, box, color); });
}
