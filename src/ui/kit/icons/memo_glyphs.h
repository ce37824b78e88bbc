#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Small line glyphs of the search page and the card sections (quote, markdown, event, link card),
// drawn as vectors on a 24 x 24 grid like AppIcons.
class MemoGlyphs {
 public:
  enum class Name { back, quoteArrow, article, event, place, link, copy };

  static QPixmap pixmap(Name name, const QColor& color, int size, qreal dpr = 1.0);
  static QIcon icon(Name name, const QColor& color, int size = 24);
};
