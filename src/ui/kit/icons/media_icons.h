#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The icons of card media and the media menu (locks, copy, save, broken image), drawn as vectors.
class MediaIcons {
 public:
  enum class Name { lock, lockOpen, copy, saveToDevice, brokenImage };

  // Draws the icon into `rect` (square) with `color`.
  static void paint(QPainter& painter, Name name, const QRectF& rect, const QColor& color);
  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
  static QIcon icon(Name name, const QColor& color, int size = 24);
};
