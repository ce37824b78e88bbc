/*
 * Draws the main icon set as vector shapes on a 24-unit grid and hands them out three ways:
 * painted into a caller's box, as cached pixmaps, or as icons with 1x and 2x forms. The free draw
 * function holds the shapes and is reached only through Icons::paint, which maps the grid onto the
 * box and restores the painter afterwards. Icons::pixmap paints through paint into a transparent
 * pixmap and keeps it in a process-wide hash keyed by name, colour, size and ratio. icon builds on
 * pixmap, and forFileKind maps a media file kind to an icon name.
 */
#include "ui/kit/icons/icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

using N = Icons::Name;

// A page with a folded top-right corner.
void filePage(QPainter& p) {
  // The polygon cuts off the page's top-right corner from (14, 3) to (19, 8), and the polyline
  // adds the two inner edges of the fold. It uses whatever pen is set, so filePdf strokes the page
  // at 2 units before it thins the pen for its letters.
  p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)}));
  p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
}

// Switches to solid shapes: no outline and a brush in the icon colour. Cases that stroke again
// afterwards reset the brush and pen themselves, as mic and layers do with the saved line pen.
void fill(QPainter& p, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
}

// A cloud outline (the mesh connection's status icons).
void cloud(QPainter& p) {
  // Path angles count counter-clockwise from 3 o'clock, so the negative sweeps run clockwise on
  // screen. The path draws the left lobe from its bottom round to its top, then the large top
  // lobe, then the right lobe from top to bottom; closeSubpath draws the flat base back to (7,
  // 19). It uses the current pen and brush, so the cloud cases call it before fill.
  QPainterPath c;
  c.moveTo(7, 19);
  c.arcTo(QRectF(2.5, 10.5, 8.5, 8.5), 270, -180);
  c.arcTo(QRectF(6, 4.5, 11, 11), 160, -150);
  c.arcTo(QRectF(14, 10, 8, 9), 90, -180);
  c.closeSubpath();
  p.drawPath(c);
}

// Draws on a 24 x 24 grid; starts with a 2-unit round line and no fill.
void draw(QPainter& p, N name, const QColor& c) {
  // Kept as a named pen because mic and layers switch to fill and then need it back for their
  // outline parts.
  const QPen line(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  switch (name) {
    case N::search:
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
      break;
    case N::refresh: {
      QPainterPath path;
      // A 300° arc of radius 7 that starts at 60° leaves a 60° gap. The arrowhead sits at the
      // arc's start, tip = (12 + 7·cos 60°, 12 − 7·sin 60°) ≈ (15.5, 5.94). The sine is subtracted
      // because grid y grows downward while path angles count upward.
      path.arcMoveTo(QRectF(5, 5, 14, 14), 60);
      path.arcTo(QRectF(5, 5, 14, 14), 60, 300);
      p.drawPath(path);
      const QPointF tip(12 + 7 * qCos(qDegreesToRadians(60.0)), 12 - 7 * qSin(qDegreesToRadians(60.0)));
      fill(p, c);
      p.drawPolygon(QPolygonF({tip + QPointF(-4.5, -1.5), tip + QPointF(1.5, 0.5), tip + QPointF(-1.0, 5.0)}));
      break;
    }
    case N::settings: {
      QPainterPath gear;
      const int teeth = 8;
      // Sixteen vertices 22.5° apart alternate between radius 9.5 (even i, the tooth tips) and
      // radius 7 (odd i), giving eight pointed teeth; i = 1 lies at 22.5° on the inner ring.
      // Changing teeth changes both the count and the angle step.
      for (int i = 0; i < teeth * 2; ++i) {
        const double a = qDegreesToRadians(i * 180.0 / teeth);
        const double r = (i % 2 == 0) ? 9.5 : 7.0;
        const QPointF pt(12 + r * qCos(a), 12 + r * qSin(a));
        if (i == 0) {
          gear.moveTo(pt);
        } else {
          gear.lineTo(pt);
        }
      }
      gear.closeSubpath();
      p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(gear);
      p.drawEllipse(QPointF(12, 12), 3, 3);
      break;
    }
    case N::lightMode:
      p.drawEllipse(QPointF(12, 12), 4, 4);
      // Eight rays every 45°, each from radius 7 to 9.5, so a 3-unit gap separates them from the
      // radius-4 disc.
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
      fill(p, c);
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
      fill(p, c);
      for (int y : {6, 12, 18}) p.drawEllipse(QPointF(12, y), 2, 2);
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
    case N::back:
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
      break;
    case N::plus:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case N::warning:
      p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21, 20), QPointF(3, 20)}));
      p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
      p.drawPoint(QPointF(12, 17));
      break;
    case N::edit:
      p.drawPolygon(QPolygonF({QPointF(4, 20), QPointF(5, 15), QPointF(15.5, 4.5), QPointF(19.5, 8.5), QPointF(9, 19)}));
      p.drawLine(QPointF(13, 7), QPointF(17, 11));
      break;
    case N::quote:
      fill(p, c);
      // Two solid marks, at x 5 and 13. Each is a radius-3 dot centred at (x + 3, 10) plus a
      // closed tail that curves from the dot's right edge down to (x + 1, 18) and back.
      for (double x : {5.0, 13.0}) {
        p.drawEllipse(QPointF(x + 3, 10), 3, 3);
        QPainterPath tail;
        tail.moveTo(x + 6, 10);
        tail.quadTo(x + 6, 16, x + 1, 18);
        tail.lineTo(x + 1, 16);
        tail.quadTo(x + 3.5, 14.5, x + 3, 12);
        tail.closeSubpath();
        p.drawPath(tail);
      }
      break;
    case N::globe:
      p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
      p.drawEllipse(QPointF(12, 12), 3.8, 8.5);
      p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
      p.drawLine(QPointF(5, 7.5), QPointF(19, 7.5));
      p.drawLine(QPointF(5, 16.5), QPointF(19, 16.5));
      break;
    case N::bin:
      p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
      p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
      p.drawPolygon(QPolygonF({QPointF(6, 6.5), QPointF(7, 20), QPointF(17, 20), QPointF(18, 6.5)}));
      p.drawLine(QPointF(10, 10), QPointF(10, 16.5));
      p.drawLine(QPointF(14, 10), QPointF(14, 16.5));
      break;
    case N::copy:
      p.drawRoundedRect(QRectF(9, 8, 10, 13), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(5, 3), QPointF(15, 3)}));
      break;
    case N::download:
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
      p.drawLine(QPointF(5, 20), QPointF(19, 20));
      break;
    case N::link:
      p.save();
      // Two 10 × 7 pills that overlap by 1 unit, drawn about the centre after a −45° turn so they
      // run from lower left to upper right. save and restore keep the turn inside this case.
      p.translate(12, 12);
      p.rotate(-45);
      p.drawRoundedRect(QRectF(-9.5, -3.5, 10, 7), 3.5, 3.5);
      p.drawRoundedRect(QRectF(-0.5, -3.5, 10, 7), 3.5, 3.5);
      p.restore();
      break;
    case N::attach: {
      // The paper clip is one open path. It goes down the outer leg to y 16, makes a radius-4
      // half-turn under to x 8, rises to y 6, makes a radius-3 half-turn over to x 14, and ends
      // with the inner leg down to y 15. Each arc starts where the line before it ends, so no
      // joining segment appears.
      QPainterPath clip;
      clip.moveTo(16, 7);
      clip.lineTo(16, 16);
      clip.arcTo(QRectF(8, 12, 8, 8), 0, -180);
      clip.lineTo(8, 6);
      clip.arcTo(QRectF(8, 3, 6, 6), 180, -180);
      clip.lineTo(14, 15);
      p.drawPath(clip);
      break;
    }
    case N::article:
      p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
      // The condition makes the lines at y 9 and 12.5 end at x 16 and shortens the last one, at y
      // 16, to end at x 13.
      for (double y : {9.0, 12.5, 16.0}) p.drawLine(QPointF(8, y), QPointF(y < 15 ? 16 : 13, y));
      break;
    case N::event:
      p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
      p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
      p.drawLine(QPointF(8, 3), QPointF(8, 6));
      p.drawLine(QPointF(16, 3), QPointF(16, 6));
      fill(p, c);
      p.drawRect(QRectF(13, 13, 4, 4));
      break;
    case N::place: {
      // The pin runs from its point at (12, 22) up the left side to (5, 9), over a half-circle of
      // radius 7 about (12, 9), and down the right side back to the point. The radius-2.6 hole at
      // that centre is subtracted so the background shows through the filled pin.
      QPainterPath pin;
      pin.moveTo(12, 22);
      pin.cubicTo(7, 15, 5, 12, 5, 9);
      pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
      pin.cubicTo(19, 12, 17, 15, 12, 22);
      QPainterPath hole;
      hole.addEllipse(QPointF(12, 9), 2.6, 2.6);
      fill(p, c);
      p.drawPath(pin.subtracted(hole));
      break;
    }
    case N::quoteArrow:  // down, then bending to the right
      p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 15), QPointF(19, 15)}));
      p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(19, 15), QPointF(15, 19)}));
      break;
    case N::lock:
    case N::lockOpen: {
      // The body is filled with the keyhole subtracted, so the background shows through it. The
      // shackle is then a 2-unit stroke with flat caps, so its ends stop at the given y values
      // instead of overhanging by half the width. It rises from y 10 to 7, crosses a radius-3.5
      // half-circle and comes down the right side, to 10 for lock, where it touches the body, or
      // to 8 for lockOpen, leaving a 2-unit gap.
      QPainterPath body;
      body.addRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
      QPainterPath hole;
      hole.addEllipse(QPointF(12, 15.5), 1.6, 1.6);
      fill(p, c);
      p.drawPath(body.subtracted(hole));
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::FlatCap));
      QPainterPath shackle;
      shackle.moveTo(8.5, 10);
      shackle.lineTo(8.5, 7);
      shackle.arcTo(QRectF(8.5, 3.5, 7, 7), 180, -180);
      shackle.lineTo(15.5, name == N::lock ? 10 : 8);
      p.drawPath(shackle);
      break;
    }
    case N::lockOutline:
      // drawArc angles are in sixteenths of a degree: 0 to 180·16 is the upper half of the 8 × 10
      // ellipse. Its ends sit at y 8.5, and the two short lines carry them down to the body top at
      // 10.5.
      p.drawArc(QRectF(8, 3.5, 8, 10), 0, 180 * 16);
      p.drawLine(QPointF(8, 8.5), QPointF(8, 10.5));
      p.drawLine(QPointF(16, 8.5), QPointF(16, 10.5));
      p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
      fill(p, c);
      p.drawEllipse(QPointF(12, 15.5), 1.6, 1.6);
      break;
    case N::image:
      p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      fill(p, c);
      p.drawPolygon(QPolygonF({QPointF(6, 18), QPointF(10, 12), QPointF(13, 16), QPointF(15, 13), QPointF(18, 18)}));
      break;
    case N::brokenImage:
      // Two halves of a picture frame, torn along a zigzag.
      p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The upper half runs from (13, 4) along the top, down the left edge, then along a zigzag
      // between y 11 and 14, and the stroke at x 20 is its right edge. The lower half starts on
      // the left edge, runs along the bottom and up the right, and ends in its own zigzag between
      // y 14 and 17.
      p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(4, 4), QPointF(4, 14), QPointF(7, 11), QPointF(10, 14),
                                QPointF(13, 11), QPointF(16, 14)}));
      p.drawPolyline(QPolygonF({QPointF(20, 4), QPointF(20, 11)}));
      p.drawPolyline(QPolygonF({QPointF(4, 17), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14), QPointF(17, 17),
                                QPointF(14, 14), QPointF(11, 17), QPointF(8, 14)}));
      fill(p, c);
      p.drawEllipse(QPointF(16.5, 7.5), 1.5, 1.5);
      break;
    case N::videocam:
      fill(p, c);
      p.drawRoundedRect(QRectF(3, 7, 13, 10), 2, 2);
      p.drawPolygon(QPolygonF({QPointF(17, 10.5), QPointF(21, 7.5), QPointF(21, 16.5), QPointF(17, 13.5)}));
      break;
    case N::musicNote:
      p.drawLine(QPointF(10, 17), QPointF(10, 5));
      p.drawLine(QPointF(10, 5), QPointF(18, 4));
      p.drawLine(QPointF(18, 4), QPointF(18, 15));
      p.setBrush(c);
      p.drawEllipse(QPointF(7.5, 17.5), 2.5, 2);
      p.drawEllipse(QPointF(15.5, 15.5), 2.5, 2);
      break;
    case N::mic:
      // The capsule is filled without an outline. Switching the brush off and the line pen back on
      // makes the holder arc and the stand into strokes; the arc is the lower half of a 13 × 12
      // ellipse, from 180° over 180°.
      fill(p, c);
      p.drawRoundedRect(QRectF(9, 2, 6, 12), 3, 3);
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      p.drawArc(QRectF(5.5, 5, 13, 12), 180 * 16, 180 * 16);
      p.drawLine(QPointF(12, 17), QPointF(12, 21));
      break;
    case N::play:
      fill(p, c);
      p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
      break;
    case N::pause:
      fill(p, c);
      p.drawRect(QRectF(6, 5, 4, 14));
      p.drawRect(QRectF(14, 5, 4, 14));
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
    case N::filePdf:
      filePage(p);
      // The letters use a 1.6 pen inside the 2-unit page: one stem with a bowl, the right half of
      // a 5 × 3.5 ellipse from −90° over 180°, and one stem with two bars.
      p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(9, 12), QPointF(9, 18));
      p.drawArc(QRectF(7, 12, 5, 3.5), -90 * 16, 180 * 16);
      p.drawLine(QPointF(14, 12), QPointF(14, 18));
      p.drawLine(QPointF(14, 12), QPointF(17, 12));
      p.drawLine(QPointF(14, 15), QPointF(16.5, 15));
      break;
    case N::fileDocument:
      filePage(p);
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
      fill(p, c);
      p.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(15, 11), QPointF(10, 14)}));
      break;
    case N::fileCompressed:
      p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19),
                                QPointF(3, 19), QPointF(3, 6)}));
      p.setPen(QPen(c, 1.6));
      for (double y : {10.0, 13.0, 16.0}) p.drawLine(QPointF(15, y), QPointF(17, y));
      break;
    case N::fileOther:
      filePage(p);
      break;
    case N::fileFilled: {
      // The long edge of the fold triangle lies on x − y = 10. That is parallel to the page's cut
      // edge on x − y = 12 and about 1.4 units inside it, so subtracting the triangle leaves a
      // thin strip of page along the diagonal and the fold shows as a hole.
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
      fill(p, c);
      p.drawPath(page.subtracted(fold));
      break;
    }
    case N::circle:
      fill(p, c);
      p.drawEllipse(QPointF(12, 12), 10, 10);
      break;
    case N::diamond:
      fill(p, c);
      p.drawPolygon(QPolygonF({QPointF(12, 2), QPointF(22, 12), QPointF(12, 22), QPointF(2, 12)}));
      break;
    case N::layers:
      // The top sheet is solid; then the brush goes off and the line pen comes back, so the lower
      // sheet is a stroked chevron.
      fill(p, c);
      p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(21, 9), QPointF(12, 15), QPointF(3, 9)}));
      p.setBrush(Qt::NoBrush);
      p.setPen(line);
      p.drawPolyline(QPolygonF({QPointF(3.5, 14), QPointF(12, 20), QPointF(20.5, 14)}));
      break;
    case N::person:
      p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
      p.drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
      break;
    case N::accountFilled: {
      // A solid disc with the head and the shoulders cut out, so the figure shows in the
      // background colour. Three cubics close the shoulders: a top curve that peaks near y 15.2,
      // and two curves that meet at (12, 21), just inside the disc's bottom edge.
      fill(p, c);
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 10, 10);
      QPainterPath head;
      head.addEllipse(QPointF(12, 9), 3.4, 3.4);
      QPainterPath body;
      body.moveTo(5.8, 18);
      body.cubicTo(7.5, 14.3, 16.5, 14.3, 18.2, 18);
      body.cubicTo(16.5, 20, 14.3, 21, 12, 21);
      body.cubicTo(9.7, 21, 7.5, 20, 5.8, 18);
      p.drawPath(disc.subtracted(head).subtracted(body));
      break;
    }
    case N::sync:
      // Two 150° arcs of the radius-7 circle, from 30° and from 210°, leave 30° gaps just below
      // the left side and just above the right side. The arrowheads sit in those gaps, with their
      // apexes at (5, 12.5) and (19, 11.5).
      p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
      p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
      p.drawPolyline(QPolygonF({QPointF(2.8, 9.5), QPointF(5, 12.5), QPointF(7.8, 10.2)}));
      p.drawPolyline(QPolygonF({QPointF(21.2, 14.5), QPointF(19, 11.5), QPointF(16.2, 13.8)}));
      break;
    case N::photoLibrary:
      p.drawRoundedRect(QRectF(7, 3, 14, 14), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
      p.drawPolyline(QPolygonF({QPointF(9.5, 14), QPointF(12.5, 10.5), QPointF(14.5, 12.5), QPointF(16, 11),
                                QPointF(18.5, 14)}));
      break;
    case N::moreHoriz:
      fill(p, c);
      for (qreal x : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(x, 12), 2, 2);
      break;
    case N::info:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      fill(p, c);
      p.drawEllipse(QPointF(12, 7.8), 1.2, 1.2);
      break;
    case N::cleaning:
      p.drawLine(QPointF(14.5, 3), QPointF(11.5, 11));
      p.drawRoundedRect(QRectF(6, 11, 11, 3.5), 1, 1);
      p.drawPolyline(QPolygonF({QPointF(7, 14.5), QPointF(5.5, 21), QPointF(17.5, 21), QPointF(16, 14.5)}));
      p.drawLine(QPointF(10, 17.5), QPointF(9.5, 21));
      p.drawLine(QPointF(13, 17.5), QPointF(13.5, 21));
      break;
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
      // Head and handle are drawn about (10.5, 9.5), turned −45°: a 10 × 5 head centred there and
      // a handle running 8.5 units from its lower edge along the turned axis. restore returns to
      // the level grid for the base line.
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
      for (qreal y : {10.5, 14.0, 17.5}) {
        p.drawLine(QPointF(7.5, y), QPointF(4, y - 1));
        p.drawLine(QPointF(16.5, y), QPointF(20, y - 1));
      }
      break;
    case N::chevronRight:
      p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)}));
      break;
    case N::check:
      p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7.5)}));
      break;
    case N::checkCircle: {
      fill(p, c);
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 10, 10);
      QPainterPath tick;
      tick.moveTo(7, 12.5);
      tick.lineTo(10.5, 16);
      tick.lineTo(17.5, 9);
      // The tick path is turned into an outline 2.2 wide with round ends and subtracted from the
      // filled disc, so the check is a hole in the disc rather than a stroke on top of it.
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
      p.drawLine(QPointF(16.75, 11), QPointF(16.75, 19));
      break;
    case N::sweep:
      p.drawLine(QPointF(3, 7), QPointF(11, 7));
      p.drawLine(QPointF(3, 11), QPointF(9, 11));
      p.drawLine(QPointF(3, 15), QPointF(7, 15));
      p.drawPolyline(QPolygonF({QPointF(12.5, 9.5), QPointF(13.5, 20), QPointF(20, 20), QPointF(21, 9.5)}));
      p.drawLine(QPointF(11.5, 9.5), QPointF(22, 9.5));
      p.drawLine(QPointF(15, 7), QPointF(18.5, 7));
      break;
    case N::login:
    case N::logout: {
      p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 20), QPointF(14, 20)}));
      // Both share the door bracket on the right. login's arrow points right and ends at the
      // bracket's opening, x 14; logout's points left, away from it.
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
      p.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    case N::cloudQueue:
      cloud(p);
      fill(p, c);
      for (qreal x : {9.0, 12.0, 15.0}) p.drawEllipse(QPointF(x, 14.5), 1, 1);
      break;
    case N::cloudDone:
      cloud(p);
      p.drawPolyline(QPolygonF({QPointF(9, 13.5), QPointF(11.2, 15.7), QPointF(15.5, 11.5)}));
      break;
    case N::stop:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      fill(p, c);
      p.drawRect(QRectF(8.5, 8.5, 7, 7));
      break;
    case N::android:
      p.drawArc(QRectF(5.5, 6, 13, 11), 0, 180 * 16);
      p.drawLine(QPointF(5.5, 11.5), QPointF(18.5, 11.5));
      p.drawLine(QPointF(8, 6), QPointF(6.5, 3.5));
      p.drawLine(QPointF(16, 6), QPointF(17.5, 3.5));
      p.drawRoundedRect(QRectF(5.5, 13.5, 13, 7), 1.5, 1.5);
      fill(p, c);
      p.drawEllipse(QPointF(9.5, 9), 0.9, 0.9);
      p.drawEllipse(QPointF(14.5, 9), 0.9, 0.9);
      break;
    case N::phone:
      p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2, 2);
      p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
      break;
    case N::laptop:
      p.drawRoundedRect(QRectF(5, 5, 14, 10), 1.5, 1.5);
      p.drawLine(QPointF(2.5, 18.5), QPointF(21.5, 18.5));
      break;
    case N::desktop:
      p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
      p.drawLine(QPointF(12, 16), QPointF(12, 20));
      p.drawLine(QPointF(8, 20), QPointF(16, 20));
      break;
    case N::computer:
      p.drawRoundedRect(QRectF(4, 4, 16, 11), 1.5, 1.5);
      p.drawLine(QPointF(2.5, 19), QPointF(21.5, 19));
      p.drawLine(QPointF(9, 15), QPointF(8, 19));
      p.drawLine(QPointF(15, 15), QPointF(16, 19));
      break;
    case N::devices:
      p.drawPolyline(QPolygonF({QPointF(14, 17), QPointF(3, 17), QPointF(3, 5), QPointF(19, 5), QPointF(19, 8)}));
      p.drawLine(QPointF(2, 20), QPointF(14, 20));
      p.drawRoundedRect(QRectF(15.5, 9.5, 6, 11), 1, 1);
      break;
  }
}

// Cache key. The colour is kept as its RGBA value and the ratio as a whole percent, so 1.5 becomes
// 150, and ratios that round to the same percent, such as 1.496 and 1.504, share an entry. The
// defaulted == compares all four fields.
struct Key {
  N name;
  QRgb color;
  int size;
  int dprPercent;
  bool operator==(const Key& o) const = default;
};

// Hashes the same four fields that == compares, as QHash needs for equal keys to find each other.
size_t qHash(const Key& k, size_t seed = 0) {
  return qHashMulti(seed, static_cast<int>(k.name), k.color, k.size, k.dprPercent);
}

// Entries are few (names x theme colours x sizes); the bound only keeps an odd caller from
// growing it without end.
constexpr qsizetype kMaxEntries = 2048;

// A function-local static, built on first use and shared by every call of Icons::pixmap.
QHash<Key, QPixmap>& cache() {
  static QHash<Key, QPixmap> c;
  return c;
}

}  // namespace

void Icons::paint(QPainter& painter, Name name, const QRectF& box, const QColor& color) {
  // save and restore bracket the transform and the pen and brush changes that draw makes, so the
  // caller's painter comes back as it was. The scale maps the grid onto the box: a 16 px box
  // scales by 16/24 ≈ 0.67, so the 2-unit line becomes about 1.3 px. A box that is not square
  // stretches the icon.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  draw(painter, name, color);
  painter.restore();
}

QPixmap Icons::pixmap(Name name, const QColor& color, int size, qreal dpr) {
  const Key key{name, color.rgba(), size, qRound(dpr * 100)};
  auto it = cache().constFind(key);
  if (it != cache().constEnd()) return *it;
  // The pixmap is sized in physical pixels, so 20 at 1.25 gives 25 × 25, but with the ratio set it
  // is painted in a logical box of size × size.
  QPixmap pm(qRound(size * dpr), qRound(size * dpr));
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    paint(p, name, QRectF(0, 0, size, size), color);
  }
  // When the bound is reached the whole cache is emptied, not just one entry, and the new pixmap
  // becomes its first entry.
  if (cache().size() >= kMaxEntries) cache().clear();
  cache().insert(key, pm);
  return pm;
}

QIcon Icons::icon(Name name, const QColor& color, int size) {
  QIcon icon;
  icon.addPixmap(pixmap(name, color, size, 1.0));
  icon.addPixmap(pixmap(name, color, size, 2.0));
  return icon;
}

Icons::Name Icons::forFileKind(MediaService::FileIcon kind) {
  using F = MediaService::FileIcon;
  switch (kind) {
    // text maps to the article icon rather than to a page. other, and any value not listed here,
    // falls through to fileOther.
    case F::pdf: return N::filePdf;
    case F::document: return N::fileDocument;
    case F::table: return N::fileTable;
    case F::slides: return N::fileSlides;
    case F::text: return N::article;
    case F::compressed: return N::fileCompressed;
    case F::other: break;
  }
  return N::fileOther;
}
