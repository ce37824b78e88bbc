#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The small glyphs of the timeline's markers, cards and popup, drawn as vectors.
class TimelineIcons {
 public:
  enum class Name {
    circle,
    diamond,
    attachFile,
    layers,
    locationOn,
    image,
    videocam,
    mic,
    insertDriveFile,
    event,
    description,
    stickyNote,
  };

  // Draws `name` filling the square `box`.
  static void paint(QPainter& p, Name name, const QRectF& box, const QColor& color);
  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
};
