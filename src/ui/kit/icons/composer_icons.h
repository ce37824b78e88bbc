#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The composer's own line icons (plus, cross, lock, warning, edit, link, paper clip, article,
// event, download, video camera, note, file, broken image), drawn on a 24 x 24 grid.
class ComposerIcons {
 public:
  enum class Name { plus, cross, lock, warning, edit, link, attach, article, event, download, videocam, note, file, brokenImage };

  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
  static QIcon icon(Name name, const QColor& color, int size = 24);
};
