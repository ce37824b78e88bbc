#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// The wrapping row of card media: items left to right with `spacing` between them, a new row
// when the next item would pass `width` (an item wider than the row still gets a row of its own),
// `spacing` between rows.
class MediaFlowLayout {
 public:
  static QList<QRect> place(const QList<QSize>& items, int width, int spacing);
  // The height the placed items take (0 for none).
  static int heightOf(const QList<QRect>& placed);
};
