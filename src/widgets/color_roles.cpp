/*
 * Supplies the two fixed monochrome palettes of colour roles. `of` decides which one applies by
 * comparing lightness in a widget's palette.
 */
#include "widgets/color_roles.h"

#include <QPalette>
#include <QWidget>

ColorRoles ColorRoles::light() {
  ColorRoles r;
  r.dark = false;
  r.surface = QColor(0xFF, 0xFF, 0xFF);
  r.onSurface = QColor(0, 0, 0);
  r.onSurfaceVariant = QColor(0, 0, 0, 138);  // black at 54 %
  r.surfaceContainerHighest = QColor(0xE0, 0xE0, 0xE0);
  // In the light theme, primary is black on a white surface, and the dark theme inverts that.
  r.primary = QColor(0, 0, 0);
  r.onPrimary = QColor(0xFF, 0xFF, 0xFF);
  return r;
}

ColorRoles ColorRoles::darkRoles() {
  ColorRoles r;
  r.dark = true;
  r.surface = QColor(0x1A, 0x1A, 0x1A);
  r.onSurface = QColor(0xFF, 0xFF, 0xFF);
  r.onSurfaceVariant = QColor(0xFF, 0xFF, 0xFF, 179);  // white at 70 %
  r.surfaceContainerHighest = QColor(0x3A, 0x3A, 0x3A);
  r.primary = QColor(0xFF, 0xFF, 0xFF);
  r.onPrimary = QColor(0, 0, 0);
  return r;
}

ColorRoles ColorRoles::of(const QWidget* w) {
  // The two themes are monochrome: the text colour tells which one is active.
  const QPalette pal = w ? w->palette() : QPalette();
  // Text lighter than the window means the dark theme: white text on 0x1A gives `darkRoles()`.
  const bool dark = pal.color(QPalette::WindowText).lightness() > pal.color(QPalette::Window).lightness();
  return dark ? darkRoles() : light();
}
