/*
 * Draws the settings page's line icons as vector shapes on a 24 by 24 unit grid. paint() saves the
 * painter, maps the grid onto the target rectangle, and hands it to draw(). draw() sets a 1.8 unit
 * pen with round caps and joins, then builds each shape in a switch on the icon name. pixmap() and
 * icon() pass paint() as a callback to IconCanvas: pixmap() renders one size and device pixel
 * ratio, and icon() gives a callback that makes a pixmap for each ratio it is asked for. The
 * painter's own state is restored after every paint, so callers keep their pen, brush and
 * transform.
 */
#include "ui/settings/settings_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/icons/icon_canvas.h"

namespace {

using N = SettingsIcons::Name;

// Builds the cloud outline that cloudOff, cloudQueue and cloudDone share. arcTo takes degrees
// counter-clockwise from three o'clock, so each negative sweep runs clockwise: the left lobe from
// its bottom over to its top, then the large top lobe from 160 down to 10 degrees, then the right
// lobe from its top down to its bottom. Each arcTo first joins the current point to the arc's
// start with a straight line, and closeSubpath draws the flat base back to the starting point.
void cloud(QPainter& p) {
  QPainterPath c;
  c.moveTo(7, 19);
  c.arcTo(QRectF(2.5, 10.5, 8.5, 8.5), 270, -180);
  c.arcTo(QRectF(6, 4.5, 11, 11), 160, -150);
  c.arcTo(QRectF(14, 10, 8, 9), 90, -180);
  c.closeSubpath();
  p.drawPath(c);
}

// Rounded screen frame with a 1.5 unit corner radius, shared by laptop, desktop and computer; each
// case then adds its own stand or base lines.
void screenDevice(QPainter& p, const QRectF& screen) {
  p.drawRoundedRect(screen, 1.5, 1.5);
}

// Draws on a 24 x 24 grid with the pen already set.
void draw(QPainter& p, N name, const QColor& c) {
  // All outline shapes use this pen. Its width is in grid units, so it scales with the icon: at 48
  // pixels the strokes are 3.6 pixels wide.
  const QPen line(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  // After fill(), shapes are solid with no outline. Cases that mix the two draw their outlines
  // first and call fill() last, for dots such as the info point or the lock's keyhole; calling it
  // earlier would turn the outlines into filled shapes.
  auto fill = [&] {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
  };
  // Each name in the enum has its own case; there is no default, so a value outside the enum draws
  // nothing.
  switch (name) {
    case N::person:
      p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
      // drawArc counts angles in sixteenths of a degree, so 0 to 180 * 16 is the top half of the
      // ellipse and forms the shoulders under the head.
      p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
      break;
    case N::accountFilled: {
      fill();
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 10, 10);
      QPainterPath head;
      head.addEllipse(QPointF(12, 9), 3.4, 3.4);
      QPainterPath body;
      body.moveTo(5.8, 18);
      body.cubicTo(7.5, 14.3, 16.5, 14.3, 18.2, 18);
      body.cubicTo(16.5, 20, 14.3, 21, 12, 21);
      body.cubicTo(9.7, 21, 7.5, 20, 5.8, 18);
      // The head and the body shape are cut out of the filled disc, so the figure shows through as
      // holes in whatever is behind the icon.
      p.drawPath(disc.subtracted(head).subtracted(body));
      break;
    }
    case N::sync:
      // Each arc covers 150 degrees, which leaves 30 degree gaps from 0 to 30 and from 180 to 210.
      // The two arrowheads below are drawn near those gaps.
      p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
      p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
      p.drawPolyline(QPolygonF({QPointF(2.8, 9.5), QPointF(5, 12.5), QPointF(7.8, 10.2)}));
      p.drawPolyline(QPolygonF({QPointF(21.2, 14.5), QPointF(19, 11.5), QPointF(16.2, 13.8)}));
      break;
    case N::photoLibrary:
      p.drawRoundedRect(QRectF(7, 3, 14, 14), 1.5, 1.5);
      // An open L below and left of the front frame suggests a second picture stacked behind it.
      p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
      p.drawPolyline(QPolygonF({QPointF(9.5, 14), QPointF(12.5, 10.5), QPointF(14.5, 12.5), QPointF(16, 11),
                                QPointF(18.5, 14)}));
      break;
    case N::moreHoriz:
      fill();
      // Three filled dots, 6.5 units apart, centred on the grid's middle row.
      for (qreal x : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(x, 12), 2, 2);
      break;
    case N::info:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      fill();
      p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
      break;
    case N::language:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      // An ellipse 8 units wide inside the 18 unit circle draws the meridian; the two lines below
      // are the latitudes.
      p.drawEllipse(QRectF(8, 3, 8, 18));
      p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
      p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
      break;
    case N::lock:
    case N::lockOpen: {
      // Lock and lockOpen share the body and the shackle arc; only the end of the shackle's right
      // leg differs.
      p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
      QPainterPath shackle;
      shackle.moveTo(8.5, 10.5);
      shackle.lineTo(8.5, 7.5);
      shackle.arcTo(QRectF(8.5, 4, 7, 7), 180, -180);
      // The closed lock's right leg reaches the body's top edge at y 10.5. The open one stops at y
      // 8, which leaves a 2.5 unit gap.
      shackle.lineTo(15.5, name == N::lock ? 10.5 : 8);
      p.drawPath(shackle);
      fill();
      p.drawEllipse(QPointF(12, 15.7), 1.4, 1.4);
      break;
    }
    case N::cleaning:
      p.drawLine(QPointF(14.5, 3), QPointF(11.5, 11));
      p.drawRoundedRect(QRectF(6, 11, 11, 3.5), 1, 1);
      p.drawPolyline(QPolygonF({QPointF(7, 14.5), QPointF(5.5, 21), QPointF(17.5, 21), QPointF(16, 14.5)}));
      p.drawLine(QPointF(10, 17.5), QPointF(9.5, 21));
      p.drawLine(QPointF(13, 17.5), QPointF(13.5, 21));
      break;
    case N::description:
    case N::document: {
      QPainterPath page;
      // The page outline skips its top right corner, where the path goes from (14, 3) straight to
      // (19, 8). The polyline below draws the folded corner into that cut.
      page.moveTo(14, 3);
      page.lineTo(6.5, 3);
      page.quadTo(5, 3, 5, 4.5);
      page.lineTo(5, 19.5);
      page.quadTo(5, 21, 6.5, 21);
      page.lineTo(17.5, 21);
      page.quadTo(19, 21, 19, 19.5);
      page.lineTo(19, 8);
      page.closeSubpath();
      p.drawPath(page);
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
      // Only description adds the two text lines; document is the bare page.
      if (name == N::description) {
        p.drawLine(QPointF(8.5, 13), QPointF(15.5, 13));
        p.drawLine(QPointF(8.5, 16.5), QPointF(15.5, 16.5));
      }
      break;
    }
    case N::policy: {
      QPainterPath shield;
      shield.moveTo(12, 2.5);
      shield.lineTo(19.5, 5.5);
      shield.lineTo(19.5, 11);
      shield.cubicTo(19.5, 16, 16.5, 19.5, 12, 21.5);
      shield.cubicTo(7.5, 19.5, 4.5, 16, 4.5, 11);
      shield.lineTo(4.5, 5.5);
      shield.closeSubpath();
      p.drawPath(shield);
      p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
      break;
    }
    case N::gavel:
      // save and restore confine the translate and the -45 degree rotation to the head and handle.
      // The base line after restore is drawn on the plain grid.
      p.save();
      p.translate(10.5, 9.5);
      p.rotate(-45);
      p.drawRoundedRect(QRectF(-5, -2.5, 10, 5), 1, 1);
      p.drawLine(QPointF(0, 2.5), QPointF(0, 11));
      p.restore();
      p.drawLine(QPointF(4, 21), QPointF(14, 21));
      break;
    case N::bug:
      p.drawRoundedRect(QRectF(7.5, 8, 9, 12), 4.5, 4.5);
      p.drawArc(QRectF(9, 4, 6, 6), 0, 180 * 16);
      p.drawLine(QPointF(12, 11), QPointF(12, 20));
      // For each of the three heights, one leg is drawn on each side of the body, both rising one
      // unit toward the outside.
      for (qreal y : {10.5, 14.0, 17.5}) {
        p.drawLine(QPointF(7.5, y), QPointF(4, y - 1));
        p.drawLine(QPointF(16.5, y), QPointF(20, y - 1));
      }
      break;
    case N::chevronRight:
      p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)}));
      break;
    case N::expandMore:
      p.drawPolyline(QPolygonF({QPointF(6, 9.5), QPointF(12, 15.5), QPointF(18, 9.5)}));
      break;
    case N::expandLess:
      p.drawPolyline(QPolygonF({QPointF(6, 14.5), QPointF(12, 8.5), QPointF(18, 14.5)}));
      break;
    case N::check:
      // The check uses a thicker pen. The change lasts only until paint() restores the painter.
      p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7.5)}));
      break;
    case N::checkCircle: {
      fill();
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 10, 10);
      QPainterPath tick;
      tick.moveTo(7, 12.5);
      tick.lineTo(10.5, 16);
      tick.lineTo(17.5, 9);
      // The stroker turns the tick line into a 2.2 unit wide outline with rounded ends. That
      // outline can then be subtracted from the disc, leaving the tick as a cut-out.
      QPainterPathStroker stroker;
      stroker.setWidth(2.2);
      stroker.setCapStyle(Qt::RoundCap);
      stroker.setJoinStyle(Qt::RoundJoin);
      p.drawPath(disc.subtracted(stroker.createStroke(tick)));
      break;
    }
    case N::textFields:
      p.drawLine(QPointF(3.5, 5), QPointF(14.5, 5));
      p.drawLine(QPointF(9, 5), QPointF(9, 19));
      p.drawLine(QPointF(13, 11), QPointF(20.5, 11));
      // A large T and a smaller T beside it, each with its stem centred under its bar.
      p.drawLine(QPointF(16.75, 11), QPointF(16.75, 19));
      break;
    case N::calendar:
      p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
      p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
      p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
      p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
      break;
    case N::pencil:
      // The pencil body as one closed five-point outline. The short line across it marks off the
      // tip end.
      p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(4.8, 16), QPointF(16, 4.8), QPointF(19.2, 8),
                               QPointF(8, 19.2)}));
      p.drawLine(QPointF(13.5, 7.3), QPointF(16.7, 10.5));
      break;
    case N::sweep:
      p.drawLine(QPointF(3, 7), QPointF(11, 7));
      p.drawLine(QPointF(3, 11), QPointF(9, 11));
      p.drawLine(QPointF(3, 15), QPointF(7, 15));
      // Three shortening lines on the left and a bin on the right. The bin's rim and handle are
      // drawn as separate lines.
      p.drawPolyline(QPolygonF({QPointF(12.5, 9.5), QPointF(13.5, 20), QPointF(20, 20), QPointF(21, 9.5)}));
      p.drawLine(QPointF(11.5, 9.5), QPointF(22, 9.5));
      p.drawLine(QPointF(15, 7), QPointF(18.5, 7));
      break;
    case N::image:
      p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(10, 12), QPointF(13, 15), QPointF(15, 13),
                                QPointF(18, 17)}));
      fill();
      p.drawEllipse(QPointF(15.5, 8.5), 1.5, 1.5);
      break;
    case N::warning:
      p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)}));
      p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
      fill();
      p.drawEllipse(QPointF(12, 17), 1.1, 1.1);
      break;
    case N::login:
    case N::logout: {
      p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 20), QPointF(14, 20)}));
      if (name == N::login) {
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({QPointF(10.5, 8.5), QPointF(14, 12), QPointF(10.5, 15.5)}));
      } else {
        p.drawLine(QPointF(3.5, 12), QPointF(13, 12));
        p.drawPolyline(QPolygonF({QPointF(7, 8.5), QPointF(3.5, 12), QPointF(7, 15.5)}));
      }
      break;
    }
    case N::cloudOff:
      cloud(p);
      // A diagonal corner-to-corner slash drawn across the cloud.
      p.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    case N::cloudQueue:
      cloud(p);
      fill();
      // Three small filled dots inside the cloud's lower half.
      for (qreal x : {9.0, 12.0, 15.0}) p.drawEllipse(QPointF(x, 14.5), 1, 1);
      break;
    case N::cloudDone:
      cloud(p);
      p.drawPolyline(QPolygonF({QPointF(9, 13.5), QPointF(11.2, 15.7), QPointF(15.5, 11.5)}));
      break;
    case N::stop:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      fill();
      // A filled square inside the outlined circle.
      p.drawRect(QRectF(8.5, 8.5, 7, 7));
      break;
    case N::android:
      p.drawArc(QRectF(5.5, 6, 13, 11), 0, 180 * 16);
      p.drawLine(QPointF(5.5, 11.5), QPointF(18.5, 11.5));
      p.drawLine(QPointF(8, 6), QPointF(6.5, 3.5));
      p.drawLine(QPointF(16, 6), QPointF(17.5, 3.5));
      p.drawRoundedRect(QRectF(5.5, 13.5, 13, 7), 1.5, 1.5);
      fill();
      p.drawEllipse(QPointF(9.5, 9), 0.9, 0.9);
      p.drawEllipse(QPointF(14.5, 9), 0.9, 0.9);
      break;
    case N::phone:
      p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
      p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
      break;
    case N::laptop:
      screenDevice(p, QRectF(5, 5, 14, 10));
      p.drawLine(QPointF(2.5, 18.5), QPointF(21.5, 18.5));
      break;
    case N::desktop:
      screenDevice(p, QRectF(3, 4, 18, 12));
      p.drawLine(QPointF(12, 16), QPointF(12, 20));
      p.drawLine(QPointF(8, 20), QPointF(16, 20));
      break;
    case N::computer:
      screenDevice(p, QRectF(4, 4, 16, 11));
      p.drawLine(QPointF(2.5, 19), QPointF(21.5, 19));
      p.drawLine(QPointF(9, 15), QPointF(8, 19));
      p.drawLine(QPointF(15, 15), QPointF(16, 19));
      break;
    case N::devices:
      // The monitor outline stops short on its right side, where the small phone rectangle
      // overlaps it.
      p.drawPolyline(QPolygonF({QPointF(14, 17), QPointF(3, 17), QPointF(3, 5), QPointF(19, 5), QPointF(19, 8)}));
      p.drawLine(QPointF(2, 20), QPointF(14, 20));
      p.drawRoundedRect(QRectF(15.5, 9.5, 6, 11), 1, 1);
      break;
    case N::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
  }
}

}  // namespace

// Maps the 24 unit grid onto any rectangle. For example, a 48 by 32 rectangle scales x by 2 and y
// by 1.333, so a non-square rectangle stretches the icon.
void SettingsIcons::paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color) {
  // Saves the painter so that the pen, brush, transform and antialiasing set here, including the
  // check icon's wider pen, never leak back to the caller.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 24.0, rect.height() / 24.0);
  draw(painter, name, color);
  painter.restore();
}

QPixmap SettingsIcons::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  // IconCanvas supplies the painter and the box to draw in. This callback only forwards them to
  // paint() with the chosen name and colour.
  return IconCanvas::pixmap(size, dpr, [&](QPainter& p, const QRectF& box) { paint(p, name, box, color); });
}

QIcon SettingsIcons::icon(Name name, const QColor& color, int size) {
  // IconCanvas receives a callback that builds a pixmap at any device pixel ratio it asks for, all
  // at the same logical size.
  return IconCanvas::icon([&](qreal dpr) { return pixmap(name, color, size, dpr); });
}
