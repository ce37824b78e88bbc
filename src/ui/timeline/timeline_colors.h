#pragma once

#include <QColor>

struct ThemeColors;

// The colours the timeline paints with. The block and now-line greys are fixed per brightness;
// the roles the two monochrome themes leave undefined take their usual fallbacks (tertiary is the
// secondary colour, the low and middle surface containers are the surface, outline-variant is the
// on-background colour).
struct TimelineColors {
  QColor block, blockText, blockSubText, nowLine;
  QColor tertiary, secondary, primary;
  QColor surface, surfaceContainerLow, surfaceContainer;
  QColor onSurface, onSurfaceVariant, outlineVariant;

  static TimelineColors from(const ThemeColors& theme);
};
