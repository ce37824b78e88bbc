/*
 * Draws the player, file-card and image-viewer icons on a 24 x 24 grid. draw starts every case
 * with a 2-unit round-capped pen and no brush, and the filled cases switch to the brush. paint
 * maps the grid onto a box, pixmap wraps paint for IconCanvas::pixmap, and icon builds on pixmap.
 * paint takes its colour before its box, the reverse of MediaIcons and TimelineIcons.
 */
#include "ui/kit/icons/player_icons.h"

#include "ui/kit/icons/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Outlines a page with its top-right corner cut off and draws the fold, using whatever pen the
// caller has set.
void filePage(QPainter& p, const QColor& c) {
  QPainterPath page;
  page.moveTo(6, 3);
  page.lineTo(14, 3);
  page.lineTo(19, 8);
  page.lineTo(19, 21);
  page.lineTo(6, 21);
  page.closeSubpath();
  p.drawPath(page);
  p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
  Q_UNUSED(c);
}

void draw(QPainter& p, PlayerIcons::Name name, const QColor& c) {
  QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  using N = PlayerIcons::Name;
  switch (name) {
    case N::play:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
      break;
    case N::pause:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRect(QRectF(6, 5, 4, 14));
      p.drawRect(QRectF(14, 5, 4, 14));
      break;
    case N::download:
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
      p.drawLine(QPointF(5, 20), QPointF(19, 20));
      break;
    case N::fullscreen:
      p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
      p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
      p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
      p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
      break;
    case N::openInFull:
      p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
      p.drawLine(QPointF(20, 4), QPointF(13, 11));
      p.drawPolyline(QPolygonF({QPointF(10, 20), QPointF(4, 20), QPointF(4, 14)}));
      p.drawLine(QPointF(4, 20), QPointF(11, 13));
      break;
    case N::openInNew:
      p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(4, 4), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)}));
      p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
      p.drawLine(QPointF(20, 4), QPointF(11, 13));
      break;
    case N::videocam:
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(3, 7, 13, 10), 2, 2);
      p.drawPolygon(QPolygonF({QPointF(17, 10.5), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(17, 13.5)}));
      break;
    case N::filePdf:
      filePage(p, c);
      p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(9, 12), QPointF(9, 18));
      // drawArc takes sixteenths of a degree: from -90 (the bottom) a 180 sweep through 0 gives a
      // bowl on the right of the stem, x 7 to 12, y 12 to 15.5.
      p.drawArc(QRectF(7, 12, 5, 3.5), -90 * 16, 180 * 16);
      // A second stem with a top bar and a shorter middle bar.
      p.drawLine(QPointF(14, 12), QPointF(14, 18));
      p.drawLine(QPointF(14, 12), QPointF(17, 12));
      p.drawLine(QPointF(14, 15), QPointF(16.5, 15));
      break;
    case N::fileDocument:
      filePage(p, c);
      for (double y : {12.0, 15.0, 18.0}) p.drawLine(QPointF(9, y), QPointF(16, y));
      break;
    case N::fileTable:
      p.drawRect(QRectF(4, 4, 16, 16));
      p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
      p.drawLine(QPointF(4, 15), QPointF(20, 15));
      p.drawLine(QPointF(10, 4), QPointF(10, 20));
      break;
    case N::fileSlides:
      p.drawRect(QRectF(3, 5, 18, 12));
      p.drawLine(QPointF(12, 17), QPointF(12, 21));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      // The play mark inside the screen is filled, so pen and brush are swapped.
      p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(15, 11), QPointF(10, 14)}));
      break;
    case N::fileText:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      for (double y : {9.0, 12.0, 15.0}) p.drawLine(QPointF(8, y), QPointF(16, y));
      break;
    case N::fileCompressed:
      p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19),
                                QPointF(3, 19), QPointF(3, 6)}));
      // This pen keeps the default cap, not the round one, for the three short marks at x 15 to 17
      // on the folder.
      p.setPen(QPen(c, 1.6));
      for (double y : {10.0, 13.0, 16.0}) p.drawLine(QPointF(15, y), QPointF(17, y));
      break;
    case N::fileOther:
      filePage(p, c);
      break;
    case N::lock:
      // Start 0 is the right point (16, 8); the 180 * 16 sweep runs counter-clockwise over the top
      // at y 3 to (8, 8), and the legs drop to the body at y 10.
      p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
      p.drawLine(QPointF(8, 8), QPointF(8, 10));
      p.drawLine(QPointF(16, 8), QPointF(16, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      // The body is filled after the shackle, covering the leg ends, and has no keyhole, unlike
      // MediaIcons::lock.
      p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
      break;
    case N::brokenImage:
      p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(4, 4), QPointF(20, 4), QPointF(20, 10)}));
      p.drawPolyline(QPolygonF({QPointF(20, 14), QPointF(20, 20), QPointF(4, 20), QPointF(4, 16)}));
      // Both sides of the frame are left open, the left between y 12 and 16 and the right between
      // 10 and 14, and this zigzag crack runs from one gap to the other.
      p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(8, 11), QPointF(12, 14), QPointF(16, 10), QPointF(20, 12)}));
      break;
  }
}

}  // namespace

void PlayerIcons::paint(QPainter& painter, Name name, const QColor& color, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(box.topLeft());
  // x and y scale separately, so a non-square box stretches the drawing: a 48 x 24 box doubles
  // widths only.
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  draw(painter, name, color);
  painter.restore();
}

QPixmap PlayerIcons::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  return IconCanvas::pixmap(size, dpr, [&](QPainter& p, const QRectF& box) { paint(p, name, color, box); });
}

QIcon PlayerIcons::icon(Name name, const QColor& color, int size) {
  return IconCanvas::icon([&](qreal dpr) { return pixmap(name, color, size, dpr); });
}
