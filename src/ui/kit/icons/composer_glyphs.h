#pragma once

#include <QColor>
#include <QRectF>

#include "core/media/media_service.h"

class QPainter;

// The line icons of the composer's chips and tiles (link, lock, video camera, note, broken image,
// close mark and the file kinds), drawn as vectors into a square so they need no icon font.
class ComposerGlyphs {
 public:
  enum class Name { link, lock, videoCamera, note, brokenImage, close };

  static void draw(QPainter& p, Name name, const QRectF& box, const QColor& color);
  static void drawFileIcon(QPainter& p, MediaService::FileIcon icon, const QRectF& box, const QColor& color);
};
