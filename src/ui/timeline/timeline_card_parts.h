#pragma once

#include <QColor>
#include <QFont>

#include "core/memos/memo.h"
#include "ui/kit/icons/icons.h"

class QHBoxLayout;
class QLabel;
class QWidget;

// The pieces the timeline's hover card and preview popup are both made of.
class TimelineCardParts {
 public:
  TimelineCardParts() = delete;

  // An empty plain-text label in the given pixel size, weight and colour.
  static QLabel* textLabel(int px, QFont::Weight weight, const QColor& color, QWidget* parent);
  static QLabel* iconLabel(Icons::Name name, int px, const QColor& color, QWidget* parent);
  static QColor faded(QColor color, qreal opacity);
  // A row with an icon for each kind of media the memo holds (images, videos, audio, files), each
  // followed by `gap` pixels.
  static QHBoxLayout* mediaKindsRow(const Memo& memo, int iconPx, int gap, const QColor& color, QWidget* parent);
};
