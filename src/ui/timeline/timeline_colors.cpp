/*
 * Builds the timeline palette from the app theme. The dark flag picks one fixed set of block,
 * block text and now-line colours. Every other role is copied from a theme colour, and several
 * roles share one.
 */
#include "ui/timeline/timeline_colors.h"

#include "ui/kit/app_theme.h"

TimelineColors TimelineColors::from(const ThemeColors& theme) {
  TimelineColors c;
  if (theme.dark) {
    c.block = QColor(0xE0E0E0);
    c.blockText = QColor(0x212121);
    c.blockSubText = QColor(0x616161);
    c.nowLine = QColor(0xBDBDBD);
  } else {
    c.block = QColor(0x424242);
    c.blockText = QColor(0xF5F5F5);
    c.blockSubText = QColor(0xE0E0E0);
    c.nowLine = QColor(0x757575);
  }
  c.tertiary = theme.secondary;
  c.secondary = theme.secondary;
  c.primary = theme.primary;
  c.surface = theme.surface;
  c.surfaceContainerLow = theme.surface;
  c.surfaceContainer = theme.surface;
  c.onSurface = theme.onSurface;
  c.onSurfaceVariant = theme.onSurfaceVariant;
  c.outlineVariant = theme.onBackground;
  return c;
}
