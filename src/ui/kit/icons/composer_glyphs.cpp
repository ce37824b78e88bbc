/*
 * Paints the composer's glyphs straight into a caller's painter at any box, not into pixmaps. Each
 * entry point first creates a Grid, which saves the painter, maps the 24-unit grid onto the box
 * and sets a 2-unit round pen. The Grid's destructor restores the painter, so callers get their
 * state back. drawFileIcon draws a page outline and then a mark for the kind inside it with a
 * thinner pen.
 */
#include "ui/kit/icons/composer_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Everything is drawn on a 24 x 24 grid scaled into the box.
class Grid {
 public:
  Grid(QPainter& p, const QRectF& box, const QColor& color) : p_(p) {
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing);
    p_.translate(box.topLeft());
    // x and y are scaled separately, so a box that is not square stretches the glyph.
    p_.scale(box.width() / 24.0, box.height() / 24.0);
    p_.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.setBrush(Qt::NoBrush);
  }
  ~Grid() { p_.restore(); }
  // Copying is deleted so that one save is matched by exactly one restore.
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

 private:
  QPainter& p_;
};

}  // namespace

void ComposerGlyphs::draw(QPainter& p, Name name, const QRectF& box, const QColor& color) {
  const Grid grid(p, box, color);
  switch (name) {
    case Name::link:
      // The link's two 10 × 7 pills overlap by 1 unit and, after a −45° turn about the centre, run
      // from lower left to upper right. The inner save/restore undoes only the turn.
      p.save();
      p.translate(12, 12);
      p.rotate(-45);
      p.drawRoundedRect(QRectF(-9.5, -3.5, 10, 7), 3.5, 3.5);
      p.drawRoundedRect(QRectF(-0.5, -3.5, 10, 7), 3.5, 3.5);
      p.restore();
      break;
    case Name::lock:
      p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
      p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
      p.drawLine(QPointF(8, 10), QPointF(8, 10.5));
      p.drawLine(QPointF(16, 10), QPointF(16, 10.5));
      break;
    case Name::videoCamera: {
      p.drawRoundedRect(QRectF(3, 7, 12, 10), 2, 2);
      QPolygonF lens({QPointF(15, 10.5), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(15, 13.5)});
      p.drawPolygon(lens);
      break;
    }
    case Name::note:
      p.drawLine(QPointF(10, 17), QPointF(10, 5));
      p.drawLine(QPointF(10, 5), QPointF(18, 4));
      p.drawLine(QPointF(18, 4), QPointF(18, 15));
      // The brush takes the pen colour, so the two note heads are filled as well as outlined.
      p.setBrush(p.pen().color());
      p.drawEllipse(QPointF(7.5, 17.5), 2.5, 2);
      p.drawEllipse(QPointF(15.5, 15.5), 2.5, 2);
      break;
    case Name::brokenImage:
      p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(4, 4), QPointF(20, 4), QPointF(20, 11)}));
      p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
      p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(9, 10), QPointF(13, 14), QPointF(17, 11), QPointF(20, 11)}));
      p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(9, 13), QPointF(13, 17), QPointF(17, 14), QPointF(20, 14)}));
      break;
    case Name::close:
      p.drawLine(QPointF(7, 7), QPointF(17, 17));
      p.drawLine(QPointF(17, 7), QPointF(7, 17));
      break;
  }
}

void ComposerGlyphs::drawFileIcon(QPainter& p, MediaService::FileIcon icon, const QRectF& box, const QColor& color) {
  const Grid grid(p, box, color);
  // A page with a folded corner, and a mark for the kind inside it.
  p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)}));
  p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
  // Marks use a 1.5 pen, thinner than the 2-unit page.
  p.setPen(QPen(p.pen().color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  using F = MediaService::FileIcon;
  switch (icon) {
    case F::pdf: {
      QFont f = p.font();
      // Pixel size 6 is in grid units, so it scales with the box: it becomes 12 px in a 48 px box.
      f.setPixelSize(6);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRectF(6, 11, 13, 8), Qt::AlignCenter, QStringLiteral("PDF"));
      break;
    }
    case F::document:
    case F::text:
      for (double y : {12.0, 15.0, 18.0}) p.drawLine(QPointF(9, y), QPointF(16, y));
      break;
    case F::table:
      p.drawRect(QRectF(9, 11, 7, 7));
      p.drawLine(QPointF(9, 14.5), QPointF(16, 14.5));
      p.drawLine(QPointF(12.5, 11), QPointF(12.5, 18));
      break;
    case F::slides:
      p.drawRect(QRectF(9, 11.5, 7, 5));
      p.drawLine(QPointF(12.5, 16.5), QPointF(12.5, 18.5));
      break;
    case F::compressed:
      for (double y : {10.0, 13.0, 16.0}) p.drawLine(QPointF(12, y), QPointF(13.5, y));
      p.drawRect(QRectF(11, 17, 3, 2.5));
      break;
    // other leaves the page bare.
    case F::other:
      break;
  }
}
