/*
 * Places media items in wrapping rows and measures the result: place gives each item its
 * rectangle, heightOf takes the lowest bottom edge.
 */
#include "ui/cards/media/media_flow_layout.h"

#include <algorithm>

QList<QRect> MediaFlowLayout::place(const QList<QSize>& items, int width, int spacing) {
  QList<QRect> out;
  out.reserve(items.size());
  int x = 0, y = 0, rowHeight = 0;
  for (const QSize& s : items) {
    // Example: width 300, spacing 8, two 150 x 120 items: the second would end at 308, so it wraps
    // to y 128; `x > 0` keeps a too-wide first item on its row.
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += rowHeight + spacing;
      rowHeight = 0;
    }
    out.append(QRect(QPoint(x, y), s));
    x += s.width() + spacing;
    rowHeight = std::max(rowHeight, s.height());
  }
  return out;
}

int MediaFlowLayout::heightOf(const QList<QRect>& placed) {
  int bottom = 0;
  for (const QRect& r : placed) bottom = std::max(bottom, r.y() + r.height());
  return bottom;
}
