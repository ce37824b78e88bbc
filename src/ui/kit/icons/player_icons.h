#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The icons of the players, file cards and the image viewer, drawn as vectors on a 24 x 24
// grid like AppIcons.
class PlayerIcons {
 public:
  enum class Name {
    play,
    pause,
    download,
    fullscreen,
    openInFull,
    openInNew,
    videocam,
    filePdf,
    fileDocument,
    fileTable,
    fileSlides,
    fileText,
    fileCompressed,
    fileOther,
    lock,
    brokenImage,
  };

  static QIcon icon(Name name, const QColor& color, int size = 24);
  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
  // Draws the icon into `box` (any size) with `painter`.
  static void paint(QPainter& painter, Name name, const QColor& color, const QRectF& box);
};
